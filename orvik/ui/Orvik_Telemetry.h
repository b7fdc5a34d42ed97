#pragma once
// A debugging overlay with the raw state of the player vehicle, every frame: per wheel its rpm,
// motor and brake torque, bump force, steer angle, slips and the ground under it; the vehicle's
// speed, engine speed, gear, engine torque, drive layout, body spin, controllability, processed
// inputs and whether ABS, ESP and TCS are acting. The panel follows the settings' useTelemetry
// at run time. Every text widget is optional.
#include "engine/core/Object.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class SceneObject;
class Text;
template <class T> class Fields;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik_Telemetry : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Telemetry"; }

    using TextRef = engine::Ref<engine::Text>;

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_CarControllerV4> targetVehicle;
    engine::Ref<engine::SceneObject> mainPanel; ///< the overlay; unset: nothing happens
    // Each group of four: front left, front right, rear left, rear right.
    TextRef RPM_WheelFL, RPM_WheelFR, RPM_WheelRL, RPM_WheelRR;
    TextRef Torque_WheelFL, Torque_WheelFR, Torque_WheelRL, Torque_WheelRR;
    TextRef Brake_WheelFL, Brake_WheelFR, Brake_WheelRL, Brake_WheelRR;
    TextRef Force_WheelFL, Force_WheelFR, Force_WheelRL, Force_WheelRR;
    TextRef Angle_WheelFL, Angle_WheelFR, Angle_WheelRL, Angle_WheelRR;
    TextRef Sideways_WheelFL, Sideways_WheelFR, Sideways_WheelRL, Sideways_WheelRR;
    TextRef Forward_WheelFL, Forward_WheelFR, Forward_WheelRL, Forward_WheelRR;
    TextRef ABS, ESP, TCS;
    TextRef GroundHit_WheelFL, GroundHit_WheelFR, GroundHit_WheelRL, GroundHit_WheelRR;
    TextRef speed, engineRPM, gear, finalTorque, drivetrain, angularVelocity, controllable;
    TextRef throttle, steer, brake, handbrake, clutch;

    static void Describe(engine::Fields<Orvik_Telemetry>& f);

protected:
    void OnUpdate() override;
};
