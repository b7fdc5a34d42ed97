// The demo's vehicle camera rendered offscreen: the player car appears where each view puts it.
// The car's pixels are found as the difference between a frame with and one without the car's
// renderers, so the check does not depend on colours or lighting.
#include "apps/orvik-demo/DemoCamera.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using Mode = Orvik_Camera::CameraMode;

struct Spot {
    bool found = false;
    float x = 0, y = 0; ///< centroid of the changed pixels, 0..1 from the top left
    float share = 0;    ///< changed pixels / all pixels
};

Spot Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    Spot s;
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            const int d =
                std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
            if (d > 40) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n > 0) {
        s.found = true;
        s.x = static_cast<float>(sx / n / w);
        s.y = static_cast<float>(sy / n / h);
        s.share = static_cast<float>(n) / (w * h);
    }
    return s;
}

class DemoCameraTest : public ::testing::Test {
protected:
    /// The car's picture in `mode` after a second of driving, also saved as a PNG in the temporary folder.
    Spot Shoot(Mode mode, const char* png) {
        engine::World world;
        engine::Window window;
        engine::WindowOptions wo;
        wo.width = 320;
        wo.height = 180;
        wo.offscreen = true;
        wo.hidden = true;
        wo.vsync = false;
        if (!window.Open(wo)) {
            ADD_FAILURE() << "no offscreen GL: " << window.lastError();
            return {};
        }
        window.setWorld(&world);
        world.AddSubsystem(&window);
        engine::Renderer renderer(world, &window);
        renderer.presentEachFrame = false; // keep the frame in the back buffer to read it
        engine::Renderer::SetQuality(1);
        engine::PhysicsWorld physics(world);
        world.BeginPlay();
        orvik_demo::DemoScene scene;
        std::string error;
        if (!orvik_demo::BuildDemoScene({1, orvik_sim::DriveKind::Slalom}, scene, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        Orvik_Camera* rig = orvik_demo::SetUpDemoCamera(scene, mode, false);
        EXPECT_NE(rig, nullptr);
        if (!rig) return {};
        for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f);
        EXPECT_EQ(rig->cameraMode, mode);
        window.Screenshot(::testing::TempDir() + png);
        int w = 0, h = 0;
        std::vector<uint8_t> with = window.ReadPixels(w, h);
        // The same frame without the car: freeze the world, hide the car's meshes, draw again.
        engine::Time::setTimeScale(0.0f);
        for (engine::MeshRenderer* r : scene.cars.front()->GetComponentsInChildren<engine::MeshRenderer>())
            r->setEnabled(false);
        world.Step(1.0f / 60.0f);
        std::vector<uint8_t> without = window.ReadPixels(w, h);
        engine::Time::setTimeScale(1.0f);
        if (with.size() != without.size() || with.empty()) {
            ADD_FAILURE() << "no pixels read";
            return {};
        }
        return Difference(with, without, w, h);
    }
};

TEST_F(DemoCameraTest, ChaseViewShowsTheCarAheadInTheMiddle) {
    const Spot s = Shoot(Mode::TPS, "demo_camera_tps.png");
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.x, 0.5f, 0.12f);
    EXPECT_GT(s.y, 0.35f) << "at or below the middle: the camera looks down on it";
    EXPECT_LT(s.y, 0.85f);
    EXPECT_GT(s.share, 0.02f);
    EXPECT_LT(s.share, 0.5f);
}

TEST_F(DemoCameraTest, HoodViewShowsTheBonnetAtTheBottom) {
    const Spot s = Shoot(Mode::FPS, "demo_camera_fps.png");
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.x, 0.5f, 0.15f);
    EXPECT_GT(s.y, 0.7f) << "only the bonnet, below the horizon";
}

TEST_F(DemoCameraTest, TopViewShowsTheCarSmallNearTheCentre) {
    const Spot s = Shoot(Mode::TOP, "demo_camera_top.png");
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.x, 0.5f, 0.12f);
    EXPECT_NEAR(s.y, 0.5f, 0.15f);
    EXPECT_LT(s.share, 0.3f);
}

TEST(DemoCameraOptions, CameraModeIsCheckedByName) {
    Mode mode = Mode::TPS;
    EXPECT_TRUE(orvik_demo::ParseCameraMode("cinematic", mode));
    EXPECT_EQ(mode, Mode::CINEMATIC);
    EXPECT_TRUE(orvik_demo::ParseCameraMode("TOP", mode));
    EXPECT_EQ(mode, Mode::TOP);
    EXPECT_FALSE(orvik_demo::ParseCameraMode("SIDE", mode));
    EXPECT_FALSE(orvik_demo::ParseCameraMode("", mode));
    EXPECT_EQ(mode, Mode::TOP);
}

} // namespace
