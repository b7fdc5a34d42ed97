#pragma once
// The on-screen thumb stick: the finger's offset from the background's centre over its radius
// (half its width), at most 1 long; the handle follows the finger inside the rim. A background
// collapsed to nothing (radius at most 0.001) gives zero.
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class RectTransform;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_Joystick : public Orvik_Core,
                          public engine::PointerDownHandler,
                          public engine::PointerUpHandler,
                          public engine::DragHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_Joystick"; }

    engine::Ref<engine::RectTransform> backgroundSprite; ///< the stick's area
    engine::Ref<engine::RectTransform> handleSprite;     ///< the knob, anchored at the centre
    engine::Vector2 inputVector{};                       ///< length at most 1

    float InputHorizontal() const { return inputVector.x; }
    float InputVertical() const { return inputVector.y; }

    void OnPointerDown(engine::PointerEventData& e) override { Follow(e); }
    void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }
    void OnDrag(engine::PointerEventData& e) override { Follow(e); }
    void OnPointerUp(engine::PointerEventData& e) override;

    static void Describe(engine::Fields<Orvik_UI_Joystick>& f);

protected:
    void OnEnable() override { Centre(); }
    void OnDisable() override { Centre(); }

private:
    void Follow(const engine::PointerEventData& e);
    void Centre();
};
