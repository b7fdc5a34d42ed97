#pragma once
// First-person walking: look input yaws the body and pitches its camera (within ±maxLookAngle);
// movement walks the character capsule along the body's horizontal axes at moveSpeed, with
// gravity pulling it down and a small downward speed kept while it stands, so it follows slopes
// and steps down instead of floating off them.
#include "engine/assets/Reflection.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"

class Orvik_EnterExitPlayer;

class Orvik_FPSCharacterController : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_FPSCharacterController"; }

    engine::Ref<Orvik_EnterExitPlayer> player; ///< gate: its canControl (found on creation)
    engine::Ref<engine::Camera> playerCamera;  ///< pitched by look (first child camera)
    bool canControl = true;                    ///< own control switch
    engine::Ref<engine::CharacterController> characterController; ///< the capsule (taken on creation)
    float moveSpeed = 5.0f;                                       ///< m/s
    float gravity = -9.81f;                                       ///< m/s²
    float lookSensitivity = 2.0f;
    float maxLookAngle = 90.0f; ///< degrees of pitch either way
    static constexpr float MobileLookReferenceFrameRate =
        60.0f; ///< on-screen look equals device look at this rate
    engine::Vector2 moveInput{}, lookInput{};
    float xRotation = 0.0f;        ///< degrees, camera pitch (positive looks down)
    float verticalVelocity = 0.0f; ///< m/s

    /// Points the body along `direction`, keeping only its yaw, and levels the camera.
    void FaceTargetForward(const engine::Vector3& direction);

    static void Describe(engine::Fields<Orvik_FPSCharacterController>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};

/// Reads this frame's movement and look for a walking character: nothing when it may not move;
/// the on-screen joysticks (look scaled to the frame rate) or the input manager's values.
/// Shared by the first- and third-person controllers.
void Orvik_ReadCharacterInputs(bool canControl, const Orvik_EnterExitPlayer* player, float lookSensitivity,
                               engine::Vector2& moveInput, engine::Vector2& lookInput);
