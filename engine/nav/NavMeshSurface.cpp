/*
 * Gathers the colliders of a world into one world-space geometry and builds a navigation mesh from
 * it, once per surface unless Build is called directly. The scene-loaded signal and OnStart both
 * lead to Build, and triedBuild_ lets whichever comes first do the work. Build passes the same
 * area limit to the collection and to the mesh builder. Enabled surfaces keep themselves in a
 * shared list, which Active searches on behalf of agents looking for a mesh.
 */
#include "engine/nav/NavMeshSurface.h"

#include "engine/core/Core.h"
#include "engine/core/EnabledList.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/TerrainData.h"
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {

void NavMeshBuildSettings::Describe(Fields<NavMeshBuildSettings>& f) {
    using S = NavMeshBuildSettings;
    f.field("cellSize", &S::cellSize);
    f.field("cellHeight", &S::cellHeight);
    f.field("agentRadius", &S::agentRadius);
    f.field("agentHeight", &S::agentHeight);
    f.field("agentMaxClimb", &S::agentMaxClimb);
    f.field("agentMaxSlope", &S::agentMaxSlope);
    f.field("tileSize", &S::tileSize);
    f.field("maxEdgeLength", &S::maxEdgeLength);
    f.field("maxSimplificationError", &S::maxSimplificationError);
}

void NavMeshSurface::Describe(Fields<NavMeshSurface>& f) {
    f.field("layers", &NavMeshSurface::layers);
    f.field("center", &NavMeshSurface::center);
    f.field("size", &NavMeshSurface::size);
    f.field("build", &NavMeshSurface::build);
    f.field("buildOnLoad", &NavMeshSurface::buildOnLoad);
}

void RegisterNavTypes() {
    RegisterComponent<NavMeshSurface>("NavMeshSurface");
    RegisterComponent<NavMeshAgent>("NavMeshAgent");
}

ORVIK_REGISTER_COMPONENT(NavMeshSurface)

NavMeshSurface::NavMeshSurface() = default;
NavMeshSurface::~NavMeshSurface() {
    // The list hands out plain pointers, so a surface must be out of it before its memory goes.
    EnabledList<NavMeshSurface>::Leave(this);
}

void NavMeshSurface::OnEnable() {
    EnabledList<NavMeshSurface>::Join(this);
    // The scene loader raises its signal once every object of the scene is live.
    if (buildOnLoad && !loaded_)
        loaded_ = world().sceneLoaded.Connect([this](Scene&) {
            // A failed attempt counts as tried too, so neither this signal nor OnStart repeats it;
            // only a direct call to Build tries again.
            if (!triedBuild_) Build();
        });
}

void NavMeshSurface::OnDisable() {
    EnabledList<NavMeshSurface>::Leave(this);
    world().sceneLoaded.Disconnect(loaded_);
    // Zero stands for no connection, which lets OnEnable connect again after the surface is
    // re-enabled.
    loaded_ = 0;
}

void NavMeshSurface::OnStart() {
    // Made in code rather than loaded: build before the first step.
    if (buildOnLoad && !triedBuild_) Build();
}

namespace {

// Carries the box's three half edges through the transform, so each result holds both a world
// direction and a half length. A size of 2 under a scale of 3 along that axis gives an edge of
// length 3, which becomes the half size.
void AddBox(NavMeshGeometry& g, const Transform& t, const Vector3& centre, const Vector3& size) {
    const Vector3 units[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    Vector3 axes[3], half;
    for (int i = 0; i < 3; ++i) {
        const Vector3 edge = t.TransformVector(units[i] * (size[i] * 0.5f));
        // Left at full length: the geometry's AddBox makes the directions unit itself.
        axes[i] = edge;
        half[i] = edge.magnitude();
    }
    g.AddBox(t.TransformPoint(centre), axes, half);
}

// World bounds are already aligned to the world axes, so no transform is applied.
void AddBounds(NavMeshGeometry& g, const Bounds& b) {
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    g.AddBox(b.center, axes, b.extents);
}

void AddMesh(NavMeshGeometry& g, const Transform& t, const Mesh& mesh) {
    const auto& v = mesh.vertices();
    const auto& tri = mesh.triangles();
    // Mesh indices start at zero for each mesh, so they are shifted by the vertices already
    // gathered: with 100 present, triangle 0, 1, 2 becomes 100, 101, 102. The offset must be taken
    // before the new vertices are added.
    const int base = static_cast<int>(g.vertices.size());
    for (const Vector3& p : v) g.vertices.push_back(t.TransformPoint(p));
    // The bound drops an incomplete triple at the end of the list.
    for (size_t i = 0; i + 2 < tri.size(); i += 3) {
        // A triangle naming a vertex the mesh lacks is skipped whole; once shifted, its index
        // could point into another collider's vertices or past the end.
        if (tri[i] >= v.size() || tri[i + 1] >= v.size() || tri[i + 2] >= v.size()) continue;
        g.triangles.push_back(base + static_cast<int>(tri[i]));
        g.triangles.push_back(base + static_cast<int>(tri[i + 1]));
        g.triangles.push_back(base + static_cast<int>(tri[i + 2]));
    }
}

// Turns the height samples into a grid of vertices, row by row along x, with two triangles per
// cell. Samples are scaled by size.y, and the grid starts at the given corner and follows the
// world axes.
void AddTerrain(NavMeshGeometry& g, const Vector3& corner, const TerrainData& data) {
    const int nx = data.heightSamplesX(), nz = data.heightSamplesZ();
    // A single row or column has no cells, and the spacing below divides by the sample count minus
    // one. Five samples over 100 m lie 25 m apart.
    if (nx < 2 || nz < 2) return;
    const Vector3 size = data.size();
    const int base = static_cast<int>(g.vertices.size());
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x)
            g.vertices.push_back(corner +
                                 Vector3{size.x * static_cast<float>(x) / static_cast<float>(nx - 1),
                                         data.GetHeightSample(x, z) * size.y,
                                         size.z * static_cast<float>(z) / static_cast<float>(nz - 1)});
    // Clockwise seen from above (x right, z forward): faces up.
    for (int z = 0; z + 1 < nz; ++z)
        for (int x = 0; x + 1 < nx; ++x) {
            // Corners of one cell: a and b on this row, c and d on the next. With base 0, nx 3, x
            // 0 and z 1 they are 3, 4, 6 and 7, giving triangles 3, 6, 7 and 3, 7, 4.
            const int a = base + z * nx + x, b = a + 1, c = a + nx, d = c + 1;
            g.triangles.insert(g.triangles.end(), {a, c, d, a, d, b});
        }
}

} // namespace

// Reads the colliders as they stand at the call; later changes to them reach the mesh only through
// another build.
NavMeshGeometry NavMeshSurface::CollectGeometry(World& world, LayerMask layers, const Bounds& limit) {
    NavMeshGeometry g;
    const Vector3 ls = limit.size();
    // One axis of zero or less turns the limit off entirely, not just along that axis.
    const bool limited = ls.x > 0 && ls.y > 0 && ls.z > 0;
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
        if (c->isTrigger() || c->attachedRigidbody() || dynamic_cast<WheelCollider*>(c)) continue;
        if (!layers.contains(c->sceneObject().layer())) continue;
        const Bounds b = c->bounds();
        // Only colliders wholly outside the limit are dropped; one that straddles it is added in
        // full, and the mesh builder applies the bounds. Empty bounds say nothing about where a
        // collider is, so they are not used to reject it.
        if (limited && b.size() != Vector3::zero() && !b.Intersects(limit)) continue;
        const Transform& t = c->transform();
        // The exact shapes come first, because the last branch replaces whatever is left with its
        // bounding box.
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            AddBox(g, t, box->center(), box->size());
        } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
            if (mesh->sharedMesh()) AddMesh(g, t, *mesh->sharedMesh());
        } else if (auto* terrain = dynamic_cast<TerrainCollider*>(c)) {
            // Only the position is passed on, so rotation and scale of a terrain's transform have
            // no effect on its triangles.
            if (terrain->terrainData()) AddTerrain(g, t.position(), *terrain->terrainData());
        } else if (b.size() != Vector3::zero()) {
            AddBounds(g, b); // spheres and capsules: their box is close enough to walk around
        }
    }
    return g;
}

bool NavMeshSurface::Build() {
    // Set before any work, so a failure below also counts as an attempt.
    triedBuild_ = true;
    // The previous mesh is released here, before collection starts, so a failed rebuild leaves the
    // surface with none.
    mesh_ = std::make_unique<NavMesh>();
    const Bounds limit(center, size);
    const NavMeshGeometry geometry = CollectGeometry(world(), layers, limit);
    std::string error;
    if (!mesh_->Build(geometry, build, limit, &error)) {
        LogWarning("NavMesh: " + sceneObject().name() + ": " + error);
        // Dropping the failed mesh makes navMesh() return null, which is how Active and the agents
        // see that there is nothing to use.
        mesh_.reset();
        return false;
    }
    char line[256];
    // snprintf cuts the line to the buffer, so a very long object name shortens the message
    // instead of overrunning it.
    std::snprintf(line, sizeof line,
                  "NavMesh: %s built in %.1f ms (%d tiles, %d polygons from %zu boxes and %zu triangles)",
                  sceneObject().name().c_str(), mesh_->buildSeconds() * 1000.0, mesh_->tileCount(),
                  mesh_->polygonCount(), geometry.boxes.size(), geometry.triangleCount());
    Log(line);
    return true;
}

NavMeshSurface* NavMeshSurface::Active(World& world) {
    // A world holds one surface or none, nearly always: the enabled ones list themselves, and with
    // none or one of them in this world that settles it without a walk over every object of the
    // world (an agent without a mesh asks on every update). With more, the walk finds which
    // comes first.
    NavMeshSurface* only = nullptr;
    // The list spans all worlds, so only active surfaces of the asked world are counted. The
    // pointer is used only when the count is at most one; otherwise it merely holds the last
    // match.
    int enabled = 0;
    for (NavMeshSurface* s : EnabledList<NavMeshSurface>::All())
        if (&s->world() == &world && s->isActiveAndEnabled()) only = s, ++enabled;
    // A sole surface without a built mesh gives null, the same answer as having no surface.
    if (enabled <= 1) return only && only->navMesh() ? only : nullptr;
    for (NavMeshSurface* s : world.FindObjectsOfType<NavMeshSurface>())
        if (s->navMesh()) return s;
    return nullptr;
}

} // namespace engine
