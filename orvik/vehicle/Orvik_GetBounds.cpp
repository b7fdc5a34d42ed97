/*
 * Measures a model from its active mesh renderers: GetBounds folds their world boxes into one, and
 * the centre and largest half-extent are read from that box, while GetBiggestMesh compares mesh
 * filters instead. Nothing is cached, so a caller pays for a walk of the hierarchy on each call.
 */
#include "orvik/vehicle/Orvik_GetBounds.h"

#include "engine/render/MeshRenderer.h"

#include <algorithm>

engine::Bounds Orvik_GetBounds::GetBounds(const engine::Transform& transform) {
    engine::Bounds box{};
    bool first = true;
    for (engine::MeshRenderer* r :
         transform.sceneObject().GetComponentsInChildren<engine::MeshRenderer>(false)) {
        if (!r->isActiveAndEnabled()) continue;
        const engine::Bounds b = r->bounds();
        // The first box replaces the default one instead of being merged with it; merging would
        // pull in the world origin, so a model near x = 100 would get a box reaching back to x =
        // 0.
        if (first) {
            box = b;
            first = false;
        } else {
            box.Encapsulate(b);
        }
    }
    return box;
}

engine::Vector3 Orvik_GetBounds::GetBoundsCenter(const engine::Transform& transform) {
    return GetBounds(transform).center;
}

float Orvik_GetBounds::MaxBoundsExtent(const engine::Transform& transform) {
    const engine::Vector3 e = GetBounds(transform).extents;
    return std::max({e.x, e.y, e.z});
}

engine::MeshFilter* Orvik_GetBounds::GetBiggestMesh(const engine::Transform& transform) {
    engine::MeshFilter* best = nullptr;
    for (engine::MeshFilter* f : transform.sceneObject().GetComponentsInChildren<engine::MeshFilter>(false)) {
        if (!best) {
            best = f;
            continue;
        }
        if (best->sharedMesh() && f->sharedMesh() &&
            f->sharedMesh()->bounds().size().magnitude() > best->sharedMesh()->bounds().size().magnitude())
            best = f;
    }
    return best;
}
