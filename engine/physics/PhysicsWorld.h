#pragma once
// The physics subsystem of a world. Construct one after the World (it registers itself and
// picks up physics components already live); destroy it before the World or let the World go
// first — either order is safe.
//
// One physics step, FixedStep(dt), runs after the fixed-step callbacks of the behaviours:
//  1. pending shape, body and transform changes are pushed into Bullet (moved transforms teleport);
//  2. the wheel colliders' solve (cast, suspension, tyre forces, spin), body by body;
//  3. drag, angular drag and the angular speed cap, then one Bullet step of exactly dt
//     (no Bullet sub-steps, no Bullet interpolation);
//  4. poses are written back to the transforms; joints over their break limits break;
//  5. contact begin / stay / end and trigger enter / stay / exit callbacks.
// AfterFixedSteps(alpha) blends the transforms of interpolating bodies.
#include "engine/core/Layers.h"
#include "engine/core/Signal.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class btDiscreteDynamicsWorld;

namespace engine {

class Collider;
class RigidBody;
class WheelCollider;
class Joint;
class CharacterController;

/// Cost counters of the wheel solve, for benchmarks and tools. Counting is always on and costs an
/// increment; the clock is read only while `timing` is set.
struct WheelCastStats {
    bool timing = false;       ///< time the casts (a steady-clock pair per body and step)
    uint64_t bodies = 0;       ///< bodies whose wheels were solved
    uint64_t casts = 0;        ///< wheel casts (one per wheel and step)
    uint64_t objectsNear = 0;  ///< broadphase objects gathered near the casts, summed
    double castSeconds = 0.0;  ///< while timing: the broadphase walk plus the casts and their loads
    double solveSeconds = 0.0; ///< while timing: the whole wheel solve, casts included
    double worldSeconds = 0.0; ///< while timing: the whole of the physics world's steps
    void Reset() { *this = WheelCastStats{timing}; }
};

class PhysicsWorld final : public Subsystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The physics world registered with `world`, or null.
    static PhysicsWorld* Of(const World& world);
    /// The current world's physics world, or null.
    static PhysicsWorld* Current();

    World& world() const { return world_; }

    Vector3 gravity() const { return gravity_; }
    void setGravity(const Vector3& g); ///< NaN refused
    bool queriesHitTriggers = true;
    /// Contact solver iterations per step (Bullet's), 1..100.
    void setSolverIterations(int n);
    /// Most Gauss-Seidel passes of the wheel solve per body and step, 1..16 (it stops earlier once
    /// a pass changes no impulse by more than the solve resolves).
    int wheelSolverPasses = 4;

    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    /// Bit mask of the layers `layer` collides with.
    uint32_t layerCollisionMask(int layer) const;
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

    void FixedStep(float dt) override;
    void AfterFixedSteps(float alpha) override;

    /// Pushes pending component and transform changes into Bullet now.
    void SyncTransforms();
    /// Steps taken so far.
    uint64_t stepCount() const { return steps_; }
    /// Colliders whose shape or attachment was looked at so far: adding or changing one object
    /// looks at that object's colliders, not at every collider in the world.
    uint64_t collidersExamined() const { return collidersExamined_; }

    btDiscreteDynamicsWorld* bulletWorld() const;

    /// Counters of the wheel solve since creation or the last Reset.
    WheelCastStats& wheelCastStats() const { return wheelCastStats_; }

    // --- registration by the components (internal) ---
    void internalAddBody(RigidBody& b);
    void internalRemoveBody(RigidBody& b);
    void internalAddCollider(Collider& c);
    void internalRemoveCollider(Collider& c);
    void internalColliderChanged(Collider& c);
    void internalBodyChanged(RigidBody& b); ///< flags, mass, kinematic state
    /// Something that decides whether a body follows another changed (kinematic state, a weld).
    void internalFollowingChanged();
    void internalAddWheel(WheelCollider& w);
    void internalRemoveWheel(WheelCollider& w);
    /// Builds the queued shape changes and writes the poses of `a` and `b` (may be null) when their
    /// transforms moved: what a joint needs of its bodies, without polling the whole world.
    void internalSettleBodies(RigidBody& a, RigidBody* b);
    /// Brings a riding body's Bullet pose and velocity up to date with its transform and carrier.
    void internalRefreshRider(RigidBody& b);
    void internalAddJoint(Joint& j);
    void internalRemoveJoint(Joint& j);

    struct Impl;
    Impl& internalImpl() { return *impl_; }

private:
    World& world_;
    std::unique_ptr<Impl> impl_;
    Vector3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, 32> layerMasks_{};
    uint64_t steps_ = 0;
    uint64_t collidersExamined_ = 0;
    mutable WheelCastStats wheelCastStats_;
};

/// Registers the physics components and assets with the content loader (call once at start-up).
void RegisterPhysicsTypes();

} // namespace engine
