// The demo program run in-process: options, the headless drive, an offscreen screenshot, the
// test track's vehicles driving with turning and steering wheels, and scripted key sessions
// pushed through the window's event pump.
#include "apps/orvik-demo/DemoApp.h"
#include "apps/orvik-demo/DemoScene.h"

#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
        {{"--drive", "circle", "--no-interpolation"}, true},
        {{"--drive", "donuts"}, false},
        {{"--script", "a.json", "--input-script", "b.json"}, false},
        {{"--input-script"}, false},
    };
    for (const auto& c : cases) {
        DemoOptions o;
        std::string error;
        // Each case starts with fresh options and an empty error, so one refusal cannot colour the
        // next. The failure text reads c.args[0], which means a case in this table needs at least
        // one argument.
        EXPECT_EQ(ParseDemoOptions(c.args, o, error), c.ok) << c.args[0] << ": " << error;
        // A message is demanded for refusals alone. What an accepted case leaves in error is not
        // checked.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    // The names are searched for as plain text inside the usage. An option renamed in the program
    // but not in its help shows up here, and a new option has to be added to this list by hand to
    // be covered.
    const std::string usage = DemoUsage();
    for (const char* opt :
         {"--help", "--frames", "--screenshot", "--width", "--height", "--vehicles", "--quality", "--seconds",
          "--headless", "--offscreen", "--fullscreen", "--no-vsync", "--camera", "--drive", "--script",
          "--input-script", "--no-interpolation"})
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDemo({"--help"}), 0);
    // The output has to equal the usage exactly, so a banner or log line printed before the help
    // would fail this.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usage);
}

TEST(OrvikDemo, HeadlessDrivePrintsAStatusLineASecondAndASummary) {
    const std::string plot = (std::filesystem::temp_directory_path() / "orvik-demo-plot.png").string();
    // A picture left by an earlier run would satisfy the check at the end even if this run wrote
    // none, so it goes first.
    std::filesystem::remove(plot);
    ::testing::internal::CaptureStdout();
    int rc = RunDemo({"--headless", "--seconds", "3", "--vehicles", "2", "--plot", plot});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    int status = 0;
    // A status line is recognised by "t=" right after a line break, which keeps a "t=" in the
    // middle of a line out of the count. The search resumes one character past the last match;
    // three simulated seconds must give 3.
    for (size_t p = out.find("\nt="); p != std::string::npos; p = out.find("\nt=", p + 1)) ++status;
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("Summary: 3.0 s simulated"), std::string::npos) << out;
    EXPECT_NE(out.find("Utility 2"), std::string::npos) << "the second vehicle is the utility";
    EXPECT_NE(out.find("km/h gear"), std::string::npos) << "speed, gear, rpm and position of the player";
    EXPECT_NE(out.find("rpm at ("), std::string::npos);
    // The player's telemetry of the drive, as a picture.
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(plot.c_str(), &w, &h, &n, 3);
    // The pointer is tested first because the sizes mean something only after a successful load.
    // This is an EXPECT, so the test still runs on to free the image.
    EXPECT_TRUE(img && w > 0 && h > 0) << "no telemetry plot at " << plot;
    stbi_image_free(img);
}

TEST(OrvikDemo, ScreenshotIsWrittenOffscreen) {
    const std::string path = (std::filesystem::temp_directory_path() / "orvik-demo-test.png").string();
    std::remove(path.c_str());
    ::testing::internal::CaptureStdout();
    int rc = RunDemo(
        {"--frames", "3", "--screenshot", path, "--width", "320", "--height", "180", "--vehicles", "2"});
    std::string out = ::testing::internal::GetCapturedStdout();
    // The test is skipped only when the run failed and also never reported writing a picture,
    // which is taken as having no GL. A failure after "wrote" goes on to the assertion below and
    // counts.
    if (rc != 0 && out.find("wrote") == std::string::npos) GTEST_SKIP() << "no offscreen GL here";
    ASSERT_EQ(rc, 0) << out;
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    // Sky at the top is blue-ish and brighter in blue than the ground at the bottom.
    const unsigned char* top = img + (2 * w + w / 2) * 3;
    // Rows are stored from the top with 3 bytes a pixel. At 320 x 180 the sky sample is row 2,
    // column 160, byte 2400; this one is row 177, column 10, byte 169950. Both stay a little
    // inside the picture's edge.
    const unsigned char* bottom = img + ((h - 3) * w + 10) * 3;
    EXPECT_GT(top[2], top[0]);
    EXPECT_NE(top[2], bottom[2]);
    stbi_image_free(img);
    std::remove(path.c_str());
}

TEST(OrvikDemo, VehiclesDriveWithWheelsThatFollowTheirColliders) {
    engine::World world;
    // Declared after the world it is built on, so it is destroyed before that world.
    engine::PhysicsWorld physics(world);
    world.BeginPlay();
    DemoScene scene;
    std::string error;
    // The braces fill the options in the order they are declared: three vehicles, with the slalom
    // as the player's drive.
    ASSERT_TRUE(BuildDemoScene({3, orvik_sim::DriveKind::Slalom}, scene, error)) << error;
    ASSERT_EQ(scene.vehicles.size(), 3u);
    EXPECT_EQ(scene.cars[0]->name(), "Sedan 1");
    EXPECT_EQ(scene.cars[1]->name(), "Utility 2");
    EXPECT_EQ(scene.cars[2]->name(), "Hatchback 3"); // added as content alone
    ASSERT_NE(scene.sun, nullptr) << "the scene's sun";
    std::vector<engine::Vector3> start;
    for (auto* car : scene.vehicles) start.push_back(car->transform().position());
    Orvik_CarControllerV4& circler = *scene.vehicles[2]; // the circle drive steers all the time
    ASSERT_TRUE(circler.FrontLeftWheelTransform && circler.FrontLeftWheelCollider);
    auto wheelUp = [&] { // the wheel's up axis in the body's axes: it turns as the wheel rolls
        return circler.transform().InverseTransformDirection(circler.FrontLeftWheelTransform->up());
    };
    // Taken before the first step, as the reference for how far the wheel has rolled.
    const engine::Vector3 up0 = wheelUp();
    // 150 steps of 1/60 s make 2.5 simulated seconds.
    for (int i = 0; i < 150; ++i) world.Step(1.0f / 60.0f);
    for (size_t i = 0; i < scene.vehicles.size(); ++i) {
        const float moved = (scene.vehicles[i]->transform().position() - start[i]).magnitude();
        EXPECT_GT(moved, 5.0f) << scene.cars[i]->name();
        EXPECT_GT(scene.vehicles[i]->speed, 15.0f) << scene.cars[i]->name();
    }
    // The dot product of two unit vectors is the cosine of the angle between them, and 0.99 is
    // about 8 degrees. Steering alone turns a wheel about its up axis and would leave the value
    // near 1, so this needs rolling.
    EXPECT_LT(engine::Vector3::Dot(wheelUp(), up0), 0.99f) << "wheels turn";
    // The visual wheel sits where its collider puts it and is steered like it.
    engine::WheelCollider* wc = circler.FrontLeftWheelCollider->WheelCollider();
    ASSERT_NE(wc, nullptr);
    engine::Vector3 pos;
    engine::Quaternion rot;
    // The call fills both values; the check below compares the position alone.
    wc->GetWorldPose(pos, rot);
    EXPECT_LT((circler.FrontLeftWheelTransform->position() - pos).magnitude(), 0.1f);
    // The sign is dropped because the test does not care which way the circle goes.
    EXPECT_GT(std::fabs(wc->steerAngle()), 2.0f) << "the circle steers its front wheels";
    const engine::Vector3 axle = circler.FrontLeftWheelTransform->right(), body = circler.transform().right();
    // A smaller cosine means a larger angle, so the visible axle must be turned more than 1.5
    // degrees from the body's. That leaves half a degree of slack against the 2 degrees asked of
    // the collider.
    EXPECT_LT(engine::Vector3::Dot(axle, body), std::cos(1.5f * engine::kDeg2Rad)) << "the wheel is steered";
}

/// Runs the demo offscreen with an input script and records the player's frames.
std::vector<DemoFrame> KeySession(const std::string& name, const std::string& script, int frames) {
    const std::string path = (std::filesystem::temp_directory_path() / ("orvik-demo-" + name)).string();
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the demo opens it.
    std::ofstream(path, std::ios::binary) << script;
    std::vector<DemoFrame> trace;
    ::testing::internal::CaptureStdout();
    const int rc = RunDemo({"--offscreen", "--width", "96", "--height", "54", "--quality", "0", "--vehicles",
                            "1", "--frames", std::to_string(frames), "--input-script", path},
                           [&](const DemoFrame& f) { trace.push_back(f); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A failed run is recorded but the trace is still returned, perhaps short or empty. Callers
    // therefore assert its size before they index it.
    EXPECT_EQ(rc, 0) << out;
    std::remove(path.c_str());
    return trace;
}

TEST(OrvikDemoKeys, WHeldDrivesThePlayerForwardAndSHeldStopsIt) {
    const std::vector<DemoFrame> trace = KeySession("drive.json", R"([
        {"t": 0.3, "down": "W"}, {"t": 4.3, "up": "W"},
        {"t": 4.3, "down": "S"}, {"t": 7.5, "up": "S"}])",
                                                    int(7.5 * 60));
    // 7.5 s at 60 frames a second is 450 frames. The small allowance still covers the latest time
    // looked up below, 4.3 s.
    ASSERT_GE(trace.size(), 440u);
    // Turns a time into a frame index: 0.25 s gives 15 - 1 = 14, the fifteenth frame. A time under
    // 1/60 s would wrap below zero, and at() would throw.
    auto at = [&](double t) { return trace.at(size_t(t * 60) - 1); };
    const DemoFrame& start = trace.front();
    // The lookup returns a copy; binding it to a const reference keeps that copy alive to the end
    // of the test.
    const DemoFrame& released = at(4.3);
    EXPECT_LT(engine::Vector3::Dot(at(0.25).position - start.position, start.forward), 0.1f)
        << "nothing moves it before the key";
    EXPECT_GT(released.speedKmh, 20.0f);
    // Projecting the movement on the starting heading gives metres driven forward, with a negative
    // value for backward, whichever way the track points.
    const float ahead = engine::Vector3::Dot(released.position - start.position, start.forward);
    EXPECT_GT(ahead, 10.0f) << "moved forward";
    // S brakes to a stop (held on, the gearbox would then select reverse).
    const DemoFrame* stopped = nullptr;
    // Looks for the first near-standstill after S goes down. Without the time condition the parked
    // car at the start would match at once.
    for (const DemoFrame& f : trace)
        if (f.t > 4.3 && std::fabs(f.speedKmh) < 1.0f) {
            stopped = &f;
            break;
        }
    ASSERT_NE(stopped, nullptr) << "S held stops the car; at the end " << trace.back().speedKmh << " km/h";
    EXPECT_LT(stopped->t, 7.5);
    // Compared with the distance at the moment W was released, this rules out a car that passed
    // through zero speed while rolling back.
    EXPECT_GT(engine::Vector3::Dot(stopped->position - start.position, start.forward), ahead)
        << "it stopped further along, not back where it started";
}

TEST(OrvikDemoKeys, ChangeCameraKeyCyclesTheViewOncePerPress) {
    const std::vector<DemoFrame> trace = KeySession("camera.json", R"([
        {"t": 0.2, "down": "C"}, {"t": 0.5, "up": "C"},
        {"t": 0.8, "down": "C"}, {"t": 0.85, "up": "C"}])",
                                                    66);
    ASSERT_FALSE(trace.empty());
    // The list holds the starting view and then one entry per change, so a view held over many
    // frames appears once. The first press lasts 0.3 s, about 18 frames; a key acting on each of
    // them would add extra entries.
    std::vector<int> modes{trace.front().cameraMode};
    for (const DemoFrame& f : trace)
        if (f.cameraMode != modes.back()) modes.push_back(f.cameraMode);
    ASSERT_EQ(modes.size(), 3u) << "one change per press, none on release";
    EXPECT_EQ(modes[0], int(Orvik_Camera::CameraMode::TPS));
    EXPECT_EQ(modes[1], int(Orvik_Camera::CameraMode::FPS));
    EXPECT_EQ(modes[2], int(Orvik_Camera::CameraMode::WHEEL));
}

TEST(OrvikDemoKeys, BadInputScriptsAreRefusedWithTheEventNamed) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"t": 1})", "array"},
        {R"([{"t": 1, "down": "NoSuchKey"}])", "event 0: unknown key"},
        {R"([{"t": 1}])", "event 0: missing \"down\""},
        {R"([{"t": 0, "down": "W"}, {"t": -1, "up": "W"}])", "event 1: \"t\""},
        {R"([{"t": 0, "down": "W", "up": "W"}])", "event 0: one of"},
        {R"([{"t": 0, "press": "W"}])", "unknown member"},
    };
    // Events are counted from 0 in the messages. The script with a good first event and a negative
    // time in the second must therefore name event 1, which shows that the fault is pinned to its
    // own event.
    for (const auto& c : cases) {
        std::vector<KeyEvent> keys;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, keys, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    std::vector<KeyEvent> keys;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript(R"([{"t": 2, "up": "left shift"}, {"t": 1, "down": "Left Shift"}])", keys, error))
        << error;
    ASSERT_EQ(keys.size(), 2u);
    // The script lists the release at 2 s before the press at 1 s, so the press can come first
    // only by sorting. Its two spellings of the key differ in case and must still give one
    // scancode.
    EXPECT_TRUE(keys[0].down) << "sorted by time";
    EXPECT_EQ(keys[0].scancode, keys[1].scancode);
}

} // namespace
