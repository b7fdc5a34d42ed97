#pragma once
// Three sliders (0..1) that pick the player vehicle's wheel-smoke or headlight colour through the
// tuning manager, which records and saves.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
class Slider;
template <class T> class Fields;
} // namespace engine

class Orvik_ColorPickerBySliders : public Orvik_Core {
public:
    enum class ColorType : int32_t { WheelSmoke = 0, Headlights = 1 };

    std::string_view typeName() const override { return "Orvik_ColorPickerBySliders"; }
    static void Describe(engine::Fields<Orvik_ColorPickerBySliders>& f);

    ColorType colorType = ColorType::WheelSmoke;
    engine::Color color{1, 1, 1, 1};    ///< the picked colour
    engine::Color oldColor{1, 1, 1, 1}; ///< the last one applied
    engine::Ref<engine::Slider> redSlider, greenSlider, blueSlider;

protected:
    void OnEnable() override;
    void OnUpdate() override;
};

template <> struct engine::EnumNames<Orvik_ColorPickerBySliders::ColorType> {
    static constexpr const char* names[] = {"WheelSmoke", "Headlights"};
};
