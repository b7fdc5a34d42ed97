// The nearest-vertex index of the damage record: when leaves split, and that its answer is the
// brute-force nearest vertex.
#include "orvik/vehicle/Orvik_Octree.h"

#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using engine::Bounds;
using engine::Vector3;

// Bounds takes a full size and the points scale by its half-extents, so a box of size {2, 1, 4}
// around the origin gives x in -1..1, y in -0.5..0.5 and z in -2..2. The generator is passed by
// reference, so successive calls continue one seeded sequence.
std::vector<Vector3> RandomPoints(std::mt19937& rng, int n, const Bounds& box) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vector3> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        pts.push_back(box.center +
                      Vector3{u(rng) * box.extents.x, u(rng) * box.extents.y, u(rng) * box.extents.z});
    return pts;
}

// Returns infinity for an empty list, so callers need at least one vertex for a meaningful
// comparison.
float BruteNearestSq(const std::vector<Vector3>& pts, const Vector3& p) {
    float best = std::numeric_limits<float>::infinity();
    for (const Vector3& v : pts) best = std::min(best, (v - p).sqrMagnitude());
    return best;
}

TEST(Octree, RootSplitsOnlyWhenItHoldsMoreThanFiveThousandVertices) {
    const Bounds box({0, 0, 0}, {2, 1, 4});
    std::mt19937 rng(7);
    const std::vector<Vector3> pts = RandomPoints(rng, 12000, box);
    Orvik_Octree tree(box);
    EXPECT_EQ(tree.maxVerticesPerNode, 5000);
    EXPECT_EQ(tree.maxDepth, 20);
    for (int i = 0; i < 5000; ++i) tree.Insert(pts[size_t(i)]);
    EXPECT_TRUE(tree.root->IsLeaf());
    EXPECT_EQ(tree.root->vertices.size(), 5000u);
    // The rule is strictly "more than": at exactly 5000 the root was still a leaf, and this insert
    // makes it split.
    tree.Insert(pts[5000]); // the 5001st
    ASSERT_FALSE(tree.root->IsLeaf());
    // A split hands the vertices down and keeps none in the parent. The sum over the children
    // below must therefore be 5001, which also proves the triggering vertex was not lost or stored
    // twice.
    EXPECT_TRUE(tree.root->vertices.empty());
    size_t held = 0;
    for (const auto& c : *tree.root->children) {
        EXPECT_TRUE(c.IsLeaf());
        EXPECT_EQ(c.bounds.extents, box.extents * 0.5f);
        held += c.vertices.size();
    }
    EXPECT_EQ(held, 5001u);
    for (size_t i = 5001; i < pts.size(); ++i) tree.Insert(pts[i]);
    // 12000 roughly uniform vertices over eight octants: about 1500 each, none splits again.
    EXPECT_EQ(tree.Depth(), 1);
}

TEST(Octree, OctantIndexBitsSelectTheUpperHalvesOfXYAndZ) {
    Orvik_Octree tree(Bounds({1, 2, 3}, {4, 4, 4}));
    // Called directly on an empty root, so the child boxes can be checked without inserting
    // thousands of vertices. Size 4 means half-extents of 2, and child centres lie 1 from the
    // parent's: x = 1 becomes 0 or 2. Bit 0 of the index picks upper x, bit 1 upper y and bit 2
    // upper z, so child 7 is upper in all three.
    tree.Subdivide(*tree.root);
    const auto& k = *tree.root->children;
    EXPECT_EQ(k[0].bounds.center, (Vector3{0, 1, 2}));
    EXPECT_EQ(k[1].bounds.center, (Vector3{2, 1, 2}));
    EXPECT_EQ(k[2].bounds.center, (Vector3{0, 3, 2}));
    EXPECT_EQ(k[4].bounds.center, (Vector3{0, 1, 4}));
    EXPECT_EQ(k[7].bounds.center, (Vector3{2, 3, 4}));
}

TEST(Octree, NearestVertexEqualsBruteForceOnRandomMeshes) {
    struct Case {
        int vertices;
        int perNode;
        bool queriesOutside;
    } cases[] = {
        {300, 5000, false},   // one leaf
        {20000, 5000, false}, // split at the default rule
        {4000, 16, false},    // deep tree with many empty octants
        {4000, 16, true},     // queries and vertices beyond the root box
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        const Bounds box({0.3f, 0.7f, -0.2f}, {1.8f, 0.6f, 4.4f});
        std::vector<Vector3> pts = RandomPoints(rng, c.vertices, box);
        if (c.queriesOutside) {
            // The box is three times the root's size, so many of these 50 vertices lie outside the
            // root box, and the search must still find them.
            const std::vector<Vector3> far = RandomPoints(rng, 50, Bounds(box.center, box.size() * 3.0f));
            pts.insert(pts.end(), far.begin(), far.end());
        }
        Orvik_Octree tree(box);
        // Has to be set before the inserts, because leaves split while vertices are being added.
        tree.maxVerticesPerNode = c.perNode;
        for (const Vector3& v : pts) tree.Insert(v);
        const Bounds queryBox(box.center, box.size() * (c.queriesOutside ? 4.0f : 1.2f));
        for (const Vector3& q : RandomPoints(rng, 200, queryBox)) {
            const Vector3 n = tree.FindNearestVertex(q);
            // Compares squared distances rather than points, since two vertices equally far from
            // the query are both correct answers.
            EXPECT_FLOAT_EQ((n - q).sqrMagnitude(), BruteNearestSq(pts, q))
                << c.vertices << " vertices, " << c.perNode << " per node";
        }
    }
}

TEST(Octree, EmptyTreeAndClearedTreeAnswerZero) {
    Orvik_Octree tree(Bounds({5, 5, 5}, {1, 1, 1}));
    // Zero lies well outside this box around {5, 5, 5}, so the answer is the fallback and not a
    // stored vertex.
    EXPECT_EQ(tree.FindNearestVertex({5, 5, 5}), Vector3::zero());
    tree.Insert({5.2f, 5, 5});
    EXPECT_EQ(tree.FindNearestVertex({9, 9, 9}), (Vector3{5.2f, 5, 5}));
    // Clear drops the root itself, so the query after it has to cope with a null root, unlike the
    // fresh tree above, which has one.
    tree.Clear();
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.FindNearestVertex({5, 5, 5}), Vector3::zero());
}

TEST(Octree, IdenticalVerticesStopSplittingAtTheDepthLimit) {
    Orvik_Octree tree(Bounds({0, 0, 0}, {1, 1, 1}));
    tree.maxVerticesPerNode = 4;
    // Equal points fall into the same octant at every level, so splitting can never bring ten of
    // them down to four per node. The depth limit is what ends it, and a leaf at that depth may
    // exceed maxVerticesPerNode.
    for (int i = 0; i < 10; ++i) tree.Insert({0.1f, 0.1f, 0.1f});
    EXPECT_EQ(tree.Depth(), 20);
    EXPECT_EQ(tree.FindNearestVertex({1, 1, 1}), (Vector3{0.1f, 0.1f, 0.1f}));
}

} // namespace
