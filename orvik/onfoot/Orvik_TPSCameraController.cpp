/*
 * Follows the character in the late update: its look input shifts the pitch, pitch and heading
 * place the desired point, and the camera covers part of the way there before turning to the
 * character.
 */
#include "orvik/onfoot/Orvik_TPSCameraController.h"

#include "orvik/onfoot/Orvik_TPSCharacterController.h"

void Orvik_TPSCameraController::Describe(engine::Fields<Orvik_TPSCameraController>& f) {
    using C = Orvik_TPSCameraController;
    f.field("target", &C::target);
    f.field("offset", &C::offset);
    f.field("minYAngle", &C::minYAngle);
    f.field("maxYAngle", &C::maxYAngle);
    f.field("smoothSpeed", &C::smoothSpeed);
    f.field("currentY", &C::currentY);
}

void Orvik_TPSCameraController::OnEnable() {
    if (!target) target = world().FindObjectOfType<Orvik_TPSCharacterController>();
    currentY = target ? target->transform().eulerAngles().x : transform().eulerAngles().x;
}

void Orvik_TPSCameraController::OnLateUpdate() {
    if (!target) return;
    const engine::Transform& t = target->transform();
    currentY = engine::Clamp(currentY - target->lookInput.y, minYAngle, maxYAngle);
    const engine::Vector3 desired =
        t.position() + (t.rotation() * engine::Quaternion::Euler(currentY, 0, 0)) * offset;
    const engine::Vector3 p = transform().position();
    // At 0.125 with 8 m to go, the camera moves 1 m this frame and 7 m remain. The clamp rules out
    // overshooting.
    transform().setPosition(p + (desired - p) * engine::Clamp01(smoothSpeed));
    transform().LookAt(t.position());
}
