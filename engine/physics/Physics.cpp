#include "engine/physics/Physics.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

PhysicsWorld* Ready() {
    PhysicsWorld* pw = PhysicsWorld::Current();
    if (pw) pw->SyncTransforms();
    return pw;
}

bool HitTriggers(const PhysicsWorld& pw, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && pw.queriesHitTriggers);
}

Collider* ColliderOfHit(const btCollisionObject* o, int child) {
    const CollisionOwner* ow = OwnerOf(o);
    if (!ow) return nullptr;
    if (ow->collider) return ow->collider;
    if (ow->body) {
        auto* bind = ow->body->internalBinding();
        if (bind && !bind->children.empty())
            return bind->children[static_cast<size_t>(
                std::clamp(child, 0, static_cast<int>(bind->children.size()) - 1))];
    }
    return nullptr;
}

bool Accept(const btCollisionObject* o, uint32_t mask, bool triggers) {
    const CollisionOwner* ow = OwnerOf(o);
    if (!ow) return false;
    if (ow->trigger && !triggers) return false;
    return (mask >> ow->layer) & 1u;
}

/// Per-collider layer test (children of a body may sit on other layers than the body).
bool AcceptCollider(const Collider* c, uint32_t mask) {
    return c && ((mask >> c->sceneObject().layer()) & 1u);
}

void Fill(RaycastHit& h, const btCollisionObject* o, int child, const btVector3& point,
          const btVector3& normal, float distance, int triangle) {
    h.point = bt::FromBt(point);
    h.normal = bt::FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    h.distance = distance;
    Collider* c = ColliderOfHit(o, child);
    h.collider = c;
    const CollisionOwner* ow = OwnerOf(o);
    RigidBody* body = ow ? ow->body : nullptr; // a trigger riding on a body reports that body
    h.rigidbody = body;
    if (body)
        h.transform = &body->transform();
    else if (c)
        h.transform = &c->transform();
    h.triangleIndex = triangle;
}

struct RayAll : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool triggers;
    btVector3 from, to;
    float length;
    bool closestOnly;
    std::vector<RaycastHit> hits;
    bool needsCollision(btBroadphaseProxy* p) const override {
        return Accept(static_cast<const btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        int child = -1, tri = -1;
        if (r.m_localShapeInfo) {
            const CollisionOwner* ow = OwnerOf(r.m_collisionObject);
            if (ow && ow->body && !ow->collider)
                child = r.m_localShapeInfo->m_triangleIndex;
            else
                tri = r.m_localShapeInfo->m_triangleIndex;
        }
        Collider* c = ColliderOfHit(r.m_collisionObject, child);
        if (!AcceptCollider(c, mask)) return closestOnly ? m_closestHitFraction : 1.0f;
        if (closestOnly && r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        const btVector3 n = normalInWorld
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit h;
        Fill(h, r.m_collisionObject, child, from.lerp(to, r.m_hitFraction), n, r.m_hitFraction * length, tri);
        if (closestOnly) {
            hits.assign(1, h);
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            return r.m_hitFraction;
        }
        hits.push_back(h);
        m_collisionObject = r.m_collisionObject;
        return 1.0f;
    }
};

bool CastRay(const Vector3& origin, const Vector3& dir, float maxDistance, LayerMask mask,
             QueryTriggerInteraction q, bool closest, std::vector<RaycastHit>& out) {
    out.clear();
    if (!IsFinite(origin) || !IsFinite(dir) || !(maxDistance > 0) || std::isnan(maxDistance)) return false;
    const Vector3 d = dir.normalized();
    if (d.sqrMagnitude() == 0) return false;
    PhysicsWorld* pw = Ready();
    if (!pw) return false;
    const float len = std::min(maxDistance, Physics::kMaxDistance);
    RayAll cb;
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    cb.mask = mask.value;
    cb.triggers = HitTriggers(*pw, q);
    cb.from = bt::ToBt(origin);
    cb.to = bt::ToBt(origin + d * len);
    cb.length = len;
    cb.closestOnly = closest;
    pw->bulletWorld()->rayTest(cb.from, cb.to, cb);
    out = std::move(cb.hits);
    std::sort(out.begin(), out.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return !out.empty();
}

} // namespace

bool Physics::Raycast(const Vector3& o, const Vector3& d, RaycastHit& hit, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    std::vector<RaycastHit> hits;
    if (!CastRay(o, d, maxDistance, mask, q, true, hits)) return false;
    hit = hits.front();
    return true;
}

bool Physics::Raycast(const Vector3& o, const Vector3& d, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    RaycastHit h;
    return Raycast(o, d, h, maxDistance, mask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& o, const Vector3& d, float maxDistance,
                                            LayerMask mask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> hits;
    CastRay(o, d, maxDistance, mask, q, false, hits);
    return hits;
}

bool Physics::Linecast(const Vector3& a, const Vector3& b, RaycastHit& hit, LayerMask mask,
                       QueryTriggerInteraction q) {
    const Vector3 d = b - a;
    const float len = d.magnitude();
    if (!(len > 1e-6f)) return false;
    return Raycast(a, d, hit, len, mask, q);
}

bool Physics::Linecast(const Vector3& a, const Vector3& b, LayerMask mask, QueryTriggerInteraction q) {
    RaycastHit h;
    return Linecast(a, b, h, mask, q);
}

namespace {
struct SweepClosest : btCollisionWorld::ClosestConvexResultCallback {
    uint32_t mask;
    bool triggers;
    int child = -1;
    SweepClosest(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return Accept(static_cast<const btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        int c = -1;
        const CollisionOwner* ow = OwnerOf(r.m_hitCollisionObject);
        if (r.m_localShapeInfo && ow && ow->body && !ow->collider) c = r.m_localShapeInfo->m_triangleIndex;
        if (!AcceptCollider(ColliderOfHit(r.m_hitCollisionObject, c), mask)) return m_closestHitFraction;
        if (r.m_hitFraction < m_closestHitFraction) child = c;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};
} // namespace

bool Physics::SphereCast(const Vector3& o, float radius, const Vector3& dir, RaycastHit& hit,
                         float maxDistance, LayerMask mask, QueryTriggerInteraction q) {
    if (!IsFinite(o) || !IsFinite(dir) || !std::isfinite(radius) || radius < 0 || !(maxDistance > 0))
        return false;
    const Vector3 d = dir.normalized();
    if (d.sqrMagnitude() == 0) return false;
    PhysicsWorld* pw = Ready();
    if (!pw) return false;
    const float len = std::min(maxDistance, kMaxDistance);
    btSphereShape sphere(std::max(radius, 1e-4f));
    const btTransform from(btQuaternion::getIdentity(), bt::ToBt(o));
    const btTransform to(btQuaternion::getIdentity(), bt::ToBt(o + d * len));
    SweepClosest cb(from.getOrigin(), to.getOrigin());
    cb.mask = mask.value;
    cb.triggers = HitTriggers(*pw, q);
    pw->bulletWorld()->convexSweepTest(&sphere, from, to, cb, 0.0f);
    if (!cb.hasHit()) return false;
    Fill(hit, cb.m_hitCollisionObject, cb.child, cb.m_hitPointWorld, cb.m_hitNormalWorld,
         cb.m_closestHitFraction * len, -1);
    return true;
}

namespace {
struct Overlap : btCollisionWorld::ContactResultCallback {
    uint32_t mask;
    bool triggers;
    std::vector<Collider*> found;
    std::set<Collider*> seen;
    bool needsCollision(btBroadphaseProxy* p) const override {
        return Accept(static_cast<const btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* o = w1->getCollisionObject();
        const CollisionOwner* ow = OwnerOf(o);
        Collider* c = ColliderOfHit(o, ow && ow->body && !ow->collider ? index1 : -1);
        if (AcceptCollider(c, mask) && seen.insert(c).second) found.push_back(c);
        return 0;
    }
};
} // namespace

std::vector<Collider*> Physics::OverlapSphere(const Vector3& c, float radius, LayerMask mask,
                                              QueryTriggerInteraction q) {
    if (!IsFinite(c) || !std::isfinite(radius) || radius < 0) return {};
    PhysicsWorld* pw = Ready();
    if (!pw) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt::ToBt(c)));
    Overlap cb;
    cb.mask = mask.value;
    cb.triggers = HitTriggers(*pw, q);
    pw->bulletWorld()->contactTest(&probe, cb);
    return cb.found;
}

Vector3 Physics::gravity() {
    PhysicsWorld* pw = PhysicsWorld::Current();
    return pw ? pw->gravity() : Vector3{0, -9.81f, 0};
}
void Physics::setGravity(const Vector3& g) {
    if (PhysicsWorld* pw = PhysicsWorld::Current()) pw->setGravity(g);
}
bool Physics::queriesHitTriggers() {
    PhysicsWorld* pw = PhysicsWorld::Current();
    return pw ? pw->queriesHitTriggers : true;
}
void Physics::setQueriesHitTriggers(bool h) {
    if (PhysicsWorld* pw = PhysicsWorld::Current()) pw->queriesHitTriggers = h;
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (PhysicsWorld* pw = PhysicsWorld::Current()) pw->IgnoreLayerCollision(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    PhysicsWorld* pw = PhysicsWorld::Current();
    return pw && pw->GetIgnoreLayerCollision(a, b);
}
void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (PhysicsWorld* pw = PhysicsWorld::Current()) pw->IgnoreCollision(a, b, ignore);
}
void Physics::SyncTransforms() {
    if (PhysicsWorld* pw = PhysicsWorld::Current()) pw->SyncTransforms();
}

} // namespace engine
