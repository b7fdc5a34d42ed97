/*
 * Keeps a rigid body's settings and pushes them into a Bullet body whenever one is bound. Setters
 * check their input, store it in fields, and most then go through pushFlags or
 * applyMassProperties, which rewrite the Bullet side from those fields. Before a binding exists,
 * velocities wait in pending fields; activation hands them to Bullet and deactivation reads them
 * back. Bullet's origin is the centre of mass, so changing that centre also means moving the child
 * shapes the other way. Teleports go through the transform and a world sync, while kinematic moves
 * are only recorded as targets.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/WheelCollider.h"

#include <cmath>

namespace engine {

RigidBody::RigidBody() = default;
RigidBody::~RigidBody() {
    // Covers a body destroyed while still registered, so the world is not left holding a dangling
    // reference.
    if (world_) world_->internalRemoveBody(*this);
}

void RigidBody::internalSetBinding(std::unique_ptr<Binding> b) {
    // The body owns its binding: setting a new one, or null, destroys the previous one.
    binding_ = std::move(b);
}
btRigidBody* RigidBody::internalBody() const {
    // Null is a normal answer before registration, so callers check it and fall back to the
    // pending values or do nothing.
    if (!binding_) return nullptr;
    // A riding body's Bullet state is worked out when read (see RigidBody::Binding::riding).
    if (binding_->riding && world_) world_->internalRefreshRider(const_cast<RigidBody&>(*this));
    return binding_->body.get();
}

void RigidBody::internalActivate() {
    live_ = true;
    // Content may have filled the fields without going through the setters, so they are checked
    // before the world builds anything from them.
    validateMassProperties();
    // Already registered: adding the body again and replaying the pending velocities would
    // overwrite its current motion.
    if (world_) return;
    if (PhysicsWorld* pw = PhysicsWorld::Of(sceneObject().world())) {
        pw->internalAddBody(*this);
        // Velocities set while there was no Bullet body take effect here. If there is still none,
        // they stay pending.
        if (btRigidBody* rb = internalBody()) {
            rb->setLinearVelocity(bt::ToBt(pendingVelocity_));
            rb->setAngularVelocity(bt::ToBt(pendingAngular_));
        }
    }
}

void RigidBody::internalDeactivate() {
    live_ = false;
    // Velocities are read before the removal below, while the Bullet body can still be reached, so
    // that a later activation resumes the same motion.
    if (btRigidBody* rb = internalBody()) {
        pendingVelocity_ = bt::FromBt(rb->getLinearVelocity());
        pendingAngular_ = bt::FromBt(rb->getAngularVelocity());
    }
    if (world_) world_->internalRemoveBody(*this);
}

static bool Positive(float v) {
    // NaN and infinity fail isfinite, so the setters built on this check reject them along with
    // zero and negative values.
    return std::isfinite(v) && v > 0.0f;
}
static bool NonNegative(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

void RigidBody::setMass(float kg) {
    if (!Positive(kg)) {
        LogWarning("Physics: RigidBody '" + sceneObject().name() + "': mass must be > 0; kept " +
                   std::to_string(mass_));
        return;
    }
    mass_ = kg;
    if (world_) world_->internalBodyChanged(*this);
    // The mass is shared equally among the wheels: 1200 kg on 4 wheels gives each 300 kg. With no
    // wheels the loop body never runs, so nothing is divided by zero.
    for (WheelCollider* w : wheels_) w->internalSetSprungMass(mass_ / static_cast<float>(wheels_.size()));
}

void RigidBody::setDrag(float d) {
    if (!NonNegative(d)) {
        LogWarning("Physics: RigidBody drag must be >= 0; ignored");
        return;
    }
    // Only stored, with no push into Bullet, because the world applies drag itself in each fixed
    // step.
    drag_ = d;
}

void RigidBody::setAngularDrag(float d) {
    if (!NonNegative(d)) {
        LogWarning("Physics: RigidBody angularDrag must be >= 0; ignored");
        return;
    }
    angularDrag_ = d;
}

Vector3 RigidBody::centerOfMass() const {
    // In the object's local space. A custom centre wins until ResetCenterOfMass clears the flag;
    // the automatic one is kept alongside it.
    return comSet_ ? customCom_ : autoCom_;
}

void RigidBody::setCenterOfMass(const Vector3& local) {
    if (!IsFinite(local)) {
        LogWarning("Physics: RigidBody centerOfMass must be finite; ignored");
        return;
    }
    customCom_ = local;
    comSet_ = true;
    applyMassProperties();
}

void RigidBody::ResetCenterOfMass() {
    comSet_ = false;
    applyMassProperties();
}

void RigidBody::internalPrefetchParts() const {
    // First of two prefetch stages. internalPrefetchBullet has to read the binding to find the
    // Bullet body, so it gains most when this ran some time before. Prefetching a null address
    // does not fault.
    if (!wheels_.empty()) __builtin_prefetch(wheels_.data());
    __builtin_prefetch(binding_.get());
}

void RigidBody::internalPrefetchBullet() const {
    if (!binding_) return;
    const char* rb = reinterpret_cast<const char*>(binding_->body.get());
    // Touches the whole btRigidBody in steps of 64 bytes, the usual cache line size.
    for (size_t line = 0; line < sizeof(btRigidBody); line += 64) __builtin_prefetch(rb + line);
}

Vector3 RigidBody::worldCenterOfMass() const {
    if (btRigidBody* rb = internalBody()) return bt::FromBt(rb->getCenterOfMassPosition());
    return transform().TransformPoint(centerOfMass());
}

Vector3 RigidBody::inertiaTensor() const {
    return inertiaSet_ ? customInertia_ : autoInertia_;
}

void RigidBody::setInertiaTensor(const Vector3& d) {
    if (!Positive(d.x) || !Positive(d.y) || !Positive(d.z)) {
        LogWarning("Physics: RigidBody inertiaTensor components must be > 0; ignored");
        return;
    }
    customInertia_ = d;
    inertiaSet_ = true;
    applyMassProperties();
}

void RigidBody::ResetInertiaTensor() {
    inertiaSet_ = false;
    applyMassProperties();
}

void RigidBody::internalSetMassProperties(const Vector3& autoCom, const Vector3& autoInertia) {
    // The automatic values are stored even while custom ones are in force, so that a later reset
    // has current values to return to.
    autoCom_ = autoCom;
    autoInertia_ = autoInertia;
    applyMassProperties();
}

void RigidBody::validateMassProperties() {
    // Content writes the fields directly; what a body cannot be simulated with is replaced, loudly.
    if (!Positive(mass_)) {
        LogWarning("Physics: RigidBody '" + sceneObject().name() + "': mass " + std::to_string(mass_) +
                   " is not > 0; using " + std::to_string(goodMass_) + " kg");
        // Falls back to the last mass that passed this check: if 5 kg was accepted earlier and the
        // field now holds 0, the body goes on with 5 kg.
        mass_ = goodMass_;
    }
    goodMass_ = mass_;
    if (inertiaSet_ &&
        !(Positive(customInertia_.x) && Positive(customInertia_.y) && Positive(customInertia_.z))) {
        LogWarning("Physics: RigidBody '" + sceneObject().name() +
                   "': inertiaTensor components must be > 0; using the colliders' inertia");
        // Clearing the flag is enough, since inertiaTensor() then returns the automatic value.
        inertiaSet_ = false;
    }
    if (comSet_ && !IsFinite(customCom_)) {
        LogWarning("Physics: RigidBody '" + sceneObject().name() +
                   "': centerOfMass must be finite; using the colliders' centre");
        comSet_ = false;
    }
}

void RigidBody::applyMassProperties() {
    validateMassProperties();
    const Vector3 newCom = centerOfMass();
    if (!binding_) {
        // comLocal_ is the centre the shapes are currently laid out around. Without a binding
        // there are no shapes to move, so only the value is recorded.
        comLocal_ = newCom;
        return;
    }
    btRigidBody* rb = binding_->body.get();
    // Comparing with the centre already applied keeps repeated calls from shifting the shapes
    // twice.
    if (newCom != comLocal_) {
        // Move the centre of mass frame; the object stays where it is.
        const Vector3 delta = newCom - comLocal_;
        btCompoundShape* c = binding_->compound.get();
        for (int i = 0; i < c->getNumChildShapes(); ++i) {
            btTransform t = c->getChildTransform(i);
            // Children are stored relative to the centre of mass. If the centre moves by (0, -0.5,
            // 0), each child moves by (0, 0.5, 0) in the body frame, which cancels the body's own
            // shift below and leaves the colliders in place in the world.
            t.setOrigin(t.getOrigin() - bt::ToBt(delta));
            c->updateChildTransform(i, t, false);
        }
        // The loop passes false to skip the bounds update per child, so the bounds are rebuilt
        // once here.
        c->recalculateLocalAabb();
        const btTransform x = rb->getWorldTransform();
        // The delta is in body space and has to be rotated into world space before it is added to
        // the origin.
        const btVector3 shift = x.getBasis() * bt::ToBt(delta);
        btTransform moved = x;
        moved.setOrigin(x.getOrigin() + shift);
        // Keep the velocity of the material at the new centre.
        const btVector3 v = rb->getVelocityInLocalPoint(shift);
        rb->setWorldTransform(moved);
        // Both transforms move together, so Bullet does not take the shift for motion between
        // steps.
        rb->setInterpolationWorldTransform(moved);
        rb->setLinearVelocity(v);
        comLocal_ = newCom;
    }
    // Runs even when the centre is unchanged, because the mass or inertia may have changed.
    pushFlags();
}

void RigidBody::pushFlags() {
    if (!binding_) return;
    validateMassProperties();
    btRigidBody* rb = binding_->body.get();
    // A welded body is moved by the world with its anchor: to Bullet it is kinematic.
    const bool kinematic = isKinematic_ || binding_->weld;
    // Only the two bits managed here are cleared; other collision flags on the body survive.
    int flags = rb->getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (!detectCollisions_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb->setCollisionFlags(flags);
    if (kinematic) {
        // Zero mass means infinite mass to Bullet, so contacts and forces cannot move the body.
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setActivationState(DISABLE_DEACTIVATION);
    } else {
        rb->setMassProps(mass_, bt::ToBt(inertiaTensor()));
        // setActivationState does not leave DISABLE_DEACTIVATION, so a body that stops being
        // kinematic needs the forced call before it can fall asleep again.
        if (rb->getActivationState() == DISABLE_DEACTIVATION) rb->forceActivationState(ACTIVE_TAG);
        rb->activate(true);
    }
    const Vector3 g = useGravity_ && world_ ? world_->gravity() : Vector3{};
    rb->setGravity(bt::ToBt(g));
    // A factor of 0 blocks motion along that world axis; several freeze bits can be combined.
    rb->setLinearFactor(btVector3(constraints_ & FreezePositionX ? 0 : 1,
                                  constraints_ & FreezePositionY ? 0 : 1,
                                  constraints_ & FreezePositionZ ? 0 : 1));
    rb->setAngularFactor(btVector3(constraints_ & FreezeRotationX ? 0 : 1,
                                   constraints_ & FreezeRotationY ? 0 : 1,
                                   constraints_ & FreezeRotationZ ? 0 : 1));
    // A shapeless body has nothing to sweep (and no broadphase proxy to sweep it with).
    if (ccd_ != CollisionDetectionMode::Discrete && !binding_->children.empty()) {
        btVector3 lo, hi;
        rb->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 ext = hi - lo;
        // Bullet sweeps a sphere once the motion in a step exceeds the threshold. A thinnest side
        // of 0.2 gives a threshold of 0.05 and a radius of 0.08; sides under 0.01 count as 0.01,
        // so neither value reaches 0, which would turn sweeping off.
        const float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
        rb->setCcdMotionThreshold(smallest * 0.25f);
        rb->setCcdSweptSphereRadius(smallest * 0.4f);
    } else {
        rb->setCcdMotionThreshold(0);
        rb->setCcdSweptSphereRadius(0);
    }
    // setMassProps changes only the local inertia; this recomputes the world-space inverse for the
    // current orientation.
    rb->updateInertiaTensor();
}

Vector3 RigidBody::velocity() const {
    if (btRigidBody* rb = internalBody()) return bt::FromBt(rb->getLinearVelocity());
    return pendingVelocity_;
}

void RigidBody::setVelocity(const Vector3& v) {
    if (!IsFinite(v)) {
        LogWarning("Physics: RigidBody velocity must be finite; ignored");
        return;
    }
    if (btRigidBody* rb = internalBody()) {
        if (isKinematic_) return;
        const btVector3 nv = bt::ToBt(v);
        // Returning before activate lets a script assign the same velocity every frame without
        // waking a sleeping body.
        if (nv == rb->getLinearVelocity()) return; // the same velocity again is no change
        rb->setLinearVelocity(nv);
        rb->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}

Vector3 RigidBody::angularVelocity() const {
    if (btRigidBody* rb = internalBody()) return bt::FromBt(rb->getAngularVelocity());
    return pendingAngular_;
}

void RigidBody::setAngularVelocity(const Vector3& w) {
    if (!IsFinite(w)) {
        LogWarning("Physics: RigidBody angularVelocity must be finite; ignored");
        return;
    }
    Vector3 c = w;
    // Shortens the vector but keeps its axis: with a cap of 7, (0, 14, 0) becomes (0, 7, 0). The
    // comparison below uses the capped value, so repeating an excessive request is also no change.
    if (c.magnitude() > maxAngularVelocity_) c = c.normalized() * maxAngularVelocity_;
    if (btRigidBody* rb = internalBody()) {
        if (isKinematic_) return;
        const btVector3 nw = bt::ToBt(c);
        if (nw == rb->getAngularVelocity()) return;
        rb->setAngularVelocity(nw);
        rb->activate(true);
    } else {
        pendingAngular_ = c;
    }
}

void RigidBody::setMaxAngularVelocity(float w) {
    if (!NonNegative(w)) {
        LogWarning("Physics: RigidBody maxAngularVelocity must be >= 0; ignored");
        return;
    }
    // Only stored; the fixed step applies the cap to the moving body.
    maxAngularVelocity_ = w;
}

void RigidBody::setIsKinematic(bool k) {
    if (k == isKinematic_) return;
    isKinematic_ = k;
    // Turning kinematic also clears both velocities here. The push comes before the world is told
    // to work out again which bodies follow others.
    pushFlags();
    if (world_) world_->internalFollowingChanged(); // carried, welded or free
}

void RigidBody::setUseGravity(bool g) {
    useGravity_ = g;
    pushFlags();
}

void RigidBody::setDetectCollisions(bool d) {
    detectCollisions_ = d;
    pushFlags();
}

void RigidBody::setCollisionDetectionMode(CollisionDetectionMode m) {
    ccd_ = m;
    pushFlags();
}

void RigidBody::setConstraints(uint32_t c) {
    constraints_ = c;
    pushFlags();
}

// --- forces ---

static bool Finite3(const Vector3& v, const char* what) {
    if (IsFinite(v)) return true;
    LogWarning(std::string("Physics: RigidBody ") + what + " must be finite; ignored");
    return false;
}

void RigidBody::AddForce(const Vector3& f, ForceMode mode) {
    if (!Finite3(f, "force")) return;
    btRigidBody* rb = internalBody();
    if (!rb || isKinematic_) return;
    if (f == Vector3{}) return; // a push of nothing changes nothing (and leaves a resting body asleep)
    rb->activate(true);
    const btVector3 v = bt::ToBt(f);
    switch (mode) {
    case ForceMode::Force:
        rb->applyCentralForce(v);
        break;
    case ForceMode::Acceleration:
        // Multiplying by the mass cancels Bullet's division by it: 2 kg at 3 m/s² needs 6 N.
        rb->applyCentralForce(v * mass_);
        break;
    case ForceMode::Impulse:
        rb->applyCentralImpulse(v);
        break;
    case ForceMode::VelocityChange:
        // Bullet's force and impulse calls apply the linear factor themselves; a direct velocity
        // write does not, so it is applied here. With Y frozen, adding (1, 2, 3) changes the
        // velocity by (1, 0, 3).
        rb->setLinearVelocity(rb->getLinearVelocity() + v * rb->getLinearFactor());
        break;
    }
}

void RigidBody::AddRelativeForce(const Vector3& f, ForceMode mode) {
    AddForce(rotation() * f, mode);
}

void RigidBody::AddTorque(const Vector3& t, ForceMode mode) {
    if (!Finite3(t, "torque")) return;
    btRigidBody* rb = internalBody();
    if (!rb || isKinematic_) return;
    if (t == Vector3{}) return;
    rb->activate(true);
    const btVector3 v = bt::ToBt(t);
    // Acceleration and velocity change ignore the inertia: I_world × a gives Δω = a·dt.
    auto inertiaTimes = [&](const btVector3& a) {
        const btMatrix3x3& R = rb->getWorldTransform().getBasis();
        // The inertia is diagonal only in the body frame, so the vector is rotated in, scaled per
        // axis and rotated back. With an inertia of 2 about an axis, an acceleration of 3 becomes
        // a torque of 6.
        btVector3 local = R.transpose() * a;
        local *= bt::ToBt(inertiaTensor());
        return R * local;
    };
    switch (mode) {
    case ForceMode::Force:
        rb->applyTorque(v);
        break;
    case ForceMode::Acceleration:
        rb->applyTorque(inertiaTimes(v));
        break;
    case ForceMode::Impulse:
        rb->applyTorqueImpulse(v);
        break;
    case ForceMode::VelocityChange:
        rb->setAngularVelocity(rb->getAngularVelocity() + v * rb->getAngularFactor());
        break;
    }
}

void RigidBody::AddRelativeTorque(const Vector3& t, ForceMode mode) {
    AddTorque(rotation() * t, mode);
}

void RigidBody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
    if (!Finite3(f, "force") || !Finite3(p, "position")) return;
    btRigidBody* rb = internalBody();
    if (!rb || isKinematic_) return;
    // The lever arm runs from the centre of mass, not the object's origin. A force of (0, 10, 0)
    // applied (2, 0, 0) away from it yields a torque of (0, 0, 20).
    const Vector3 r = p - bt::FromBt(rb->getCenterOfMassPosition());
    AddForce(f, mode);
    AddTorque(Vector3::Cross(r, f), mode);
}

Vector3 RigidBody::GetPointVelocity(const Vector3& p) const {
    btRigidBody* rb = internalBody();
    // The same v + ω × r as Bullet computes below, from the pending velocities.
    if (!rb) return pendingVelocity_ + Vector3::Cross(pendingAngular_, p - worldCenterOfMass());
    return bt::FromBt(rb->getVelocityInLocalPoint(bt::ToBt(p) - rb->getCenterOfMassPosition()));
}

Vector3 RigidBody::GetRelativePointVelocity(const Vector3& local) const {
    return GetPointVelocity(transform().TransformPoint(local));
}

// --- pose ---

Vector3 RigidBody::position() const {
    // The transform of an interpolating body holds a blended pose between steps, so the pose kept
    // in the binding is preferred once written. A riding body is read from its transform instead.
    return binding_ && binding_->written && !binding_->riding ? binding_->curPos : transform().position();
}
Quaternion RigidBody::rotation() const {
    return binding_ && binding_->written && !binding_->riding ? binding_->curRot : transform().rotation();
}

void RigidBody::setPosition(const Vector3& p) {
    if (!Finite3(p, "position")) return;
    transform().setPosition(p); // a moved transform teleports at the next sync
    // Syncing at once makes the new pose visible to physics before the next step. It pushes the
    // pending changes of the whole world, not just this body's.
    if (world_) world_->SyncTransforms();
}

void RigidBody::setRotation(const Quaternion& q) {
    if (!IsFinite(q)) {
        LogWarning("Physics: RigidBody rotation must be finite; ignored");
        return;
    }
    transform().setRotation(q.normalized());
    if (world_) world_->SyncTransforms();
}

void RigidBody::MovePosition(const Vector3& p) {
    if (!Finite3(p, "position")) return;
    if (binding_ && isKinematic_) {
        // Nothing moves yet, and a second call before the target is used replaces the first.
        // Position and rotation have separate flags, so either can be given alone. A body that is
        // not kinematic or not bound teleports instead.
        binding_->targetPos = p;
        binding_->hasTargetPos = true;
    } else {
        setPosition(p);
    }
}

void RigidBody::MoveRotation(const Quaternion& q) {
    if (!IsFinite(q)) return;
    if (binding_ && isKinematic_) {
        binding_->targetRot = q.normalized();
        binding_->hasTargetRot = true;
    } else {
        setRotation(q);
    }
}

void RigidBody::WakeUp() {
    if (btRigidBody* rb = internalBody()) rb->activate(true);
}
void RigidBody::Sleep() {
    if (btRigidBody* rb = internalBody(); rb && !isKinematic_) {
        // Velocities are cleared so that the body does not resume its old motion when something
        // wakes it.
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setActivationState(ISLAND_SLEEPING);
    }
}
bool RigidBody::IsSleeping() const {
    btRigidBody* rb = internalBody();
    return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::Describe(Fields<RigidBody>& f) {
    // These bindings point straight at the fields, so values written through them bypass the
    // setters and their checks; validateMassProperties catches a bad mass later.
    f.field("mass", &RigidBody::mass_);
    f.field("drag", &RigidBody::drag_);
    f.field("angularDrag", &RigidBody::angularDrag_);
    f.field("useGravity", &RigidBody::useGravity_);
    f.field("isKinematic", &RigidBody::isKinematic_);
    f.field("interpolation", &RigidBody::interpolation);
    f.field("collisionDetectionMode", &RigidBody::ccd_);
    f.field("constraints", &RigidBody::constraints_);
    f.field("maxAngularVelocity", &RigidBody::maxAngularVelocity_);
    f.field("maxDepenetrationVelocity", &RigidBody::maxDepenetrationVelocity);
    f.field("detectCollisions", &RigidBody::detectCollisions_);
}

} // namespace engine
