/*
 * Converts the finger's screen position into a stick vector and places the handle to match;
 * release, enabling and disabling all centre both.
 */
#include "orvik/input/Orvik_UI_Joystick.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/RectTransform.h"

ORVIK_REGISTER_COMPONENT(Orvik_UI_Joystick)

void Orvik_UI_Joystick::Describe(engine::Fields<Orvik_UI_Joystick>& f) {
    f.field("backgroundSprite", &Orvik_UI_Joystick::backgroundSprite);
    f.field("handleSprite", &Orvik_UI_Joystick::handleSprite);
    f.field("inputVector", &Orvik_UI_Joystick::inputVector);
}

void Orvik_UI_Joystick::Follow(const engine::PointerEventData& e) {
    engine::RectTransform* bg = backgroundSprite.get();
    engine::Vector2 local;
    // When the point cannot be mapped, the last vector stays.
    if (!bg || !bg->ScreenPointToLocal(e.position, local)) return;
    const engine::Rect& r = bg->rect();
    const float radius = r.width * 0.5f;
    if (radius <= 0.001f) {
        inputVector = {};
    } else {
        inputVector = (local - r.center()) * (1.0f / radius);
        // On a background 200 wide, a finger 50 right of centre gives x 0.5; one 150 right gives
        // 1.5, cut to 1 with its direction kept.
        if (inputVector.sqrMagnitude() > 1.0f) inputVector = inputVector.normalized();
    }
    if (engine::RectTransform* handle = handleSprite.get()) handle->anchoredPosition = inputVector * radius;
}

void Orvik_UI_Joystick::OnPointerUp(engine::PointerEventData&) {
    Centre();
}

void Orvik_UI_Joystick::Centre() {
    inputVector = {};
    if (engine::RectTransform* handle = handleSprite.get()) handle->anchoredPosition = {};
}
