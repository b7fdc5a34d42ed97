#pragma once
// A body part (hood, trunk lid, door, bumper) hung on the vehicle as its own rigid body by a
// configurable joint. Whole, the joint is locked; worn down to `loosePoint` the joint gets back
// the freedom it was authored with (a hood flaps, a door swings); at `detachPoint` a breakable
// part tears off, falls away as a free body and is switched off a few seconds later. A repair
// puts it back. The vehicle's damage record finds the parts under the vehicle, passes each hit
// near one to OnCollision and calls OnRepair when the vehicle is repaired.
//
// The joint's connected mass scale is 0, so the part never pushes the vehicle: it is held to the
// vehicle's pose as if that were fixed ground. While the joint is locked the part rides as a
// kinematic body (see SetHeld), which is the same rigid hold at no cost to the solver.
#include "engine/core/Core.h"
#include "engine/math/Math.h"
#include "engine/physics/Joints.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
class Collider;
class RigidBody;
template <class T> class Fields;
} // namespace engine

/// A part's joint as authored, so it can be loosened to that freedom and rebuilt after it was
/// torn off.
class Orvik_Joint {
public:
    engine::Ref<engine::RigidBody> connectedBody;
    engine::Vector3 anchor{};
    engine::Vector3 axis{1, 0, 0};
    engine::ConfigurableJointMotion jointMotionAngularX = engine::ConfigurableJointMotion::Locked;
    engine::ConfigurableJointMotion jointMotionAngularY = engine::ConfigurableJointMotion::Locked;
    engine::ConfigurableJointMotion jointMotionAngularZ = engine::ConfigurableJointMotion::Locked;
    engine::ConfigurableJointMotion jointMotionX = engine::ConfigurableJointMotion::Locked;
    engine::ConfigurableJointMotion jointMotionY = engine::ConfigurableJointMotion::Locked;
    engine::ConfigurableJointMotion jointMotionZ = engine::ConfigurableJointMotion::Locked;
    engine::SoftJointLimit linearLimit{};       ///< metres
    engine::SoftJointLimit lowAngularXLimit{};  ///< degrees
    engine::SoftJointLimit highAngularXLimit{}; ///< degrees
    engine::SoftJointLimit angularYLimit{};     ///< degrees
    engine::SoftJointLimit angularZLimit{};     ///< degrees
    engine::Vector3 orgLocalPosition{};         ///< the part's placement under orgParent
    engine::Quaternion orgLocalRotation{};
    engine::Ref<engine::Transform> orgParent;

    /// Records the joint and its object's placement (nothing without a joint).
    void GetProperties(engine::ConfigurableJoint* joint);
    /// Puts the joint's object back under orgParent at the recorded placement and gives the joint
    /// the recorded body, anchor, axis, motions and limits (nothing without a joint).
    void SetProperties(engine::ConfigurableJoint* joint);
    /// Locks all six motions (nothing without a joint).
    static void LockPart(engine::ConfigurableJoint* joint);
};

class Orvik_DetachablePart : public Orvik_Core {
public:
    enum class DetachablePartType : int32_t { Hood = 0, Trunk = 1, Door = 2, Bumper_F = 3, Bumper_R = 4 };

    Orvik_DetachablePart();
    ~Orvik_DetachablePart() override;
    std::string_view typeName() const override { return "Orvik_DetachablePart"; }
    static void Describe(engine::Fields<Orvik_DetachablePart>& f);

    // ------------------------------------------------------------------ fields
    engine::Ref<engine::ConfigurableJoint> _joint;          ///< cache behind Joint()
    engine::Ref<engine::RigidBody> _rigid;                  ///< cache behind Rigid()
    Orvik_Joint jointProperties;                            ///< the joint as authored, recorded at start
    engine::Ref<engine::Transform> COM;                     ///< optional centre-of-mass marker
    engine::Ref<engine::Collider> partCollider;             ///< the part's collider (off while attached)
    DetachablePartType partType = DetachablePartType::Hood; ///< a label only
    bool lockAtStart = true;                                ///< lock the joint after the first physics step
    float strength = 100.0f;                                ///< remaining durability
    float orgStrength = 100.0f;            ///< durability when whole (copied from strength at start)
    bool isBreakable = true;               ///< can break off
    bool broken = false;                   ///< state: has broken off
    int32_t loosePoint = 65;               ///< at or below this strength the joint gets its authored freedom
    int32_t detachPoint = 0;               ///< at or below this strength a breakable part breaks off
    float deactiveAfterSeconds = 5.0f;     ///< s, from breaking off until the part is switched off
    engine::Vector3 addTorqueAfterLoose{}; ///< N·m per m/s of forward speed on a loose part, part axes

    /// The first configurable joint on the part or its ancestors (inactive included), cached; a
    /// joint being destroyed does not count.
    engine::ConfigurableJoint* Joint();
    /// The first rigid body found the same way (the part's own).
    engine::RigidBody* Rigid();

    // ------------------------------------------------------------------ operations
    /// A hit from the damage record: strength falls by 10 × amount (not below 0).
    void OnCollision(float amount);
    /// Back on its joint, whole.
    void OnRepair();
    /// Applies the strength to the joint: loosen, or break off.
    void CheckJoint();
    engine::Routine LockJoint();
    engine::Routine DisablePart(float delay);

    /// The authoring set-up an editor runs when the component is added: layer, "COM" child, a
    /// joint to the vehicle's body, a 35 kg body, the collider. Content builders call it.
    void SetUpNewPart();

    bool IsLoose() const { return !broken && strength <= static_cast<float>(loosePoint); }

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    /// A locked part is carried as a kinematic body under the vehicle: held exactly in place and
    /// no work for the solver (a locked joint on a dynamic body costs a body and six constraint
    /// rows per step on every car). Loosened or broken off, it is dynamic again, moving off at the
    /// speed the vehicle had at its centre.
    void SetHeld(bool held);
    /// Switches partCollider on or off.
    void SetColliderEnabled(bool on);
    engine::RoutineHandle disableRoutine_; ///< the pending switch-off after breaking off
};

template <> struct engine::EnumNames<Orvik_DetachablePart::DetachablePartType> {
    static constexpr const char* names[] = {"Hood", "Trunk", "Door", "Bumper_F", "Bumper_R"};
};
