#pragma once
// The scene's navigation mesh as a component: at scene load it collects the static colliders
// (boxes, meshes, terrains; spheres and capsules by their bounding boxes) on the chosen layers
// inside its bounds, builds the mesh and logs how long that took. Colliders of rigid bodies
// (vehicles, loose props) and triggers are left out: they move, and agents avoid them by other
// means. A scene normally holds one; agents use the first enabled one with a built mesh.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Signal.h"
#include "engine/nav/NavMesh.h"

#include <memory>

namespace engine {

class NavMeshSurface : public Behaviour {
public:
    NavMeshSurface();
    ~NavMeshSurface() override;
    std::string_view typeName() const override { return "NavMeshSurface"; }
    static void Describe(Fields<NavMeshSurface>& f);

    LayerMask layers = LayerMask::Everything(); ///< colliders on these layers are walked on or around
    Vector3 center{};                           ///< world centre of the area to build
    Vector3 size{};                             ///< m; zero on any axis: everything the colliders cover
    NavMeshBuildSettings build;                 ///< agent size and voxel resolution
    bool buildOnLoad = true;                    ///< build when the scene has loaded (else call Build)

    /// Collects the geometry and builds now; false (the mesh empty, one log line) on failure.
    bool Build();
    /// The built mesh; null before a build or after a failed one.
    const NavMesh* navMesh() const { return mesh_ && !mesh_->empty() ? mesh_.get() : nullptr; }

    /// The static collider geometry on `layers` in `world` (what Build uses).
    static NavMeshGeometry CollectGeometry(World& world, LayerMask layers, const Bounds& limit);
    /// The first enabled surface of `world` with a built mesh; null when there is none.
    static NavMeshSurface* Active(World& world);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;

private:
    std::unique_ptr<NavMesh> mesh_;
    Connection loaded_ = 0;
    bool triedBuild_ = false;
};

/// Registers NavMeshSurface and NavMeshAgent by name for content files.
void RegisterNavTypes();

} // namespace engine
