// The wheel component. This file holds what the controller relies on (construction, the cached
// accessors, wheel speed and radius, and the plain torque / brake / steer hand-over); the wheel
// model proper (ground kind, frictions, traction control, ABS, steering geometry, slips, skid
// marks, particles, sounds, deflation, the visual wheel) builds on it.
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include "engine/assets/Reflection.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>

ORVIK_REGISTER_COMPONENT(Orvik_WheelCollider)

Orvik_WheelCollider::Orvik_WheelCollider() = default;
Orvik_WheelCollider::~Orvik_WheelCollider() = default;

void Orvik_WheelCollider::Describe(engine::Fields<Orvik_WheelCollider>& f) {
    using W = Orvik_WheelCollider;
    f.field("wheelModel", &W::wheelModel);
    f.field("isGrounded", &W::isGrounded);
    f.field("groundIndex", &W::groundIndex);
    f.field("alignWheel", &W::alignWheel);
    f.field("drawSkid", &W::drawSkid);
    f.field("wheelPosition", &W::wheelPosition);
    f.field("wheelRotation", &W::wheelRotation);
    f.field("canPower", &W::canPower);
    f.field("powerMultiplier", &W::powerMultiplier);
    f.field("canSteer", &W::canSteer);
    f.field("steeringMultiplier", &W::steeringMultiplier);
    f.field("canBrake", &W::canBrake);
    f.field("brakingMultiplier", &W::brakingMultiplier);
    f.field("canHandbrake", &W::canHandbrake);
    f.field("handbrakeMultiplier", &W::handbrakeMultiplier);
    f.field("wheelWidth", &W::wheelWidth);
    f.field("wheelOffset", &W::wheelOffset);
    f.field("wheelRPM2Speed", &W::wheelRPM2Speed);
    f.field("camber", &W::camber);
    f.field("caster", &W::caster);
    f.field("toe", &W::toe);
    f.field("lastSkidmark", &W::lastSkidmark);
    f.field("lastSkidGroundIndex", &W::lastSkidGroundIndex);
    f.field("wheelSlipAmountForward", &W::wheelSlipAmountForward);
    f.field("wheelSlipAmountSideways", &W::wheelSlipAmountSideways);
    f.field("totalSlip", &W::totalSlip);
    f.field("audioVolume", &W::audioVolume);
    f.field("tractionHelpedSidewaysStiffness", &W::tractionHelpedSidewaysStiffness);
    f.field("forwardGrip", &W::forwardGrip);
    f.field("sidewaysGrip", &W::sidewaysGrip);
    f.field("bumpForce", &W::bumpForce);
    f.field("oldForce", &W::oldForce);
    f.field("RotationValue", &W::RotationValue);
    f.field("deflated", &W::deflated);
    f.field("deflateRadiusMultiplier", &W::deflateRadiusMultiplier);
    f.field("deflatedStiffnessMultiplier", &W::deflatedStiffnessMultiplier);
    f.field("defRadius", &W::defRadius);
    f.field("ackermanWheelBase", &W::ackermanWheelBase);
    f.field("ackermanSteerReference", &W::ackermanSteerReference);
    f.field("ackermanTrackWidth", &W::ackermanTrackWidth);
}

engine::WheelCollider* Orvik_WheelCollider::WheelCollider() {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (!_wheelCollider) _wheelCollider = GetComponent<engine::WheelCollider>();
    return _wheelCollider.get();
#else
    return nullptr;
#endif
}

engine::RigidBody* Orvik_WheelCollider::Rigid() {
#if ORVIK_VEHICLE_HAS_BODY
    if (!_rigid) {
        if (auto* car = CarController()) _rigid = car->Rigid();
    }
    return _rigid.get();
#else
    return nullptr;
#endif
}

float Orvik_WheelCollider::WheelRPM() {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (auto* wc = WheelCollider()) return wc->rpm();
#endif
    return 0.0f;
}

float Orvik_WheelCollider::WheelRadius() {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (auto* wc = WheelCollider()) return wc->radius();
#endif
    return 0.0f;
}

void Orvik_WheelCollider::ApplyMotorTorque(float torque) {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (auto* wc = WheelCollider()) wc->setMotorTorque(std::fabs(torque) <= 1.0f ? 0.0f : torque);
#else
    (void)torque;
#endif
}

void Orvik_WheelCollider::ApplyBrakeTorque(float torque) {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (auto* wc = WheelCollider()) wc->setBrakeTorque(std::fabs(torque) <= 1.0f ? 0.0f : torque);
#else
    (void)torque;
#endif
}

void Orvik_WheelCollider::ApplySteering(float steerInput, float angle) {
#if ORVIK_VEHICLE_HAS_WHEELS
    if (auto* wc = WheelCollider()) wc->setSteerAngle(steerInput * angle);
#else
    (void)steerInput;
    (void)angle;
#endif
}

void Orvik_WheelCollider::UpdateWheelFrictions() {}
void Orvik_WheelCollider::Deflate() {}
void Orvik_WheelCollider::Inflate() {}
bool Orvik_WheelCollider::IsSkidding() {
    return false;
}
