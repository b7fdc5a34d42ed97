/*
 * Resolves what an object draws and keeps renderers listed in RenderRegistry while they are
 * active. Activation fills the mesh and material slots from content only when they are still
 * empty, so values set from code win. mesh() and materials() later overwrite those same slots with
 * clones, after which the shared accessors return the private copies too. Installing a new shared
 * asset through a setter clears the matching flag, so the next access clones again.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/Transform.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderRegistry.h"

#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(MeshFilter)
ORVIK_REGISTER_COMPONENT(MeshRenderer)

void MeshFilter::Describe(Fields<MeshFilter>& f) {
    f.field("mesh", &MeshFilter::meshAsset);
    f.field("primitive", &MeshFilter::primitive);
    f.field("primitiveSize", &MeshFilter::primitiveSize);
    f.field("primitiveDetail", &MeshFilter::primitiveDetail);
}

void MeshFilter::internalActivate() {
    if (mesh_) return;
    if (meshAsset.asset)
        mesh_ = meshAsset.asset;
    else if (!primitive.empty())
        mesh_ = Primitives::ByName(primitive, primitiveDetail);
    // Primitives::ByName() builds a new mesh per call, so scaling in place affects no other
    // filter. A mesh from meshAsset may be in use elsewhere and keeps its own size.
    if (mesh_ && !meshAsset.asset && primitiveSize != Vector3::one() && IsFinite(primitiveSize)) {
        // Positions scale by the size, normals by its inverse (then renormalised).
        const Vector3 s = primitiveSize;
        std::vector<Vector3> v = mesh_->vertices(), n = mesh_->normals();
        for (Vector3& p : v) p = Vector3{p.x * s.x, p.y * s.y, p.z * s.z};
        // A zero scale has no inverse, so that axis drops out of the normal. With size (2, 1, 1),
        // normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then (0.447, 0.894, 0).
        const auto inv = [](float c) { return std::fabs(c) > 1e-8f ? 1.0f / c : 0.0f; };
        for (Vector3& k : n) k = Vector3{k.x * inv(s.x), k.y * inv(s.y), k.z * inv(s.z)}.normalized();
        mesh_->setVertices(std::move(v));
        mesh_->setNormals(std::move(n));
        mesh_->RecalculateBounds();
    }
}

Mesh* MeshFilter::mesh() {
    if (!mesh_) internalActivate();
    if (!instance_) {
        mesh_ = mesh_ ? mesh_->Clone() : std::make_shared<Mesh>();
        instance_ = true;
    }
    return mesh_.get();
}

void MeshRenderer::Describe(Fields<MeshRenderer>& f) {
    f.field("materials", &MeshRenderer::materialAssets);
    f.field("castShadows", &MeshRenderer::castShadows);
    f.field("receiveShadows", &MeshRenderer::receiveShadows);
}

MeshRenderer::~MeshRenderer() {
    // Covers destruction while still active, so the registry keeps no pointer to a dead renderer.
    RenderRegistry::remove(RenderRegistry::get().meshes, this);
}

void MeshRenderer::internalActivate() {
    // Unresolved references are skipped, so later materials move up a slot.
    if (sharedMaterials.empty())
        for (auto& a : materialAssets)
            if (a.asset) sharedMaterials.push_back(a.asset);
    RenderRegistry::add(RenderRegistry::get().meshes, this);
}
void MeshRenderer::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().meshes, this);
}

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
    // The next materials() call clones every non-null slot again, so a pointer kept from
    // material() stops being the drawn one.
    instanced_ = false;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
    if (!instanced_) {
        for (auto& m : sharedMaterials)
            if (m) m = m->Clone();
        instanced_ = true;
    }
    return sharedMaterials;
}

Material* MeshRenderer::material() {
    if (sharedMaterials.empty()) {
        sharedMaterials.push_back(std::make_shared<Material>(ShaderKind::Lit, "Default"));
        instanced_ = false;
    }
    materials();
    // materials() leaves null slots null, so slot 0 is filled after it.
    if (!sharedMaterials[0]) sharedMaterials[0] = std::make_shared<Material>(ShaderKind::Lit, "Default");
    return sharedMaterials[0].get();
}

Bounds MeshRenderer::bounds() const {
    Bounds out;
    out.center = transform().position();
    MeshFilter* f = GetComponent<MeshFilter>();
    if (!f || !f->sharedMesh()) return out;
    const Bounds& local = f->sharedMesh()->bounds();
    Matrix4x4 m = transform().localToWorldMatrix();
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e{};
    // Absolute values give the half-size of the box around the rotated box: extents (1, 1, 1)
    // turned 45° about y give x = 0.707 + 0.707 = 1.414.
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m(r, 0)) * local.extents.x + std::fabs(m(r, 1)) * local.extents.y +
               std::fabs(m(r, 2)) * local.extents.z;
    out.center = c;
    out.extents = e;
    return out;
}

} // namespace engine
