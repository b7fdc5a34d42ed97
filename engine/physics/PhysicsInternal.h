#pragma once
// Bookkeeping shared by the physics sources (not part of the public interface).
#include "engine/core/Transform.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace engine {

/// What a Bullet collision object stands for; stored as its user pointer.
struct CollisionOwner {
    RigidBody* body = nullptr;    ///< set for body objects (compound of colliders)
    Collider* collider = nullptr; ///< set for standalone objects (static geometry, triggers, capsules)
    uint64_t serial = 0;          ///< creation order, for deterministic pair ordering
    int layer = 0;
    bool trigger = false;
    bool moving = false; ///< dynamic or kinematic: pairs with a static side are tested
};

inline CollisionOwner* OwnerOf(const btCollisionObject* o) {
    return o ? static_cast<CollisionOwner*>(o->getUserPointer()) : nullptr;
}

struct Collider::Binding {
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> extraShapes;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::vector<float> heights;
    Vector3 localOffset{}; ///< shape origin in the collider object's frame
    Quaternion localRotation{};
    // standalone
    std::unique_ptr<btCollisionObject> object;
    CollisionOwner owner;
    Vector3 lastPos{};
    Quaternion lastRot{};
    Vector3 lastScale{1, 1, 1};
    Vector3 scaleChain{1, 1, 1}; ///< product of local scales up the chain when built
    uintptr_t parentsKey = 0;    ///< fingerprint of the ancestors when built (a move to another body)
    // part of a body
    RigidBody* body = nullptr;
    int childIndex = -1;
    bool built = false;
    // the world's bookkeeping
    uint64_t order = 0;   ///< registration order: a body's compound lists its colliders in it
    size_t slot = 0;      ///< index in the world's collider list
    bool pending = false; ///< queued for the next attach-and-build pass
};

struct RigidBody::Binding {
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<Collider*> children; ///< compound child index -> collider
    std::vector<Collider*> members;  ///< colliders attached to this body, in registration order
    std::vector<Joint*> joints;      ///< joints on or to this body, in the order they were added
    bool pending = false;            ///< queued to be rebuilt or (re-)entered in the Bullet world
    CollisionOwner owner;
    uint32_t writtenVersion = 0;
    bool written = false;
    bool shapeDirty = true;
    bool inWorld = false;
    Vector3 prevPos{}, curPos{};
    Quaternion prevRot{}, curRot{};
    bool blended = false; ///< the transform holds an interpolated pose
    bool hasTargetPos = false, hasTargetRot = false;
    Vector3 targetPos{};
    Quaternion targetRot{};
    /// Velocities (linear, angular) as the step began: contacts report the speed the bodies met at.
    btVector3 approachLinear{0, 0, 0}, approachAngular{0, 0, 0};

    // Followers: bodies whose pose another body dictates, so the solver has nothing to do for them.
    // A kinematic body under a live body is carried by it (its transform leads). A dynamic body on
    // a weld (see Joint::Binding) moves rigidly with the anchor: its centre-of-mass frame is the
    // anchor's times weldFrame each step, its velocity the anchor's at its centre.
    Joint* weldJoint = nullptr; ///< its first weldable joint, welding it whenever it may
    Joint* weld = nullptr;      ///< the joint welding it now
    btTransform weldFrame = btTransform::getIdentity(); ///< this body's frame in the anchor's
    RigidBody* leader = nullptr; ///< the carrier or weld anchor while the body follows one
    int constraints = 0;         ///< Bullet constraints that act on this body
    /// Out of the Bullet world: a follower with no shape, no wheels and no constraint has nothing
    /// to collide, solve or integrate; its Bullet pose and velocity are still kept current.
    bool parked = false;
    /// A parked kinematic body carried by the body above it. The step leaves it alone: its
    /// transform follows the carrier's as any child's does, and its Bullet pose and velocity are
    /// worked out from it only when something reads the body (RigidBody::internalBody).
    bool riding = false;

    /// A weld holds this body, and nothing else moves it (it is not kinematic).
    bool welded() const { return weld != nullptr && leader != nullptr; }
};

struct Joint::Binding {
    /// connectedMassScale 0: a massless stand-in for the connected body, outside the world, that
    /// takes its pose and velocity each step. The solver sees a body that moves (so the joint
    /// carries this body along at the connected body's speed) but cannot be pushed.
    std::unique_ptr<btRigidBody> proxy;
    /// A weld: all six motions locked with no drive, connectedMassScale 0 and no break limit. The
    /// connected body is an immovable anchor for the joint, so the joint's only solution is this
    /// body riding rigidly with it. While the body is dynamic with no collider on, the world
    /// moves it with the anchor (RigidBody::Binding::weldFrame) instead of solving the constraint.
    bool weldable = false;
    btTransform weldFrame = btTransform::getIdentity(); ///< body frame in the anchor's
    bool active = false;                                ///< the constraint is in the Bullet world
    RigidBody* countedA = nullptr;                      ///< bodies whose constraint count holds this joint
    RigidBody* countedB = nullptr;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    btJointFeedback feedback;
    RigidBody* bodyA = nullptr;
    Ref<RigidBody> bodyB;
    bool followsB = false; ///< connectedMassScale 0: the proxy follows the connected body each step
    float hingeZero = 0.0f;
};

/// Collision object transform of a collider from its object's pose.
btTransform ColliderWorldTransform(const Collider& c, const Collider::Binding& b);

/// Asks for every node of the broadphase trees, breadth first so that many are on their way at
/// once (WheelCollider.cpp). The wheel casts walk the trees body by body; the frame between two
/// steps leaves the trees out of the caches, and each walk would wait on its nodes one by one.
void PrefetchBroadphase(const btDbvtBroadphase& broadphase);

/// Solves the wheels of one body for one step (WheelCollider.cpp).
void SolveBodyWheels(RigidBody& body, const std::vector<WheelCollider*>& wheels, float dt,
                     const btDbvtBroadphase& broadphase, const PhysicsWorld& physics);

/// The collider a query or wheel cast hit: the standalone collider, or the body's collider for
/// the compound child index (clamped; -1 reads as the first).
inline Collider* ColliderOfHit(const btCollisionObject* o, int child) {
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

} // namespace engine
