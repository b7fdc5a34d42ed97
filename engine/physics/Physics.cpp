/*
 * Answers ray, sphere-sweep and overlap queries against the current physics world, and forwards
 * its global settings. A ray or sweep is checked and normalised, walks Bullet's broadphase for
 * objects near its path, and hands each accepted one to a callback struct that splits compounds
 * into shapes, casts against them and keeps the hits. Raw hits become public records only once
 * they are known to count, through one shared fill step. Transforms have to be synced before a
 * walk, which the queries do on entry unless the ray fan is told not to.
 */
#include "engine/physics/Physics.h"

#include "engine/core/Log.h"
#include "engine/physics/ExactCasts.h"
#include "engine/physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

// Fetches the world with pending transform changes already pushed in, so a query sees objects
// where they are now. Null when there is no world, which callers turn into an empty result.
PhysicsWorld* Ready() {
    PhysicsWorld* pw = PhysicsWorld::Current();
    if (pw) pw->SyncTransforms();
    return pw;
}

bool HitTriggers(const PhysicsWorld& pw, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && pw.queriesHitTriggers);
}

// Object-level filter, run before any shape is cast. An object without an owner record is refused.
// The layer is a bit index into the mask: mask 5 (binary 101) accepts layer 2, since 5 >> 2 is 1,
// and refuses layer 1, since 5 >> 1 is 2 and its low bit is 0. Layers must stay within 0 to 31 for
// the shift to be defined.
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
    // A zero normal is passed on as it is, because normalising it would divide by zero.
    h.normal = bt::FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    h.distance = distance;
    Collider* c = ColliderOfHit(o, child);
    h.collider = c;
    const CollisionOwner* ow = OwnerOf(o);
    RigidBody* body = ow ? ow->body : nullptr; // a trigger riding on a body reports that body
    h.rigidbody = body;
    // The offer methods refuse a hit that has no collider, so one of the two branches applies and
    // a reused record does not keep an old transform.
    if (body)
        h.transform = &body->transform();
    else if (c)
        h.transform = &c->transform();
    h.triangleIndex = triangle;
}

/// Hits of one ray. Box, sphere and capsule shapes (standalone or children of a body) are hit
/// exactly (ExactCasts.h); other shapes go through Bullet's single-object ray test with its GJK
/// cast for convex shapes. A ray starting inside a box, sphere or capsule ignores that shape.
struct RayAll : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool triggers;
    // dir is of unit length and to is from + dir * length, so a distance along dir is in metres
    // and a Bullet hit fraction times length gives the same distance.
    btVector3 from, to, dir;
    float length;
    bool closestOnly;
    int child = -1;  ///< compound child being tested, -1 for a standalone shape
    double best = 0; ///< nearest distance so far (closestOnly)
    std::vector<RaycastHit> hits; ///< every hit (not closestOnly)
    /// The nearest hit so far (closestOnly), kept raw: the hit record with its handles is filled
    /// once, for the winner, not for every nearer hit met on the way.
    struct Nearest {
        const btCollisionObject* object = nullptr;
        int child = -1;
        int triangle = -1;
        btVector3 point, normal;
    } nearest;
    bool found() const { return closestOnly ? nearest.object != nullptr : !hits.empty(); }
    /// The nearest hit as a record (closestOnly, found()).
    void TakeNearest(RaycastHit& h) const {
        Fill(h, nearest.object, nearest.child, nearest.point, nearest.normal, static_cast<float>(best),
             nearest.triangle);
    }
    bool needsCollision(btBroadphaseProxy* p) const override {
        return Accept(static_cast<const btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    /// A hit at `distance` metres along the ray.
    void offer(const btCollisionObject* o, int tri, double distance, const btVector3& normalWorld) {
        Collider* c = ColliderOfHit(o, child);
        if (!AcceptCollider(c, mask)) return;
        if (closestOnly && nearest.object && distance >= best) return;
        const double t = std::clamp(distance, 0.0, static_cast<double>(length));
        const btVector3 point(static_cast<btScalar>(from.x() + dir.x() * t),
                              static_cast<btScalar>(from.y() + dir.y() * t),
                              static_cast<btScalar>(from.z() + dir.z() * t));
        m_collisionObject = o;
        if (closestOnly) {
            nearest = {o, child, tri, point, normalWorld};
            best = t;
            // Bullet's own tests read this fraction and drop anything farther. With length 100 and
            // a hit at 25 it becomes 0.25, so later meshes are only searched over the first
            // quarter of the ray.
            m_closestHitFraction = static_cast<btScalar>(t / length);
            return;
        }
        RaycastHit h;
        Fill(h, o, child, point, normalWorld, static_cast<float>(t), tri);
        hits.push_back(h);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Only triangle-based shapes supply shape info; for convex shapes the pointer is null and
        // the index stays -1.
        const int tri = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const btVector3 n = normalInWorld
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        offer(r.m_collisionObject, tri, static_cast<double>(r.m_hitFraction) * length, n);
        // The returned value becomes the limit for the triangles still to be tested. When all hits
        // are wanted it stays at 1, or triangles behind the first one reported would be skipped.
        return closestOnly ? m_closestHitFraction : 1.0f;
    }

    /// One shape of object `o` at world pose `x`.
    void visit(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& x) {
        const int type = shape->getShapeType();
        if (type == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            // Only the outermost compound sets child, because ColliderOfHit looks up a body's
            // colliders by top-level index. A compound nested inside child 3 keeps reporting 3.
            // The index is reset afterwards so that the next object starts at -1.
            const bool top = child < 0;
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                if (top) child = i;
                visit(o, compound->getChildShape(i), x * compound->getChildTransform(i));
            }
            if (top) child = -1;
            return;
        }
        if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
            type == CAPSULE_SHAPE_PROXYTYPE) {
            const exact::Frame f(x);
            const exact::Vec lo = f.PointToLocal(from), ld = f.DirToLocal(dir);
            exact::Cast c;
            exact::Entry e;
            if (type == BOX_SHAPE_PROXYTYPE) {
                // Bullet stores a box's half extents with the collision margin taken off; this
                // call adds it back, giving the full size of the box.
                const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
                e = exact::RayBox(lo, ld, {h.x(), h.y(), h.z()}, length, c);
            } else if (type == SPHERE_SHAPE_PROXYTYPE) {
                e = exact::RaySphere(lo, ld, static_cast<const btSphereShape*>(shape)->getRadius(), length,
                                     c);
            } else {
                const auto* cap = static_cast<const btCapsuleShape*>(shape);
                e = exact::RayCapsule(lo, ld, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(),
                                      length, c);
            }
            if (e == exact::Entry::Hit) offer(o, -1, c.t, f.DirToWorld(c.normal));
            return;
        }
        btTransform a, b;
        a.setIdentity();
        a.setOrigin(from);
        b.setIdentity();
        b.setOrigin(to);
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), shape, x, *this);
    }
};

/// The broadphase walk of a ray (or of a swept box of half size `aabb` about it) handing each
/// candidate object to `Visit`.
template <class Visit> struct Walk : btBroadphaseRayCallback {
    Visit visit;
    // Fills in the fields Bullet's ray-against-box test reads. The direction is normalised, so
    // from and to must differ.
    explicit Walk(const btVector3& from, const btVector3& to, Visit v) : visit(v) {
        const btVector3 d = (to - from).normalized();
        for (int i = 0; i < 3; ++i)
            m_rayDirectionInverse[i] = d[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / d[i];
        for (int i = 0; i < 3; ++i) m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        // With d of unit length this is the length of the ray: from (0,0,0) to (0,0,50) gives 50.
        m_lambda_max = d.dot(to - from);
    }
    bool process(const btBroadphaseProxy* p) override {
        return visit(static_cast<btCollisionObject*>(p->m_clientObject));
    }
};

/// The unit direction of a ray that can be cast (finite, non-zero, positive length), or zero.
Vector3 CastDirection(const Vector3& origin, const Vector3& dir, float maxDistance) {
    // Written as !(maxDistance > 0) so that NaN fails as well as zero and negative values.
    // Infinity passes and is cut to kMaxDistance in SetUp. Callers recognise the zero vector by
    // its squared magnitude.
    if (!IsFinite(origin) || !IsFinite(dir) || !(maxDistance > 0) || std::isnan(maxDistance)) return {};
    return dir.normalized();
}

// Prepares one ray. The direction d must already be of unit length, as CastDirection returns it,
// because every distance is measured along it.
void SetUp(RayAll& cb, const PhysicsWorld& pw, const Vector3& origin, const Vector3& d, float maxDistance,
           LayerMask mask, QueryTriggerInteraction q, bool closest) {
    const float len = std::min(maxDistance, Physics::kMaxDistance);
    // Without this flag Bullet's single-object ray test uses its faster but approximate cast for
    // convex shapes.
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    cb.mask = mask.value;
    cb.triggers = HitTriggers(pw, q);
    cb.from = bt::ToBt(origin);
    cb.dir = bt::ToBt(d);
    cb.to = bt::ToBt(origin + d * len);
    cb.length = len;
    cb.closestOnly = closest;
}

// Shared by the single and the all-hits raycast. The output is cleared before anything can fail,
// so on false it is empty. With closest set it holds at most one record.
bool CastRay(const Vector3& origin, const Vector3& dir, float maxDistance, LayerMask mask,
             QueryTriggerInteraction q, bool closest, std::vector<RaycastHit>& out) {
    out.clear();
    const Vector3 d = CastDirection(origin, dir, maxDistance);
    if (d.sqrMagnitude() == 0) return false;
    PhysicsWorld* pw = Ready();
    if (!pw) return false;
    RayAll cb;
    SetUp(cb, *pw, origin, d, maxDistance, mask, q, closest);
    auto each = [&cb](btCollisionObject* o) {
        // A hit at distance 0 cannot be beaten, so the remaining candidates are turned away
        // without a cast.
        if (cb.closestOnly && cb.found() && cb.best == 0.0) return false; // nothing is nearer
        if (cb.needsCollision(o->getBroadphaseHandle()))
            cb.visit(o, o->getCollisionShape(), o->getWorldTransform());
        return true;
    };
    Walk<decltype(each)> walk(cb.from, cb.to, each);
    pw->bulletWorld()->getBroadphase()->rayTest(cb.from, cb.to, walk);
    if (closest) {
        if (cb.found()) cb.TakeNearest(out.emplace_back());
        return !out.empty();
    }
    out = std::move(cb.hits);
    // The broadphase hands objects over in tree order, not by distance, so the hits need sorting.
    // The stable sort keeps hits at equal distance in the order they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return !out.empty();
}

} // namespace

bool Physics::Raycast(const Vector3& o, const Vector3& d, RaycastHit& hit, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    // The result goes through a local list, so the caller's hit is left untouched on a miss.
    std::vector<RaycastHit> hits;
    if (!CastRay(o, d, maxDistance, mask, q, true, hits)) return false;
    hit = hits.front();
    return true;
}

int Physics::RaycastFan(const Vector3& origin, const Vector3* directions, int count, float maxDistance,
                        RaycastHit* hits, bool* found, LayerMask mask, QueryTriggerInteraction q,
                        bool syncFirst) {
    if (count <= 0) return 0;
    // All flags are cleared before any early return, so found is valid even without a world.
    // Records in hits are written only for rays that hit; the others keep their old contents.
    std::fill(found, found + count, false);
    constexpr int kMaxFan = 16;
    if (count > kMaxFan) { // more than one walk saves: cast them in turns
        // The arrays advance together by 16 on each turn, so 40 rays are cast as 16, 16 and 8, and
        // the hit counts add up.
        int n = RaycastFan(origin, directions, kMaxFan, maxDistance, hits, found, mask, q, syncFirst);
        return n + RaycastFan(origin, directions + kMaxFan, count - kMaxFan, maxDistance, hits + kMaxFan,
                              found + kMaxFan, mask, q, syncFirst);
    }
    Vector3 dirs[kMaxFan];
    bool any = false;
    for (int i = 0; i < count; ++i) {
        dirs[i] = CastDirection(origin, directions[i], maxDistance);
        any = any || dirs[i].sqrMagnitude() > 0;
    }
    // Leaves before the sync, so a fan with no castable ray costs no pass over the bodies.
    if (!any) return 0;
    PhysicsWorld* pw = syncFirst ? Ready() : PhysicsWorld::Current();
    if (!pw) return 0;
    // One broadphase walk over the box round every ray collects the candidates, their boxes copied
    // side by side; each ray then meets those whose box it crosses, as its own walk would have
    // handed them to it.
    RayAll rays[kMaxFan];
    // Grows from the shared origin to take in each ray's end. Ends at (10,0,0) and (0,0,-5) from
    // an origin of zero give the box (0,0,-5) to (10,0,0).
    btVector3 lo = bt::ToBt(origin), hi = lo;
    const RayAll* filter = nullptr;
    for (int i = 0; i < count; ++i) {
        if (dirs[i].sqrMagnitude() == 0) continue;
        SetUp(rays[i], *pw, origin, dirs[i], maxDistance, mask, q, true);
        lo.setMin(rays[i].to);
        hi.setMax(rays[i].to);
        // Any prepared ray will do as the filter, since mask and trigger choice are the same for
        // the whole fan. At least one is castable here, so the pointer is not null.
        filter = &rays[i];
    }
    struct Candidate {
        btVector3 box[2];
        const btCollisionObject* object;
    };
    struct Collect : btBroadphaseAabbCallback {
        const RayAll* filter = nullptr;
        std::vector<Candidate> candidates;
        bool process(const btBroadphaseProxy* p) override {
            if (filter->needsCollision(const_cast<btBroadphaseProxy*>(p)))
                candidates.push_back(
                    {{p->m_aabbMin, p->m_aabbMax}, static_cast<const btCollisionObject*>(p->m_clientObject)});
            return true;
        }
    };
    // Kept per thread so that the candidate list reuses its memory between calls. It therefore
    // holds the last call's candidates and a pointer to rays that no longer exist, and both must
    // be reset before each walk.
    static thread_local Collect collect;
    collect.candidates.clear();
    collect.filter = filter;
    pw->bulletWorld()->getBroadphase()->aabbTest(lo, hi, collect);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        RayAll& cb = rays[i];
        if (dirs[i].sqrMagnitude() == 0) continue;
        // The box test of the broadphase's own ray walk.
        btVector3 inverse;
        unsigned int signs[3];
        for (int k = 0; k < 3; ++k) {
            inverse[k] = cb.dir[k] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / cb.dir[k];
            signs[k] = inverse[k] < 0.0f;
        }
        for (const Candidate& c : collect.candidates) {
            if (cb.found() && cb.best == 0.0) break; // nothing is nearer
            btScalar enter = 1;
            // The box counts only if the ray crosses it between 0 and length metres, which works
            // because cb.dir is a unit vector. The entry distance written to enter is not used.
            if (!btRayAabb2(cb.from, inverse, signs, c.box, enter, 0, cb.length)) continue;
            cb.visit(c.object, c.object->getCollisionShape(), c.object->getWorldTransform());
        }
        if (!cb.found()) continue;
        cb.TakeNearest(hits[i]);
        found[i] = true;
        ++n;
    }
    return n;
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
    // Refuses segments too short to give a usable direction, and NaN lengths too. From (0,0,0) to
    // (3,4,0) the length is 5, and Raycast normalises the direction to (0.6,0.8,0) and searches 5
    // metres.
    if (!(len > 1e-6f)) return false;
    return Raycast(a, d, hit, len, mask, q);
}

bool Physics::Linecast(const Vector3& a, const Vector3& b, LayerMask mask, QueryTriggerInteraction q) {
    RaycastHit h;
    return Linecast(a, b, h, mask, q);
}

namespace {
/// The first collider a sphere sweep touches. Boxes, spheres and capsules are met exactly (the
/// sphere's centre against the shape grown by its radius); other shapes through Bullet's convex
/// sweep. A sweep whose sphere already overlaps a box, sphere or capsule ignores that shape.
struct SweepClosest : btCollisionWorld::ConvexResultCallback {
    uint32_t mask;
    bool triggers;
    // Used by Bullet's sweep only; the exact casts use radius. The two differ for tiny radii, see
    // SphereCast.
    const btSphereShape* sphere;
    btVector3 from, to, dir;
    float length;
    float radius;
    int child = -1;
    bool found = false;
    double best = 0;
    const btCollisionObject* object = nullptr;
    int bestChild = -1;
    btVector3 point, normal;
    bool needsCollision(btBroadphaseProxy* p) const override {
        return Accept(static_cast<const btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    void offer(const btCollisionObject* o, double distance, const btVector3& p, const btVector3& n) {
        // Distance is checked before the collider lookup, so farther hits are dropped cheaply. A
        // refused collider leaves best unchanged and cannot block hits behind it.
        if (found && distance >= best) return;
        if (!AcceptCollider(ColliderOfHit(o, child), mask)) return;
        found = true;
        best = std::clamp(distance, 0.0, static_cast<double>(length));
        m_closestHitFraction = static_cast<btScalar>(best / length);
        object = o;
        bestChild = child;
        point = p;
        normal = n;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        const btVector3 n = normalInWorld
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        offer(r.m_hitCollisionObject, static_cast<double>(r.m_hitFraction) * length, r.m_hitPointLocal, n);
        return m_closestHitFraction;
    }
    void visit(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& x) {
        const int type = shape->getShapeType();
        if (type == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            const bool top = child < 0;
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                if (top) child = i;
                visit(o, compound->getChildShape(i), x * compound->getChildTransform(i));
            }
            if (top) child = -1;
            return;
        }
        if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
            type == CAPSULE_SHAPE_PROXYTYPE) {
            const exact::Frame f(x);
            const exact::Vec lo = f.PointToLocal(from), ld = f.DirToLocal(dir);
            exact::Cast c;
            exact::Entry e;
            double inner = 0; // radius of the shape's own rounding at the hit
            if (type == BOX_SHAPE_PROXYTYPE) {
                const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
                e = exact::SweepBox(lo, ld, {h.x(), h.y(), h.z()}, radius, length, c);
            } else if (type == SPHERE_SHAPE_PROXYTYPE) {
                inner = static_cast<const btSphereShape*>(shape)->getRadius();
                // The sweep becomes a ray against a larger sphere: radius 2 swept by radius 0.5 is
                // a ray against radius 2.5.
                e = exact::RaySphere(lo, ld, inner + radius, length, c);
            } else {
                const auto* cap = static_cast<const btCapsuleShape*>(shape);
                inner = cap->getRadius();
                e = exact::RayCapsule(lo, ld, cap->getUpAxis(), cap->getHalfHeight(), inner + radius, length,
                                      c);
            }
            if (e != exact::Entry::Hit) return;
            // The contact point: the sphere's centre at the hit, back along the normal by its radius.
            const double t = c.t;
            // For that sphere, centred on the local origin and approached from (10,0,0) along -x,
            // the centre stops at t = 7.5, at (2.5,0,0). Going back 0.5 along the normal (1,0,0)
            // gives the contact (2,0,0).
            const exact::Vec local{lo.x + ld.x * t - c.normal.x * radius,
                                   lo.y + ld.y * t - c.normal.y * radius,
                                   lo.z + ld.z * t - c.normal.z * radius};
            const btVector3 n = f.DirToWorld(c.normal);
            // The point is carried to world space in double and narrowed to btScalar only at the
            // end, which limits rounding far from the origin.
            double w[3];
            for (int i = 0; i < 3; ++i)
                w[i] =
                    f.origin[i] + f.basis[i][0] * local.x + f.basis[i][1] * local.y + f.basis[i][2] * local.z;
            offer(o, t,
                  btVector3(static_cast<btScalar>(w[0]), static_cast<btScalar>(w[1]),
                            static_cast<btScalar>(w[2])),
                  n);
            return;
        }
        btTransform a, b;
        a.setIdentity();
        a.setOrigin(from);
        b.setIdentity();
        b.setOrigin(to);
        btCollisionWorld::objectQuerySingle(sphere, a, b, const_cast<btCollisionObject*>(o), shape, x, *this,
                                            0.0f);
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
    // Bullet's sweep and the broadphase get a sphere of at least 0.0001, so a radius of 0 still
    // works there. The exact casts receive the radius as given.
    const btSphereShape sphere(std::max(radius, 1e-4f));
    SweepClosest cb;
    cb.mask = mask.value;
    cb.triggers = HitTriggers(*pw, q);
    cb.sphere = &sphere;
    cb.from = bt::ToBt(o);
    cb.dir = bt::ToBt(d);
    cb.to = bt::ToBt(o + d * len);
    cb.length = len;
    cb.radius = radius;
    auto each = [&cb](btCollisionObject* obj) {
        if (cb.found && cb.best == 0.0) return false;
        if (cb.needsCollision(obj->getBroadphaseHandle()))
            cb.visit(obj, obj->getCollisionShape(), obj->getWorldTransform());
        return true;
    };
    Walk<decltype(each)> walk(cb.from, cb.to, each);
    // Widens the broadphase walk by the sphere's radius on every side. Without it, a box 0.3
    // beside the path of a sphere of radius 0.5 would be missed, since the centre line never
    // crosses it.
    const btVector3 reach(sphere.getRadius(), sphere.getRadius(), sphere.getRadius());
    pw->bulletWorld()->getBroadphase()->rayTest(cb.from, cb.to, walk, -reach, reach);
    if (!cb.found) return false;
    Fill(hit, cb.object, cb.bestChild, cb.point, cb.normal, static_cast<float>(cb.best), -1);
    return true;
}

namespace {
// Gathers the colliders a probe touches. A mesh or compound can report many contact points, so
// seen drops repeats while found keeps the order in which colliders were first met.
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
        // Contact points may also be reported for shapes that are close but still apart; a
        // positive distance marks those.
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* o = w1->getCollisionObject();
        const CollisionOwner* ow = OwnerOf(o);
        // The index is a compound child only when the object belongs to a body. A standalone
        // object has a single collider, which ColliderOfHit returns whatever the index.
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
    // The probe lives on the stack and is never added to the world. It has no owner record, and
    // neither it nor its shape outlives the call.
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
    // Without a world the getters answer with fixed defaults: this vector, true for hitting
    // triggers and false for ignored layers.
    return pw ? pw->gravity() : Vector3{0, -9.81f, 0};
}
void Physics::setGravity(const Vector3& g) {
    // As with the other setters here, the value goes straight to the current world. With no world
    // the call does nothing, and the value is not remembered for a world made later.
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
