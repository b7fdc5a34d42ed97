#pragma once
// A navigation mesh: the walkable surfaces of a scene as convex polygons in square tiles, built with
// Recast from a triangle soup and searched with Detour. Agents (NavMeshAgent) plan on it.
//
// The mesh is built for one agent size: surfaces narrower than twice the radius, lower than the
// height, or steeper than the slope limit are left out, and every walkable area is shrunk by the
// radius from its edges, so an agent's centre on the mesh keeps its body on the walkable ground.
#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace engine {

template <class T> class Fields;

/// How a navigation mesh is built. Lengths in metres, angles in degrees.
struct NavMeshBuildSettings {
    float cellSize = 0.5f;               ///< m, horizontal voxel size (about agentRadius / 2)
    float cellHeight = 0.2f;             ///< m, vertical voxel size
    float agentRadius = 1.0f;            ///< m, walkable areas shrink by this much from their edges
    float agentHeight = 1.0f;            ///< m, clearance needed above a walkable surface
    float agentMaxClimb = 0.4f;          ///< m, step height an agent walks up
    float agentMaxSlope = 30.0f;         ///< degrees, steepest walkable surface
    int tileSize = 128;                  ///< cells per tile side
    float maxEdgeLength = 24.0f;         ///< m, longest polygon edge along the mesh border
    float maxSimplificationError = 1.3f; ///< cells, how far a border may stray from the voxels
    bool Valid(std::string* why = nullptr) const;
    static void Describe(Fields<NavMeshBuildSettings>& f);
};

/// What to build from, world space: triangles (clockwise seen from their front, the engine's
/// winding) and solid boxes. Triangles are surfaces only: the inside of a closed mesh counts as open
/// space. Boxes are solid from their bottom to their top, so nothing walks inside or under a box
/// standing on the ground.
struct NavMeshGeometry {
    struct Solid {
        Vector3 center;
        Vector3 axes[3]; ///< unit directions of the box's edges
        Vector3 half;    ///< m, half the size along each axis
    };
    std::vector<Vector3> vertices;
    std::vector<int> triangles; ///< three vertex indices per triangle
    std::vector<Solid> boxes;
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    /// A solid box; `axes` are its edges' directions (made unit), `half` its half sizes along them.
    void AddBox(const Vector3& center, const Vector3 (&axes)[3], const Vector3& half);
    size_t triangleCount() const { return triangles.size() / 3; }
    bool empty() const { return triangles.empty() && boxes.empty(); }
};

/// Path state of an agent, named as game code expects it.
enum class NavMeshPathStatus {
    PathComplete = 0, ///< the path ends at the destination
    PathPartial = 1,  ///< the destination cannot be reached; the path ends at the nearest point
    PathInvalid = 2,  ///< no path (no mesh, or the agent is not on it)
};

class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Builds the mesh from `geometry`, limited to `bounds` when its size is positive on every axis.
    /// False with `error` set when the settings are unusable, there is nothing walkable, or a stage
    /// fails; the mesh is then empty.
    bool Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings, const Bounds& bounds,
               std::string* error = nullptr);

    bool empty() const { return tiles_ == 0; }
    int tileCount() const { return tiles_; }
    int polygonCount() const { return polygons_; }
    double buildSeconds() const { return buildSeconds_; }
    const NavMeshBuildSettings& settings() const { return settings_; }
    const Bounds& bounds() const { return bounds_; }

    /// The point of the mesh nearest to `position` within `halfExtents` (box half sizes); false
    /// when no polygon lies in that box.
    bool SamplePosition(const Vector3& position, const Vector3& halfExtents, Vector3& onMesh,
                        unsigned int* polygon = nullptr) const;
    /// Corners of the straight path from `from` to `to` (both snapped onto the mesh within the
    /// agent's size); status as an agent would report it.
    NavMeshPathStatus CalculatePath(const Vector3& from, const Vector3& to,
                                    std::vector<Vector3>& corners) const;

    /// Border edges of every polygon, pairs of world points (debug drawing).
    std::vector<Vector3> DebugEdges() const;

    // --- Detour objects, for agents (null while empty) ---
    dtNavMesh* internalMesh() const { return mesh_; }
    dtNavMeshQuery* internalQuery() const { return query_; }
    const dtQueryFilter& internalFilter() const { return *filter_; }
    /// Search box of an agent of the built size: radius × 2 sideways, height × 2 up and down.
    Vector3 agentExtents() const;

private:
    void Clear();
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    NavMeshBuildSettings settings_;
    Bounds bounds_;
    int tiles_ = 0;
    int polygons_ = 0;
    double buildSeconds_ = 0;
};

/// Recast/Detour coordinates are the engine's own (y up); these copy between them.
inline void ToRecast(const Vector3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline Vector3 FromRecast(const float* v) {
    return {v[0], v[1], v[2]};
}

} // namespace engine
