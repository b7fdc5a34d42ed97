#pragma once
// Shows a slider's value as text with one decimal ("0.5", "1.0").
#include "engine/core/Object.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class Slider;
class Text;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_SliderTextReader : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_SliderTextReader"; }

    engine::Ref<engine::Slider> slider; ///< unset: the first slider on this object or above
    engine::Ref<engine::Text> text;     ///< unset: the first text on this object or below

    static void Describe(engine::Fields<Orvik_UI_SliderTextReader>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};
