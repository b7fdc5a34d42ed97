#pragma once
// The on-screen steering wheel, turned with one finger: while held, the change of the finger's
// angle around the wheel's centre (measured from the screen's up direction) turns the wheel, up to
// ±steeringWheelMaximumsteerAngle; released, it returns to centre at
// steeringWheelResetPosSpeed × 100 degrees per second. Steering input is the angle over the
// maximum in steps of 0.01 (±1 at full turn; 0 when the maximum is 0).
//
// Works only while the settings' mobile controller is SteeringWheel; the pointer events reach it
// through the PointerEvents component on its object (the event trigger).
#include "engine/core/Object.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class SceneObject;
class Image;
class RectTransform;
class CanvasGroup;
class Camera;
class PointerEvents;
struct PointerEventData;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_SteeringWheelController : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_SteeringWheelController"; }

    engine::Ref<engine::SceneObject> steeringWheelGameObject; ///< the wheel's object (this one)
    engine::Ref<engine::Image> steeringWheelTexture;          ///< the wheel image
    float input = 0.0f;                                       ///< -1..1
    float steeringWheelAngle = 0.0f;                          ///< degrees, positive clockwise
    float steeringWheelMaximumsteerAngle = 270.0f;            ///< degrees
    float steeringWheelResetPosSpeed = 20.0f;                 ///< × 100 degrees per second back to centre
    float steeringWheelCenterDeadZoneRadius = 5.0f;           ///< screen pixels
    engine::Ref<engine::RectTransform> steeringWheelRect;     ///< the rectangle that turns
    engine::Ref<engine::CanvasGroup> steeringWheelCanvasGroup;
    float steeringWheelTempAngle = 0.0f; ///< finger angle at the last step, degrees from up
    float steeringWheelNewAngle = 0.0f;
    bool steeringWheelPressed = false;
    engine::Vector2 steeringWheelCenter{};        ///< screen point
    engine::Ref<engine::Camera> pressEventCamera; ///< empty for screen overlays
    engine::Vector2 steeringWheelTouchPos{};      ///< screen point
    engine::Ref<engine::PointerEvents> eventTrigger;

    /// The angle over the maximum, rounded to hundredths (halves to even); 0 for a maximum of 0.
    float GetSteeringWheelInput() const;
    /// One step of the wheel: follow the finger or return to centre, then turn the rectangle.
    void SteeringWheelControlling();
    /// The wheel rectangle's pivot on screen.
    void UpdateSteeringWheelCenter();
    bool IsPressed() const { return steeringWheelPressed; }
    void OnPointerDown(engine::PointerEventData& e);
    void OnDrag(engine::PointerEventData& e);
    void OnPointerUp(engine::PointerEventData& e);

    static void Describe(engine::Fields<Orvik_UI_SteeringWheelController>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLateUpdate() override;

private:
    bool WheelTypeSelected() const;
    engine::Connection down_ = 0, drag_ = 0, up_ = 0, initDrag_ = 0;
};
