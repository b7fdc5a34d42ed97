// The night track rendered offscreen: the player's car standing at the start with its low beams
// on, looked at by a camera placed for each check. Brightness is measured from the pixels at the
// screen points of known world places (the road ahead, the ground beside it, each lamp's lens).
#include "apps/orvik-demo/DemoScene.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Vector3;
using LT = Orvik_Light::LightType;

class NightLightsPicture : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 180;

    void SetUp() override {
        engine::WindowOptions wo;
        wo.width = kW;
        wo.height = kH;
        wo.offscreen = true;
        wo.hidden = true;
        wo.vsync = false;
        ASSERT_TRUE(window.Open(wo)) << "no offscreen GL: " << window.lastError();
        window.setWorld(&world);
        world.AddSubsystem(&window);
        renderer = std::make_unique<engine::Renderer>(world, &window);
        renderer->presentEachFrame = false; // keep the frame in the back buffer to read it
        engine::Renderer::SetQuality(2);
        physics = std::make_unique<engine::PhysicsWorld>(world);
        world.BeginPlay();
        orvik_demo::DemoSceneOptions so;
        so.vehicles = 1;
        so.playerDrive = orvik_sim::DriveKind::Idle;
        so.night = true;
        std::string error;
        ASSERT_TRUE(orvik_demo::BuildDemoScene(so, scene, error)) << error;
        car = scene.vehicles.front();
        engine::SceneObject* eye = engine::SceneObject::Create("Night Camera");
        eye->setTag("MainCamera");
        camera = eye->AddComponent<engine::Camera>();
        ASSERT_TRUE(car->lowBeamHeadLightsOn) << "the night switches the headlights on";
        // The test drives the pedals itself through the player's override record.
        scene.drivers.front()->setEnabled(false);
        inputs = scene.drivers.front()->inputs.get();
        ASSERT_NE(inputs, nullptr);
        *inputs = Orvik_Inputs{};
    }
    void TearDown() override {
        physics.reset();
        renderer.reset();
    }

    /// The scene camera at a place in the car's frame, looking at another.
    void Look(const Vector3& from, const Vector3& at) {
        engine::Transform& t = camera->transform();
        t.setPosition(car->transform().TransformPoint(from));
        t.LookAt(car->transform().TransformPoint(at));
    }
    void Run(float seconds, float dt = 1.0f / 60.0f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) world.Step(dt);
    }
    void Read() {
        int w = 0, h = 0;
        pixels = window.ReadPixels(w, h);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
    }
    /// Mean of R+G+B (0..765) over the (2r+1)² pixels around where a world point shows.
    float Brightness(const Vector3& world, int r = 1) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        EXPECT_GT(s.z, 0.0f) << "in front of the camera";
        const int cx = int(s.x), cy = kH - 1 - int(s.y);
        EXPECT_TRUE(cx - r >= 0 && cx + r < kW && cy - r >= 0 && cy + r < kH)
            << "on screen: " << cx << ", " << cy;
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, cy - r); y <= std::min(kH - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(kW - 1, cx + r); ++x) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 4;
                sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
                ++n;
            }
        return n ? float(sum / n) : 0.0f;
    }
    Vector3 Ground(float x, float z) const { return car->transform().TransformPoint({x, 0.02f, z}); }
    Orvik_Light* Lamp(LT type, bool left) const {
        for (const auto& l : car->AllLights())
            if (l && l->lightType == type &&
                (car->transform().InverseTransformPoint(l->transform().position()).x < 0) == left &&
                (type != LT::Indicator ||
                 car->transform().InverseTransformPoint(l->transform().position()).z < 0))
                return l.get();
        ADD_FAILURE() << "no lamp of type " << int(type);
        return nullptr;
    }
    /// A crash right on the lamp, through the car's damage record. The body's dents are switched
    /// off, so the lens stays where it was and the picture shows only what the lamp does.
    void Break(Orvik_Light* lamp) {
        car->damage.meshDeformation = false;
        if (!car->damage.initialized) car->damage.Initialize(*car);
        car->damage.OnCollisionWithRay(lamp->transform().position(), 4.0f);
        ASSERT_TRUE(lamp->broken);
    }

    engine::World world;
    engine::Window window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::PhysicsWorld> physics;
    orvik_demo::DemoScene scene;
    engine::Camera* camera = nullptr;
    Orvik_CarControllerV4* car = nullptr;
    Orvik_Inputs* inputs = nullptr;
    std::vector<uint8_t> pixels;
};

TEST_F(NightLightsPicture, HeadlightsLightTheRoadAheadAndABrokenOneStaysDarkUntilRepaired) {
    Look({0, 3.0f, -4.5f}, {0, 0, 12});
    Run(0.6f);
    Read();
    window.Screenshot(::testing::TempDir() + "night_headlights.png");
    // The low beams reach the road 9 m ahead; 9 m to the side lies outside both 90° cones.
    const float ahead = Brightness(Ground(0, 9), 2), side = Brightness(Ground(-9, 9), 2);
    EXPECT_GT(ahead, 4.0f * std::max(side, 3.0f)) << "lit " << ahead << " vs unlit " << side;
    car->lowBeamHeadLightsOn = false;
    Run(0.1f);
    Read();
    const float dark = Brightness(Ground(0, 9), 2);
    EXPECT_GT(ahead, 4.0f * std::max(dark, 3.0f)) << "the same road with the lights off: " << dark;

    // One headlight broken: the road ahead gets about half the light, and keeps getting only that.
    car->lowBeamHeadLightsOn = true;
    Orvik_Light* left = Lamp(LT::HeadLight, true);
    Break(left);
    Run(0.5f);
    Read();
    const float oneLamp = Brightness(Ground(0, 9), 2);
    EXPECT_LT(oneLamp, 0.7f * ahead) << "both " << ahead << ", one " << oneLamp;
    EXPECT_GT(oneLamp, 0.3f * ahead);
    Run(1.0f);
    Read();
    EXPECT_NEAR(Brightness(Ground(0, 9), 2), oneLamp, 0.05f * ahead) << "stays dark";
    car->Repair();
    Run(0.6f);
    Read();
    EXPECT_FALSE(left->broken);
    EXPECT_NEAR(Brightness(Ground(0, 9), 2), ahead, 0.12f * ahead) << "lit again after the repair";
}

TEST_F(NightLightsPicture, BrakeLightsBrightenTheIndicatorBlinksAndABrokenLampStaysDark) {
    Look({0, 1.4f, -6.5f}, {0, 0.8f, 0});
    Run(0.5f);
    Read();
    Orvik_Light* brakeL = Lamp(LT::BrakeLight, true);
    Orvik_Light* brakeR = Lamp(LT::BrakeLight, false);
    const float tail = Brightness(brakeL->transform().position());
    inputs->brakeInput = 0.8f; // firm, but short of the automatic reverse at 0.9
    Run(0.3f);
    Read();
    window.Screenshot(::testing::TempDir() + "night_brake.png");
    const float brake = Brightness(brakeL->transform().position());
    EXPECT_GT(brake, 1.4f * tail) << "tail " << tail << ", braking " << brake;
    EXPECT_NEAR(Brightness(brakeR->transform().position()), brake, 0.1f * brake);
    inputs->brakeInput = 0.0f;

    // The left indicator through the hub: sampled at 30 frames a second for 2.5 s.
    Orvik_Events::Event_OnIndicatorLeft();
    const Vector3 ind = Lamp(LT::Indicator, true)->transform().position();
    const Vector3 other = Lamp(LT::Indicator, false)->transform().position();
    const float dt = 1.0f / 30.0f;
    std::vector<float> samples, others;
    for (int f = 0; f < 75; ++f) {
        world.Step(dt);
        Read();
        samples.push_back(Brightness(ind));
        others.push_back(Brightness(other));
    }
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    ASSERT_GT(*hi, *lo + 100.0f) << "the lens blinks";
    const float mid = 0.5f * (*lo + *hi);
    int lit = 0;
    std::vector<float> rises;
    for (size_t i = 0; i < samples.size(); ++i) {
        lit += samples[i] > mid;
        if (i > 0 && samples[i] > mid && samples[i - 1] <= mid) rises.push_back(float(i) * dt);
    }
    EXPECT_NEAR(lit / float(samples.size()), 0.5f, 0.08f) << "lit for half of each period";
    ASSERT_GE(rises.size(), 2u);
    for (size_t i = 1; i < rises.size(); ++i)
        EXPECT_NEAR(rises[i] - rises[i - 1], 1.0f, 2.5f * dt) << "one blink a second";
    const auto [olo, ohi] = std::minmax_element(others.begin(), others.end());
    EXPECT_LT(*ohi - *olo, 20.0f) << "the right indicator stays dark";
    Orvik_Events::Event_OnIndicatorLeft();

    // The left brake lamp broken: dark while braking, until the car is repaired.
    Break(brakeL);
    inputs->brakeInput = 0.8f;
    Run(1.0f);
    Read();
    EXPECT_LT(Brightness(brakeL->transform().position()), 0.6f * Brightness(brakeR->transform().position()));
    car->Repair();
    Run(0.5f);
    Read();
    EXPECT_NEAR(Brightness(brakeL->transform().position()), Brightness(brakeR->transform().position()),
                0.1f * brake);
}

} // namespace
