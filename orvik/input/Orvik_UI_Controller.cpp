/*
 * Turns presses on an on-screen control into an input of 0..1. The pointer handlers only record
 * whether it is held; OnLateUpdate does the ramping, or reads the slider, so a press shows in the
 * input from the next late update on. Enabling and disabling both reset the state.
 */
#include "orvik/input/Orvik_UI_Controller.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <algorithm>
#include <cmath>

ORVIK_REGISTER_COMPONENT(Orvik_UI_Controller)

void Orvik_UI_Controller::Describe(engine::Fields<Orvik_UI_Controller>& f) {
    f.field("button", &Orvik_UI_Controller::button);
    f.field("slider", &Orvik_UI_Controller::slider);
    f.field("input", &Orvik_UI_Controller::input);
    f.field("pressing", &Orvik_UI_Controller::pressing);
}

float Orvik_UI_Controller::Sensitivity() const {
    const Orvik_Settings* s = Settings();
    return s ? s->UIButtonSensitivity : 10.0f;
}

float Orvik_UI_Controller::Gravity() const {
    const Orvik_Settings* s = Settings();
    return s ? s->UIButtonGravity : 10.0f;
}

void Orvik_UI_Controller::OnCreate() {
    button = GetComponent<engine::Button>();
}

void Orvik_UI_Controller::Reset() {
    input = 0.0f;
    pressing = false;
    if (engine::Slider* s = slider.get()) s->setValue(0.0f);
}

void Orvik_UI_Controller::OnPointerDown(engine::PointerEventData&) {
    pressing = true;
}

void Orvik_UI_Controller::OnPointerUp(engine::PointerEventData&) {
    pressing = false;
}

void Orvik_UI_Controller::OnLateUpdate() {
    engine::Button* b = button.get();
    engine::Slider* s = slider.get();
    // Losing interactability also drops the press, so a finger still resting on the button has to
    // press again.
    if (b && !b->IsInteractable()) {
        pressing = false;
        input = 0.0f;
        return;
    }
    if (s && !s->IsInteractable()) {
        pressing = false;
        input = 0.0f;
        s->setValue(0.0f);
        return;
    }
    const float dt = engine::Time::deltaTime();
    if (s) {
        input = pressing ? s->value() : 0.0f;
        s->setValue(input);
    } else if (pressing) {
        // At a rate of 10 a frame of 0.02 s adds 0.2, so full input takes five frames.
        input += dt * Sensitivity();
    } else {
        input -= dt * Gravity();
    }
    // Clamp lets NaN through, and the button's input builds on its last value, so one bad frame
    // would otherwise stick.
    input = std::isfinite(input) ? std::clamp(input, 0.0f, 1.0f) : 0.0f;
}
