#pragma once
// Bounds of the active renderers under a transform (particle and trail renderers are not mesh
// renderers and so never count). Used to place wheel colliders, pivots and the centre of mass.
#include "engine/core/Core.h"
#include "engine/math/Math.h"

namespace engine {
class MeshFilter;
}

class Orvik_GetBounds {
public:
    /// World-space box starting as the first active renderer's box and enlarged to enclose each
    /// further one; a zero-size box at the world origin when there is none.
    static engine::Bounds GetBounds(const engine::Transform& transform);
    static engine::Vector3 GetBoundsCenter(const engine::Transform& transform);
    /// Largest half-extent of GetBounds (0 with no renderer).
    static float MaxBoundsExtent(const engine::Transform& transform);
    /// The active mesh filter with the biggest mesh (the first found, replaced by a later one only
    /// when both have a mesh and the later mesh's local bounds diagonal is strictly longer); null
    /// when there is no mesh filter.
    static engine::MeshFilter* GetBiggestMesh(const engine::Transform& transform);
};
