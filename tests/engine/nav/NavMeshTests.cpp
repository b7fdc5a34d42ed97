// The navigation mesh built from a scene's static colliders, and the agent's planning on it: the
// walkable area keeps the agent radius from every edge, a block is walked round, a block's top is an
// island no path reaches, and the on-mesh test and path status follow the mesh's edges.
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class NavMeshTest : public ::testing::Test {
protected:
    World world;
    PhysicsWorld physics{world};
    NavMeshSurface* surface = nullptr;

    NavMeshTest() { world.BeginPlay(); }

    /// A 40 × 40 m ground (top at y = 0) with a 6 × 6 × 3 m block at its centre.
    void Build(bool withBlock = true) {
        SceneObject* ground = SceneObject::Create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->setSize({40, 1, 40});
        if (withBlock) {
            SceneObject* block = SceneObject::Create("Block");
            block->transform().setPosition({0, 1.5f, 0});
            block->AddComponent<BoxCollider>()->setSize({6, 3, 6});
        }
        // A loose crate is not part of the mesh: it moves.
        SceneObject* crate = SceneObject::Create("Crate");
        crate->transform().setPosition({10, 0.5f, 10});
        crate->AddComponent<BoxCollider>();
        crate->AddComponent<RigidBody>();
        SceneObject* holder = SceneObject::Create("Navigation");
        holder->SetActive(false);
        surface = holder->AddComponent<NavMeshSurface>();
        surface->build.cellSize = 0.25f;
        surface->build.tileSize = 64;
        surface->buildOnLoad = false;
        holder->SetActive(true);
        ASSERT_TRUE(surface->Build());
    }

    NavMeshAgent* Agent(const Vector3& at) {
        SceneObject* o = SceneObject::Create("Agent");
        o->transform().setPosition(at);
        auto* agent = o->AddComponent<NavMeshAgent>();
        agent->radius = 1.0f;
        agent->height = 1.0f;
        agent->speed = 2.0f;
        agent->UpdatePosition();
        return agent;
    }
};

TEST_F(NavMeshTest, BuildLogsItsTimeAndLeavesMovingBodiesOut) {
    LogCapture log;
    Build();
    EXPECT_EQ(log.count("NavMesh: Navigation built in"), 1);
    const NavMesh* mesh = surface->navMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->polygonCount(), 0);
    // Where the crate stands the ground is walkable (it was not carved out).
    Vector3 p;
    EXPECT_TRUE(mesh->SamplePosition({10, 0, 10}, {0.1f, 0.5f, 0.1f}, p));
}

TEST_F(NavMeshTest, WalkableAreaKeepsTheAgentRadiusFromEdges) {
    Build();
    const NavMesh& mesh = *surface->navMesh();
    Vector3 p;
    const Vector3 tight{0.05f, 0.5f, 0.05f};
    // Ground edge at x = 20, radius 1 m: mesh up to about 19 m (voxels of 0.25 m).
    EXPECT_TRUE(mesh.SamplePosition({18.5f, 0, 5}, tight, p));
    EXPECT_FALSE(mesh.SamplePosition({19.6f, 0, 5}, tight, p));
    // The block's side at x = 3: no walkable ground closer than about 1 m.
    EXPECT_TRUE(mesh.SamplePosition({4.5f, 0, 0}, tight, p));
    EXPECT_FALSE(mesh.SamplePosition({3.4f, 0, 0}, tight, p));
}

TEST_F(NavMeshTest, PathGoesRoundTheBlock) {
    Build();
    NavMeshAgent* agent = Agent({0, 0, -12});
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({0, 0, 12}));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    const std::vector<Vector3> corners = agent->PathCorners();
    ASSERT_GE(corners.size(), 3u) << "a straight line would cross the block";
    for (const Vector3& c : corners)
        EXPECT_GE(std::max(std::fabs(c.x), std::fabs(c.z)), 3.9f) << c.x << ", " << c.z;
    // Desired velocity: toward the first corner, at the agent's speed.
    const Vector3 v = agent->desiredVelocity();
    EXPECT_NEAR(v.magnitude(), 2.0f, 1e-3f);
    const Vector3 toCorner = (agent->steeringCorners().front() - agent->nextPosition()).normalized();
    EXPECT_GT(Vector3::Dot(v.normalized(), toCorner), 0.999f);
}

struct EdgeCase {
    const char* name;
    Vector3 agentAt;
    bool onMesh;
    Vector3 destination;
    NavMeshPathStatus status;
};

TEST_F(NavMeshTest, OnMeshTestAndPathStatusAtTheMeshEdges) {
    Build();
    const EdgeCase cases[] = {
        {"inside, to a point inside", {-15, 0, -15}, true, {15, 0, 15}, NavMeshPathStatus::PathComplete},
        {"half a metre inside the edge", {18.4f, 0, 0}, true, {-15, 0, 0}, NavMeshPathStatus::PathComplete},
        {"inside, to a point off the ground",
         {-15, 0, -15},
         true,
         {60, 0, 0},
         NavMeshPathStatus::PathPartial},
        {"inside, to the block's top (an island)",
         {-15, 0, -15},
         true,
         {0, 3, 0},
         NavMeshPathStatus::PathPartial},
        {"three metres off the ground's edge", {23, 0, 0}, false, {0, 0, 10}, NavMeshPathStatus::PathInvalid},
        {"far above the ground", {0, 0, 10 + 0.0f}, true, {0, 0, -10}, NavMeshPathStatus::PathComplete},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent* agent = Agent(c.agentAt);
        EXPECT_EQ(agent->isOnNavMesh(), c.onMesh);
        if (c.onMesh) {
            EXPECT_TRUE(agent->SetDestination(c.destination));
        }
        EXPECT_EQ(agent->pathStatus(), c.status);
        Object::DestroyImmediate(&agent->sceneObject());
    }
    // High above the ground: not on the mesh (more than the agent's height away).
    NavMeshAgent* high = Agent({-10, 4, -10});
    EXPECT_FALSE(high->isOnNavMesh());
}

TEST_F(NavMeshTest, AgentLeavingTheMeshIsOffItAndComesBack) {
    Build();
    NavMeshAgent* agent = Agent({15, 0, 0});
    ASSERT_TRUE(agent->SetDestination({-15, 0, 0}));
    const Vector3 before = agent->desiredVelocity();
    agent->transform().setPosition({25, 0, 0}); // off the ground
    agent->UpdatePosition();
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_EQ(agent->desiredVelocity(), before) << "off the mesh the last direction stays";
    agent->transform().setPosition({-5, 0, -8}); // back, elsewhere
    agent->UpdatePosition();
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_LT(Vector3::Distance(agent->nextPosition(), {-5, 0, -8}), 0.3f);
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavMeshTest, WithoutAMeshNothingIsPlanned) {
    NavMeshAgent* agent = Agent({0, 0, 0});
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({5, 0, 5}));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
    EXPECT_EQ(agent->desiredVelocity(), Vector3::zero());
}

TEST_F(NavMeshTest, AgentsUseTheFirstEnabledSurfaceWithABuiltMesh) {
    Build();
    if (HasFatalFailure()) return;
    // A second surface, made later, over the same ground.
    SceneObject* other = SceneObject::Create("Other navigation");
    auto* second = other->AddComponent<NavMeshSurface>();
    second->build = surface->build;
    second->buildOnLoad = false;
    ASSERT_TRUE(second->Build());
    struct SurfaceCase {
        const char* name;
        bool firstEnabled, firstActive, secondEnabled;
        NavMeshSurface* expected;
    };
    const SurfaceCase cases[] = {
        {"both: the first made", true, true, true, surface},
        {"first disabled", false, true, true, second},
        {"first's object inactive", true, false, true, second},
        {"only the first", true, true, false, surface},
        {"neither", false, true, false, nullptr},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        surface->setEnabled(c.firstEnabled);
        surface->sceneObject().SetActive(c.firstActive);
        second->setEnabled(c.secondEnabled);
        EXPECT_EQ(NavMeshSurface::Active(world), c.expected);
        NavMeshAgent* agent = Agent({-15, 0, -15});
        EXPECT_EQ(agent->isOnNavMesh(), c.expected != nullptr);
        Object::DestroyImmediate(&agent->sceneObject());
    }
    // Gone: a destroyed surface is not offered.
    surface->setEnabled(true);
    surface->sceneObject().SetActive(true);
    second->setEnabled(true);
    Object::DestroyImmediate(surface);
    EXPECT_EQ(NavMeshSurface::Active(world), second);
    Object::DestroyImmediate(second);
    EXPECT_EQ(NavMeshSurface::Active(world), nullptr);
}

TEST_F(NavMeshTest, BadSettingsOrNoGeometryFailWithAReason) {
    NavMesh mesh;
    std::string error;
    NavMeshGeometry nothing;
    EXPECT_FALSE(mesh.Build(nothing, {}, {}, &error));
    EXPECT_NE(error.find("no geometry"), std::string::npos) << error;
    NavMeshGeometry g;
    g.AddTriangle({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
    NavMeshBuildSettings bad;
    bad.cellSize = std::nanf("");
    EXPECT_FALSE(mesh.Build(g, bad, {}, &error));
    EXPECT_NE(error.find("cellSize"), std::string::npos) << error;
    EXPECT_TRUE(mesh.empty());
}

} // namespace
