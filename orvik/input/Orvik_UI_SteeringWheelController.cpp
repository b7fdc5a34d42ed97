/*
 * Drives the on-screen wheel from pointer events in two stages. The handlers hooked up in OnCreate
 * store the touch point, its angle and the pressed state; the late update then derives the input,
 * steps the angle and rotates the rectangle. The late update does nothing while another controller
 * type is selected. OnDestroy has to undo the hooks, because they capture this object.
 */
#include "orvik/input/Orvik_UI_SteeringWheelController.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <algorithm>
#include <cmath>

ORVIK_REGISTER_COMPONENT(Orvik_UI_SteeringWheelController)

void Orvik_UI_SteeringWheelController::Describe(engine::Fields<Orvik_UI_SteeringWheelController>& f) {
    using S = Orvik_UI_SteeringWheelController;
    f.field("steeringWheelGameObject", &S::steeringWheelGameObject);
    f.field("steeringWheelTexture", &S::steeringWheelTexture);
    f.field("input", &S::input);
    f.field("steeringWheelAngle", &S::steeringWheelAngle);
    f.field("steeringWheelMaximumsteerAngle", &S::steeringWheelMaximumsteerAngle);
    f.field("steeringWheelResetPosSpeed", &S::steeringWheelResetPosSpeed);
    f.field("steeringWheelCenterDeadZoneRadius", &S::steeringWheelCenterDeadZoneRadius);
    f.field("steeringWheelRect", &S::steeringWheelRect);
    f.field("steeringWheelCanvasGroup", &S::steeringWheelCanvasGroup);
}

namespace {
/// Unsigned angle in degrees between the screen's up direction and `v`; 0 for a zero vector.
float AngleFromUp(const engine::Vector2& v) {
    const float len = v.magnitude();
    // Written as a negated comparison so that a NaN length also ends here.
    if (!(len > 1e-6f) || !std::isfinite(len)) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN, hence the clamp.
    return std::acos(std::clamp(v.y / len, -1.0f, 1.0f)) * engine::kRad2Deg;
}
} // namespace

void Orvik_UI_SteeringWheelController::OnCreate() {
    // An image on this object takes precedence over an assigned wheel object; without one the
    // assigned object is used.
    if (engine::Image* image = GetComponent<engine::Image>()) {
        steeringWheelTexture = image;
        steeringWheelGameObject = &image->sceneObject();
    }
    engine::SceneObject* wheel = steeringWheelGameObject.get();
    if (!wheel) return;
    // A rectangle or canvas group that is already assigned is kept.
    if (!steeringWheelRect) steeringWheelRect = wheel->GetComponent<engine::RectTransform>();
    if (!steeringWheelCanvasGroup) steeringWheelCanvasGroup = wheel->GetComponent<engine::CanvasGroup>();
    if (engine::PointerEvents* trigger = wheel->GetComponent<engine::PointerEvents>()) {
        eventTrigger = trigger;
        down_ = trigger->onPointerDown.Connect([this](engine::PointerEventData& e) { OnPointerDown(e); });
        drag_ = trigger->onDrag.Connect([this](engine::PointerEventData& e) { OnDrag(e); });
        up_ = trigger->onPointerUp.Connect([this](engine::PointerEventData& e) { OnPointerUp(e); });
    }
}

void Orvik_UI_SteeringWheelController::OnDestroy() {
    // The trigger is held by reference and looked up again here, as it may be gone before this
    // component.
    if (engine::PointerEvents* trigger = eventTrigger.get()) {
        trigger->onPointerDown.Disconnect(down_);
        trigger->onDrag.Disconnect(drag_);
        trigger->onPointerUp.Disconnect(up_);
    }
}

void Orvik_UI_SteeringWheelController::UpdateSteeringWheelCenter() {
    if (engine::RectTransform* rt = steeringWheelRect.get())
        steeringWheelCenter = rt->localToScreen().Apply({0, 0});
}

void Orvik_UI_SteeringWheelController::OnPointerDown(engine::PointerEventData& e) {
    e.useDragThreshold = false; // the wheel follows the finger at once
    pressEventCamera.reset();   // screen overlays have no event camera
    UpdateSteeringWheelCenter();
    steeringWheelPressed = true;
    steeringWheelTouchPos = e.position;
    // The starting angle is stored so that the first step adds just the change since the press;
    // touching the rim does not make the wheel jump to the finger.
    steeringWheelTempAngle = AngleFromUp(steeringWheelTouchPos - steeringWheelCenter);
}

void Orvik_UI_SteeringWheelController::OnDrag(engine::PointerEventData& e) {
    // Several drag events within one frame count as one step, since the wheel is turned in the
    // late update from the latest point.
    steeringWheelTouchPos = e.position;
}

void Orvik_UI_SteeringWheelController::OnPointerUp(engine::PointerEventData&) {
    steeringWheelPressed = false;
}

void Orvik_UI_SteeringWheelController::OnEnable() {
    steeringWheelPressed = false;
    input = 0.0f;
}

void Orvik_UI_SteeringWheelController::OnDisable() {
    steeringWheelPressed = false;
    input = 0.0f;
    steeringWheelAngle = 0.0f;
    if (engine::RectTransform* rt = steeringWheelRect.get()) rt->transform().setLocalEulerAngles({0, 0, 0});
}

bool Orvik_UI_SteeringWheelController::WheelTypeSelected() const {
    const Orvik_Settings* s = Settings();
    return s && s->mobileController == Orvik_Settings::MobileController::SteeringWheel;
}

void Orvik_UI_SteeringWheelController::OnLateUpdate() {
    if (!WheelTypeSelected()) return;
    // Read before the step below, so the input reflects the angle that the previous step left.
    input = GetSteeringWheelInput();
    SteeringWheelControlling();
}

float Orvik_UI_SteeringWheelController::GetSteeringWheelInput() const {
    const float max = steeringWheelMaximumsteerAngle;
    if (!(std::fabs(max) > 0.0f) || !std::isfinite(max) || !std::isfinite(steeringWheelAngle)) return 0.0f;
    // With a maximum of 270, an angle of 100 gives 37.04 percent, rounded to 37, so the input is
    // 0.37.
    return std::nearbyint(steeringWheelAngle / max * 100.0f) / 100.0f; // default rounding: halves to even
}

void Orvik_UI_SteeringWheelController::SteeringWheelControlling() {
    engine::SceneObject* wheel = steeringWheelGameObject.get();
    engine::RectTransform* rt = steeringWheelRect.get();
    // The wheel is hidden when a part it needs is absent. OnLateUpdate has already tested the
    // type; the test here serves direct calls to this public method.
    if (!wheel || !steeringWheelCanvasGroup || !rt || !WheelTypeSelected()) {
        if (wheel && wheel->activeSelf()) wheel->SetActive(false);
        return;
    }
    if (!wheel->activeSelf()) wheel->SetActive(true);

    const float max = std::fabs(steeringWheelMaximumsteerAngle);
    if (steeringWheelPressed) {
        UpdateSteeringWheelCenter();
        const engine::Vector2 offset = steeringWheelTouchPos - steeringWheelCenter;
        const float a = AngleFromUp(offset);
        // Close to the centre a tiny move swings the angle widely, so the wheel holds still there.
        // The stored angle is kept too, so the first step outside measures from the last one taken
        // before the finger came in.
        if (offset.magnitude() > steeringWheelCenterDeadZoneRadius) {
            // The angle from up is unsigned: right of the centre it grows clockwise, left of it
            // it grows counter-clockwise.
            if (steeringWheelTouchPos.x > steeringWheelCenter.x)
                steeringWheelAngle += a - steeringWheelTempAngle;
            else
                steeringWheelAngle -= a - steeringWheelTempAngle;
            // Right of the centre, a finger going from 30 to 50 degrees adds 20; left of it, going
            // from 50 up to 30 also adds 20, as both are clockwise. Because the finger's angle is
            // stored even at the stop, turning back takes effect at once.
            steeringWheelAngle = std::clamp(steeringWheelAngle, -max, max);
            steeringWheelTempAngle = a;
        }
    } else if (steeringWheelAngle != 0.0f) {
        const float speed = steeringWheelResetPosSpeed;
        // At speed 20 and frames of 0.01 s each step is 20 degrees, so 50 goes to 30, then 10,
        // then snaps to 0. The speed doubles as the snap distance in degrees.
        if (std::fabs(steeringWheelAngle) < speed)
            steeringWheelAngle = 0.0f;
        else
            steeringWheelAngle -=
                (steeringWheelAngle > 0 ? 1.0f : -1.0f) * speed * engine::Time::deltaTime() * 100.0f;
    }
    // A NaN angle would carry over into each later step and into the transform.
    if (!std::isfinite(steeringWheelAngle)) steeringWheelAngle = 0.0f;
    // Negated because a positive turn about z runs counter-clockwise, while the wheel's angle is
    // positive clockwise.
    rt->transform().setLocalEulerAngles({0, 0, -steeringWheelAngle});
}
