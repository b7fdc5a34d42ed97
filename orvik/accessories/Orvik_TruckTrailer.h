#pragma once
// A trailer: its own rigid body on its own wheels, hinged to a towing vehicle by a configurable
// joint. It couples when its coupling (an Orvik_TrailerAttachPoint trigger) meets a vehicle's,
// slaves its lights to the towing vehicle, spins its wheels along, brakes itself when left alone,
// shows its support legs while parked and lets go on the driver's trailer-detach command (the
// vehicle sends "DetachTrailer"). Each coupling or uncoupling starts a one-second cool-down in
// which new couplings are ignored, so couplings that still touch after a detach do not re-attach.
//
// A trailer couples to one vehicle at a time and a vehicle tows one trailer: a coupled trailer
// touching a second vehicle, or a vehicle that already tows another trailer, does not couple.
//
// The hitch is where the couplings are when they meet: the joint's connected anchor is taken from
// the two bodies' poses at that moment, and the authored motions (typically the three linear ones
// locked, yaw free, pitch and roll limited) are restored on the joint.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/physics/Joints.h"
#include "orvik/foundation/Orvik_Core.h"

#include <vector>

namespace engine {
class RigidBody;
class WheelCollider;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_Light;

class Orvik_TruckTrailer : public engine::Behaviour {
public:
    using Motion = engine::ConfigurableJointMotion;

    /// The joint's six motion settings.
    struct JointRestrictions {
        Motion motionX = Motion::Free, motionY = Motion::Free, motionZ = Motion::Free;
        Motion angularMotionX = Motion::Free, angularMotionY = Motion::Free, angularMotionZ = Motion::Free;
        static void Describe(engine::Fields<JointRestrictions>& f);
        /// Copies the joint's settings (nothing without a joint).
        void Get(const engine::ConfigurableJoint* joint);
        /// Applies the record to the joint and rebuilds it (nothing without a joint).
        void Set(engine::ConfigurableJoint* joint) const;
        /// Makes all six motions free and rebuilds the joint (nothing without a joint).
        static void Reset(engine::ConfigurableJoint* joint);
    };

    /// One wheel of the trailer.
    struct TrailerWheel {
        engine::Ref<engine::WheelCollider> wheelCollider;
        engine::Ref<engine::Transform> wheelModel; ///< the visible wheel
        static void Describe(engine::Fields<TrailerWheel>& f);
        void Torque(float value); ///< motor torque, N·m
        void Brake(float value);  ///< brake torque, N·m
    };

    Orvik_TruckTrailer();
    std::string_view typeName() const override { return "Orvik_TruckTrailer"; }
    static void Describe(engine::Fields<Orvik_TruckTrailer>& f);

    engine::Ref<Orvik_CarControllerV4> carController; ///< the towing vehicle, empty when detached
    engine::Ref<engine::RigidBody> rigid;             ///< the trailer body
    engine::Ref<engine::ConfigurableJoint> joint;     ///< the hitch
    std::vector<TrailerWheel> trailerWheels;
    engine::Ref<engine::Transform>
        COM; ///< centre-of-mass marker; without it no wheel torque and no COM update
    engine::Ref<engine::SceneObject> legs; ///< support legs shown while detached
    bool isSleeping = false;               ///< state: at rest
    float timer = 0.0f;                    ///< s of cool-down left after a coupling or uncoupling, 0..1
    bool attached = false;                 ///< state: the joint has a connected body
    bool brakeWhenDetached = false;        ///< parking brake while detached
    float brakeForce = 5000.0f;            ///< N·m per wheel, the parking brake
    JointRestrictions jointRestrictions;   ///< the joint's authored motions
    std::vector<engine::Ref<Orvik_Light>> lights; ///< the trailer's lights while coupled

    /// Couples to `vehicle` (ignored during the cool-down, while coupled, and when the vehicle
    /// already tows another trailer).
    void AttachTrailer(Orvik_CarControllerV4* vehicle);
    /// Lets go of the towing vehicle.
    void DetachTrailer();

protected:
    void OnStart() override;
    void OnFixedUpdate() override;
    void OnUpdate() override;

private:
    /// Fits the player camera to `a` and `b`, or to its own target when `a` is null.
    static void FocusCamera(engine::Transform* a, engine::Transform* b);
};

/// A coupling: a trigger volume on a vehicle or a trailer. When another coupling enters it, the
/// trailer above this one (if any) is asked to couple to the vehicle above the other.
class Orvik_TrailerAttachPoint : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_TrailerAttachPoint"; }
    static void Describe(engine::Fields<Orvik_TrailerAttachPoint>&) {}

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};
