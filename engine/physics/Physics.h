#pragma once
// Scene queries and global physics settings of the current world's PhysicsWorld. Every query
// takes a layer mask (colliders on layers outside it are ignored) and a choice about triggers.
// Without a physics world queries find nothing.
//
// Precision: boxes, spheres and capsules (standalone or on a body) are hit exactly, so a ray or
// sphere sweep meets their true surface to well under a millimetre at any size (tested on boxes
// up to 4 km, from 0.1 m to 500 m away, straight and slanted). Convex meshes go through Bullet's
// GJK cast, triangle meshes and terrain through its triangle tests.
// Starting inside: a ray that starts inside (or on) a box, sphere or capsule, or a sphere cast
// whose sphere already overlaps one, ignores that collider and finds what lies beyond it.
// Triangle meshes and terrain are surfaces, hit from either side.
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <vector>

namespace engine {

class Collider;
class RigidBody;
class Transform;

/// Whether a query hits trigger colliders: UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;         ///< world
    Vector3 normal;        ///< unit surface normal at the hit, facing the ray
    float distance = 0.0f; ///< from the ray origin (for sweeps: distance travelled by the shape)
    Ref<Collider> collider;
    Ref<RigidBody> rigidbody; ///< empty for static geometry
    Ref<Transform> transform; ///< the body's transform when there is one, else the collider's
    int triangleIndex = -1;   ///< for mesh colliders, else -1
};

struct Ray {
    Vector3 origin;
    Vector3 direction;
    Vector3 GetPoint(float distance) const { return origin + direction.normalized() * distance; }
};

class Physics {
public:
    static constexpr float kMaxDistance = 1e6f; ///< "infinite" query length

    /// Closest hit along the ray within maxDistance. Zero-length directions and NaN find nothing.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kMaxDistance, LayerMask mask = LayerMask::Everything(),
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kMaxDistance,
                        LayerMask mask = LayerMask::Everything(),
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// The closest hits of `count` rays from one origin, each up to maxDistance: as `count` calls of
    /// Raycast would find them (hits[i] is set where found[i]), for one walk of the broadphase.
    /// Returns how many rays hit. With `syncFirst` false the rays meet the physics world as its last
    /// step or sync left it: bodies where the physics put them, an object moved by hand since then
    /// where it was. That spares a pass over every body when some transform (of anything) moved
    /// since: a per-step query of many drivers, each after its vehicle's step, would pay it each.
    static int RaycastFan(const Vector3& origin, const Vector3* directions, int count, float maxDistance,
                          RaycastHit* hits, bool* found, LayerMask mask = LayerMask::Everything(),
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                          bool syncFirst = true);
    /// Every collider the ray crosses, nearest first.
    static std::vector<RaycastHit>
    RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance = kMaxDistance,
               LayerMask mask = LayerMask::Everything(),
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Closest hit on the segment start → end.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         LayerMask mask = LayerMask::Everything(),
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Linecast(const Vector3& start, const Vector3& end, LayerMask mask = LayerMask::Everything(),
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Sweeps a sphere of `radius` from origin along direction; the first collider it touches.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = kMaxDistance, LayerMask mask = LayerMask::Everything(),
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Colliders touching or inside the sphere (each once).
    static std::vector<Collider*>
    OverlapSphere(const Vector3& centre, float radius, LayerMask mask = LayerMask::Everything(),
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // --- settings of the current physics world ---
    static Vector3 gravity();
    static void setGravity(const Vector3& g);
    static bool queriesHitTriggers();
    static void setQueriesHitTriggers(bool hit);
    /// Layer collision matrix: colliders on layers a and b pass through each other when ignored.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
    /// Makes two colliders pass through each other (or collide again).
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    /// Pushes transform changes into the physics world now (queries do this themselves).
    static void SyncTransforms();
};

} // namespace engine
