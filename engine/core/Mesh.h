#pragma once
// Geometry shared by renderers and mesh colliders: positions, normals, colours, UVs and
// triangles. Plain data; the renderer uploads it when `version()` changes. Meshes are engine
// objects, so renderers and colliders hold them through Ref<Mesh> or shared ownership.
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Mesh : public Object {
public:
    Mesh() = default;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    void setVertices(std::vector<Vector3> v) {
        vertices_ = std::move(v);
        touch();
    }
    const std::vector<Vector3>& normals() const { return normals_; }
    void setNormals(std::vector<Vector3> n) {
        normals_ = std::move(n);
        touch();
    }
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> c) {
        colors_ = std::move(c);
        touch();
    }
    const std::vector<Vector2>& uv() const { return uv_; }
    void setUV(std::vector<Vector2> uv) {
        uv_ = std::move(uv);
        touch();
    }
    /// Triangle list, three indices per triangle, clockwise seen from the front (left-handed).
    const std::vector<uint32_t>& triangles() const { return triangles_; }
    void setTriangles(std::vector<uint32_t> t) {
        triangles_ = std::move(t);
        touch();
    }

    /// Writable access for deformation; call MarkChanged() after editing.
    std::vector<Vector3>& mutableVertices() { return vertices_; }
    /// Streamed geometry (strips rebuilt every frame): copies the first `vertexCount` entries of
    /// each vertex channel and the first `indexCount` indices into the mesh's own storage, which
    /// keeps its capacity, so rebuilding allocates only while the mesh grows. Recomputes the
    /// bounds. Null channels are left empty.
    void SetGeometry(const Vector3* vertices, const Vector3* normals, const Color* colors, const Vector2* uv,
                     size_t vertexCount, const uint32_t* triangles, size_t indexCount);
    void MarkChanged() { touch(); }

    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    /// Hint that vertices change often (deformation); the renderer streams it.
    bool dynamic = false;
    /// Increments on every change.
    uint32_t version() const { return version_; }
    /// Deep copy (per-renderer instance of a shared mesh).
    std::shared_ptr<Mesh> Clone() const;
    void Clear();

private:
    void touch() { ++version_; }
    std::vector<Vector3> vertices_, normals_;
    std::vector<Color> colors_;
    std::vector<Vector2> uv_;
    std::vector<uint32_t> triangles_;
    Bounds bounds_{};
    uint32_t version_ = 0;
};

} // namespace engine
