/*
 * Keeps the orbit as two angles, x for yaw and y for pitch, and rebuilds the camera pose from them
 * in Place. Drags and the self-turn both feed these angles; a drag also restarts the timer that
 * OnLateUpdate must run up before the self-turn resumes.
 */
#include "orvik/demo/Orvik_CameraCarSelection.h"

#include "engine/core/Core.h"
#include "engine/ui/PointerEvents.h"

#include <algorithm>

void Orvik_CameraCarSelection::Describe(engine::Fields<Orvik_CameraCarSelection>& f) {
    using C = Orvik_CameraCarSelection;
    f.field("target", &C::target);
    f.field("distance", &C::distance);
    f.field("xSpeed", &C::xSpeed);
    f.field("ySpeed", &C::ySpeed);
    f.field("yMinLimit", &C::yMinLimit);
    f.field("yMaxLimit", &C::yMaxLimit);
    f.field("FOV", &C::FOV);
    f.field("x", &C::x);
    f.field("y", &C::y);
    f.field("selfTurn", &C::selfTurn);
    f.field("selfTurnTime", &C::selfTurnTime);
}

float Orvik_CameraCarSelection::ClampAngle(float a, float lo, float hi) {
    if (a < -360.0f) a += 360.0f;
    if (a > 360.0f) a -= 360.0f;
    // Only one turn is taken off: 370 becomes 10, but 800 becomes 440 and ends at hi. The max
    // keeps the clamp range valid when hi is below lo.
    return std::clamp(a, lo, std::max(lo, hi));
}

void Orvik_CameraCarSelection::OnStart() {
    const engine::Vector3 e = transform().eulerAngles();
    // Yaw is the turn about the y axis, hence the crossed names.
    x = e.y;
    y = e.x;
}

void Orvik_CameraCarSelection::Place() {
    const engine::Transform* t = target.get();
    if (!t) return;
    y = ClampAngle(y, yMinLimit, yMaxLimit);
    const engine::Quaternion r = engine::Quaternion::Euler(y, x, 0.0f);
    transform().SetPositionAndRotation(r * engine::Vector3{0.0f, 0.0f, -distance} + t->position(), r);
}

void Orvik_CameraCarSelection::OnLateUpdate() {
    if (!target) return;
    const float dt = engine::Time::deltaTime();
    // At the default xSpeed of 250 this is 125 degrees per second.
    if (selfTurn) x += xSpeed * 0.5f * dt;
    Place();
    if (selfTurnTime <= 1.0f) selfTurnTime += dt;
    if (selfTurnTime >= 1.0f) selfTurn = true;
}

void Orvik_CameraCarSelection::OnDrag(const engine::PointerEventData& e) {
    if (!target) return;
    x += e.delta.x * xSpeed * 0.02f;
    // An upward drag lowers the pitch: 10 pixels at the default gain take off 24 degrees.
    y -= e.delta.y * ySpeed * 0.02f;
    Place();
    selfTurn = false;
    selfTurnTime = 0.0f;
}
