// The demo's scenes played as a person would, through the window's event pump: the scene menu,
// the showroom and the drive with the chosen car, Esc over a driving scene, the choice and the
// options remembered across starts. Pictures are 320 x 180 (the canvas at a quarter of its 1280 x
// 720 reference size), so a button at reference (x, y) from the top left is clicked at (x, y) / 4.
#include "apps/orvik-demo/DemoApp.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/render/Renderer.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/registry/Orvik_RegisterTypes.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>

using namespace orvik_demo;

namespace {

struct Played {
    int rc = 0;
    std::vector<DemoFrame> trace;
    /// The last frame the trace saw in `scene` (null when it never was there).
    const DemoFrame* lastIn(const std::string& scene) const {
        const DemoFrame* f = nullptr;
        for (const DemoFrame& x : trace)
            if (x.scene == scene) f = &x;
        return f;
    }
};

class MenuPlay : public ::testing::Test {
protected:
    MenuPlay() {
        dir = (std::filesystem::temp_directory_path() /
               ("orvik-menu-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~MenuPlay() override { std::filesystem::remove_all(dir); }

    Played Play(const std::vector<std::string>& extra, const std::string& script,
                const std::string& shot = "") {
        const std::string path = dir + "/script.json";
        std::ofstream(path, std::ios::binary) << script;
        std::vector<std::string> args{"--offscreen",    "--width", "320",    "--height",   "180",
                                      "--vehicles",     "1",       "--mute", "--data-dir", dir,
                                      "--input-script", path};
        if (!shot.empty()) args.insert(args.end(), {"--screenshot", shot});
        args.insert(args.end(), extra.begin(), extra.end());
        Played p;
        ::testing::internal::CaptureStdout();
        p.rc = RunDemo(args, [&](const DemoFrame& f) { p.trace.push_back(f); });
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.rc, 0) << out;
        return p;
    }
    /// The mean colour of a box of the picture (pixels from the top left), 0..1.
    static engine::Color Mean(const std::string& png, int x0, int y0, int x1, int y1) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
        EXPECT_TRUE(px) << png;
        engine::Color sum{0, 0, 0, 1};
        if (!px) return sum;
        int count = 0;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x, ++count) {
                const unsigned char* p = px + (size_t(y) * w + x) * 3;
                sum.r += p[0] / 255.0f, sum.g += p[1] / 255.0f, sum.b += p[2] / 255.0f;
            }
        stbi_image_free(px);
        return {sum.r / count, sum.g / count, sum.b / count, 1};
    }
    std::string dir;
};

constexpr const char* kChoice = "SelectedOrvikVehicle";

TEST_F(MenuPlay, MenuShowroomNextSelectThenTheChosenCarDrivesAndIsRememberedNextStart) {
    // The menu's "Showroom" row (reference 770, 228), the showroom's "Next >" (860, 655) and
    // "Drive it" (640, 655), then W held in the city; Esc opens the menu over it and closes it.
    const std::string shot = dir + "/drive.png";
    const Played p = Play({"--scene", "menu", "--quality", "0"}, R"([
        {"t": 0.10, "pointer": "down", "at": [192, 57]}, {"t": 0.15, "pointer": "up", "at": [192, 57]},
        {"t": 0.50, "pointer": "down", "at": [215, 164]}, {"t": 0.55, "pointer": "up", "at": [215, 164]},
        {"t": 0.70, "pointer": "down", "at": [160, 164]}, {"t": 0.75, "pointer": "up", "at": [160, 164]},
        {"t": 1.50, "down": "W"}, {"t": 3.50, "up": "W"},
        {"t": 3.60, "down": "Escape"}, {"t": 3.65, "up": "Escape"},
        {"t": 3.80, "down": "Escape"}, {"t": 3.85, "up": "Escape"}])",
                          shot);
    ASSERT_FALSE(p.trace.empty());
    EXPECT_EQ(p.trace.front().scene, "menu");
    EXPECT_TRUE(p.trace.front().menuShown);
    const DemoFrame* showroom = p.lastIn("showroom");
    ASSERT_TRUE(showroom) << "the Showroom button loads the showroom";
    EXPECT_EQ(showroom->playerVehicle, "Utility") << "Next steps from the sedan to the utility";

    // In the city the utility is the player's car and drives under W.
    const DemoFrame* start = nullptr;
    for (const DemoFrame& f : p.trace)
        if (f.scene == "city" && f.cameraMode >= 0 && !start) start = &f; // the demo's chase camera on it
    ASSERT_TRUE(start) << "Drive it opens the driving scene";
    EXPECT_LT(start->t, 1.5) << "loaded before W goes down";
    EXPECT_EQ(start->playerVehicle.rfind("Utility", 0), 0u) << start->playerVehicle;
    const DemoFrame& released = p.trace.at(size_t(3.5 * 60) - 1);
    // Two seconds of full throttle from rest: past 20 km/h, and at least 1/2 a t^2 = 5 m ahead for
    // a mean 2.5 m/s^2 (a first-gear launch of the utility, grip-limited far above that).
    EXPECT_GT(released.speedKmh, 20.0f);
    EXPECT_GT(engine::Vector3::Dot(released.position - start->position, start->forward), 5.0f);
    EXPECT_FALSE(released.menuShown) << "the menu folded down to its back button while driving";
    EXPECT_TRUE(p.trace.at(size_t(3.7 * 60)).menuShown) << "Esc opens the menu over the city";
    EXPECT_FALSE(p.trace.back().menuShown) << "and Esc again folds it back";
    EXPECT_EQ(p.trace.back().scene, "city");
    // The picture: the chase view has the green utility in the middle, not the red sedan.
    const engine::Color car = Mean(shot, 140, 40, 180, 75);
    EXPECT_GT(car.g, car.r * 1.3f) << car.r << " " << car.g << " " << car.b;
    EXPECT_EQ(engine::SettingsStore::Default().GetInt(kChoice, -1), 1);

    // Quit and start again: the showroom stands on the remembered car.
    const std::string again = dir + "/again.png";
    const Played next = Play({"--scene", "showroom", "--frames", "6"}, "[]", again);
    ASSERT_FALSE(next.trace.empty());
    EXPECT_EQ(next.trace.back().playerVehicle, "Utility");
    const engine::Color shown = Mean(again, 130, 70, 190, 110);
    EXPECT_GT(shown.g, shown.r * 1.3f) << shown.r << " " << shown.g << " " << shown.b;
}

TEST_F(MenuPlay, AStoredChoiceOutOfRangeStartsTheShowroomOnTheNearestCar) {
    // The demo's vehicle list (four cars): 7 is past its end, -3 before its start.
    Orvik_RegisterTypes();
    const std::vector<std::string>& list = Orvik_DemoVehicles::Instance()->vehicles;
    ASSERT_GE(list.size(), 2u);
    auto nameOf = [](const std::string& path) {
        auto t = engine::Resources::TryLoad<engine::Template>(path);
        return t.value ? t.value->root().name : path;
    };
    const struct {
        int stored;
        std::string shown;
    } cases[] = {{7, nameOf(list.back())}, {-3, nameOf(list.front())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            engine::SettingsStore store(std::filesystem::path(dir) / "settings.db");
            store.SetInt(kChoice, c.stored);
        }
        const Played p = Play({"--scene", "showroom", "--frames", "3"}, "[]");
        ASSERT_FALSE(p.trace.empty());
        EXPECT_EQ(p.trace.back().playerVehicle, c.shown);
        engine::SettingsStore::ResetDefault(); // let the next case's file be read afresh
    }
}

TEST_F(MenuPlay, OptionsChosenInTheMenuAreRestoredAtTheNextStart) {
    // Quality 1, the behavior "Drift", the joystick and the volume a quarter along its slider:
    // each dropdown opened by a click and its item picked (items 30 units tall below it).
    Play({"--scene", "menu", "--frames", "60"}, R"([
        {"t": 0.10, "pointer": "down", "at": [275, 64]},  {"t": 0.12, "pointer": "up", "at": [275, 64]},
        {"t": 0.20, "pointer": "down", "at": [275, 79]},  {"t": 0.22, "pointer": "up", "at": [275, 79]},
        {"t": 0.30, "pointer": "down", "at": [275, 80]},  {"t": 0.32, "pointer": "up", "at": [275, 80]},
        {"t": 0.40, "pointer": "down", "at": [275, 103]}, {"t": 0.42, "pointer": "up", "at": [275, 103]},
        {"t": 0.50, "pointer": "down", "at": [275, 96]},  {"t": 0.52, "pointer": "up", "at": [275, 96]},
        {"t": 0.60, "pointer": "down", "at": [275, 126]}, {"t": 0.62, "pointer": "up", "at": [275, 126]},
        {"t": 0.70, "pointer": "down", "at": [260, 112]}, {"t": 0.72, "pointer": "up", "at": [260, 112]}])");
    engine::SettingsStore& store = engine::SettingsStore::Default();
    EXPECT_EQ(store.GetInt("OrvikQuality", -1), 1);
    EXPECT_EQ(store.GetInt("OrvikBehavior", -1), 2);
    EXPECT_EQ(store.GetInt("OrvikMobileController", -1), 3);
    EXPECT_NEAR(store.GetFloat("OrvikVolume", -1), 0.25f, 0.03f);

    engine::Renderer::SetQuality(3);
    Play({"--scene", "menu", "--frames", "2"}, "[]");
    EXPECT_EQ(engine::Renderer::quality(), 1);
    const Orvik_Settings* settings = Orvik_Settings::Instance();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->behaviorSelectedIndex, 2);
    EXPECT_EQ(static_cast<int>(settings->mobileController), 3);
}

} // namespace
