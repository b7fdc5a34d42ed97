/*
 * Copies the state of the active player vehicle into text widgets on every update. OnUpdate first
 * matches the panel's visibility to the setting, then takes the vehicle from the scene manager and
 * gives up if it or one of its four wheels is missing. Next it fills the per-wheel labels, pairing
 * wheels and widgets by index, and then the vehicle-wide ones. Values pass through small
 * formatting helpers into Set, which leaves a widget alone when it is unset or already holds the
 * text.
 */
#include "orvik/ui/Orvik_Telemetry.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/ui/Text.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

ORVIK_REGISTER_COMPONENT(Orvik_Telemetry)

void Orvik_Telemetry::Describe(engine::Fields<Orvik_Telemetry>& f) {
    using T = Orvik_Telemetry;
    // The entries keep the header's declaration order, so a new widget belongs at the same place
    // in both lists.
    f.field("targetVehicle", &T::targetVehicle);
    f.field("mainPanel", &T::mainPanel);
    f.field("RPM_WheelFL", &T::RPM_WheelFL);
    f.field("RPM_WheelFR", &T::RPM_WheelFR);
    f.field("RPM_WheelRL", &T::RPM_WheelRL);
    f.field("RPM_WheelRR", &T::RPM_WheelRR);
    f.field("Torque_WheelFL", &T::Torque_WheelFL);
    f.field("Torque_WheelFR", &T::Torque_WheelFR);
    f.field("Torque_WheelRL", &T::Torque_WheelRL);
    f.field("Torque_WheelRR", &T::Torque_WheelRR);
    f.field("Brake_WheelFL", &T::Brake_WheelFL);
    f.field("Brake_WheelFR", &T::Brake_WheelFR);
    f.field("Brake_WheelRL", &T::Brake_WheelRL);
    f.field("Brake_WheelRR", &T::Brake_WheelRR);
    f.field("Force_WheelFL", &T::Force_WheelFL);
    f.field("Force_WheelFR", &T::Force_WheelFR);
    f.field("Force_WheelRL", &T::Force_WheelRL);
    f.field("Force_WheelRR", &T::Force_WheelRR);
    f.field("Angle_WheelFL", &T::Angle_WheelFL);
    f.field("Angle_WheelFR", &T::Angle_WheelFR);
    f.field("Angle_WheelRL", &T::Angle_WheelRL);
    f.field("Angle_WheelRR", &T::Angle_WheelRR);
    f.field("Sideways_WheelFL", &T::Sideways_WheelFL);
    f.field("Sideways_WheelFR", &T::Sideways_WheelFR);
    f.field("Sideways_WheelRL", &T::Sideways_WheelRL);
    f.field("Sideways_WheelRR", &T::Sideways_WheelRR);
    f.field("Forward_WheelFL", &T::Forward_WheelFL);
    f.field("Forward_WheelFR", &T::Forward_WheelFR);
    f.field("Forward_WheelRL", &T::Forward_WheelRL);
    f.field("Forward_WheelRR", &T::Forward_WheelRR);
    f.field("ABS", &T::ABS);
    f.field("ESP", &T::ESP);
    f.field("TCS", &T::TCS);
    f.field("GroundHit_WheelFL", &T::GroundHit_WheelFL);
    f.field("GroundHit_WheelFR", &T::GroundHit_WheelFR);
    f.field("GroundHit_WheelRL", &T::GroundHit_WheelRL);
    f.field("GroundHit_WheelRR", &T::GroundHit_WheelRR);
    f.field("speed", &T::speed);
    f.field("engineRPM", &T::engineRPM);
    f.field("gear", &T::gear);
    f.field("finalTorque", &T::finalTorque);
    f.field("drivetrain", &T::drivetrain);
    f.field("angularVelocity", &T::angularVelocity);
    f.field("controllable", &T::controllable);
    f.field("throttle", &T::throttle);
    f.field("steer", &T::steer);
    f.field("brake", &T::brake);
    f.field("handbrake", &T::handbrake);
    f.field("clutch", &T::clutch);
}

namespace {

// Writes only what changed, so unchanged labels cost a comparison.
void Set(const Orvik_Telemetry::TextRef& widget, const std::string& value) {
    // An unset widget is skipped here, which is why the callers below pass their references
    // unchecked.
    if (engine::Text* t = widget.get(); t && t->text != value) t->text = value;
}
std::string Whole(float v) {
    // The result of lround is unspecified for NaN and infinity, so those are printed as words such
    // as "nan" or "inf" instead.
    if (!std::isfinite(v)) return std::to_string(v);
    // Halves round away from zero: 2.5 gives "3" and -2.5 gives "-3".
    return std::to_string(std::lround(v));
}
std::string TwoDecimals(float v) {
    // The largest float has 39 digits before the point; with a sign, the point, two decimals and
    // the terminator that makes 44 characters, so 48 hold any value.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}
const char* Engaged(bool on) {
    return on ? "Engaged" : "Not Engaged";
}

} // namespace

void Orvik_Telemetry::OnUpdate() {
    engine::SceneObject* panel = mainPanel.get();
    if (!panel) return;
    const Orvik_Settings* settings = Settings();
    // Missing settings count as telemetry switched off.
    const bool wanted = settings && settings->useTelemetry;
    // Hiding the panel does not end the method: the labels below are still written, so they are
    // current when the panel comes back.
    if (panel->activeSelf() != wanted) panel->SetActive(wanted);

    Orvik_SceneManager* manager = OrvikSceneManager();
    // Read again on each update, so a change of player vehicle is followed at once. Without a
    // manager or a vehicle the reference becomes null and the labels keep their last text.
    targetVehicle = manager ? manager->activePlayerVehicle.get() : nullptr;
    Orvik_CarControllerV4* v = targetVehicle.get();
    if (!v) return;
    // The order front left, front right, rear left, rear right must match every Group below,
    // because index i pairs a wheel with its widgets.
    const std::array<Orvik_WheelCollider*, 4> wheels{
        v->FrontLeftWheelCollider.get(), v->FrontRightWheelCollider.get(), v->RearLeftWheelCollider.get(),
        v->RearRightWheelCollider.get()};
    // One missing wheel stops the whole update, the vehicle-wide labels included; the loop below
    // relies on this when it dereferences each entry.
    for (Orvik_WheelCollider* w : wheels)
        if (!w) return;

    using Group = std::array<const TextRef*, 4>;
    // The groups hold pointers to the member references, so nothing is copied and they need to
    // live only for this call.
    const Group rpm{&RPM_WheelFL, &RPM_WheelFR, &RPM_WheelRL, &RPM_WheelRR};
    const Group torque{&Torque_WheelFL, &Torque_WheelFR, &Torque_WheelRL, &Torque_WheelRR};
    const Group brakeT{&Brake_WheelFL, &Brake_WheelFR, &Brake_WheelRL, &Brake_WheelRR};
    const Group force{&Force_WheelFL, &Force_WheelFR, &Force_WheelRL, &Force_WheelRR};
    const Group angle{&Angle_WheelFL, &Angle_WheelFR, &Angle_WheelRL, &Angle_WheelRR};
    const Group sideways{&Sideways_WheelFL, &Sideways_WheelFR, &Sideways_WheelRL, &Sideways_WheelRR};
    const Group forward{&Forward_WheelFL, &Forward_WheelFR, &Forward_WheelRL, &Forward_WheelRR};
    const Group ground{&GroundHit_WheelFL, &GroundHit_WheelFR, &GroundHit_WheelRL, &GroundHit_WheelRR};
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider& w = *wheels[i];
        // These four readings come from the engine's collider. If the wheel has none, their labels
        // keep the old text, while the values stored on the wheel component itself are still
        // written below.
        if (const engine::WheelCollider* c = w.WheelCollider()) {
            Set(*rpm[i], Whole(c->rpm()));
            Set(*torque[i], Whole(c->motorTorque()));
            Set(*brakeT[i], Whole(c->brakeTorque()));
            Set(*angle[i], Whole(c->steerAngle()));
        }
        Set(*force[i], Whole(w.bumpForce));
        Set(*sideways[i], TwoDecimals(w.wheelSlipAmountSideways));
        Set(*forward[i], TwoDecimals(w.wheelSlipAmountForward));
        // The stored hit is consulted only while the wheel is grounded. A wheel in the air, or a
        // hit whose collider is gone, yields an empty string, which clears the label instead of
        // leaving the last ground name standing.
        const engine::Collider* hit = w.isGrounded ? w.wheelHit.collider.get() : nullptr;
        Set(*ground[i], hit ? hit->sceneObject().name() : std::string());
    }

    Set(ABS, Engaged(v->ABSAct));
    Set(ESP, Engaged(v->ESPAct));
    Set(TCS, Engaged(v->TCSAct));
    Set(speed, Whole(v->speed));
    Set(engineRPM, Whole(v->engineRPM));
    Set(gear, std::to_string(v->currentGear));
    // This is the torque curve evaluated at the current engine speed, not a sum of the wheel
    // torques shown above.
    Set(finalTorque, Whole(v->engineTorqueCurve.Evaluate(v->engineRPM)));
    switch (v->wheelTypeChoise) {
    case Orvik_CarControllerV4::WheelType::FWD:
        Set(drivetrain, "FWD");
        break;
    case Orvik_CarControllerV4::WheelType::RWD:
        Set(drivetrain, "RWD");
        break;
    case Orvik_CarControllerV4::WheelType::AWD:
        Set(drivetrain, "AWD");
        break;
    default:
        break; // a biased split keeps the text it had
    }
    // Without a rigid body the spin label keeps its last text, and the labels after it are still
    // written.
    if (const engine::RigidBody* body = v->Rigid()) {
        const engine::Vector3 w = body->angularVelocity();
        char buf[96];
        // A spin of 1.571 about y alone reads "(0.00, 1.57, 0.00)". Extreme values could exceed
        // the buffer, in which case snprintf cuts the text short and still terminates it.
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(w.x),
                      static_cast<double>(w.y), static_cast<double>(w.z));
        Set(angularVelocity, buf);
    }
    Set(controllable, v->canControl ? "True" : "False");
    Set(throttle, TwoDecimals(v->throttleInput));
    Set(steer, TwoDecimals(v->steerInput));
    Set(brake, TwoDecimals(v->brakeInput));
    Set(handbrake, TwoDecimals(v->handbrakeInput));
    Set(clutch, TwoDecimals(v->clutchInput));
}
