#pragma once
// A path-following agent on the scene's navigation mesh. It plans; it does not move its object by
// itself: whoever owns it (an AI driver) re-places it on the moving body each step
// (UpdatePosition), may nudge it along the mesh (Move), sets a destination and reads the
// desired velocity, the direction the path asks for at the agent's speed.
//
// Known limits: agents do not avoid each other (no crowd simulation), so avoidancePriority,
// angularSpeed and acceleration are kept for the owner to read but shape nothing here; the desired
// velocity is the velocity the path asks for, not one eased by the acceleration.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/nav/NavMesh.h"

#include <DetourPathCorridor.h>

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class NavMeshSurface;

class NavMeshAgent : public Behaviour {
public:
    NavMeshAgent();
    ~NavMeshAgent() override;
    std::string_view typeName() const override { return "NavMeshAgent"; }
    static void Describe(Fields<NavMeshAgent>& f);

    float radius = 0.5f; ///< m, how close the agent comes to mesh borders when checked for being on it
    float height = 2.0f; ///< m, vertical reach of the on-mesh test
    float speed = 3.5f;  ///< m/s, length of the desired velocity
    float angularSpeed = 120.0f;    ///< degrees per second (for the owner)
    float acceleration = 8.0f;      ///< m/s^2 (for the owner)
    int32_t avoidancePriority = 50; ///< 0 most important .. 99 (for the owner)
    float stoppingDistance = 0.0f;  ///< m; within this of the destination the desired velocity is zero
    bool updatePosition = true;     ///< Move carries the object's transform along with the agent

    // --- planning ---
    /// Plans a path from the agent's place to `target` (the nearest mesh point when off the mesh).
    /// False, nothing changed, when the agent is not on a mesh. Asking again for the same point
    /// keeps the path.
    bool SetDestination(const Vector3& target);
    /// The destination asked for last.
    const Vector3& destination() const { return destination_; }
    bool hasPath() const { return hasPath_; }
    NavMeshPathStatus pathStatus() const { return status_; }
    void ResetPath();

    // --- position ---
    /// Re-places the agent at its transform's position: along the mesh from where it was when
    /// close, searched afresh after a jump. Updates the on-mesh state and the desired velocity.
    void UpdatePosition();
    /// UpdatePosition, then Move(offset): the same state, for one corridor search of the corners
    /// instead of two (an owner that re-places the agent and looks ahead of it every step).
    void UpdatePositionAndMove(const Vector3& offset);
    /// Moves the agent by `offset` along the mesh surface (it stops at borders); with
    /// updatePosition the transform goes to the agent's new place.
    void Move(const Vector3& offset);
    /// Puts the agent at `position` (nearest mesh point); false when no mesh is near it.
    bool Warp(const Vector3& position);
    /// True while the agent stands on the mesh: a polygon lies within `radius` sideways and
    /// `height` up or down of the transform's position at the last update.
    bool isOnNavMesh() const { return onMesh_; }
    /// The agent's place on the mesh.
    const Vector3& nextPosition() const { return position_; }

    /// The path's direction at `speed` (m/s, world); zero at the destination or without a path.
    /// Off the mesh the last value stays.
    const Vector3& desiredVelocity() const { return desiredVelocity_; }
    static constexpr int kMaxSteeringCorners = 4;
    /// The next corners of the path from the agent's place (at most four; debug drawing).
    std::span<const Vector3> steeringCorners() const {
        return {corners_.data(), static_cast<size_t>(cornerCount_)};
    }
    /// The whole straight path from the agent's place to the end of its path (debug drawing).
    std::vector<Vector3> PathCorners() const;

    /// The mesh the agent is on (null without one).
    const NavMesh* navMesh();

protected:
    void OnDisable() override;

private:
    bool Place(const Vector3& position);
    /// UpdatePosition without the steer; false when it did nothing to steer from.
    bool Replace();
    /// Move on a mesh already looked up (mesh_), the agent placed and the offset finite.
    void MoveOnMesh(const Vector3& offset);
    void Steer();
    bool Plan();
    dtPathCorridor corridor_; ///< in the agent: one block less to fetch each step
    Ref<NavMeshSurface> surface_;
    const NavMesh* mesh_ = nullptr; ///< the mesh the corridor refers to
    Vector3 position_{};
    Vector3 destination_{};
    Vector3 desiredVelocity_{};
    // Kept in the agent, not on the heap: written every step, a separate block is one more cache
    // line to fetch per agent.
    std::array<Vector3, kMaxSteeringCorners> corners_{};
    int cornerCount_ = 0;
    NavMeshPathStatus status_ = NavMeshPathStatus::PathInvalid;
    bool placed_ = false;
    bool onMesh_ = false;
    bool hasDestination_ = false;
    bool hasPath_ = false;
};

} // namespace engine
