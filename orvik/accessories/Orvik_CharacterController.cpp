/*
 * Turns the car's state into animator parameters for the driver figure, once a frame. Animate
 * eases steering, measures forward speed, fades the impact and gear levels, and then writes four
 * parameters, so the figure sees this frame's values. Contacts arrive separately and only raise
 * impactInput, which the next Animate call fades and reads.
 */
#include "orvik/accessories/Orvik_CharacterController.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

ORVIK_REGISTER_COMPONENT(Orvik_CharacterController)

void Orvik_CharacterController::Describe(engine::Fields<Orvik_CharacterController>& f) {
    f.field("animator", &Orvik_CharacterController::animator);
    f.field("driverSteeringParameter", &Orvik_CharacterController::driverSteeringParameter);
    f.field("driverShiftingGearParameter", &Orvik_CharacterController::driverShiftingGearParameter);
    f.field("driverDangerParameter", &Orvik_CharacterController::driverDangerParameter);
    f.field("driverReversingParameter", &Orvik_CharacterController::driverReversingParameter);
    f.field("steerInput", &Orvik_CharacterController::steerInput);
    f.field("directionInput", &Orvik_CharacterController::directionInput);
    f.field("reversing", &Orvik_CharacterController::reversing);
    f.field("impactInput", &Orvik_CharacterController::impactInput);
    f.field("gearInput", &Orvik_CharacterController::gearInput);
}

void Orvik_CharacterController::OnUpdate() {
    Animate(world().time.deltaTime);
}

void Orvik_CharacterController::Animate(float dt) {
    Orvik_CarControllerV4* car = CarController();
    engine::Animator* figure = animator.get();
    if (!car || !figure) return;
    // The negated test also catches NaN, which fails every comparison; a zero step leaves the
    // steering and the fading levels as they are.
    if (!(dt >= 0.0f)) dt = 0.0f;

    // Covers a share of the remaining gap: 10% at dt 0.02, all of it from 0.2 s up, so a long
    // frame cannot overshoot.
    steerInput = engine::Lerp(steerInput, car->steerInput, engine::Clamp01(dt * 5.0f));
    if (const engine::RigidBody* body = car->Rigid())
        directionInput = car->transform().InverseTransformDirection(body->velocity()).z;
    impactInput = engine::Clamp01(impactInput - dt * 5.0f);
    // Hysteresis: backing at 2 m/s starts the look over the shoulder, anything slower than 1 m/s
    // backwards ends it, so creeping near standstill does not flicker.
    if (directionInput <= -2.0f) reversing = true;
    // Between -2 and -1 m/s neither test fires and the earlier answer stands.
    if (directionInput > -1.0f) reversing = false;
    // Held at 1 throughout the shift; afterwards the flag below stays set for about 0.1 s, until
    // the level falls to 0.5.
    gearInput = car->changingGear ? 1.0f : engine::Clamp01(gearInput - dt * 5.0f);

    figure->SetBool(driverReversingParameter, reversing);
    figure->SetBool(driverDangerParameter, impactInput > 0.5f);
    figure->SetBool(driverShiftingGearParameter, gearInput > 0.5f);
    figure->SetFloat(driverSteeringParameter, steerInput);
}

void Orvik_CharacterController::OnContactBegin(const engine::Collision& collision) {
    // Sets the level rather than adding to it, so another hit restarts the fade.
    if (collision.relativeVelocity.magnitude() >= 2.5f) impactInput = 1.0f;
}
