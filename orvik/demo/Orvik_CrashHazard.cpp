/*
 * Hinges each hazard once, in the shared OnStart, and then pushes its body on every fixed step.
 * The base class finds the body and the joint; the three subclasses differ only in the push they
 * apply. Each step returns early when rigid is not set.
 */
#include "orvik/demo/Orvik_CrashHazard.h"

#include "engine/core/Time.h"
#include "engine/physics/Joints.h"

#include <cmath>

void Orvik_CrashHazardBase::OnStart() {
    rigid = GetComponent<engine::RigidBody>();
    // Without a hinge point the joint stays as authored and the hazard still runs.
    if (!hingePoint) return;
    auto* joint = GetComponent<engine::Joint>();
    if (!joint) {
        setEnabled(false);
        return;
    }
    // The joint holds the hazard to a body that never moves, at the hinge.
    engine::SceneObject* hinge = engine::SceneObject::Create("Hinge_" + sceneObject().name());
    hinge->transform().SetPositionAndRotation(hingePoint->position(), hingePoint->rotation());
    auto* anchor = hinge->AddComponent<engine::RigidBody>();
    anchor->setIsKinematic(true);
    anchor->setUseGravity(false);
    joint->autoConfigureConnectedAnchor = false;
    // Zero in the anchor body's own space is the hinge point, as that body was placed there.
    joint->connectedAnchor = engine::Vector3{};
    joint->connectedBody = anchor;
    // Comes last so that the rebuilt joint takes in all the settings above.
    joint->Rebuild();
}

void Orvik_CrashHammer::Describe(engine::Fields<Orvik_CrashHammer>& f) {
    using H = Orvik_CrashHammer;
    // The member is declared in the base class, so its address has the base's member pointer type;
    // the cast turns it into one of this class, as the field list is typed on it.
    f.field("hingePoint", static_cast<engine::Ref<engine::Transform> H::*>(&H::hingePoint));
    f.field("rigid", static_cast<engine::Ref<engine::RigidBody> H::*>(&H::rigid));
    f.field("torque", &H::torque);
    f.field("length", &H::length);
    f.field("speed", &H::speed);
}

void Orvik_CrashHammer::OnFixedUpdate() {
    if (!rigid) return;
    // A full swing takes 2π / speed seconds, about 3.14 at speed 2. The time is shared, so hazards
    // of equal speed move in step.
    const float s = std::sin(static_cast<float>(engine::Time::time()) * speed);
    rigid->AddRelativeForce(torque * (length * s), engine::ForceMode::Acceleration);
}

void Orvik_CrashPress::Describe(engine::Fields<Orvik_CrashPress>& f) {
    using P = Orvik_CrashPress;
    f.field("hingePoint", static_cast<engine::Ref<engine::Transform> P::*>(&P::hingePoint));
    f.field("rigid", static_cast<engine::Ref<engine::RigidBody> P::*>(&P::rigid));
    f.field("length", &P::length);
    f.field("speed", &P::speed);
}

void Orvik_CrashPress::OnFixedUpdate() {
    if (!rigid) return;
    const float s = std::sin(static_cast<float>(engine::Time::time()) * speed);
    // The push is relative to the body, so it follows the press when it is tilted.
    rigid->AddRelativeForce(engine::Vector3::up() * (length * s), engine::ForceMode::Acceleration);
}

void Orvik_CrashShredder::Describe(engine::Fields<Orvik_CrashShredder>& f) {
    using S = Orvik_CrashShredder;
    f.field("hingePoint", static_cast<engine::Ref<engine::Transform> S::*>(&S::hingePoint));
    f.field("rigid", static_cast<engine::Ref<engine::RigidBody> S::*>(&S::rigid));
    f.field("direction", &S::direction);
    f.field("force", &S::force);
}

void Orvik_CrashShredder::OnFixedUpdate() {
    if (!rigid) return;
    // The direction is not normalised: (0, 2, 0) with force 5 gives 10.
    rigid->AddRelativeTorque(direction * force, engine::ForceMode::Acceleration);
}
