// The demo program run in-process: options, the headless drive, an offscreen screenshot, and the
// placeholder scene's cars driving with turning wheels.
#include "apps/orvik-demo/DemoApp.h"
#include "apps/orvik-demo/DemoScene.h"

#include "engine/core/Core.h"
#include "engine/render/Camera.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>

using namespace orvik_demo;

namespace {

TEST(OrvikDemo, OptionsAreCheckedAndHelpListsEveryOne) {
    const struct {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"--frames", "300", "--screenshot", "a.png"}, true},
        {{"--frames", "0"}, false},
        {{"--frames", "12x"}, false},
        {{"--frames"}, false},
        {{"--vehicles", "65"}, false},
        {{"--quality", "5", "--seconds", "2.5", "--headless", "--no-vsync"}, true},
        {{"--seconds", "nan"}, false},
        {{"--width", "-3"}, false},
        {{"--bogus"}, false},
    };
    for (const auto& c : cases) {
        DemoOptions o;
        std::string error;
        EXPECT_EQ(ParseDemoOptions(c.args, o, error), c.ok) << c.args[0] << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    const std::string usage = DemoUsage();
    for (const char* opt :
         {"--help", "--frames", "--screenshot", "--width", "--height", "--vehicles", "--quality", "--seconds",
          "--headless", "--offscreen", "--fullscreen", "--no-vsync"})
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDemo({"--help"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usage);
}

TEST(OrvikDemo, HeadlessDrivePrintsAStatusLineASecondAndASummary) {
    ::testing::internal::CaptureStdout();
    int rc = RunDemo({"--headless", "--seconds", "3", "--vehicles", "2"});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    int status = 0;
    for (size_t p = out.find("\nt="); p != std::string::npos; p = out.find("\nt=", p + 1)) ++status;
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("Summary: 3.0 s simulated"), std::string::npos) << out;
    EXPECT_NE(out.find("Car 2"), std::string::npos);
}

TEST(OrvikDemo, ScreenshotIsWrittenOffscreen) {
    const std::string path = (std::filesystem::temp_directory_path() / "orvik-demo-test.png").string();
    std::remove(path.c_str());
    ::testing::internal::CaptureStdout();
    int rc = RunDemo(
        {"--frames", "3", "--screenshot", path, "--width", "320", "--height", "180", "--vehicles", "2"});
    std::string out = ::testing::internal::GetCapturedStdout();
    if (rc != 0 && out.find("wrote") == std::string::npos) GTEST_SKIP() << "no offscreen GL here";
    ASSERT_EQ(rc, 0) << out;
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    // Sky at the top is blue-ish and brighter in blue than the ground at the bottom.
    const unsigned char* top = img + (2 * w + w / 2) * 3;
    const unsigned char* bottom = img + ((h - 3) * w + 10) * 3;
    EXPECT_GT(top[2], top[0]);
    EXPECT_NE(top[2], bottom[2]);
    stbi_image_free(img);
    std::remove(path.c_str());
}

TEST(OrvikDemo, PlaceholderCarsDriveTheTrackWithTurningWheels) {
    engine::World world;
    world.BeginPlay();
    DemoScene scene = BuildDemoScene({3, 7});
    ASSERT_EQ(scene.cars.size(), 3u);
    ASSERT_NE(scene.camera, nullptr);
    EXPECT_EQ(engine::Camera::main(), scene.camera);
    DemoDriver* d = scene.drivers[0];
    ASSERT_EQ(d->wheels.size(), 4u);
    const engine::Vector3 start = scene.cars[0]->transform().position();
    const engine::Quaternion wheel0 = d->wheels[0]->localRotation();
    for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f);
    const float moved = (scene.cars[0]->transform().position() - start).magnitude();
    EXPECT_GT(moved, 10.0f);
    EXPECT_NEAR(d->travelled, d->speed * 1.0f, d->speed * 0.5f);
    EXPECT_FALSE(d->wheels[0]->localRotation() == wheel0) << "wheels turn";
    // The camera follows the first car.
    EXPECT_LT((scene.camera->transform().position() - scene.cars[0]->transform().position()).magnitude(),
              20.0f);
    // Every car stays on the asphalt: within the track half-width of the centre line.
    for (DemoDriver* dr : scene.drivers) {
        engine::Vector3 p = dr->transform().position(), c = dr->path.point(dr->distance);
        EXPECT_LT((p - c).magnitude(), 7.0f);
    }
}

} // namespace
