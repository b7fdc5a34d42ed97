#include "engine/core/Mesh.h"

#include <algorithm>

namespace engine {

void Mesh::RecalculateNormals() {
    // Area-weighted: the unnormalised face normal (twice the area) is added to each corner.
    // Triangles are clockwise seen from the front in the left-handed frame, so the front normal
    // is cross(b - a, c - a). The sums go into the normals' own storage: a deforming mesh calls
    // this every frame, and a fresh buffer each time costs more than the sums.
    const size_t count = vertices_.size();
    normals_.assign(count, Vector3{});
    Vector3* n = normals_.data();
    const Vector3* v = vertices_.data();
    const size_t end = triangles_.size() - triangles_.size() % 3;
    for (size_t i = 0; i < end; i += 3) {
        const uint32_t ia = triangles_[i], ib = triangles_[i + 1], ic = triangles_[i + 2];
        if (ia >= count || ib >= count || ic >= count) continue; // bad index: skip the triangle
        const Vector3 face = Vector3::Cross(v[ib] - v[ia], v[ic] - v[ia]);
        if (!IsFinite(face)) continue;
        n[ia] += face;
        n[ib] += face;
        n[ic] += face;
    }
    for (size_t i = 0; i < count; ++i) n[i] = n[i].normalized();
    touch();
}

void Mesh::RecalculateBounds() {
    // One pass of per-axis minima and maxima over the finite vertices.
    Vector3 lo{}, hi{};
    bool first = true;
    for (const Vector3& p : vertices_) {
        if (!IsFinite(p)) continue;
        if (first) {
            lo = hi = p;
            first = false;
            continue;
        }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Bounds b{};
    if (!first) b.SetMinMax(lo, hi);
    bounds_ = b;
    touch();
}

void Mesh::SetGeometry(const Vector3* vertices, const Vector3* normals, const Color* colors,
                       const Vector2* uv, size_t vertexCount, const uint32_t* triangles, size_t indexCount) {
    const auto copy = [](auto& dst, const auto* src, size_t n) {
        if (src)
            dst.assign(src, src + n);
        else
            dst.clear();
    };
    copy(vertices_, vertices, vertexCount);
    copy(normals_, normals, vertexCount);
    copy(colors_, colors, vertexCount);
    copy(uv_, uv, vertexCount);
    copy(triangles_, triangles, indexCount);
    RecalculateBounds();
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
