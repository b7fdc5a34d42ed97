// The customization screen in the demo's garage, driven by mouse events pushed through the
// window's event pump and judged from the offscreen picture and the vehicle: a paint button paints
// the body, an upgrade button raises its label, a slider drag tunes the camber, and the showroom
// camera keeps orbiting while nobody drags.
#include "apps/orvik-demo/DemoApp.h"

#include "engine/core/Core.h"
#include "engine/ui/Text.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/customization/Orvik_UI_Upgrade.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvik_demo;

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    /// Pixels whose `channel` (0 r, 1 g, 2 b) is bright and well above both others.
    int Dominant(int channel) const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const float c[3] = {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f};
            const float mine = c[channel], a = c[(channel + 1) % 3], b = c[(channel + 2) % 3];
            n += mine > 0.25f && mine > 2.5f * a && mine > 2.5f * b;
        }
        return n;
    }
};

Picture Load(const std::string& path) {
    Picture p;
    int n = 0;
    unsigned char* img = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (img) p.rgb.assign(img, img + p.w * p.h * 3);
    stbi_image_free(img);
    return p;
}

struct Showroom {
    std::filesystem::path dir;
    Showroom() {
        dir = std::filesystem::temp_directory_path() / ("orvik-screen-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Showroom() { std::filesystem::remove_all(dir); }
    /// The demo in the garage at 640×360 with one car; false when this machine has no offscreen GL.
    bool Run(int frames, const std::string& script, const DemoObserver& observer, std::string& picture) {
        picture = (dir / ("shot" + std::to_string(runs++) + ".png")).string();
        std::vector<std::string> args{"--garage",     "--offscreen", "--frames",   std::to_string(frames),
                                      "--screenshot", picture,       "--width",    "640",
                                      "--height",     "360",         "--vehicles", "1",
                                      "--quality",    "1",           "--data-dir", (dir / "data").string()};
        if (!script.empty()) {
            const std::string file = (dir / "mouse.json").string();
            std::ofstream(file) << script;
            args.insert(args.end(), {"--input-script", file});
        }
        ::testing::internal::CaptureStdout();
        const int rc = RunDemo(args, observer);
        const std::string out = ::testing::internal::GetCapturedStdout();
        return rc == 0 && out.find("wrote") != std::string::npos;
    }
    int runs = 0;
};

Orvik_CarControllerV4* Player() {
    Orvik_SceneManager* m = Orvik_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

TEST(CustomizationScreen, ButtonsPaintUpgradeAndTuneAndTheShowroomOrbits) {
    Showroom room;
    std::string before;
    if (!room.Run(3, "", {}, before)) GTEST_SKIP() << "no offscreen GL here";

    // Reference layout 1280×720 drawn at 640×360 (half); SDL pixels from the top left.
    const std::string script = R"([
        {"t": 0.20, "pointer": "down", "at": [50, 24]},   {"t": 0.25, "pointer": "up", "at": [50, 24]},
        {"t": 0.35, "pointer": "down", "at": [137, 55]},  {"t": 0.40, "pointer": "up", "at": [137, 55]},
        {"t": 0.50, "pointer": "down", "at": [50, 102]},  {"t": 0.55, "pointer": "up", "at": [50, 102]},
        {"t": 0.65, "pointer": "down", "at": [170, 29]},  {"t": 0.70, "pointer": "up", "at": [170, 29]},
        {"t": 0.80, "pointer": "down", "at": [50, 76]},   {"t": 0.85, "pointer": "up", "at": [50, 76]},
        {"t": 0.95, "pointer": "down", "at": [180, 30]},  {"t": 1.00, "pointer": "move", "at": [220, 30]},
        {"t": 1.05, "pointer": "move", "at": [260, 30]},  {"t": 1.10, "pointer": "up", "at": [260, 30]}])";
    std::string label0, label1;
    float camber = NAN, recorded = NAN, orbitA = NAN, orbitB = NAN;
    engine::Vector3 camA{}, camB{};
    auto observe = [&](const DemoFrame& f) {
        engine::World& world = engine::World::current();
        for (auto* up : world.FindObjectsOfType<Orvik_UI_Upgrade>(true))
            if (up->upgradeClass == Orvik_UI_Upgrade::UpgradeClass::Engine && up->levelText) {
                if (f.t < 0.6) label0 = up->levelText->text;
                label1 = up->levelText->text;
            }
        auto* cam = world.FindObjectOfType<Orvik_ShowroomCamera>(true);
        if (cam && std::fabs(f.t - 1.3) < 0.009) orbitA = cam->orbitX, camA = cam->transform().position();
        if (cam && std::fabs(f.t - 2.3) < 0.009) orbitB = cam->orbitX, camB = cam->transform().position();
        if (Orvik_CarControllerV4* car = Player()) {
            camber = car->FrontLeftWheelCollider->camber;
            recorded = car->Customizer()->GetLoadout().customizationData->cambersFront;
        }
    };
    std::string after;
    ASSERT_TRUE(room.Run(150, script, observe, after));

    // The paint button painted the body blue: the red body's pixels are gone, blue ones came.
    const Picture a = Load(before), b = Load(after);
    ASSERT_EQ(a.w, 640);
    const int area = a.w * a.h;
    EXPECT_GT(a.Dominant(0), area / 100) << "the authored red body is in view";
    EXPECT_LT(a.Dominant(2), area / 1000) << "nothing blue before";
    EXPECT_GT(b.Dominant(2), area / 100) << "the body is blue";
    EXPECT_LT(b.Dominant(0), a.Dominant(0) / 4) << "and no longer red";

    EXPECT_EQ(label1, "1") << "the engine upgrade raised the label (was \"" << label0 << "\")";
    // Pressed at 12.5 % of the camber slider (-8..8) and dragged to 92.5 %: 6.8 degrees.
    EXPECT_NEAR(camber, 6.8f, 0.4f);
    EXPECT_FLOAT_EQ(recorded, camber) << "recorded in the loadout";
    // A second without drags: the camera orbits on at 5 degrees per second.
    EXPECT_NEAR(orbitB - orbitA, 5.0f, 0.3f);
    EXPECT_GT((camB - camA).magnitude(), 0.5f) << "8 m away, 5 degrees is 0.7 m of arc";
}

} // namespace
