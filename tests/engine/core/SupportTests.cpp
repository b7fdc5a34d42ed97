// Signals, the log sink and mesh helpers.
#include "engine/core/Core.h"
#include "engine/core/Mesh.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Signals, ChangesDuringACallApplyToTheNextCall) {
    Signal<int> s;
    std::vector<std::string> got;
    // Connection 0 stands for "not connected", which is why the first handle is checked to be
    // non-zero further down.
    Connection second = 0;
    const Connection first = s.Connect([&](int v) {
        got.push_back("first" + std::to_string(v));
        // Runs while the signal is being emitted. The new handler misses s(1) and is first called
        // by s(2), after the older one. Without the test on second, a further handler would be
        // added on each emission.
        if (!second) second = s.Connect([&](int w) { got.push_back("second" + std::to_string(w)); });
    });
    EXPECT_NE(first, 0u);
    s(1);
    EXPECT_EQ(got, (std::vector<std::string>{"first1"}));
    s(2);
    EXPECT_EQ(got, (std::vector<std::string>{"first1", "first2", "second2"}));
    s.Disconnect(first);
    // Disconnecting the zero handle must leave the remaining handler connected.
    s.Disconnect(0);
    got.clear();
    s(3);
    EXPECT_EQ(got, (std::vector<std::string>{"second3"}));
    s.Clear();
    EXPECT_TRUE(s.empty());
    // No expectation follows: emitting without handlers just has to return.
    s(4);
}

TEST(Logging, CaptureCollectsAndRestores) {
    LogCapture outer;
    {
        LogCapture inner;
        Log("Orvik: hello");
        LogWarning("Orvik: careful");
        LogError("broken");
        EXPECT_EQ(inner.lines().size(), 3u);
        EXPECT_EQ(inner.count("Orvik: "), 2);
    }
    Log("after");
    // The inner capture kept its three lines to itself, and its destructor handed the sink back to
    // outer, so outer holds just the last message.
    EXPECT_EQ(outer.lines(), std::vector<std::string>{"after"});
}

TEST(MeshData, NormalsAreAreaWeightedAndFaceTheFront) {
    // Two triangles sharing vertex 0: a large one in the z = 0 plane and a small one in x = 0.
    Mesh m;
    m.setVertices({{0, 0, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    m.setTriangles({0, 1, 2, 0, 3, 4});
    m.RecalculateNormals();
    ASSERT_EQ(m.normals().size(), 5u);
    // Clockwise seen from -z: front normal faces -z.
    EXPECT_NEAR(m.normals()[1].z, -1.0f, 1e-5f);
    // The sum is (-1, 0, -16), so the shared normal leans almost wholly towards -z. Without area
    // weighting, x and z would both be about -0.707.
    const Vector3 big{0, 0, -16}, small{-1, 0, 0}; // cross products (twice the areas)
    const Vector3 expected = (big + small).normalized();
    EXPECT_NEAR(m.normals()[0].x, expected.x, 1e-5f);
    EXPECT_NEAR(m.normals()[0].z, expected.z, 1e-5f);
    EXPECT_NEAR(m.normals()[3].x, -1.0f, 1e-5f);
}

TEST(MeshData, BadIndicesAreSkippedAndBoundsCoverVertices) {
    Mesh m;
    m.setVertices({{-1, 0, 2}, {3, -2, 0}, {0, 5, 1}});
    // Index 99 is past the three vertices and the trailing 7 starts an incomplete triangle.
    // Neither may be read as geometry, and the normals still match the vertex count.
    m.setTriangles({0, 1, 2, 0, 1, 99, 7});
    const uint32_t v = m.version();
    m.RecalculateNormals();
    EXPECT_GT(m.version(), v);
    EXPECT_EQ(m.normals().size(), 3u);
    m.RecalculateBounds();
    EXPECT_EQ(m.bounds().min(), (Vector3{-1, -2, 0}));
    EXPECT_EQ(m.bounds().max(), (Vector3{3, 5, 2}));

    // Cloned before the clear, so the copy must own its vertices and carry the bounds along.
    auto copy = m.Clone();
    m.Clear();
    EXPECT_TRUE(m.vertices().empty());
    EXPECT_EQ(copy->vertices().size(), 3u);
    EXPECT_EQ(copy->bounds().max(), (Vector3{3, 5, 2}));
}

TEST(MeshData, DestroyingAnAssetEmptiesItsHandles) {
    World world;
    auto mesh = std::make_shared<Mesh>();
    Ref<Mesh> ref(mesh.get());
    Object::Destroy(mesh.get());
    // Destroy is deferred: the handle stays valid until the world's next step carries it out.
    EXPECT_TRUE(ref);
    world.Step(0.02f);
    EXPECT_FALSE(ref);
}

} // namespace
} // namespace engine
