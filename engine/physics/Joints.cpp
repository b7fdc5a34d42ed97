/*
 * Turns a joint component's fields into one Bullet six-axis spring constraint and reads the
 * joint's angle, speed or position back from it. Each joint kind fills a table of six axis set-ups
 * (three linear, three angular, in radians and metres) in internalDescribe; internalActivate
 * builds the joint frame, translates that table into Bullet's limits, motors and springs, and
 * hands the result to the physics world as a Binding. A joint holds at most one Binding, and its
 * presence stops a second activation from building another. Field edits on a live joint reach
 * Bullet through Rebuild, which deactivates and activates again.
 */
#include "engine/physics/Joints.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

#include <cmath>

namespace engine {

// The constraint joins the connected body (Bullet's A, or the fixed world) to this object's
// body (Bullet's B). Angles, limits, motor speeds and spring targets are this body's rotation
// relative to the connected one, positive as the engine's rotations count (a positive hinge
// motor about +y turns forward toward +x). Bullet's six-axis constraint measures its angles the
// other way round, so angular values are negated on the way in and out (pinned by tests).

void SoftJointLimit::Describe(Fields<SoftJointLimit>& f) {
    f.field("limit", &SoftJointLimit::limit);
    f.field("bounciness", &SoftJointLimit::bounciness);
}
void JointLimits::Describe(Fields<JointLimits>& f) {
    f.field("min", &JointLimits::min);
    f.field("max", &JointLimits::max);
    f.field("bounciness", &JointLimits::bounciness);
}
void JointMotor::Describe(Fields<JointMotor>& f) {
    f.field("targetVelocity", &JointMotor::targetVelocity);
    f.field("force", &JointMotor::force);
    f.field("freeSpin", &JointMotor::freeSpin);
}

Joint::Joint() = default;
// A joint destroyed while still bound is first taken out of the physics world, because the
// constraint dies with binding_ and the world must not go on solving it.
Joint::~Joint() {
    if (binding_) {
        if (auto* pw = PhysicsWorld::Of(sceneObject().world())) pw->internalRemoveJoint(*this);
    }
}

// Takes ownership; the Binding held before, with its constraint and feedback storage, is destroyed
// here, and passing null just drops it.
void Joint::internalSetBinding(std::unique_ptr<Binding> b) {
    binding_ = std::move(b);
}

void Joint::internalActivate() {
    // Set ahead of the early returns, so a joint that could not be built yet (no body, no world)
    // still counts as live and a later Rebuild can try again.
    live_ = true;
    if (broken_ || binding_) return;
    PhysicsWorld* pw = PhysicsWorld::Of(sceneObject().world());
    RigidBody* own = GetComponent<RigidBody>();
    if (!pw || !own) {
        if (!own)
            LogWarning("Physics: joint on '" + sceneObject().name() +
                       "' needs a RigidBody on the same object");
        return;
    }
    auto* ob = own->internalBinding();
    if (!ob) return;
    RigidBody* other = connectedBody.get();
    // A connected body that has no Bullet body yet is treated as no body at all: the joint then
    // holds to the world, and the connected anchor is in world coordinates.
    if (other && !other->internalBinding()) other = nullptr;
    pw->internalSettleBodies(*own, other); // shapes, centres of mass and poses settled first

    AxisSetup axes[6];
    Vector3 secondary{0, 1, 0};
    internalDescribe(axes, secondary);

    // Joint frame in the world.
    const Transform& t = transform();
    const Quaternion rot = t.rotation();
    // The fallbacks below keep the frame orthonormal for any input: a zero axis becomes the
    // object's right, and a secondary axis parallel to x is replaced by a perpendicular one.
    // Otherwise y loses its part along x: with x (1,0,0) and secondary (1,1,0) the dot product is
    // 1, leaving y (0,1,0).
    Vector3 x = (rot * axis).normalized();
    if (x.sqrMagnitude() == 0) x = rot * Vector3::right();
    Vector3 y = rot * secondary;
    y = (y - x * Vector3::Dot(x, y)).normalized();
    if (y.sqrMagnitude() == 0)
        y = Vector3::Cross(x, std::fabs(x.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
    const Vector3 z = Vector3::Cross(x, y);
    // Bullet's constructor takes the elements row by row, so the joint axes end up as the matrix's
    // columns and the basis maps joint space to world space.
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    const btVector3 anchorWorld = bt::ToBt(t.TransformPoint(anchor));
    const btTransform frameWorld(basis, anchorWorld);

    btRigidBody* rbOwn = ob->body.get();
    // Bullet wants each frame relative to the body's own transform, which sits at the centre of
    // mass, so the object-space anchor goes through world space rather than being passed directly.
    const btTransform frameOwn = rbOwn->getWorldTransform().inverse() * frameWorld;
    btTransform frameConnectedWorld = frameWorld;
    // Only the origin differs between the two frames; both share one orientation, so angles are
    // zero in the pose the joint is built in. In the automatic case the origins coincide too, and
    // the computed anchor is written back to the field.
    if (!autoConfigureConnectedAnchor) {
        const Vector3 p = other ? other->transform().TransformPoint(connectedAnchor) : connectedAnchor;
        frameConnectedWorld.setOrigin(bt::ToBt(p));
    } else {
        connectedAnchor = other ? other->transform().InverseTransformPoint(bt::FromBt(anchorWorld))
                                : bt::FromBt(anchorWorld);
    }

    auto b = std::make_unique<Binding>();
    // Binding's letters run opposite to Bullet's: bodyA is this object's body, which is the
    // constraint's body B. bodyB is null when the joint holds to the world.
    b->bodyA = own;
    b->bodyB = other;
    // A weld: every motion locked and undriven, an anchor it cannot push and no break limit. Its
    // only motion is the anchor's, so the world can carry the body with the anchor instead of
    // solving the constraint (see PhysicsWorld: while the body has no collider on and is dynamic).
    bool weldable = other && other != own && !(connectedMassScale > 0.0f) && std::isinf(breakForce) &&
                    breakForce > 0 && std::isinf(breakTorque) && breakTorque > 0;
    for (const AxisSetup& a : axes)
        weldable = weldable && a.motion == ConfigurableJointMotion::Locked && !a.motor && !a.spring;
    if (weldable) {
        // Read right to left: this body in the joint frame, then the joint frame in the connected
        // body. The product is this body's pose in the connected body's space, so connected pose *
        // weldFrame gives its world pose. With an automatic anchor that is simply the present
        // relative pose.
        const btTransform& rbOther = other->internalBinding()->body->getWorldTransform();
        // Where the joint holds the body: its frame on the connected anchor's frame.
        b->weldFrame = (rbOther.inverse() * frameConnectedWorld) * frameOwn.inverse();
        b->weldable = true;
    }
    // Only whether the scale is above zero counts in this choice: 0.5 and 1 build the same
    // two-body constraint.
    if (other && connectedMassScale > 0.0f) {
        btRigidBody* rbOther = other->internalBinding()->body.get();
        const btTransform frameOther = rbOther->getWorldTransform().inverse() * frameConnectedWorld;
        b->constraint =
            std::make_unique<btGeneric6DofSpring2Constraint>(*rbOther, *rbOwn, frameOther, frameOwn, RO_XYZ);
    } else if (other) {
        btRigidBody* rbOther = other->internalBinding()->body.get();
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
        b->proxy = std::make_unique<btRigidBody>(info);
        b->proxy->setCollisionFlags(b->proxy->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->proxy->setWorldTransform(rbOther->getWorldTransform());
        b->proxy->setLinearVelocity(rbOther->getLinearVelocity());
        b->proxy->setAngularVelocity(rbOther->getAngularVelocity());
        const btTransform frameOther = rbOther->getWorldTransform().inverse() * frameConnectedWorld;
        b->constraint =
            std::make_unique<btGeneric6DofSpring2Constraint>(*b->proxy, *rbOwn, frameOther, frameOwn, RO_XYZ);
        b->followsB = true;
    } else {
        // This constructor uses Bullet's fixed body as A, whose space is the world, and derives
        // A's frame from this body's current pose. setFrames then replaces it, without which a
        // given connectedAnchor would have no effect.
        b->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*rbOwn, frameOwn, RO_XYZ);
        b->constraint->setFrames(frameConnectedWorld, frameOwn);
    }
    btGeneric6DofSpring2Constraint* c = b->constraint.get();
    for (int i = 0; i < 6; ++i) {
        const AxisSetup& a = axes[i];
        // Bullet reads the pair itself as the mode: equal values lock the axis, lower above upper
        // (1, -1) frees it, and lower below upper limits it. Locked keeps the 0, 0 set here.
        float lo = 0, hi = 0;
        if (a.motion == ConfigurableJointMotion::Free) {
            lo = 1;
            hi = -1;
        } else if (a.motion == ConfigurableJointMotion::Limited) {
            lo = a.lo;
            hi = a.hi;
            // Reversed limits are put in order, since Bullet would take them as a free axis. Equal
            // ones are opened slightly, so 0 and 0 become 0 and 0.00001 and the axis stays limited
            // rather than locked.
            if (hi < lo) std::swap(lo, hi);
            if (hi - lo < 1e-5f) hi = lo + 1e-5f;
        }
        if (i < 3) {
            // Bullet sets the three linear limits together, so they are read, changed in one
            // component and written back to keep the other axes; the angular branch does the same.
            btVector3 l, h;
            c->getLinearLowerLimit(l);
            c->getLinearUpperLimit(h);
            l[i] = lo;
            h[i] = hi;
            c->setLinearLowerLimit(l);
            c->setLinearUpperLimit(h);
        } else {
            if (a.motion == ConfigurableJointMotion::Limited) {
                // Negating a range also exchanges its ends: a hinge limited to -30..90 degrees
                // becomes -90..30 for Bullet.
                const float nlo = -hi, nhi = -lo;
                lo = nlo;
                hi = nhi;
            }
            btVector3 l, h;
            c->getAngularLowerLimit(l);
            c->getAngularUpperLimit(h);
            l[i - 3] = lo;
            h[i - 3] = hi;
            c->setAngularLowerLimit(l);
            c->setAngularUpperLimit(h);
        }
        c->setBounce(i, Clamp01(a.bounce));
        // Angular targets change sign here as the limits do: a hinge motor at 90 degrees per
        // second arrives as 1.571 rad/s and is set as -1.571. A negative force becomes 0.
        if (a.motor) {
            c->enableMotor(i, true);
            c->setTargetVelocity(i, i < 3 ? a.motorVelocity : -a.motorVelocity);
            c->setMaxMotorForce(i, std::max(0.0f, a.motorForce));
        }
        if (a.spring) {
            c->enableSpring(i, true);
            c->setStiffness(i, std::max(0.0f, a.stiffness));
            c->setDamping(i, std::max(0.0f, a.damping));
            c->setEquilibriumPoint(i, i < 3 ? a.equilibrium : -a.equilibrium);
        }
    }
    // Bullet keeps this pointer and writes the applied forces through it. The feedback lives in
    // the heap-allocated Binding, so moving the unique_ptr into binding_ leaves its address valid.
    c->setJointFeedback(&b->feedback);
    c->enableFeedback(true);
    // Stored before the joint is added, because the world gets only the joint and reaches the
    // constraint through its binding.
    binding_ = std::move(b);
    pw->internalAddJoint(*this);
    // Wakes a sleeping body, which would otherwise not respond to the new constraint.
    rbOwn->activate(true);
}

void Joint::internalDeactivate() {
    // With live_ off, Rebuild does nothing until the next activation. broken_ is left as it is, so
    // a broken joint stays broken when activated again.
    live_ = false;
    if (binding_)
        if (auto* pw = PhysicsWorld::Of(sceneObject().world())) pw->internalRemoveJoint(*this);
}

// Frames are taken afresh from the current poses, so a hinge standing at 30 degrees reads 0 after
// a rebuild, and its limits and spring target count from there. The removal must leave binding_
// empty, or internalActivate returns without building.
void Joint::Rebuild() {
    if (!live_ || broken_) return;
    internalDeactivate();
    live_ = true;
    internalActivate();
}

// The default is a full lock on all six axes; the hinge and slider start from it and then open a
// single axis.
void Joint::internalDescribe(AxisSetup axes[6], Vector3& secondary) const {
    for (int i = 0; i < 6; ++i) axes[i] = AxisSetup{};
    secondary = {0, 1, 0};
}

void Joint::Describe(Fields<Joint>& f) {
    // Only the set-up fields are registered; the broken state, last force and torque and the
    // Binding are run-time state and stay out of reflection.
    f.field("connectedBody", &Joint::connectedBody);
    f.field("anchor", &Joint::anchor);
    f.field("axis", &Joint::axis);
    f.field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor);
    f.field("connectedAnchor", &Joint::connectedAnchor);
    f.field("breakForce", &Joint::breakForce);
    f.field("breakTorque", &Joint::breakTorque);
    f.field("enableCollision", &Joint::enableCollision);
    f.field("connectedMassScale", &Joint::connectedMassScale);
}

// ------------------------------------------------------------------------------------------------

void ConfigurableJoint::internalDescribe(AxisSetup axes[6], Vector3& secondary) const {
    // Passed on as given, since internalActivate makes it orthogonal to the axis.
    secondary = secondaryAxis;
    const ConfigurableJointMotion m[6] = {xMotion,        yMotion,        zMotion,
                                          angularXMotion, angularYMotion, angularZMotion};
    for (int i = 0; i < 6; ++i) {
        axes[i] = AxisSetup{};
        axes[i].motion = m[i];
    }
    // Limits are filled in whatever the motion is, as internalActivate reads them only for Limited
    // axes. The sign of a symmetric limit does not matter: -2 and 2 both give -2..2.
    for (int i = 0; i < 3; ++i) {
        axes[i].lo = -std::fabs(linearLimit.limit);
        axes[i].hi = std::fabs(linearLimit.limit);
        axes[i].bounce = linearLimit.bounciness;
    }
    // Rotation about x is the one with separate ends, so its range may be lopsided. Bullet has a
    // single bounce value per axis, hence the larger of the two: 0.2 and 0.5 give 0.5.
    axes[3].lo = lowAngularXLimit.limit * kDeg2Rad;
    axes[3].hi = highAngularXLimit.limit * kDeg2Rad;
    axes[3].bounce = std::max(lowAngularXLimit.bounciness, highAngularXLimit.bounciness);
    axes[4].lo = -std::fabs(angularYLimit.limit) * kDeg2Rad;
    axes[4].hi = std::fabs(angularYLimit.limit) * kDeg2Rad;
    axes[4].bounce = angularYLimit.bounciness;
    axes[5].lo = -std::fabs(angularZLimit.limit) * kDeg2Rad;
    axes[5].hi = std::fabs(angularZLimit.limit) * kDeg2Rad;
    axes[5].bounce = angularZLimit.bounciness;
}

void ConfigurableJoint::Describe(Fields<ConfigurableJoint>& f) {
    f.base<Joint>();
    f.field("secondaryAxis", &ConfigurableJoint::secondaryAxis);
    f.field("xMotion", &ConfigurableJoint::xMotion);
    f.field("yMotion", &ConfigurableJoint::yMotion);
    f.field("zMotion", &ConfigurableJoint::zMotion);
    f.field("angularXMotion", &ConfigurableJoint::angularXMotion);
    f.field("angularYMotion", &ConfigurableJoint::angularYMotion);
    f.field("angularZMotion", &ConfigurableJoint::angularZMotion);
    f.field("linearLimit", &ConfigurableJoint::linearLimit);
    f.field("lowAngularXLimit", &ConfigurableJoint::lowAngularXLimit);
    f.field("highAngularXLimit", &ConfigurableJoint::highAngularXLimit);
    f.field("angularYLimit", &ConfigurableJoint::angularYLimit);
    f.field("angularZLimit", &ConfigurableJoint::angularZLimit);
}

// ------------------------------------------------------------------------------------------------

void HingeJoint::internalDescribe(AxisSetup axes[6], Vector3& secondary) const {
    Joint::internalDescribe(axes, secondary);
    const Vector3 a = axis.normalized();
    // Picks a helper axis well away from the hinge axis, so making it orthogonal cannot collapse
    // to zero. Up serves until the axis comes within about 26 degrees of vertical (|y| of 0.9 or
    // more), then forward takes over.
    secondary = std::fabs(a.y) < 0.9f ? Vector3::up() : Vector3::forward();
    // Index 3 is rotation about the joint frame's x, which is the hinge axis; the other five stay
    // locked.
    AxisSetup& x = axes[3];
    x.motion = useLimits ? ConfigurableJointMotion::Limited : ConfigurableJointMotion::Free;
    x.lo = limits.min * kDeg2Rad;
    x.hi = limits.max * kDeg2Rad;
    x.bounce = limits.bounciness;
    if (useMotor) {
        x.motor = true;
        x.motorVelocity = motor.targetVelocity * kDeg2Rad;
        x.motorForce = motor.force;
    }
    // Spring, motor and limits are independent and may act on the axis together. The target goes
    // in with this body's sign: 45 degrees is stored as 0.785 rad and negated in internalActivate.
    if (useSpring) {
        x.spring = true;
        x.stiffness = spring.spring;
        x.damping = spring.damper;
        x.equilibrium = spring.targetPosition * kDeg2Rad;
    }
}

float HingeJoint::angle() const {
    if (!binding_ || !binding_->constraint) return 0.0f;
    auto* c = binding_->constraint.get();
    // Recomputes the constraint's cached angles from the bodies' present poses, since they may
    // have moved since the last solve. The result is negated to undo Bullet's opposite sense;
    // without a constraint the angle is 0.
    c->calculateTransforms();
    return -c->getAngle(0) * kRad2Deg;
}

float HingeJoint::velocity() const {
    if (!binding_ || !binding_->constraint) return 0.0f;
    auto* c = binding_->constraint.get();
    c->calculateTransforms();
    const btVector3 ax = c->getAxis(0);
    const btVector3 wb = c->getRigidBodyB().getAngularVelocity();
    const btVector3 wa = c->getRigidBodyA().getAngularVelocity();
    // The difference of the two spins along the world-space hinge axis. It comes from the bodies'
    // velocities, not Bullet's joint angle, so it needs no negation: this body at 3 rad/s and the
    // connected one at 1 give 2 rad/s, about 114.6 degrees per second.
    return (wb - wa).dot(ax) * kRad2Deg;
}

void HingeJoint::Describe(Fields<HingeJoint>& f) {
    f.base<Joint>();
    f.field("useLimits", &HingeJoint::useLimits);
    f.field("limits", &HingeJoint::limits);
    f.field("useSpring", &HingeJoint::useSpring);
    f.field("spring", &HingeJoint::spring);
    f.field("useMotor", &HingeJoint::useMotor);
    f.field("motor", &HingeJoint::motor);
}

// ------------------------------------------------------------------------------------------------

void FixedJoint::internalDescribe(AxisSetup axes[6], Vector3& secondary) const {
    // All axes locked and undriven, which meets the axis part of the weld test in
    // internalActivate.
    Joint::internalDescribe(axes, secondary);
}
void FixedJoint::Describe(Fields<FixedJoint>& f) {
    f.base<Joint>();
}

void SliderJoint::internalDescribe(AxisSetup axes[6], Vector3& secondary) const {
    Joint::internalDescribe(axes, secondary);
    const Vector3 a = axis.normalized();
    secondary = std::fabs(a.y) < 0.9f ? Vector3::up() : Vector3::forward();
    // Index 0 is travel along the joint frame's x; all rotations stay locked, so the body slides
    // without turning. Values are already in metres, and a minimum above the maximum is swapped in
    // internalActivate.
    AxisSetup& x = axes[0];
    x.motion = useLimits ? ConfigurableJointMotion::Limited : ConfigurableJointMotion::Free;
    x.lo = minDistance;
    x.hi = maxDistance;
    if (useMotor) {
        x.motor = true;
        x.motorVelocity = motorSpeed;
        x.motorForce = motorForce;
    }
}

float SliderJoint::position() const {
    if (!binding_ || !binding_->constraint) return 0.0f;
    auto* c = binding_->constraint.get();
    // Brings the cached offset up to date before it is read. It runs from the connected anchor to
    // this body's anchor along the joint axis, with no sign change because only angles are
    // reversed. With a given connectedAnchor it need not start at 0: anchors at 5 and 3 along the
    // axis read 2.
    c->calculateTransforms();
    return c->getRelativePivotPosition(0);
}

void SliderJoint::Describe(Fields<SliderJoint>& f) {
    f.base<Joint>();
    f.field("useLimits", &SliderJoint::useLimits);
    f.field("minDistance", &SliderJoint::minDistance);
    f.field("maxDistance", &SliderJoint::maxDistance);
    f.field("useMotor", &SliderJoint::useMotor);
    f.field("motorSpeed", &SliderJoint::motorSpeed);
    f.field("motorForce", &SliderJoint::motorForce);
}

} // namespace engine
