#pragma once
// A tuning slider: shows one value of the player vehicle's tuning record when enabled and applies
// it through the tuning manager (which records and saves) when the slider moves.
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
class Slider;
class Text;
template <class T> class Fields;
} // namespace engine
struct Orvik_CustomizationData;

class Orvik_UI_CustomizationSlider : public Orvik_Core {
public:
    enum class CustomizationClass : int32_t {
        Cambers_Front = 0,
        Cambers_Rear = 1,
        SuspensionSprings_Front = 2,
        SuspensionSprings_Rear = 3,
        SuspensionDistances_Front = 4,
        SuspensionDistances_Rear = 5,
        SuspensionDampers_Front = 6,
        SuspensionDampers_Rear = 7,
        SuspensionTargets_Front = 8,
        SuspensionTargets_Rear = 9
    };

    std::string_view typeName() const override { return "Orvik_UI_CustomizationSlider"; }
    static void Describe(engine::Fields<Orvik_UI_CustomizationSlider>& f);

    CustomizationClass customizationClass = CustomizationClass::Cambers_Front;
    engine::Ref<engine::Slider> slider;    ///< the slider on this object, taken at creation
    engine::Ref<engine::Text> sliderValue; ///< optional label ("F0": no decimals)

    void OnSlider();
    /// The record field a member edits.
    static float& FieldOf(Orvik_CustomizationData& data, CustomizationClass k);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    void ShowValue(float v);
    engine::Connection changed_ = 0;
};

template <> struct engine::EnumNames<Orvik_UI_CustomizationSlider::CustomizationClass> {
    static constexpr const char* names[] = {"Cambers_Front",
                                            "Cambers_Rear",
                                            "SuspensionSprings_Front",
                                            "SuspensionSprings_Rear",
                                            "SuspensionDistances_Front",
                                            "SuspensionDistances_Rear",
                                            "SuspensionDampers_Front",
                                            "SuspensionDampers_Rear",
                                            "SuspensionTargets_Front",
                                            "SuspensionTargets_Rear"};
};
