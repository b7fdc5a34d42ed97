// The demo's navigation overlay drawn offscreen: the navigation mesh's borders and the AI car's
// path appear in their colours from above the AI car while the overlay is shown, and vanish when
// it is hidden.
#include "apps/orvik-demo/DemoNavOverlay.h"
#include "apps/orvik-demo/DemoScene.h"
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvik_demo;

namespace {

struct Counts {
    int mesh = 0, path = 0;
};

/// Pixels near the overlay's two colours (the scene has no such saturated cyan or magenta).
Counts Count(const std::vector<uint8_t>& rgba) {
    Counts c;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        if (r < 60 && g > 190 && b > 210) ++c.mesh;
        if (r > 210 && g < 60 && b > 210) ++c.path;
    }
    return c;
}

TEST(DemoNavOverlay, MeshBordersAndTheAICarsPathShowOnlyWhileShown) {
    engine::World world;
    engine::Window window;
    engine::WindowOptions wo;
    wo.width = 320, wo.height = 240, wo.hidden = true, wo.offscreen = true, wo.vsync = false;
    if (!window.Open(wo)) GTEST_SKIP() << "no offscreen GL here: " << window.lastError();
    window.setWorld(&world);
    world.AddSubsystem(&window);
    engine::Renderer renderer(world, &window);
    renderer.presentEachFrame = false;
    engine::PhysicsWorld physics(world);
    orvik_sim::RegisterEverything();
    world.BeginPlay();
    DemoScene scene;
    DemoSceneOptions so;
    so.vehicles = 4; // the fourth laps the AI course
    std::string error;
    ASSERT_TRUE(BuildDemoScene(so, scene, error)) << error;
    DemoNavOverlay* overlay = NavOverlay();
    overlay->SetShown(true);
    Orvik_CarControllerV4* ai = scene.vehicles.at(3);
    engine::Camera* camera = engine::SceneObject::Create("Overhead")->AddComponent<engine::Camera>();
    camera->depth = 100; // drawn last, over the whole frame
    auto look = [&] {
        // 60 m above the AI car, looking straight down: some 70 m across, more than a mesh tile.
        const engine::Vector3 p = ai->transform().position();
        camera->transform().SetPositionAndRotation(p + engine::Vector3{0, 60, 0},
                                                   engine::Quaternion::Euler(90, 0, 0));
    };
    for (int i = 0; i < 100; ++i) {
        look();
        world.Step(0.02f);
    }
    int w = 0, h = 0;
    const Counts on = Count(window.ReadPixels(w, h));
    EXPECT_GT(overlay->meshSegments(), 100u);
    EXPECT_GT(overlay->pathSegments(), 0u) << "the AI car's agent has a path";
    EXPECT_GT(on.mesh, 30) << "mesh borders drawn";
    EXPECT_GT(on.path, 30) << "the AI car's path drawn";
    overlay->SetShown(false);
    look();
    world.Step(0.02f);
    const Counts off = Count(window.ReadPixels(w, h));
    EXPECT_LT(off.mesh, 5);
    EXPECT_LT(off.path, 5);
}

} // namespace
