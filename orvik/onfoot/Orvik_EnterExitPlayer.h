#pragma once
// The walking character's side of getting in and out: finds the free enterable vehicle in front
// of it (a ray along its forward axis), gets in (the character hides inside the vehicle, which
// becomes the player vehicle, and the vehicle's camera renders), gets out (beside the vehicle,
// upright and facing the vehicle's heading, the view handed back), and can start the scene
// already inside a vehicle. Announces itself through static events.
//
// While on foot the object is active and canControl is true; while driving the object is inactive,
// parented to the vehicle, and canControl is false.
#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/core/Routine.h"
#include "engine/core/Signal.h"
#include "engine/render/Camera.h"

class Orvik_EnterExitVehicle;

class Orvik_EnterExitPlayer : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_EnterExitPlayer"; }

    static inline engine::Signal<Orvik_EnterExitPlayer*> OnOrvikPlayerCharacterSpawned;
    static inline engine::Signal<Orvik_EnterExitPlayer*> OnOrvikPlayerCharacterDestroyed;
    static inline engine::Signal<Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*> OnOrvikPlayerEnteredVehicle;
    static inline engine::Signal<Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*> OnOrvikPlayerExitedVehicle;

    bool isThirdPersonController = false; ///< uses the third-person controller and camera
    float detectionRayDistance = 1.5f;    ///< m, length of the detection ray
    float detectionRayHeight = 1.0f;      ///< m above the origin (third person; first person uses 0.5)
    bool canControl = true;               ///< the character may move
    engine::Ref<Orvik_EnterExitVehicle> detectedVehicle; ///< free vehicle in front of the character
    engine::Ref<Orvik_EnterExitVehicle> inVehicle;       ///< the vehicle it drives
    bool playerStartsAsInVehicle = false;                ///< start the scene inside a vehicle
    engine::Ref<Orvik_EnterExitVehicle> startVehicle;    ///< preferred vehicle for that start
    engine::Ref<engine::Camera> characterCamera;         ///< the third-person character's camera

    /// Gets into `vehicle` (nothing when it is missing or already has a driver).
    void GetIn(Orvik_EnterExitVehicle* vehicle);
    /// Gets out of the vehicle it drives; refused while the vehicle is faster than the limit.
    void GetOut();
    /// Gets out at once: no speed check, engine left running, no pointer change, no cooldown.
    void GetOutImmediately();
    /// Turns the character's controller (first or third person) to face `direction`.
    void FaceCharacterForward(const engine::Vector3& direction);

    /// Clears the static events (start-up hook).
    static void ResetEvents();

    static void Describe(engine::Fields<Orvik_EnterExitPlayer>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void Detect();
    void LeaveVehicle(bool immediately);
    engine::Routine StartInVehicle();
};
