#include "engine/physics/CharacterController.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>

namespace engine {

CharacterController::CharacterController() = default;
CharacterController::~CharacterController() = default;

namespace {
float Radius(const CharacterController& c) {
    return std::max(std::isfinite(c.radius) ? c.radius : 0.5f, 0.01f);
}
float Cylinder(const CharacterController& c) {
    const float h = std::isfinite(c.height) ? c.height : 2.0f;
    return std::max(h - 2.0f * Radius(c), 0.0f);
}

struct SweepNotMe : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    uint32_t layers;
    SweepNotMe(const btCollisionObject* me, uint32_t mask)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), self(me), layers(mask) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o == self) return false;
        const CollisionOwner* ow = OwnerOf(o);
        if (!ow || ow->trigger) return false;
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return (layers >> ow->layer) & 1u;
    }
};
} // namespace

btCollisionShape* CharacterController::internalCreateShape(const Vector3&, Vector3& offset, Quaternion&) {
    offset = center;
    return new btCapsuleShape(Radius(*this), Cylinder(*this));
}
bool CharacterController::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtHeight_ != height || builtRadius_ != radius ||
           builtCenter_ != center;
}
void CharacterController::internalShapeBuilt() {
    builtHeight_ = height;
    builtRadius_ = radius;
    builtCenter_ = center;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}

uint32_t CharacterController::Move(const Vector3& displacement) {
    flags_ = CollisionNone;
    if (!IsFinite(displacement)) {
        LogWarning("Physics: CharacterController.Move needs a finite displacement; ignored");
        return flags_;
    }
    Transform& t = transform();
    const Vector3 start = t.position();
    PhysicsWorld* pw = internalWorld();
    Binding* b = internalBinding();
    if (!pw || !b || !b->object) {
        t.setPosition(start + displacement);
        velocity_ = Time::deltaTime() > 0 ? displacement / Time::deltaTime() : Vector3{};
        return flags_;
    }
    pw->SyncTransforms();
    btCapsuleShape shape(std::max(Radius(*this) - skinWidth * 0.5f, 0.005f), Cylinder(*this));
    const uint32_t layers = pw->layerCollisionMask(sceneObject().layer());
    const float skin = std::max(skinWidth, 0.001f);
    const float cosSlope = std::cos(Clamp(slopeLimit, 0.0f, 90.0f) * kDeg2Rad);

    Vector3 pos = start + center;
    // The bottom of the capsule where the move starts: the step climb is measured from it.
    const float footY = pos.y - Cylinder(*this) * 0.5f - Radius(*this);
    Vector3 hitPoint{};
    // Sweeps the capsule from pos by d; returns the distance travelled, the hit normal and point.
    auto sweep = [&](const Vector3& d, Vector3& normal) -> float {
        const float len = d.magnitude();
        if (len < 1e-6f) return 0.0f;
        const btTransform from(btQuaternion::getIdentity(), bt::ToBt(pos));
        const btTransform to(btQuaternion::getIdentity(), bt::ToBt(pos + d));
        SweepNotMe cb(b->object.get(), layers);
        pw->bulletWorld()->convexSweepTest(&shape, from, to, cb, 0.0f);
        if (!cb.hasHit()) {
            normal = {};
            return len;
        }
        normal = bt::FromBt(cb.m_hitNormalWorld).normalized();
        hitPoint = bt::FromBt(cb.m_hitPointWorld);
        return std::max(0.0f, cb.m_closestHitFraction * len - skin);
    };

    Vector3 horizontal{displacement.x, 0, displacement.z};
    const float vertical = displacement.y;
    Vector3 n;
    // 1. Up: the climb of a step (only while moving sideways) and any upward part.
    float stepUp = 0.0f;
    const float up =
        std::max(vertical, 0.0f) + (horizontal.sqrMagnitude() > 1e-10f ? std::max(stepOffset, 0.0f) : 0.0f);
    if (up > 0) {
        const float went = sweep({0, up, 0}, n);
        if (went < up - 1e-5f && vertical > 0) flags_ |= CollidedAbove;
        stepUp = std::max(0.0f, went - std::max(vertical, 0.0f));
        pos.y += went;
    }
    // 2. Sideways, sliding along what is met.
    Vector3 remaining = horizontal;
    for (int i = 0; i < 4 && remaining.sqrMagnitude() > 1e-10f; ++i) {
        const float len = remaining.magnitude();
        const Vector3 dir = remaining / len;
        const float went = sweep(remaining, n);
        pos += dir * went;
        if (went >= len - 1e-6f && n.sqrMagnitude() == 0) break;
        flags_ |= CollidedSides;
        remaining = dir * (len - went);
        // Walls (steeper than the slope limit) block horizontally; the slide keeps the tangent part.
        // So does an edge met above the step height: the rounded bottom of the capsule would
        // otherwise ride up any edge below its lowest point after the climb, however high.
        Vector3 wall = n;
        if (n.y < cosSlope || hitPoint.y > footY + std::max(stepOffset, 0.0f) + 1e-3f)
            wall = Vector3{n.x, 0, n.z}.normalized();
        if (wall.sqrMagnitude() == 0) break;
        remaining = remaining - wall * Vector3::Dot(remaining, wall);
        remaining.y = 0;
    }
    // 3. Down: undo the step climb and apply any downward part; stand on walkable ground. Landing
    // on something higher than the step height above the start means the rounded bottom caught an
    // edge it may not climb: the sideways part of the move is dropped, as against a wall.
    auto land = [&](float drop) {
        const float went = sweep({0, -drop, 0}, n);
        if (n.sqrMagnitude() > 0) {
            pos.y -= went;
            return true;
        }
        pos.y -= drop - skin; // nothing below: fall the full amount
        return false;
    };
    grounded_ = false;
    bool landed = land(stepUp + std::max(-vertical, 0.0f) + skin);
    if (landed && hitPoint.y > footY + std::max(stepOffset, 0.0f) + 1e-3f &&
        horizontal.sqrMagnitude() > 1e-10f) {
        flags_ |= CollidedSides;
        pos = start + center;
        pos.y += std::max(vertical, 0.0f);
        landed = land(std::max(-vertical, 0.0f) + skin);
    }
    if (landed) {
        flags_ |= CollidedBelow;
        grounded_ = n.y >= cosSlope - 1e-4f;
    }
    const Vector3 end = pos - center;
    t.setPosition(end);
    b->object->setWorldTransform(ColliderWorldTransform(*this, *b));
    b->lastPos = end;
    pw->bulletWorld()->updateSingleAabb(b->object.get());
    const float dt = Time::deltaTime();
    velocity_ = dt > 0 ? (end - start) / dt : Vector3{};
    return flags_;
}

bool CharacterController::SimpleMove(const Vector3& speed) {
    const float dt = Time::deltaTime();
    if (!(dt > 0) || !IsFinite(speed)) return grounded_;
    fallSpeed_ =
        grounded_ ? 0.0f : fallSpeed_ + (internalWorld() ? internalWorld()->gravity().y : -9.81f) * dt;
    Move(Vector3{speed.x, 0, speed.z} * dt + Vector3{0, fallSpeed_ * dt, 0});
    return grounded_;
}

void CharacterController::Describe(Fields<CharacterController>& f) {
    f.field("enabled", static_cast<bool CharacterController::*>(&CharacterController::enabled_));
    f.field("slopeLimit", &CharacterController::slopeLimit);
    f.field("stepOffset", &CharacterController::stepOffset);
    f.field("skinWidth", &CharacterController::skinWidth);
    f.field("minMoveDistance", &CharacterController::minMoveDistance);
    f.field("center", &CharacterController::center);
    f.field("radius", &CharacterController::radius);
    f.field("height", &CharacterController::height);
}

} // namespace engine
