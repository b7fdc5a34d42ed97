/*
 * Settles what the mount's joint holds on to once, at creation, and can later restart the
 * interpolation of the mount's body over two physics steps.
 */
#include "orvik/camera/Orvik_HoodCamera.h"

#include "engine/core/Core.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_HoodCamera::OnCreate() {
    CheckJoint();
}

void Orvik_HoodCamera::CheckJoint() {
    engine::Joint* joint = GetComponent<engine::Joint>();
    // A joint that already has a connected body keeps it.
    if (!joint || joint->connectedBody) return;
    Orvik_CarControllerV4* vehicle = GetComponentInParent<Orvik_CarControllerV4>();
    engine::RigidBody* vehicleBody = vehicle ? vehicle->Rigid() : nullptr;
    if (vehicleBody) {
        joint->connectedBody = vehicleBody;
        return;
    }
    // A joint with nothing to hold on to: the mount becomes a plain transform.
    engine::Object::Destroy(joint);
    // The body goes with the joint, because without one nothing would tie it to a parent.
    if (engine::RigidBody* own = GetComponent<engine::RigidBody>()) engine::Object::Destroy(own);
}

void Orvik_HoodCamera::FixShake() {
    if (isActiveAndEnabled()) StartRoutine(FixShakeDelayed());
}

engine::Routine Orvik_HoodCamera::FixShakeDelayed() {
    engine::Ref<engine::RigidBody> body = GetComponent<engine::RigidBody>();
    if (!body) co_return;
    co_await engine::NextPhysicsStep{};
    // The body may be destroyed while the routine is suspended, so it is checked again after each
    // wait.
    if (!body) co_return;
    body->interpolation = engine::RigidbodyInterpolation::None;
    co_await engine::NextPhysicsStep{};
    if (!body) co_return;
    body->interpolation = engine::RigidbodyInterpolation::Interpolate;
}
