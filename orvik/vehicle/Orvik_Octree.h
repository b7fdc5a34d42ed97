#pragma once
// A nearest-vertex index over one mesh's vertices, in the mesh's own space. Leaves hold up to
// maxVerticesPerNode vertices; a leaf that grows past that splits into eight octants (down to
// maxDepth levels). The damage record builds one per deformable mesh on the first hit and uses
// it to skip meshes whose nearest vertex lies outside the dent radius.
#include "engine/core/Core.h"
#include "engine/math/Math.h"

#include <array>
#include <memory>
#include <vector>

namespace engine {
class MeshFilter;
}

struct Orvik_OctreeNode {
    engine::Ref<engine::MeshFilter> meshFilter; ///< the mesh holder (root only)
    engine::Bounds bounds;                      ///< the node's box, mesh space
    std::vector<engine::Vector3> vertices;      ///< a leaf's vertices (empty in inner nodes)
    /// The eight octants; index bit 0 selects the x half (0 lower, 1 upper), bit 1 y, bit 2 z.
    std::unique_ptr<std::array<Orvik_OctreeNode, 8>> children;

    bool IsLeaf() const { return !children; }
};

class Orvik_Octree {
public:
    std::unique_ptr<Orvik_OctreeNode> root;
    int maxDepth = 20;
    int maxVerticesPerNode = 5000;

    /// The root takes the holder's mesh's local bounds (an empty box without a mesh) and no
    /// vertices; the holder inserts nothing by itself.
    explicit Orvik_Octree(engine::MeshFilter* meshFilter);
    /// A tree over a given box (mesh space).
    explicit Orvik_Octree(const engine::Bounds& bounds);

    void Insert(const engine::Vector3& vertex);
    /// The stored vertex nearest to point (the first of equals in visiting order); the zero
    /// vector when the tree holds none.
    engine::Vector3 FindNearestVertex(const engine::Vector3& point) const;
    /// Gives a leaf its eight children with half its extents.
    void Subdivide(Orvik_OctreeNode& node);
    /// Empties every node and drops the root.
    void Clear();

    /// Depth of the deepest leaf (0 = the root is a leaf, -1 without a root).
    int Depth() const;

private:
    void Insert(Orvik_OctreeNode& node, const engine::Vector3& vertex, int depth);
};
