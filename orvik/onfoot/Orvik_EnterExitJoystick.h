#pragma once
// An on-screen joystick for the walking character: the knob follows the finger inside a circle of
// maxRange canvas units round the joystick's pivot, and the deflection (length at most 1) is
// published as the character's movement or look.
#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

class Orvik_EnterExitJoystick : public engine::Behaviour,
                                public engine::PointerDownHandler,
                                public engine::PointerUpHandler,
                                public engine::DragHandler {
public:
    enum class JoystickType { Movement = 0, Look = 1 };

    std::string_view typeName() const override { return "Orvik_EnterExitJoystick"; }

    JoystickType joystickType = JoystickType::Movement;
    engine::Ref<engine::RectTransform> knob;          ///< the knob, moved to the deflection
    float maxRange = 80.0f;                           ///< canvas units from the pivot to the rim
    engine::Ref<engine::RectTransform> rectTransform; ///< its own rectangle (taken on creation)
    engine::Vector2 inputVector{};                    ///< deflection, length at most 1
    engine::Ref<engine::Canvas> parentCanvas;         ///< the canvas above it (taken on creation)

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

    static void Describe(engine::Fields<Orvik_EnterExitJoystick>& f);

protected:
    void OnCreate() override;
    void OnDisable() override;

private:
    void Follow(const engine::Vector2& screen);
    void Set(const engine::Vector2& v);
};
