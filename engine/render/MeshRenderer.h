#pragma once
// MeshFilter holds the mesh an object shows; MeshRenderer draws it with its materials.
//
// Shared vs instance: `sharedMesh` / `sharedMaterials` are the assets, possibly used by many
// objects. `mesh()` / `materials()` give this object its own copy on first access (cloned once)
// and from then on the object draws its copy, so edits (dents, colour changes) stay local.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Mesh.h"
#include "engine/render/Material.h"

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class MeshFilter : public Component {
public:
    MeshFilter() = default;
    std::string_view typeName() const override { return "MeshFilter"; }

    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh) {
        mesh_ = std::move(mesh);
        instance_ = false;
    }
    /// This object's own mesh: cloned from the shared one on first access (an empty mesh when
    /// there is none). Writable; call MarkChanged() on it after editing vertices.
    Mesh* mesh();
    bool hasInstanceMesh() const { return instance_; }

    /// Content: a mesh by path, or a built-in shape by name ("Box", "Sphere", "Cylinder",
    /// "Plane", "Capsule", "Wheel"; unit sized). Resolved when the filter first draws.
    AssetRef<Mesh> meshAsset;
    std::string primitive;
    /// Content: the built-in shape's size (its vertices are scaled, so the holder itself can stay
    /// unscaled and distances on the mesh are metres) and resolution (0 = the shape's default).
    Vector3 primitiveSize{1, 1, 1};
    int primitiveDetail = 0;
    static void Describe(Fields<MeshFilter>& f);
    void internalActivate() override;

private:
    std::shared_ptr<Mesh> mesh_;
    bool instance_ = false;
};

class MeshRenderer : public Behaviour {
public:
    MeshRenderer() = default;
    ~MeshRenderer() override;
    std::string_view typeName() const override { return "MeshRenderer"; }
    using Requires = std::tuple<MeshFilter>;

    /// The first material draws the mesh; further materials draw it again on top (overlays).
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::shared_ptr<Material> sharedMaterial() const {
        return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
    }
    void setSharedMaterial(std::shared_ptr<Material> m);
    /// Per-renderer copies of every material, cloned on first access.
    const std::vector<std::shared_ptr<Material>>& materials();
    /// The first per-renderer copy (created, with a default lit material, when there is none).
    Material* material();

    bool castShadows = true;
    bool receiveShadows = true;
    /// Content: materials by path; adopted as `sharedMaterials` when those are empty.
    std::vector<AssetRef<Material>> materialAssets;
    static void Describe(Fields<MeshRenderer>& f);

    /// World-space box around the drawn mesh (empty bounds at the position when no mesh).
    Bounds bounds() const;

    void internalActivate() override;
    void internalDeactivate() override;

private:
    bool instanced_ = false;
};

} // namespace engine
