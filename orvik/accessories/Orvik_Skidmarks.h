#pragma once
// One ground's skid marks: a fixed ring of mark sections drawn as one dynamic strip mesh. Each
// section joined to its predecessor becomes a quad from the predecessor's edges to its own, its
// opacity the wheel's slip at each end. Once the ring has wrapped, the oldest sections are
// overwritten and their quads disappear; nothing is allocated after creation.
//
// A predecessor index counts only while that section still exists: it must be one of the
// sections added since the last Clean() and not yet overwritten. Anything else (a negative
// index, a stale index a wheel kept across Clean(), one the ring has passed) starts a new strip.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>
#include <vector>

namespace engine {
class MeshFilter;
class Mesh;
template <class T> class Fields;
} // namespace engine

class Orvik_Skidmarks : public Orvik_Core {
public:
    /// One point of a strip.
    struct MarkSection {
        engine::Vector3 pos{};     ///< world position, already lifted off the ground
        engine::Vector3 normal{};  ///< ground normal
        engine::Vector4 tangent{}; ///< (side direction, 1)
        engine::Vector3 posl{};    ///< left edge
        engine::Vector3 posr{};    ///< right edge
        float intensity = 0.0f;    ///< opacity 0..1
        int32_t lastIndex = -1;    ///< predecessor (not wrapped), -1 for none
    };

    std::string_view typeName() const override { return "Orvik_Skidmarks"; }
    static void Describe(engine::Fields<Orvik_Skidmarks>& f);

    engine::Ref<engine::MeshFilter> meshFilter; ///< where the mesh lives
    engine::Ref<engine::Mesh> mesh;             ///< the dynamic strip mesh
    int32_t maxMarks = 1024;                    ///< ring size (at least 1 is used)
    float groundOffset = 0.02f;                 ///< lift along the normal, metres
    float minDistance = 0.1f;                   ///< least squared distance between joined sections, m²
    int32_t numMarks = 0;                       ///< sections added since the last Clean() (not wrapped)
    std::vector<MarkSection> skidmarks;         ///< the ring
    bool updated = false;                       ///< the mesh must be rebuilt

    // Mesh buffers, four vertices and six indices per quad, allocated once.
    std::vector<engine::Vector3> vertices, normals;
    std::vector<engine::Vector4> tangents;
    std::vector<engine::Color> colors;
    std::vector<engine::Vector2> uvs;
    std::vector<uint32_t> triangles;

    /// Adds a section at `pos` (slip `intensity`, clamped to 1; strip `width` metres) joined to
    /// `lastIndex`. Returns the new section's index, `lastIndex` when the point is too close to
    /// its predecessor, or -1 when nothing was added (negative intensity, zero point or normal,
    /// no buffers).
    int32_t AddSkidMark(const engine::Vector3& pos, const engine::Vector3& normal, float intensity,
                        float width, int32_t lastIndex);
    /// Empties the strip; the next rebuild yields an empty mesh.
    void Clean();
    /// Writes the quads into the mesh (run after the frame's work when `updated`).
    void Rebuild();
    /// Quads the last rebuild drew.
    int32_t QuadCount() const { return quads_; }
    /// The section `index` still exists (added since Clean() and not overwritten).
    bool Exists(int32_t index) const;

protected:
    void OnCreate() override;
    void OnLateUpdate() override;

private:
    int32_t ringSize() const { return static_cast<int32_t>(skidmarks.size()); }
    MarkSection& section(int32_t index) { return skidmarks[static_cast<size_t>(index % ringSize())]; }
    int32_t quads_ = 0;
};
