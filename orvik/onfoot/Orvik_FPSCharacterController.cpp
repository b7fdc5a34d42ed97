/*
 * Turns one frame's input into a body turn, a camera pitch and a capsule move, in that order, so
 * the step already follows the new heading. The input reader is a free function that the
 * third-person controller calls too. Pitch and fall speed carry over from frame to frame. Without
 * an input manager the update ends at once, so gravity is not applied either.
 */
#include "orvik/onfoot/Orvik_FPSCharacterController.h"

#include "orvik/onfoot/Orvik_EnterExitInputManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_MobileCharacterController.h"

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

void Orvik_ReadCharacterInputs(bool canControl, const Orvik_EnterExitPlayer* player, float lookSensitivity,
                               Vector2& moveInput, Vector2& lookInput) {
    const Orvik_EnterExitInputManager* manager = Orvik_EnterExitInputManager::Existing();
    // Both vectors are zeroed, not left alone, or the character would keep walking and turning on
    // its last input. The controllers still apply gravity afterwards.
    if (!canControl || (player && !player->canControl) || !manager) {
        moveInput = lookInput = Vector2{};
        return;
    }
    if (Orvik_EnterExitSettings::UseMobileControls()) {
        // The joystick gives a rate, not a distance: scaled so it turns as far at any frame rate
        // as it would at 60 frames a second.
        moveInput = Orvik_MobileCharacterController::move;
        // Full tilt at sensitivity 2 gives 2 * (1/60) * 60 = 2 per frame at 60 frames a second and
        // 4 at 30, so 120 per second either way.
        lookInput = Orvik_MobileCharacterController::mouse *
                    (lookSensitivity * engine::Time::deltaTime() *
                     Orvik_FPSCharacterController::MobileLookReferenceFrameRate);
    } else {
        moveInput = manager->moveInput;
        lookInput = manager->aimInput * lookSensitivity;
    }
}

void Orvik_FPSCharacterController::Describe(engine::Fields<Orvik_FPSCharacterController>& f) {
    using C = Orvik_FPSCharacterController;
    f.field("player", &C::player);
    f.field("playerCamera", &C::playerCamera);
    f.field("canControl", &C::canControl);
    f.field("characterController", &C::characterController);
    f.field("moveSpeed", &C::moveSpeed);
    f.field("gravity", &C::gravity);
    f.field("lookSensitivity", &C::lookSensitivity);
    f.field("maxLookAngle", &C::maxLookAngle);
    f.field("moveInput", &C::moveInput);
    f.field("lookInput", &C::lookInput);
    f.field("xRotation", &C::xRotation);
    f.field("verticalVelocity", &C::verticalVelocity);
}

void Orvik_FPSCharacterController::OnCreate() {
    if (!player) player = GetComponent<Orvik_EnterExitPlayer>();
    if (!playerCamera) playerCamera = GetComponentInChildren<engine::Camera>(true);
    characterController = GetComponent<engine::CharacterController>();
}

void Orvik_FPSCharacterController::OnUpdate() {
    if (!Orvik_EnterExitInputManager::Existing()) return;
    Orvik_ReadCharacterInputs(canControl, player.get(), lookSensitivity, moveInput, lookInput);
    const float dt = engine::Time::deltaTime();

    transform().Rotate(Vector3::up(), lookInput.x, engine::Space::Self);
    // Positive pitch looks down, so subtracting makes positive look input raise the view. The
    // stored angle itself is clamped, so input past the limit does not build up and have to be
    // undone.
    xRotation = engine::Clamp(xRotation - lookInput.y, -maxLookAngle, maxLookAngle);
    if (playerCamera) playerCamera->transform().setLocalRotation(Quaternion::Euler(xRotation, 0, 0));

    if (!characterController) return;
    // Without this reset, gravity would keep adding speed while the character stands. It comes
    // before gravity is added: with a 0.02 s frame, -2 becomes about -2.196.
    if (characterController->isGrounded() && verticalVelocity < 0) verticalVelocity = -2.0f;
    verticalVelocity += gravity * dt;
    const Vector3 right = transform().right(), forward = transform().forward();
    characterController->Move({moveSpeed * (right.x * moveInput.x + forward.x * moveInput.y) * dt,
                               verticalVelocity * dt,
                               moveSpeed * (right.z * moveInput.x + forward.z * moveInput.y) * dt});
}

void Orvik_FPSCharacterController::FaceTargetForward(const Vector3& direction) {
    // A zero direction has no heading, so the current one is kept.
    if (direction.sqrMagnitude() > 0) transform().setRotation(Quaternion::LookRotation(direction));
    transform().setEulerAngles({0, transform().eulerAngles().y, 0});
    // The stored pitch is cleared along with the camera's, or the next update would bring the old
    // angle back.
    xRotation = 0;
    if (playerCamera) playerCamera->transform().setLocalRotation(Quaternion::identity());
}
