#pragma once
// One on-screen pedal or button of the mobile controls: a press-and-hold button whose input
// rises while held (settings' UIButtonSensitivity per second) and falls when released
// (UIButtonGravity per second), or, with a slider, the slider's value while pressed, springing
// back to 0 on release. Input stays in 0..1.
//
// Each finger keeps its own press: a finger that slides off the button and lifts elsewhere still
// releases it (the press is captured by the widget it went down on).
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class Button;
class Slider;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_Controller : public Orvik_Core,
                            public engine::PointerDownHandler,
                            public engine::PointerUpHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_Controller"; }

    engine::Ref<engine::Button> button; ///< the button on the same object, found on creation
    engine::Ref<engine::Slider> slider; ///< optional: a gradual pedal
    float input = 0.0f;                 ///< 0..1
    bool pressing = false;

    /// Rise and fall rates, per second, from the settings (10 each when they are missing).
    float Sensitivity() const;
    float Gravity() const;

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

    static void Describe(engine::Fields<Orvik_UI_Controller>& f);

protected:
    void OnCreate() override;
    void OnEnable() override { Reset(); }
    void OnDisable() override { Reset(); }
    void OnLateUpdate() override;

private:
    void Reset();
};
