/*
 * Couples a trailer to a towing vehicle and runs its wheels, legs, lights and cool-down. A
 * coupling trigger sends "AttachTrailer" to the trailer, which links both sides, connects the
 * joint and restores the motions recorded at start; detaching undoes these links and frees the
 * joint. The fixed step then sets wheel torque and brake from the coupling state, while the frame
 * update counts the cool-down and places the wheel models. The links in the trailer, the vehicle
 * and the joint must change together.
 */
#include "orvik/accessories/Orvik_TruckTrailer.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <any>

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_TruckTrailer)
ORVIK_REGISTER_COMPONENT(Orvik_TrailerAttachPoint)

using engine::ConfigurableJoint;

// ----------------------------------------------------------------------------- records

void Orvik_TruckTrailer::JointRestrictions::Describe(engine::Fields<JointRestrictions>& f) {
    using J = JointRestrictions;
    f.field("motionX", &J::motionX);
    f.field("motionY", &J::motionY);
    f.field("motionZ", &J::motionZ);
    f.field("angularMotionX", &J::angularMotionX);
    f.field("angularMotionY", &J::angularMotionY);
    f.field("angularMotionZ", &J::angularMotionZ);
}

void Orvik_TruckTrailer::JointRestrictions::Get(const ConfigurableJoint* j) {
    if (!j) return;
    motionX = j->xMotion, motionY = j->yMotion, motionZ = j->zMotion;
    angularMotionX = j->angularXMotion, angularMotionY = j->angularYMotion,
    angularMotionZ = j->angularZMotion;
}

void Orvik_TruckTrailer::JointRestrictions::Set(ConfigurableJoint* j) const {
    if (!j) return;
    j->xMotion = motionX, j->yMotion = motionY, j->zMotion = motionZ;
    j->angularXMotion = angularMotionX, j->angularYMotion = angularMotionY,
    j->angularZMotion = angularMotionZ;
    // The new motions are applied by rebuilding the joint, so a caller that also changes the
    // connected body does that first.
    j->Rebuild();
}

void Orvik_TruckTrailer::JointRestrictions::Reset(ConfigurableJoint* j) {
    JointRestrictions{}.Set(j);
}

void Orvik_TruckTrailer::TrailerWheel::Describe(engine::Fields<TrailerWheel>& f) {
    f.field("wheelCollider", &TrailerWheel::wheelCollider);
    f.field("wheelModel", &TrailerWheel::wheelModel);
}

void Orvik_TruckTrailer::TrailerWheel::Torque(float value) {
    if (engine::WheelCollider* w = wheelCollider.get()) w->setMotorTorque(value);
}

void Orvik_TruckTrailer::TrailerWheel::Brake(float value) {
    if (engine::WheelCollider* w = wheelCollider.get()) w->setBrakeTorque(value);
}

// ----------------------------------------------------------------------------- trailer

Orvik_TruckTrailer::Orvik_TruckTrailer() {
    // The cast matches only a payload that is exactly a Ref to the controller; a raw pointer or
    // another type is ignored.
    OnMessage("AttachTrailer", [this](const std::any& a) {
        if (const auto* v = std::any_cast<engine::Ref<Orvik_CarControllerV4>>(&a)) AttachTrailer(v->get());
    });
    OnMessage("DetachTrailer", [this](const std::any&) { DetachTrailer(); });
}

void Orvik_TruckTrailer::Describe(engine::Fields<Orvik_TruckTrailer>& f) {
    using T = Orvik_TruckTrailer;
    f.field("carController", &T::carController);
    f.field("rigid", &T::rigid);
    f.field("joint", &T::joint);
    f.field("trailerWheels", &T::trailerWheels);
    f.field("COM", &T::COM);
    f.field("legs", &T::legs);
    f.field("isSleeping", &T::isSleeping);
    f.field("timer", &T::timer);
    f.field("attached", &T::attached);
    f.field("brakeWhenDetached", &T::brakeWhenDetached);
    f.field("brakeForce", &T::brakeForce);
    f.field("jointRestrictions", &T::jointRestrictions);
    f.field("lights", &T::lights);
}

void Orvik_TruckTrailer::OnStart() {
    rigid = GetComponent<engine::RigidBody>();
    if (!joint) joint = GetComponentInParent<ConfigurableJoint>();
    // The authored motions must be read before the Reset below frees them, since each later
    // coupling restores them from this record.
    jointRestrictions.Get(joint.get());
    if (engine::RigidBody* body = rigid.get())
        body->interpolation = engine::RigidbodyInterpolation::Interpolate;
    ConfigurableJoint* j = joint.get();
    if (!j) return;
    engine::RigidBody* other = j->connectedBody.get();
    if (!other) {
        // Standing alone: the joint holds nothing.
        carController = {};
        j->connectedBody = {};
        JointRestrictions::Reset(j);
        if (engine::SceneObject* l = legs.get()) l->SetActive(true);
        return;
    }
    // A joint that was authored as connected goes through the normal coupling, so the vehicle's
    // link, the lights and the legs are set up as well.
    if (auto* vehicle = other->sceneObject().GetComponent<Orvik_CarControllerV4>()) AttachTrailer(vehicle);
}

void Orvik_TruckTrailer::AttachTrailer(Orvik_CarControllerV4* vehicle) {
    if (!vehicle || timer > 0.0f) return;
    // One vehicle per trailer and one trailer per vehicle.
    if (carController && carController.get() != vehicle) return;
    if (vehicle->attachedTrailer && vehicle->attachedTrailer.get() != this) return;
    engine::RigidBody* towing = vehicle->Rigid();
    // Nothing has been changed up to this point, so a refused call leaves trailer and vehicle as
    // they were.
    if (!towing) return;

    carController = vehicle;
    lights.clear();
    for (Orvik_Light* l : sceneObject().GetComponentsInChildren<Orvik_Light>(true)) lights.emplace_back(l);
    timer = 1.0f;

    if (ConfigurableJoint* j = joint.get()) {
        // Set rebuilds the joint, so the towing body has to be in place before it.
        j->connectedBody = towing;
        jointRestrictions.Set(j);
    }
    if (engine::SceneObject* l = legs.get()) l->SetActive(false);
    for (auto& l : lights)
        if (l) l->SetCarController(vehicle);
    vehicle->attachedTrailer = this;
    if (engine::RigidBody* body = rigid.get()) body->setIsKinematic(false);
    FocusCamera(&transform(), &vehicle->transform());
}

// Works during the cool-down too and restarts it at one second. The lights and the vehicle are
// released first, because both are reached through members that are cleared right after.
void Orvik_TruckTrailer::DetachTrailer() {
    for (auto& l : lights)
        if (l) l->SetCarController<Orvik_CarControllerV4>(nullptr);
    // The vehicle's link is cleared only if it names this trailer; otherwise another trailer's
    // coupling would be lost.
    if (Orvik_CarControllerV4* v = carController.get())
        if (v->attachedTrailer.get() == this) v->attachedTrailer = {};
    carController = {};
    lights.clear();
    timer = 1.0f;
    if (ConfigurableJoint* j = joint.get()) {
        j->connectedBody = {};
        JointRestrictions::Reset(j);
    }
    if (engine::SceneObject* l = legs.get()) l->SetActive(true);
    FocusCamera(nullptr, nullptr);
}

void Orvik_TruckTrailer::FocusCamera(engine::Transform* a, engine::Transform* b) {
    Orvik_SceneManager* scene = Orvik_SceneManager::Existing(); // none: no player camera to fit
    Orvik_Camera* camera = scene ? scene->activePlayerCamera.get() : nullptr;
    if (!camera || !camera->TPSAutoFocus || !camera->isActiveAndEnabled()) return;
    camera->StartRoutine(a ? camera->AutoFocus(a, b) : camera->AutoFocus());
}

// Without the centre-of-mass marker the whole step is skipped, including the refresh of `attached`
// and the wheel brakes.
void Orvik_TruckTrailer::OnFixedUpdate() {
    if (!COM) return;
    ConfigurableJoint* j = joint.get();
    attached = j && j->connectedBody;
    if (engine::RigidBody* body = rigid.get()) {
        // The marker's world position is brought into the trailer's frame. The squared limit of
        // 1e-8 stands for a move of 0.1 mm.
        const engine::Vector3 com = transform().InverseTransformPoint(COM->position());
        // Moving the centre of mass re-derives the body's mass properties: only when it moved.
        if ((body->centerOfMass() - com).sqrMagnitude() > 1e-8f) body->setCenterOfMass(com);
    }
    const Orvik_CarControllerV4* v = carController.get();
    for (TrailerWheel& w : trailerWheels) {
        if (!w.wheelCollider) continue;
        // While coupled, the throttle goes to the wheels unscaled, so an input of 1 is a motor
        // torque of 1 N·m. If the vehicle is still set but the joint has lost its body, the wheels
        // are braked with a fixed 5000 N·m, whatever brakeForce says.
        if (v) {
            w.Torque(attached ? v->throttleInput : 0.0f);
            w.Brake(attached ? 0.0f : 5000.0f);
        } else {
            w.Torque(0.0f);
            w.Brake(brakeWhenDetached ? brakeForce : 0.0f);
        }
    }
}

void Orvik_TruckTrailer::OnUpdate() {
    if (const engine::RigidBody* body = rigid.get())
        isSleeping = body->velocity().magnitude() < 0.01f && body->angularVelocity().magnitude() < 0.01f;
    // Counted before the sleeping check below, so that the cool-down also runs out on a parked
    // trailer. With 0.010 s left and a frame of 0.016 s the result is -0.006, which the clamp
    // makes 0.
    if (timer > 0.0f) timer -= engine::Time::deltaTime();
    timer = std::clamp(timer, 0.0f, 1.0f);
    if (isSleeping) return;
    for (TrailerWheel& w : trailerWheels) {
        // One wheel without a model switches the whole component off, not just that wheel. Wheels
        // earlier in the list have already been placed in this frame.
        if (!w.wheelModel) {
            setEnabled(false);
            return;
        }
        if (const engine::WheelCollider* wc = w.wheelCollider.get()) {
            engine::Vector3 p;
            engine::Quaternion q;
            wc->GetWorldPose(p, q);
            w.wheelModel->SetPositionAndRotation(p, q);
        }
    }
}

// ----------------------------------------------------------------------------- coupling

void Orvik_TrailerAttachPoint::OnTriggerEnter(engine::Collider& other) {
    if (!other.sceneObject().GetComponent<Orvik_TrailerAttachPoint>()) return;
    auto* vehicle = other.sceneObject().GetComponentInParent<Orvik_CarControllerV4>();
    if (!vehicle) return;
    // A coupling with no trailer above it, such as one on a vehicle, ends here, so only the
    // trailer's side asks for the coupling.
    auto* trailer = GetComponentInParent<Orvik_TruckTrailer>();
    if (!trailer) return;
    // The payload is wrapped in a Ref because the trailer's message handler accepts only that
    // type.
    trailer->sceneObject().SendMessage("AttachTrailer", engine::Ref<Orvik_CarControllerV4>(vehicle));
}
