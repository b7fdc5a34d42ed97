/*
 * Keeps a part hinged to a vehicle by a configurable joint and takes it through three states: held
 * rigid, swinging loose, torn off. OnStart records the authored joint and placement, and LockJoint
 * then freezes the part one physics step later. Hits arrive through OnCollision, which drains
 * strength and lets CheckJoint compare it with loosePoint and detachPoint. OnRepair reverses
 * either outcome from the recorded joint, so that record must be taken before the joint is locked.
 */
#include "orvik/vehicle/Orvik_DetachablePart.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

ORVIK_REGISTER_COMPONENT(Orvik_DetachablePart)

using engine::ConfigurableJoint;
using engine::ConfigurableJointMotion;
using engine::Vector3;

// ------------------------------------------------------------------------------------ Orvik_Joint

void Orvik_Joint::GetProperties(ConfigurableJoint* joint) {
    // A null joint leaves the earlier record untouched.
    if (!joint) return;
    connectedBody = joint->connectedBody;
    anchor = joint->anchor;
    axis = joint->axis;
    jointMotionAngularX = joint->angularXMotion;
    jointMotionAngularY = joint->angularYMotion;
    jointMotionAngularZ = joint->angularZMotion;
    jointMotionX = joint->xMotion;
    jointMotionY = joint->yMotion;
    jointMotionZ = joint->zMotion;
    linearLimit = joint->linearLimit;
    lowAngularXLimit = joint->lowAngularXLimit;
    highAngularXLimit = joint->highAngularXLimit;
    angularYLimit = joint->angularYLimit;
    angularZLimit = joint->angularZLimit;
    const engine::Transform& t = joint->transform();
    orgLocalPosition = t.localPosition();
    orgLocalRotation = t.localRotation();
    orgParent = t.parent();
}

// Writes the record back but does not rebuild the joint, so the caller calls Rebuild afterwards.
// connectedMassScale is not part of the record and has to be set separately on a new joint.
void Orvik_Joint::SetProperties(ConfigurableJoint* joint) {
    if (!joint) return;
    engine::Transform& t = joint->transform();
    // The parent comes first because the recorded position and rotation are local to it; set
    // earlier, they would be changed by the reparenting.
    t.SetParent(orgParent.get(), true);
    t.setLocalPosition(orgLocalPosition);
    t.setLocalRotation(orgLocalRotation);
    joint->connectedBody = connectedBody;
    joint->anchor = anchor;
    joint->axis = axis;
    joint->angularXMotion = jointMotionAngularX;
    joint->angularYMotion = jointMotionAngularY;
    joint->angularZMotion = jointMotionAngularZ;
    joint->xMotion = jointMotionX;
    joint->yMotion = jointMotionY;
    joint->zMotion = jointMotionZ;
    joint->linearLimit = linearLimit;
    joint->lowAngularXLimit = lowAngularXLimit;
    joint->highAngularXLimit = highAngularXLimit;
    joint->angularYLimit = angularYLimit;
    joint->angularZLimit = angularZLimit;
}

// Changes only the six motions. The limits stay as they were, so loosening needs to write back
// nothing but the motions.
void Orvik_Joint::LockPart(ConfigurableJoint* joint) {
    if (!joint) return;
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Locked;
    joint->angularXMotion = joint->angularYMotion = joint->angularZMotion = ConfigurableJointMotion::Locked;
}

// --------------------------------------------------------------------------- Orvik_DetachablePart

Orvik_DetachablePart::Orvik_DetachablePart() = default;
Orvik_DetachablePart::~Orvik_DetachablePart() = default;

void Orvik_DetachablePart::Describe(engine::Fields<Orvik_DetachablePart>& f) {
    using P = Orvik_DetachablePart;
    f.field("COM", &P::COM);
    f.field("partCollider", &P::partCollider);
    f.field("partType", &P::partType);
    f.field("lockAtStart", &P::lockAtStart);
    f.field("strength", &P::strength);
    f.field("isBreakable", &P::isBreakable);
    f.field("loosePoint", &P::loosePoint);
    f.field("detachPoint", &P::detachPoint);
    f.field("deactiveAfterSeconds", &P::deactiveAfterSeconds);
    f.field("addTorqueAfterLoose", &P::addTorqueAfterLoose);
}

// The cached joint is used only while it is alive; after a joint is destroyed the search runs
// again.
ConfigurableJoint* Orvik_DetachablePart::Joint() {
    if (ConfigurableJoint* j = _joint.get(); j && j->alive()) return j;
    _joint = GetComponentInParent<ConfigurableJoint>();
    return _joint.get();
}

engine::RigidBody* Orvik_DetachablePart::Rigid() {
    if (engine::RigidBody* b = _rigid.get()) return b;
    _rigid = GetComponentInParent<engine::RigidBody>();
    return _rigid.get();
}

// Held means kinematic. A call that changes nothing returns early, so further hits on a part
// already swinging do not reset its velocity to the carrier's.
void Orvik_DetachablePart::SetHeld(bool held) {
    engine::RigidBody* body = Rigid();
    if (!body || body->isKinematic() == held) return;
    body->setIsKinematic(held);
    if (held) return;
    // Let go at the speed it had as part of the vehicle.
    if (engine::ConfigurableJoint* joint = Joint(); joint && joint->connectedBody) {
        const engine::RigidBody& carrier = *joint->connectedBody;
        // The velocity is taken at the part's own centre of mass, so the carrier's spin counts: at
        // 2 rad/s, a part 1.5 m from the axis gains 3 m/s on top of the carrier's linear speed.
        body->setVelocity(carrier.GetPointVelocity(body->worldCenterOfMass()));
        body->setAngularVelocity(carrier.angularVelocity());
    }
}

void Orvik_DetachablePart::SetColliderEnabled(bool on) {
    if (engine::Collider* c = partCollider.get()) c->setEnabled(on);
}

void Orvik_DetachablePart::OnStart() {
    orgStrength = strength;

    if (!partCollider) {
        for (engine::Collider* c : sceneObject().GetComponentsInChildren<engine::Collider>(false)) {
            partCollider = c;
            break;
        }
    }
    // On the vehicle the part's shape is the vehicle's business: it collides only once it is off.
    SetColliderEnabled(false);

    // The marker's world position is turned into the part's local space, which is what the body
    // expects.
    if (COM && Rigid()) Rigid()->setCenterOfMass(transform().InverseTransformPoint(COM->position()));

    ConfigurableJoint* joint = Joint();
    // Without a joint there is nothing to loosen or tear off, so the component switches itself off
    // and records nothing.
    if (!joint) {
        setEnabled(false);
        return;
    }
    joint->connectedMassScale = 0.0f;
    joint->Rebuild();
    jointProperties = Orvik_Joint{};
    // Recorded while the motions are still the authored ones. Taken after LockJoint, the record
    // would hold Locked, and CheckJoint could never let the part swing.
    jointProperties.GetProperties(joint);

    if (lockAtStart) StartRoutine(LockJoint());
}

engine::Routine Orvik_DetachablePart::LockJoint() {
    co_await engine::NextPhysicsStep{};
    if (ConfigurableJoint* joint = Joint()) {
        Orvik_Joint::LockPart(joint);
        joint->Rebuild();
        SetHeld(true);
    }
}

void Orvik_DetachablePart::OnCollision(float amount) {
    if (broken) return;
    // Rejecting NaN matters: std::max(0, NaN) yields 0 here, which would use up all strength at
    // once. A negative amount would add strength.
    if (!std::isfinite(amount) || amount <= 0.0f) return;
    // Each unit of amount costs 10 strength: from 100, a hit of 2.5 leaves 75. The floor is 0.
    strength = std::max(0.0f, strength - amount * 10.0f);
    CheckJoint();
}

void Orvik_DetachablePart::CheckJoint() {
    if (broken) return;
    ConfigurableJoint* joint = Joint();
    // Tested before the loose case, so one heavy hit can tear the part off without a loose stage.
    // A part that is not breakable falls through and at worst hangs loose.
    if (isBreakable && strength <= static_cast<float>(detachPoint) && joint) {
        // Must run before the joint is destroyed, since SetHeld reads the carrier's velocity
        // through it.
        SetHeld(false);
        SetColliderEnabled(true);
        broken = true;
        engine::Object::Destroy(joint);
        _joint = nullptr;
        // World placement is kept, so the part drops from where it was and no longer follows the
        // vehicle.
        transform().SetParent(nullptr, true);
        // The handle is kept so that OnRepair can cancel the pending switch-off.
        disableRoutine_ = StartRoutine(DisablePart(deactiveAfterSeconds));
        return;
    }
    if (strength <= static_cast<float>(loosePoint)) {
        SetHeld(false);
        SetColliderEnabled(false);
        if (joint) {
            joint->angularXMotion = jointProperties.jointMotionAngularX;
            joint->angularYMotion = jointProperties.jointMotionAngularY;
            joint->angularZMotion = jointProperties.jointMotionAngularZ;
            joint->xMotion = jointProperties.jointMotionX;
            joint->yMotion = jointProperties.jointMotionY;
            joint->zMotion = jointProperties.jointMotionZ;
            joint->Rebuild();
        }
    }
}

engine::Routine Orvik_DetachablePart::DisablePart(float delay) {
    co_await engine::WaitForSeconds{delay};
    // A repair inside the wait has put the part back: leave it on.
    if (broken) sceneObject().SetActive(false);
}

void Orvik_DetachablePart::OnUpdate() {
    if (broken || addTorqueAfterLoose == Vector3::zero() || strength > static_cast<float>(loosePoint)) return;
    engine::RigidBody* body = Rigid();
    if (!body) return;
    // Local z is the speed along the part's own forward axis. The torque grows with it and changes
    // sign in reverse: a setting of 2 about x gives 20 at 10 m/s and -20 at -10 m/s.
    const Vector3 v = transform().InverseTransformDirection(body->velocity());
    body->AddRelativeTorque(addTorqueAfterLoose * v.z);
}

void Orvik_DetachablePart::OnRepair() {
    if (!sceneObject().activeSelf()) sceneObject().SetActive(true);
    // A switch-off still waiting from the last break must not catch the repaired part.
    if (disableRoutine_) StopRoutine(disableRoutine_);
    disableRoutine_ = {};
    SetColliderEnabled(false);

    ConfigurableJoint* joint = Joint();
    // Noted before a replacement joint is made, because afterwards both cases have one.
    const bool relock = joint != nullptr;
    if (joint) {
        // Back to the recorded placement first: the locked joint holds the part where it stands.
        jointProperties.SetProperties(joint);
        Orvik_Joint::LockPart(joint);
    } else {
        // Torn off: a new joint, as authored (not locked again).
        joint = sceneObject().AddComponent<ConfigurableJoint>();
        _joint = joint;
        joint->connectedMassScale = 0.0f;
        jointProperties.SetProperties(joint);
    }
    broken = false;
    strength = orgStrength;
    if (engine::RigidBody* body = Rigid()) {
        // The body takes the restored placement now, so the joint is built from where the part is.
        body->setPosition(transform().position());
        body->setRotation(transform().rotation());
        body->setVelocity(Vector3::zero());
        body->setAngularVelocity(Vector3::zero());
    }
    joint->Rebuild();
    // Comes after the rebuild. A torn-off part was already let go when it broke, so for it this
    // changes nothing and the zeroed velocities stay.
    SetHeld(relock);
}

// Adds only what is lacking, so a second call keeps existing pieces. The new centre-of-mass marker
// sits at the part's origin until it is moved.
void Orvik_DetachablePart::SetUpNewPart() {
    if (const Orvik_Settings* s = Settings(); s && !s->DetachablePartLayer.empty()) {
        const int layer = engine::Layers::NameToLayer(s->DetachablePartLayer);
        // A negative index means the layer name is unknown; the object then keeps its layer.
        if (layer >= 0) sceneObject().setLayer(layer);
    }
    if (!COM) {
        engine::SceneObject* com = engine::SceneObject::Create("COM");
        com->transform().SetParent(&transform(), false);
        com->transform().setLocalPosition(Vector3::zero());
        com->transform().setLocalRotation(engine::Quaternion::identity());
        COM = &com->transform();
    }
    if (!Joint()) {
        auto* joint = sceneObject().AddComponent<ConfigurableJoint>();
        if (auto* car = GetComponentInParent<Orvik_CarControllerV4>()) joint->connectedBody = car->Rigid();
        _joint = joint;
    }
    if (!Rigid()) {
        auto* body = sceneObject().AddComponent<engine::RigidBody>();
        body->setMass(35.0f);
        body->interpolation = engine::RigidbodyInterpolation::Interpolate;
        body->setCollisionDetectionMode(engine::CollisionDetectionMode::Continuous);
        _rigid = body;
    }
    if (!partCollider) partCollider = GetComponentInChildren<engine::Collider>(true);
}
