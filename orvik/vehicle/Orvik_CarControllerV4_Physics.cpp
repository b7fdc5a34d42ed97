// The vehicle controller's physics step: the fixed order in which the controller updates its
// state and hands torque, brake and steering to its wheels, and the chassis-level aids.
//
// The drivetrain steps it calls live in Orvik_CarControllerV4_Drivetrain.cpp and the set-up steps
// (CalculateMaxSpeed, ReCreateEngineTorqueCurve, InitGears) in Orvik_CarControllerV4.cpp. The
// steering, wheel loop, anti-roll, grounded check, helpers, stability diagnosis, steering
// assistance, yaw torque and downforce are filled in here with the wheel model.
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <cmath>

void Orvik_CarControllerV4::OnFixedUpdate() {
    // 1.
    CalculateMaxSpeed();

#if ORVIK_VEHICLE_HAS_BODY
    engine::RigidBody* body = Rigid();
    // 2. Centre-of-mass assist (skipped without a COM marker).
    if (body && COM) {
        const float yaw = transform().InverseTransformDirection(body->angularVelocity()).y;
        float shift = 0.0f;
        switch (COMAssister) {
        case COMAssisterTypes::Off:
            shift = 0.0f;
            break;
        case COMAssisterTypes::Slight:
            shift = yaw / 10.0f;
            break;
        case COMAssisterTypes::Medium:
            shift = yaw / 5.0f;
            break;
        case COMAssisterTypes::Opposite:
            shift = yaw / -5.0f;
            break;
        }
        const engine::Vector3 local = COM->localPosition();
        body->setCenterOfMass({local.x + shift, local.y, local.z});
    }
    // 3.
    speed = body ? body->velocity().magnitude() * 3.6f : 0.0f;
#endif

    // 4. Torque-curve upkeep.
    if (oldEngineTorque == -1.0f) oldEngineTorque = maxEngineTorque;
    if (oldMaxTorqueAtRPM == -1.0f) oldMaxTorqueAtRPM = maxEngineTorqueAtRPM;
    if (oldMinEngineRPM == -1.0f) oldMinEngineRPM = minEngineRPM;
    if (oldMaxEngineRPM == -1.0f) oldMaxEngineRPM = maxEngineRPM;
    if (autoGenerateEngineRPMCurve &&
        (maxEngineTorque != oldEngineTorque || maxEngineTorqueAtRPM != oldMaxTorqueAtRPM ||
         minEngineRPM != oldMinEngineRPM || maxEngineRPM != oldMaxEngineRPM))
        ReCreateEngineTorqueCurve();

    // 5.
    if (gears.empty()) InitGears();

    // 6.
    int powered = 0;
    for (auto& wheel : AllWheelColliders())
        if (wheel && wheel->canPower) ++powered;
    poweredWheels = powered;

    // 7.-9.
    Engine();
    Steering();
    Wheels();

    // 10.
    if (canControl) {
        if (automaticClutch) AutomaticClutch();
        if (automaticGear) AutomaticGearbox();
    }

    // 11.-12.
    AntiRollBars();
    CheckGrounded();

    // 13.-14.
    if (useRevLimiter) RevLimiter();
    if (useTurbo) Turbo();
    if (useNOS) NOS();
    if (useFuelConsumption) Fuel();
    if (useEngineHeat) EngineHeat();

    // 15.
    if (steeringHelper) SteerHelper();
    if (tractionHelper) TractionHelper();
    if (angularDragHelper) AngularDragHelper();

    // 16.
    if (ESP) {
        ESPCheck();
    } else {
        ESPAct = false;
        frontSlip = rearSlip = 0.0f;
        underSteering = overSteering = false;
    }

    // 17.-18. Preset yaw torque and downforce are applied with the wheel model.
}

void Orvik_CarControllerV4::Steering() {}
void Orvik_CarControllerV4::Wheels() {}
void Orvik_CarControllerV4::AntiRollBars() {}
void Orvik_CarControllerV4::CheckGrounded() {}
void Orvik_CarControllerV4::SteerHelper() {}
void Orvik_CarControllerV4::TractionHelper() {}
void Orvik_CarControllerV4::AngularDragHelper() {}
void Orvik_CarControllerV4::ESPCheck() {}
void Orvik_CarControllerV4::SteeringAssistance() {}
void Orvik_CarControllerV4::CheckCOMPosition() {}
