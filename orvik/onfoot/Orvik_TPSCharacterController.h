#pragma once
// Third-person walking: movement walks the character capsule in the body's frame at moveSpeed,
// look input turns the body (rotationSpeed degrees per second of full input); the orbiting
// Orvik_TPSCameraController follows it.
#include "engine/assets/Reflection.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"

class Orvik_EnterExitPlayer;

class Orvik_TPSCharacterController : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_TPSCharacterController"; }

    engine::Ref<Orvik_EnterExitPlayer> player; ///< gate: its canControl (found on creation)
    engine::Ref<engine::Camera> playerCamera;  ///< not read
    engine::Ref<engine::CharacterController> characterController; ///< the capsule (taken on creation)
    bool canControl = true;
    engine::Vector2 moveInput{}, lookInput{};
    float lookSensitivity = 2.0f;
    float moveSpeed = 5.0f;       ///< m/s
    float gravity = -9.81f;       ///< m/s²
    float rotationSpeed = 180.0f; ///< degrees per second of full look input
    static constexpr float MobileLookReferenceFrameRate = 60.0f;
    engine::Vector3 velocity{}; ///< m/s, last horizontal and vertical velocity
    float verticalSpeed = 0.0f; ///< m/s

    /// Points the body along `direction`, keeping only its yaw; forgets this frame's look.
    void FaceTargetForward(const engine::Vector3& direction);

    static void Describe(engine::Fields<Orvik_TPSCharacterController>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};
