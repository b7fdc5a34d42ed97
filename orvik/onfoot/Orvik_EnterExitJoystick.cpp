/*
 * Turns pointer positions into a deflection and publishes it in the static values of
 * Orvik_MobileCharacterController. Press and drag go through Follow, which converts and limits the
 * position, and release passes zero. They end in Set, which keeps the stored deflection, the knob
 * and the shared value in step.
 */
#include "orvik/onfoot/Orvik_EnterExitJoystick.h"

#include "orvik/onfoot/Orvik_MobileCharacterController.h"

template <> struct engine::EnumNames<Orvik_EnterExitJoystick::JoystickType> {
    static constexpr const char* names[] = {"Movement", "Look"};
};

void Orvik_EnterExitJoystick::Describe(engine::Fields<Orvik_EnterExitJoystick>& f) {
    using J = Orvik_EnterExitJoystick;
    f.field("joystickType", &J::joystickType);
    f.field("knob", &J::knob);
    f.field("maxRange", &J::maxRange);
    f.field("rectTransform", &J::rectTransform);
    f.field("inputVector", &J::inputVector);
    f.field("parentCanvas", &J::parentCanvas);
}

void Orvik_EnterExitJoystick::OnCreate() {
    rectTransform = GetComponent<engine::RectTransform>();
    parentCanvas = GetComponentInParent<engine::Canvas>();
}

void Orvik_EnterExitJoystick::OnPointerDown(engine::PointerEventData& e) {
    Follow(e.position);
}

void Orvik_EnterExitJoystick::OnDrag(engine::PointerEventData& e) {
    Follow(e.position);
}

void Orvik_EnterExitJoystick::OnPointerUp(engine::PointerEventData&) {
    Set({});
}

void Orvik_EnterExitJoystick::OnDisable() {
    const bool wasZero = inputVector.x == 0 && inputVector.y == 0;
    inputVector = {};
    if (knob) knob->anchoredPosition = {};
    // An idle joystick does not write the shared value when it is disabled; one still held must,
    // or the character would keep moving or turning.
    if (!wasZero) Set({});
}

void Orvik_EnterExitJoystick::Follow(const engine::Vector2& screen) {
    engine::Vector2 local{};
    if (!rectTransform || !rectTransform->ScreenPointToLocal(screen, local)) return;
    // A joystick without a range has no deflection to give (and must not divide by it).
    engine::Vector2 v = maxRange > 0 ? local / maxRange : engine::Vector2{};
    // Past the rim only the direction is kept: with a range of 80, an offset of (120, 0) gives
    // (1.5, 0) and then (1, 0), while (40, 0) stays (0.5, 0).
    if (v.magnitude() > 1.0f) v = v.normalized();
    Set(v);
}

void Orvik_EnterExitJoystick::Set(const engine::Vector2& v) {
    inputVector = v;
    if (knob) knob->anchoredPosition = v * maxRange;
    if (joystickType == JoystickType::Look)
        Orvik_MobileCharacterController::mouse = v;
    else
        Orvik_MobileCharacterController::move = v;
}
