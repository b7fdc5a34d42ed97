/*
 * Ties a position to polygons of the navigation mesh through a Detour path corridor, and turns the
 * corners ahead into a desired velocity. An update looks up the mesh, then either slides the
 * corridor to the transform's position or searches for a new place; Plan fills the corridor with
 * polygons towards the destination and Steer reads the next corners from it. These steps share
 * mesh_, corridor_ and position_, which must all refer to the same mesh, so a change of mesh
 * clears the placed and path flags. An agent has to be placed by an update or a warp before a
 * destination is accepted.
 */
#include "engine/nav/NavMeshAgent.h"

#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>

namespace engine {

namespace {
constexpr int kMaxPath = 256;
constexpr int kMaxCorners = NavMeshAgent::kMaxSteeringCorners;
/// Beyond this (m, sideways) between two updates the agent is searched for afresh instead of being
/// walked along the mesh: a teleport, or a vehicle back on the mesh after leaving it.
constexpr float kJump = 4.0f;

// Height is left out, so a steep slope or a drop does not count towards the jump limit; Replace
// tests the vertical gap separately.
float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

ORVIK_REGISTER_COMPONENT(NavMeshAgent)

void NavMeshAgent::Describe(Fields<NavMeshAgent>& f) {
    using A = NavMeshAgent;
    f.field("radius", &A::radius);
    f.field("height", &A::height);
    f.field("speed", &A::speed);
    f.field("angularSpeed", &A::angularSpeed);
    f.field("acceleration", &A::acceleration);
    f.field("avoidancePriority", &A::avoidancePriority);
    f.field("stoppingDistance", &A::stoppingDistance);
    f.field("updatePosition", &A::updatePosition);
}

NavMeshAgent::NavMeshAgent() {
    // The corridor needs its polygon buffer before any reset or setCorridor. Plan's local array
    // has the same capacity, so a planned path always fits.
    corridor_.init(kMaxPath);
}

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::OnDisable() {
    // The path flags stay, but with placed_ cleared the next update searches for the agent again,
    // and Place then replans to a remembered destination.
    placed_ = onMesh_ = false;
}

// Keeps using the cached surface while it is active and has a mesh, and asks for another only when
// that fails. Since this can change mesh_ and clear the placed flag, callers run it before they
// touch the corridor.
const NavMesh* NavMeshAgent::navMesh() {
    NavMeshSurface* surface = surface_.get();
    if (!surface || !surface->navMesh() || !surface->isActiveAndEnabled()) {
        surface = NavMeshSurface::Active(world());
        surface_ = surface;
    }
    const NavMesh* mesh = surface ? surface->navMesh() : nullptr;
    if (mesh != mesh_) {
        // A new (or no) mesh: every polygon handle of the old one is meaningless.
        mesh_ = mesh;
        // hasDestination_ is left alone on purpose: once the agent is placed on the new mesh,
        // Place plans to the same destination again.
        placed_ = onMesh_ = hasPath_ = false;
        status_ = NavMeshPathStatus::PathInvalid;
    }
    return mesh_;
}

bool NavMeshAgent::Place(const Vector3& p) {
    Vector3 nearest;
    unsigned int ref = 0;
    if (!mesh_ || !mesh_->SamplePosition(p, mesh_->agentExtents(), nearest, &ref)) {
        placed_ = onMesh_ = false;
        return false;
    }
    float pos[3];
    ToRecast(nearest, pos);
    // The reset shrinks the corridor to the one polygon under the agent, which discards any
    // planned path; that is why a kept destination is planned again just below.
    corridor_.reset(ref, pos);
    position_ = nearest;
    placed_ = true;
    if (hasDestination_) Plan();
    return true;
}

void NavMeshAgent::UpdatePosition() {
    if (Replace()) Steer();
}

void NavMeshAgent::UpdatePositionAndMove(const Vector3& offset) {
    const bool steer = Replace();
    // Move steers from where it leaves the agent; only when it does nothing is the steer of the
    // new place wanted (the corridor search of the first would be thrown away). Replace has just
    // looked the mesh up: the one it left in mesh_ is the one Move would find.
    if (placed_ && mesh_ && IsFinite(offset))
        MoveOnMesh(offset);
    else if (steer)
        Steer();
}

bool NavMeshAgent::Replace() {
    if (!navMesh()) {
        placed_ = onMesh_ = false;
        return false;
    }
    const Vector3 p = transform().position();
    // A non-finite position leaves the agent's state as it was and returns false, so no steering
    // follows from it.
    if (!IsFinite(p)) return false;
    auto near = [&] {
        // The millimetre of slack absorbs rounding. With radius 0.5 and height 2, a transform 0.4
        // m sideways of the mesh point passes, while one 0.6 m away fails and causes a fresh
        // search.
        return HorizontalDistance(position_, p) <= std::max(radius, 0.0f) + 1e-3f &&
               std::fabs(position_.y - p.y) <= std::max(height, 0.0f) + 1e-3f;
    };
    if (!placed_ || HorizontalDistance(position_, p) > kJump) {
        Place(p);
    } else {
        float target[3];
        ToRecast(p, target);
        // movePosition walks from the current polygon and trims or extends the front of the
        // corridor to match, so the rest of the path survives ordinary movement without a replan.
        corridor_.movePosition(target, mesh_->internalQuery(), &mesh_->internalFilter());
        position_ = FromRecast(corridor_.getPos());
        // Walking along the mesh stops at its borders; a position across a gap is searched for.
        if (!near()) Place(p);
    }
    // Tested again because Place may have moved the agent: its search box comes from the mesh's
    // build size, so it can find a point farther off than this agent's own radius or height
    // allows.
    onMesh_ = placed_ && near();
    if (placed_ && hasPath_ && !corridor_.isValid(kMaxPath, mesh_->internalQuery(), &mesh_->internalFilter()))
        Plan();
    return true;
}

void NavMeshAgent::Move(const Vector3& offset) {
    if (!placed_ || !navMesh() || !IsFinite(offset)) return;
    MoveOnMesh(offset);
}

void NavMeshAgent::MoveOnMesh(const Vector3& offset) {
    float target[3];
    // The step starts from the agent's place on the mesh, not from the transform. The result is
    // read back from the corridor, since a border can stop it short of the target.
    ToRecast(position_ + offset, target);
    corridor_.movePosition(target, mesh_->internalQuery(), &mesh_->internalFilter());
    position_ = FromRecast(corridor_.getPos());
    if (updatePosition) transform().setPosition(position_);
    Steer();
}

bool NavMeshAgent::Warp(const Vector3& position) {
    if (!navMesh() || !IsFinite(position)) return false;
    if (!Place(position)) return false;
    // Place accepted the point, so the agent counts as on the mesh at once, without the radius and
    // height test of an update.
    onMesh_ = true;
    if (updatePosition) transform().setPosition(position_);
    Steer();
    return true;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!IsFinite(target) || !navMesh() || !placed_) return false;
    // The threshold is squared: 1e-4 means targets within 1 cm of the last one keep the path, so
    // an owner may repeat its request every step without a new search.
    if (hasDestination_ && hasPath_ && (target - destination_).sqrMagnitude() < 1e-4f) return true;
    destination_ = target;
    hasDestination_ = true;
    Plan();
    Steer();
    return true;
}

void NavMeshAgent::ResetPath() {
    hasDestination_ = hasPath_ = false;
    status_ = NavMeshPathStatus::PathInvalid;
    desiredVelocity_ = Vector3::zero();
    cornerCount_ = 0;
    if (placed_) {
        float pos[3];
        ToRecast(position_, pos);
        // Keeping the first polygon leaves the agent placed, so it can still move or take a new
        // destination without another search.
        corridor_.reset(corridor_.getFirstPoly(), pos);
    }
}

// Searches from the corridor's first polygon to the polygon nearest the destination. The path
// counts as invalid until the search succeeds, so an early return cannot leave an old one marked
// usable.
bool NavMeshAgent::Plan() {
    hasPath_ = false;
    status_ = NavMeshPathStatus::PathInvalid;
    if (!mesh_ || !placed_) return false;
    dtNavMeshQuery* q = mesh_->internalQuery();
    const dtQueryFilter* filter = &mesh_->internalFilter();
    Vector3 end;
    unsigned int endRef = 0;
    // The destination may be off the mesh: the nearest mesh point within a wide box stands in.
    const bool endOnMesh = mesh_->SamplePosition(destination_, mesh_->agentExtents(), end, &endRef);
    if (!endOnMesh && !mesh_->SamplePosition(destination_, {64.0f, 64.0f, 64.0f}, end, &endRef)) {
        status_ = NavMeshPathStatus::PathPartial; // nothing near it: the agent stays where it is
        float pos[3];
        ToRecast(position_, pos);
        corridor_.reset(corridor_.getFirstPoly(), pos);
        return false;
    }
    dtPolyRef path[kMaxPath];
    int n = 0;
    float s[3], e[3];
    ToRecast(position_, s);
    ToRecast(end, e);
    const dtStatus st = q->findPath(corridor_.getFirstPoly(), endRef, s, e, filter, path, &n, kMaxPath);
    if (dtStatusFailed(st) || n == 0) return false;
    float target[3] = {e[0], e[1], e[2]};
    const bool reached = path[n - 1] == endRef;
    // When the search ends on another polygon, the corridor's target must lie on that last
    // polygon, so the requested end is replaced by the closest point there.
    if (!reached) q->closestPointOnPoly(path[n - 1], e, target, nullptr);
    corridor_.setCorridor(target, path, n);
    hasPath_ = true;
    status_ = reached && endOnMesh && !(st & DT_PARTIAL_RESULT) ? NavMeshPathStatus::PathComplete
                                                                : NavMeshPathStatus::PathPartial;
    return true;
}

void NavMeshAgent::Steer() {
    if (!placed_ || !mesh_) return;
    cornerCount_ = 0;
    if (!hasPath_) {
        desiredVelocity_ = Vector3::zero();
        return;
    }
    float verts[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef polys[kMaxCorners];
    const int n = corridor_.findCorners(verts, flags, polys, kMaxCorners, mesh_->internalQuery(),
                                        &mesh_->internalFilter());
    for (int i = 0; i < n; ++i) corners_[static_cast<size_t>(i)] = FromRecast(&verts[i * 3]);
    cornerCount_ = n;
    if (n == 0) {
        desiredVelocity_ = Vector3::zero();
        return;
    }
    const Vector3 toCorner = corners_.front() - position_;
    const float d = toCorner.magnitude();
    // Only a lone corner flagged as the path's end may trigger the stopping distance; an
    // intermediate corner that close must still be steered towards.
    const bool last = n == 1 && (flags[0] & DT_STRAIGHTPATH_END);
    // The tiny-distance test also protects the division by d below.
    if (d < 1e-4f || (last && d <= stoppingDistance)) {
        desiredVelocity_ = Vector3::zero();
        return;
    }
    // Scales the offset to the agent's speed: a corner at (3, 0, 4) is 5 m away, so speed 3.5
    // gives (2.1, 0, 2.8).
    desiredVelocity_ = toCorner * (std::max(speed, 0.0f) / d);
}

std::vector<Vector3> NavMeshAgent::PathCorners() const {
    std::vector<Vector3> out;
    if (!placed_ || !hasPath_ || !mesh_) return out;
    float straight[kMaxPath * 3];
    int ns = 0;
    float s[3];
    ToRecast(position_, s);
    // Straightens the corridor's polygons from the agent's place to the corridor target. The flags
    // and polygon outputs are optional in Detour and not needed here.
    mesh_->internalQuery()->findStraightPath(s, corridor_.getTarget(), corridor_.getPath(),
                                             corridor_.getPathCount(), straight, nullptr, nullptr, &ns,
                                             kMaxPath);
    for (int i = 0; i < ns; ++i) out.push_back(FromRecast(&straight[i * 3]));
    return out;
}

} // namespace engine
