// The demo on foot, played through the event pump as a person would: keys and mouse motion go in
// as window events, the character walks on the track's capsule physics, gets into a car with Tab
// and out again beside it.
#include "apps/orvik-demo/DemoApp.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace orvik_demo;
using engine::Vector3;

namespace {

std::vector<DemoFrame> Play(const std::string& name, const std::string& script, double seconds,
                            std::vector<std::string> extra = {}) {
    const std::string path = (std::filesystem::temp_directory_path() / ("orvik-onfoot-" + name)).string();
    std::ofstream(path, std::ios::binary) << script;
    std::vector<DemoFrame> trace;
    std::vector<std::string> args{"--offscreen",
                                  "--width",
                                  "96",
                                  "--height",
                                  "54",
                                  "--quality",
                                  "0",
                                  "--vehicles",
                                  "2",
                                  "--on-foot",
                                  "--frames",
                                  std::to_string(int(seconds * 60)),
                                  "--input-script",
                                  path};
    args.insert(args.end(), extra.begin(), extra.end());
    ::testing::internal::CaptureStdout();
    const int rc = RunDemo(args, [&](const DemoFrame& f) { trace.push_back(f); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    std::remove(path.c_str());
    return trace;
}

const DemoFrame& At(const std::vector<DemoFrame>& trace, double t) {
    return trace.at(std::min(trace.size() - 1, size_t(std::lround(t * 60)) - 1));
}

float Horizontal(const Vector3& v) {
    return std::hypot(v.x, v.z);
}

} // namespace

TEST(OnFootDemo, WalksAtItsSpeedGetsInWithTabDrivesAndGetsOutBesideTheCar) {
    // The character starts 4 m left of the car, facing it: 1 s of W at 5 m/s brings the car's
    // side (0.9 m from its centre line) within the 1.5 m detection ray; Tab gets in. W drives;
    // S brakes to a stop; Tab gets out beside the car, facing its heading.
    const auto trace = Play("enter.json", R"([
        {"t": 0.5, "down": "W"}, {"t": 1.1, "up": "W"},
        {"t": 1.5, "down": "Tab"}, {"t": 1.6, "up": "Tab"},
        {"t": 2.0, "down": "W"}, {"t": 4.0, "up": "W"},
        {"t": 4.0, "down": "Space"}, {"t": 10.5, "up": "Space"},
        {"t": 9.0, "down": "Tab"}, {"t": 9.1, "up": "Tab"}])",
                            10.5);
    ASSERT_GE(trace.size(), 600u);
    const DemoFrame& start = trace.front();
    EXPECT_TRUE(start.characterActive);
    EXPECT_EQ(start.characterInVehicle, -1);
    EXPECT_FALSE(start.vehicleCameraRendering) << "the parked car's camera is off while nobody drives";
    // Walking at 5 m/s: 0.5 m in the 0.1 s from 0.8 s to 0.9 s, and about 3 m in the 0.6 s of W
    // (the key reaches the character within a few frames of its time).
    const Vector3 p08 = At(trace, 0.8).characterPosition, p09 = At(trace, 0.9).characterPosition;
    EXPECT_NEAR(Horizontal(p09 - p08), 0.5f, 0.01f);
    const float walked = Horizontal(At(trace, 1.4).characterPosition - start.characterPosition);
    EXPECT_NEAR(walked, 3.0f, 0.35f);
    EXPECT_NEAR(At(trace, 1.4).characterPosition.y, start.characterPosition.y, 0.05f)
        << "stays on the ground";

    const DemoFrame& in = At(trace, 1.8);
    EXPECT_EQ(in.characterInVehicle, 0) << "Tab got into the player's car";
    EXPECT_FALSE(in.characterActive) << "the character rides hidden";
    EXPECT_TRUE(in.vehicleCameraRendering) << "the car's camera took over";
    EXPECT_GT(At(trace, 4.0).speedKmh, 20.0f) << "W drives the car once inside";
    const DemoFrame& out = At(trace, 10.4);
    EXPECT_EQ(out.characterInVehicle, -1) << "Tab at a standstill got out";
    ASSERT_TRUE(out.characterActive);
    EXPECT_FALSE(out.vehicleCameraRendering);
    // Beside the car (its left, where the get-out point is), upright on the ground, facing its way.
    const Vector3 offset = out.characterPosition - out.position;
    EXPECT_NEAR(Horizontal(offset), 1.5f, 0.4f);
    EXPECT_LT(Vector3::Dot(offset, Vector3::Cross(Vector3::up(), out.forward)), 0.0f) << "on its left";
    EXPECT_NEAR(out.characterPosition.y, start.characterPosition.y, 0.1f) << "standing on the ground";
    EXPECT_GT(Vector3::Dot(out.characterForward, out.forward), 0.99f) << "facing the car's heading";
}

TEST(OnFootDemo, TheThirdPersonViewShowsTheCharacterAndTheFirstPersonViewDoesNot) {
    // The character wears a magenta jacket, a colour nothing else on the track has.
    auto magentaPixels = [](const std::string& mode) {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("orvik-onfoot" + mode + ".png")).string();
        ::testing::internal::CaptureStdout();
        const int rc = RunDemo({"--offscreen", "--width", "320", "--height", "180", "--quality", "0",
                                "--vehicles", "2", mode, "--frames", "40", "--screenshot", path});
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0);
        int w = 0, h = 0, n = 0, count = 0;
        unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!img) return -1;
        for (int i = 0; i < w * h; ++i) {
            const int r = img[3 * i], g = img[3 * i + 1], b = img[3 * i + 2];
            count += r > 90 && b > 80 && r - g > 60 && b - g > 50;
        }
        stbi_image_free(img);
        std::remove(path.c_str());
        return count;
    };
    EXPECT_GT(magentaPixels("--third-person"), 10) << "the camera behind the character sees its jacket";
    EXPECT_EQ(magentaPixels("--on-foot"), 0) << "the eyes see past the character's own body";
}
