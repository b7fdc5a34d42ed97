/*
 * Moves the capsule from this frame's input, then turns the body. The input comes from the reader
 * shared with the first-person controller, and lookInput stays public state because the
 * third-person camera takes its pitch from it.
 */
#include "orvik/onfoot/Orvik_TPSCharacterController.h"

#include "orvik/onfoot/Orvik_EnterExitInputManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_FPSCharacterController.h"

using engine::Quaternion;
using engine::Vector3;

void Orvik_TPSCharacterController::Describe(engine::Fields<Orvik_TPSCharacterController>& f) {
    using C = Orvik_TPSCharacterController;
    f.field("player", &C::player);
    f.field("playerCamera", &C::playerCamera);
    f.field("characterController", &C::characterController);
    f.field("canControl", &C::canControl);
    f.field("moveInput", &C::moveInput);
    f.field("lookInput", &C::lookInput);
    f.field("lookSensitivity", &C::lookSensitivity);
    f.field("moveSpeed", &C::moveSpeed);
    f.field("gravity", &C::gravity);
    f.field("rotationSpeed", &C::rotationSpeed);
    f.field("velocity", &C::velocity);
    f.field("verticalSpeed", &C::verticalSpeed);
}

void Orvik_TPSCharacterController::OnCreate() {
    if (!player) player = GetComponent<Orvik_EnterExitPlayer>();
    characterController = GetComponent<engine::CharacterController>();
}

void Orvik_TPSCharacterController::OnUpdate() {
    if (!Orvik_EnterExitInputManager::Existing()) return;
    Orvik_ReadCharacterInputs(canControl, player.get(), lookSensitivity, moveInput, lookInput);
    const float dt = engine::Time::deltaTime();

    // Input y is forward, so it goes into z. The heading is the one from before this frame's turn,
    // which comes last.
    const Vector3 d = transform().rotation() * Vector3{moveInput.x, 0, moveInput.y};
    const bool grounded = characterController && characterController->isGrounded();
    // Standing: a small downward speed keeps the capsule on the ground over slopes and steps.
    verticalSpeed = grounded ? -1.0f : verticalSpeed + gravity * dt;
    // Only x and z of the rotated input are used; height comes from verticalSpeed alone. A
    // character leaving the ground starts from -1, so a 0.02 s frame makes it about -1.196.
    velocity = {d.x * moveSpeed, verticalSpeed, d.z * moveSpeed};
    if (characterController) characterController->Move(velocity * dt);

    // rotationSpeed acts as a scale around 180: at 180 an input of 2 turns the body 2 degrees, at
    // 90 it turns 1.
    transform().Rotate(Vector3::up(), lookInput.x * (rotationSpeed / 180.0f), engine::Space::Self);
}

void Orvik_TPSCharacterController::FaceTargetForward(const Vector3& direction) {
    if (direction.sqrMagnitude() > 0) transform().setRotation(Quaternion::LookRotation(direction));
    transform().setEulerAngles({0, transform().eulerAngles().y, 0});
    // Orvik_TPSCameraController subtracts lookInput.y in its late update, so a leftover value
    // would still tilt the camera after the character has been turned.
    lookInput = {};
}
