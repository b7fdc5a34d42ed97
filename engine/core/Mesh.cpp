#include "engine/core/Mesh.h"

namespace engine {

void Mesh::RecalculateNormals() {
    // Area-weighted: the unnormalised face normal (twice the area) is added to each corner.
    // Triangles are clockwise seen from the front in the left-handed frame, so the front normal
    // is cross(b - a, c - a).
    std::vector<Vector3> n(vertices_.size(), Vector3{});
    const size_t count = vertices_.size();
    for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
        const uint32_t ia = triangles_[i], ib = triangles_[i + 1], ic = triangles_[i + 2];
        if (ia >= count || ib >= count || ic >= count) continue; // bad index: skip the triangle
        const Vector3& a = vertices_[ia];
        const Vector3& b = vertices_[ib];
        const Vector3& c = vertices_[ic];
        const Vector3 face = Vector3::Cross(b - a, c - a);
        if (!IsFinite(face)) continue;
        n[ia] += face;
        n[ib] += face;
        n[ic] += face;
    }
    for (auto& v : n) v = v.normalized();
    normals_ = std::move(n);
    touch();
}

void Mesh::RecalculateBounds() {
    bool first = true;
    Bounds b{};
    for (const Vector3& v : vertices_) {
        if (!IsFinite(v)) continue;
        if (first) {
            b = Bounds(v, Vector3{});
            first = false;
        } else {
            b.Encapsulate(v);
        }
    }
    bounds_ = b;
    touch();
}

std::shared_ptr<Mesh> Mesh::Clone() const {
    auto m = std::make_shared<Mesh>();
    m->setName(name());
    m->vertices_ = vertices_;
    m->normals_ = normals_;
    m->colors_ = colors_;
    m->uv_ = uv_;
    m->triangles_ = triangles_;
    m->bounds_ = bounds_;
    m->dynamic = dynamic;
    return m;
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    colors_.clear();
    uv_.clear();
    triangles_.clear();
    bounds_ = Bounds{};
    touch();
}

} // namespace engine
