#include "orvik/vehicle/Orvik_Octree.h"

#include "engine/render/MeshRenderer.h"

#include <limits>
#include <utility>

using engine::Bounds;
using engine::Vector3;

Orvik_Octree::Orvik_Octree(engine::MeshFilter* meshFilter) : root(std::make_unique<Orvik_OctreeNode>()) {
    root->meshFilter = meshFilter;
    if (meshFilter && meshFilter->sharedMesh()) root->bounds = meshFilter->sharedMesh()->bounds();
}

Orvik_Octree::Orvik_Octree(const Bounds& bounds) : root(std::make_unique<Orvik_OctreeNode>()) {
    root->bounds = bounds;
}

void Orvik_Octree::Insert(const Vector3& vertex) {
    if (!root) root = std::make_unique<Orvik_OctreeNode>();
    Insert(*root, vertex, 0);
}

void Orvik_Octree::Insert(Orvik_OctreeNode& node, const Vector3& vertex, int depth) {
    // Every node's box must hold what lies below it, or the search would skip it wrongly: a vertex
    // outside the mesh's recorded bounds widens the boxes on its way down.
    if (!node.bounds.Contains(vertex)) node.bounds.Encapsulate(vertex);
    if (node.IsLeaf()) {
        node.vertices.push_back(vertex);
        if (static_cast<int>(node.vertices.size()) > maxVerticesPerNode && depth < maxDepth) {
            Subdivide(node);
            std::vector<Vector3> former = std::move(node.vertices);
            node.vertices.clear();
            for (const Vector3& v : former) Insert(node, v, depth);
        }
        return;
    }
    // The first octant holding the vertex; a vertex outside every octant (outside the root's
    // box) goes to the nearest one, the lower index on a tie.
    std::array<Orvik_OctreeNode, 8>& kids = *node.children;
    int chosen = -1;
    for (int i = 0; i < 8 && chosen < 0; ++i)
        if (kids[i].bounds.Contains(vertex)) chosen = i;
    if (chosen < 0) {
        float best = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 8; ++i) {
            const float q = kids[i].bounds.SqrDistance(vertex);
            if (q < best) {
                best = q;
                chosen = i;
            }
        }
        if (chosen < 0) chosen = 0; // non-finite vertex: every distance is NaN
    }
    Insert(kids[chosen], vertex, depth + 1);
}

void Orvik_Octree::Subdivide(Orvik_OctreeNode& node) {
    node.children = std::make_unique<std::array<Orvik_OctreeNode, 8>>();
    const Vector3 half = node.bounds.extents * 0.5f;
    for (int i = 0; i < 8; ++i) {
        Orvik_OctreeNode& child = (*node.children)[i];
        const Vector3 side{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        child.bounds.center = node.bounds.center + Vector3{side.x * half.x, side.y * half.y, side.z * half.z};
        child.bounds.extents = half;
    }
}

namespace {

// Depth-first search keeping the best squared distance found so far: an octant whose box is not
// nearer than that cannot hold a nearer vertex. Octants are visited nearest box first, so the
// first leaf searched is usually the one holding the answer and most others are skipped. Only
// leaves that hold vertices offer candidates.
void Nearest(const Orvik_OctreeNode& node, const Vector3& p, float& bestSq, Vector3& best, bool& found) {
    if (node.IsLeaf()) {
        for (const Vector3& v : node.vertices) {
            const float q = (v - p).sqrMagnitude();
            if (q < bestSq) {
                bestSq = q;
                best = v;
                found = true;
            }
        }
        return;
    }
    const std::array<Orvik_OctreeNode, 8>& kids = *node.children;
    std::array<std::pair<float, int>, 8> order;
    for (int i = 0; i < 8; ++i) order[size_t(i)] = {kids[size_t(i)].bounds.SqrDistance(p), i};
    // Insertion sort of eight: by distance, the lower index first among equals.
    for (size_t i = 1; i < 8; ++i)
        for (size_t k = i; k > 0 && order[k].first < order[k - 1].first; --k)
            std::swap(order[k], order[k - 1]);
    for (const auto& [boxSq, i] : order) {
        if (!(boxSq < bestSq)) break; // sorted: no later octant is nearer either
        Nearest(kids[size_t(i)], p, bestSq, best, found);
    }
}

int DepthOf(const Orvik_OctreeNode& node) {
    if (node.IsLeaf()) return 0;
    int d = 0;
    for (const Orvik_OctreeNode& child : *node.children) d = std::max(d, DepthOf(child));
    return d + 1;
}

void ClearNode(Orvik_OctreeNode& node) {
    node.vertices.clear();
    node.vertices.shrink_to_fit();
    if (node.children)
        for (Orvik_OctreeNode& child : *node.children) ClearNode(child);
    node.children.reset();
}

} // namespace

Vector3 Orvik_Octree::FindNearestVertex(const Vector3& point) const {
    if (!root) return Vector3::zero();
    float bestSq = std::numeric_limits<float>::infinity();
    Vector3 best = Vector3::zero();
    bool found = false;
    Nearest(*root, point, bestSq, best, found);
    return found ? best : Vector3::zero();
}

void Orvik_Octree::Clear() {
    if (root) ClearNode(*root);
    root.reset();
}

int Orvik_Octree::Depth() const {
    return root ? DepthOf(*root) : -1;
}
