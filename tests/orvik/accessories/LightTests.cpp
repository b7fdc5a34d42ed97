// Vehicle lights: which switch lights which lamp and how far, the fade, the indicators' blink by
// the vehicle's timer and side, crash breakage and repair through the damage record, flare
// brightness, emissive lenses, trails, and the hub's light commands reaching the lamps.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/LensFlare.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_Damage.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using LT = Orvik_Light::LightType;
using IO = Orvik_CarControllerV4::IndicatorsOn;
using engine::Vector3;

// Builds cars from short lists of lamps, flips the car's switches, steps the world and reads the
// real light's intensity, range, angle, flare, lens or trail. An entry gives a lamp's kind, its
// place on the car and the full intensity that its light starts with. With the controller off, a
// test owns the switches and the blink timer; with it on, the controller runs the timer and the
// damage and hub tests go through it. Intensities fade over several frames, so most checks first
// run the world for a while.
struct Lamp {
    LT type = LT::HeadLight;
    Vector3 at{0, 0.8f, 2.2f};
    float intensity = 2.0f;
};

// The fixture remembers the lamps of the latest car. Building another car replaces that list, so a
// test that needs an earlier lamp must keep its own pointer.
class LightTest : public VehicleTest {
protected:
    LightTest() { Orvik_RegisterLightTypes(); } // the damage record's light calls

    /// A vehicle carrying the given lamps (all made before it activates, so each lamp sees the
    /// others). `driven`: the controller runs (inputs, indicator timer); otherwise it is switched
    /// off and the test sets its switches.
    Orvik_CarControllerV4* MakeCar(const std::vector<Lamp>& wanted, bool driven = false) {
        engine::SceneObject* obj = engine::SceneObject::Create("Car");
        obj->SetActive(false);
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        // The list must hold this car's lamps alone, in the order of `wanted`, because tests
        // address them by index.
        lamps.clear();
        for (const Lamp& s : wanted) {
            engine::SceneObject* o = engine::SceneObject::Create("Lamp");
            o->transform().SetParent(&obj->transform(), false);
            o->transform().setLocalPosition(s.at);
            auto* l = o->AddComponent<engine::Light>();
            l->type = engine::LightType::Spot;
            // The lamp takes this value as its defaultIntensity and then starts dark, so it has to
            // be set before the car is activated.
            l->intensity = s.intensity;
            auto* lamp = o->AddComponent<Orvik_Light>();
            lamp->lightType = s.type;
            lamps.push_back(lamp);
        }
        obj->SetActive(true);
        // Done after activation, so the controller has been activated but no longer changes the
        // switches or the indicator timer.
        if (!driven) car->setEnabled(false);
        return car;
    }
    // The comma makes the car first and then returns its single lamp; the car stays reachable
    // through CarController().
    Orvik_Light* MakeLamp(Lamp one = {}) { return MakeCar({one}), lamps.front(); }
    /// A car with one high-beam headlight at its origin, its flare watched by a main camera.
    struct FlaredLamp {
        Orvik_CarControllerV4* car;
        Orvik_Light* lamp;
        engine::LensFlare* flare;
        engine::SceneObject* camera;
    };
    FlaredLamp MakeFlaredHighBeam() {
        engine::SceneObject* camObj = engine::SceneObject::Create("Camera");
        camObj->setTag("MainCamera");
        auto* cam = camObj->AddComponent<engine::Camera>();
        // At the car's origin the lamp shares the car's position and heading, so distances and
        // angles in the flare tests can be read straight from the car's transform.
        auto* car = MakeCar({{LT::HeadLight, {0, 0, 0}}});
        Orvik_Light* l = lamps.front();
        // The flare and the camera are added after the car is active, so they are assigned to the
        // lamp by hand.
        auto* flare = l->sceneObject().AddComponent<engine::LensFlare>();
        l->lensFlare = flare;
        l->mCamera = cam;
        // The high beam keeps the lamp level, whereas the low beam would tilt its axis 10° down
        // and change the angle to the camera.
        car->highBeamHeadLightsOn = true;
        return {car, l, flare, camObj};
    }
    static float I(Orvik_Light* l) { return l->LightSource()->intensity; }

    // These are bare pointers: they dangle once the car is destroyed, until the next MakeCar
    // refills the list.
    std::vector<Orvik_Light*> lamps;
};

// ------------------------------------------------------------------------------------ the rules

TEST_F(LightTest, EachKindOfLampFollowsItsSwitch) {
    struct Case {
        const char* what;
        std::vector<LT> lamps; ///< the first is checked; the others change its rule
        std::function<void(Orvik_CarControllerV4&)> set;
        float intensity; ///< of the first lamp after 1 s; 2 = its own, fully on
        // A value of -1 means the case does not check that property. The spot angle is compared
        // whenever a range is given, so the two are filled in together.
        float range = -1, spot = -1, tilt = -1;
    } cases[] = {
        {"headlight off", {LT::HeadLight}, [](auto&) {}, 0},
        {"low beam", {LT::HeadLight}, [](auto& c) { c.lowBeamHeadLightsOn = true; }, 2, 50, 90, 10},
        {"high beam", {LT::HeadLight}, [](auto& c) { c.highBeamHeadLightsOn = true; }, 2, 100, 45, 0},
        {"both beams: high",
         {LT::HeadLight},
         [](auto& c) { c.lowBeamHeadLightsOn = c.highBeamHeadLightsOn = true; },
         2,
         100,
         45,
         0},
        {"low-beam lamp beside a high-beam lamp ignores the high beam",
         {LT::HeadLight, LT::HighBeamHeadLight},
         [](auto& c) { c.highBeamHeadLightsOn = true; },
         0},
        {"low-beam lamp beside a high-beam lamp",
         {LT::HeadLight, LT::HighBeamHeadLight},
         [](auto& c) { c.lowBeamHeadLightsOn = true; },
         2,
         50,
         90,
         0},
        {"high-beam lamp",
         {LT::HighBeamHeadLight},
         [](auto& c) { c.highBeamHeadLightsOn = true; },
         2,
         200,
         45},
        {"high-beam lamp, low beam only",
         {LT::HighBeamHeadLight},
         [](auto& c) { c.lowBeamHeadLightsOn = true; },
         0},
        {"brake", {LT::BrakeLight}, [](auto& c) { c.brakeInput = 0.1f; }, 2},
        {"brake released", {LT::BrakeLight}, [](auto& c) { c.brakeInput = 0.09f; }, 0},
        {"tail light: 0.25, not scaled by the lamp's own",
         {LT::BrakeLight},
         [](auto& c) { c.lowBeamHeadLightsOn = true; },
         0.25f},
        {"no tail glow beside a park light",
         {LT::BrakeLight, LT::ParkLight},
         [](auto& c) { c.lowBeamHeadLightsOn = true; },
         0},
        {"park light", {LT::ParkLight}, [](auto& c) { c.lowBeamHeadLightsOn = true; }, 2},
        {"reverse", {LT::ReverseLight}, [](auto& c) { c.direction = -1; }, 2},
        {"reverse in neutral", {LT::ReverseLight}, [](auto& c) { c.direction = 0; }, 0},
        {"interior", {LT::Interior}, [](auto& c) { c.interiorLightsOn = true; }, 2},
        {"interior off", {LT::Interior}, [](auto& c) { c.lowBeamHeadLightsOn = true; }, 0},
    };
    // A case's first lamp is under test and the rest are there for their influence: a high-beam
    // lamp stops a headlight from answering the high beam and from tilting, and a park light takes
    // the tail glow away from the brake light. The brake threshold is inclusive, lit at 0.1 and
    // dark at 0.09.
    for (const Case& c : cases) {
        std::vector<Lamp> wanted;
        for (LT t : c.lamps) wanted.push_back({t});
        auto* car = MakeCar(wanted);
        c.set(*car);
        // Long enough for the fade to come within the 1e-3 tolerance of its target.
        Run(1.0f);
        Orvik_Light* l = lamps.front();
        EXPECT_NEAR(I(l), c.intensity, 1e-3f) << c.what;
        if (c.range >= 0) {
            EXPECT_FLOAT_EQ(l->LightSource()->range, c.range) << c.what;
            EXPECT_FLOAT_EQ(l->LightSource()->spotAngle, c.spot) << c.what;
        }
        if (c.tilt >= 0) {
            // Tilted toward the road: the beam's axis points that many degrees below the horizon.
            const Vector3 f = l->transform().forward();
            // The forward vector has unit length, so its drop is the sine of the tilt: f.y =
            // -0.1736 gives 10°.
            EXPECT_NEAR(std::asin(-f.y) * engine::kRad2Deg, c.tilt, 0.01f) << c.what;
        }
        // Destroyed at once, so the next case does not run beside this car.
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(LightTest, ExternalLampIsLeftToOtherCode) {
    Orvik_Light* l = MakeLamp({LT::External});
    auto* car = l->CarController();
    car->lowBeamHeadLightsOn = car->highBeamHeadLightsOn = car->interiorLightsOn = true;
    car->brakeInput = 1;
    // Neither 0 nor the lamp's own 2, so both switching it off and driving it to full would show.
    // All of the car's switches set above are on to tempt it.
    l->LightSource()->intensity = 0.7f;
    Run(0.5f);
    EXPECT_FLOAT_EQ(I(l), 0.7f);
}

TEST_F(LightTest, FadeClosesInertiaTimesTwentyOfTheGapPerSecondAndSwitchesOffAtOnce) {
    Orvik_Light* l = MakeLamp({LT::Interior});
    EXPECT_FLOAT_EQ(l->defaultIntensity, 2.0f) << "taken from the light";
    EXPECT_FLOAT_EQ(I(l), 0.0f) << "fades in from dark";
    l->CarController()->interiorLightsOn = true;
    world.Step(0.02f); // 0.02 × 1 × 20 = 0.4 of the gap
    EXPECT_NEAR(I(l), 0.8f, 1e-5f);
    world.Step(0.02f);
    EXPECT_NEAR(I(l), 0.8f + 0.4f * 1.2f, 1e-5f);
    // Half the inertia halves the step: 0.02 × 0.5 × 20 = 0.2 of the remaining 2 - 1.28 = 0.72,
    // which ends at 1.424.
    l->inertia = 0.5f;
    world.Step(0.02f);
    EXPECT_NEAR(I(l), 1.28f + 0.2f * 0.72f, 1e-5f);
    // Off does not fade: the lamp falls from 1.424 to 0 in one frame.
    l->CarController()->interiorLightsOn = false;
    world.Step(0.02f);
    EXPECT_EQ(I(l), 0.0f) << "a target below 0.05 is dark at once";
    // With both beams off a headlight keeps its last beam while it goes dark.
    Orvik_Light* h = MakeLamp({LT::HeadLight});
    h->CarController()->highBeamHeadLightsOn = true;
    Run(0.1f);
    // Range and angle are the high beam's 100 and 45; falling back to the low beam's 50 and 90
    // would be visible while the lamp goes out.
    h->CarController()->highBeamHeadLightsOn = false;
    Run(0.1f);
    EXPECT_EQ(I(h), 0.0f);
    EXPECT_FLOAT_EQ(h->LightSource()->range, 100.0f);
    EXPECT_FLOAT_EQ(h->LightSource()->spotAngle, 45.0f);
}

TEST_F(LightTest, RenderModeComesFromTheSettingsUnlessOverridden) {
    const Orvik_Settings* s = Orvik_Core::Settings();
    ASSERT_NE(s, nullptr);
    using M = engine::LightRenderMode;
    // The expected mode follows the settings as they stand, so changing one of these switches in
    // the settings does not break the test.
    auto mode = [](bool vertex) { return vertex ? M::ForceVertex : M::ForcePixel; };
    EXPECT_EQ(MakeLamp({LT::HeadLight})->LightSource()->renderMode, mode(s->useHeadLightsAsVertexLights));
    EXPECT_EQ(MakeLamp({LT::BrakeLight})->LightSource()->renderMode, mode(s->useBrakeLightsAsVertexLights));
    EXPECT_EQ(MakeLamp({LT::Indicator})->LightSource()->renderMode,
              mode(s->useIndicatorLightsAsVertexLights));
    EXPECT_EQ(MakeLamp({LT::External})->LightSource()->renderMode, mode(s->useOtherLightsAsVertexLights));
    EXPECT_EQ(MakeLamp({LT::Interior})->LightSource()->renderMode, M::Auto) << "keeps its own";
}

// ------------------------------------------------------------------------------------ indicators

TEST_F(LightTest, IndicatorsBlinkOnceASecondOnTheirSideWithATick) {
    struct Case {
        IO state;
        bool left, right, centre; ///< which lamps blink
    } cases[] = {
        {IO::Off, false, false, false},
        {IO::Left, true, false, true},
        {IO::Right, false, true, true},
        {IO::All, true, true, true},
    };
    for (const Case& c : cases) {
        // Left, right and centre by the sign of the local x. The centre lamp belongs to both sides
        // and so blinks with either. The controller is left running because it advances the timer
        // that the blinking follows.
        auto* car = MakeCar({{LT::Indicator, {-0.8f, 0.8f, 2.2f}},
                             {LT::Indicator, {0.8f, 0.8f, 2.2f}},
                             {LT::Indicator, {0.0f, 0.8f, 2.2f}}},
                            true);
        car->indicatorsOn = c.state;
        // Starting at the beginning of a period makes the 4 s cover four whole blinks.
        car->indicatorTimer = 0;
        std::vector<int> lit(3, 0), switches(3, 0);
        std::vector<bool> was(3, false);
        const int frames = 200; // 4 s at 50 Hz
        for (int f = 0; f < frames; ++f) {
            world.Step(0.02f);
            for (size_t i = 0; i < 3; ++i) {
                // Half of the full intensity of 2 separates lit from dark, so the fading frames do
                // not blur the count.
                const bool on = I(lamps[i]) > 1.0f;
                lit[i] += on;
                // Counts changes in both directions. The lamp starts out as dark, so its first
                // lighting is counted too: 4 s at two changes a second make 8.
                switches[i] += on != was[i];
                was[i] = on;
            }
        }
        const bool expected[3] = {c.left, c.right, c.centre};
        for (size_t i = 0; i < 3; ++i) {
            if (expected[i]) {
                // Lit for the first half of each 1 s period: half the frames, two switches a second.
                EXPECT_NEAR(lit[i] / double(frames), 0.5, 0.04) << int(c.state) << " lamp " << i;
                EXPECT_NEAR(switches[i], 8, 1) << int(c.state) << " lamp " << i;
            } else {
                EXPECT_EQ(lit[i], 0) << int(c.state) << " lamp " << i;
            }
        }
        // The bound is checked just where lamps blink, because it is the blinking lamps that wrap
        // the timer.
        if (c.state != IO::Off) {
            EXPECT_LE(car->indicatorTimer, 1.0f) << "blinking lamps wrap the vehicle's timer";
        }
        // All three share the one ticking source on the vehicle.
        engine::Transform* tick = car->transform().Find("All Audio Sources/Indicator Sound AudioSource");
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(lamps[0]->indicatorSound.get(), tick->GetComponent<engine::AudioSource>());
        EXPECT_EQ(lamps[2]->indicatorSound.get(), lamps[0]->indicatorSound.get());
        int sources = 0;
        // Find returns a single match and would hide duplicates. Counting the siblings of the same
        // name shows whether three lamps made three sources.
        for (engine::Transform* t : tick->parent()->children())
            sources += t->sceneObject().name() == tick->sceneObject().name();
        EXPECT_EQ(sources, 1);
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(LightTest, TickStartsAtTheStartOfTheLitHalfAndStopsInTheDarkHalf) {
    // The controller is off, so the timer stays where the test puts it and single moments of the
    // period can be checked.
    auto* car = MakeCar({{LT::Indicator, {-0.8f, 0.8f, 2.2f}}});
    Orvik_Light* l = lamps.front();
    engine::AudioSource* tick = l->indicatorSound.get();
    ASSERT_NE(tick, nullptr);
    EXPECT_FALSE(tick->isPlaying()) << "made silent";
    car->indicatorsOn = IO::Left;
    // The tick belongs to the start of the lit half: 0.03 starts it, while 0.2 is lit but too late
    // to start one.
    car->indicatorTimer = 0.2f; // lit half, but past the start: no tick yet
    world.Step(0.02f);
    EXPECT_FALSE(tick->isPlaying());
    car->indicatorTimer = 0.03f;
    world.Step(0.02f);
    EXPECT_TRUE(tick->isPlaying());
    // Past the middle of the 1 s period the lamp is dark, and the sound must stop with it.
    car->indicatorTimer = 0.6f;
    world.Step(0.02f);
    EXPECT_FALSE(tick->isPlaying());
    // A timer that has reached the full period is set to 0 by the lamp itself, as the controller
    // is off here.
    car->indicatorTimer = 1.0f;
    world.Step(0.02f);
    EXPECT_EQ(car->indicatorTimer, 0.0f) << "reset on reaching 1";
}

// ------------------------------------------------------------------------------------ damage

TEST_F(LightTest, CrashBreaksALampAtItsBreakPoint) {
    struct Case {
        float impulse;
        bool breakable;
        bool broken;
        float strength;
    } cases[] = {
        {3.2f, true, false, 36.0f},    {3.25f, true, true, 35.0f}, {10.0f, true, true, 0.0f},
        {10.0f, false, false, 100.0f}, {NAN, true, false, 100.0f},
    };
    for (const Case& c : cases) {
        Orvik_Light* l = MakeLamp();
        l->isBreakable = c.breakable;
        l->OnCollision(c.impulse);
        EXPECT_EQ(l->broken, c.broken) << c.impulse;
        EXPECT_NEAR(l->strength, c.strength, 1e-3f) << c.impulse;
        // The second hit matters for lamps that are already broken: their strength has to stay
        // where the breaking hit left it.
        l->OnCollision(1.0f);
        if (c.broken) {
            EXPECT_NEAR(l->strength, c.strength, 1e-3f) << "a broken lamp takes no more";
        }
    }
}

TEST_F(LightTest, BrokenLampStaysDarkUntilTheVehicleIsRepaired) {
    auto* car = MakeCar({{LT::HeadLight, {-0.6f, 0.8f, 2.2f}}, {LT::HeadLight, {0.6f, 0.8f, 2.2f}}}, true);
    car->useDamage = true;
    car->lowBeamHeadLightsOn = true;
    Run(0.5f);
    ASSERT_NEAR(I(lamps[0]), 2.0f, 1e-3f);
    // A hit right on the left lamp, hard enough to break it; the right one is 1.2 m away (outside
    // the 0.5 m radius) and stays whole.
    car->damage.Initialize(*car);
    // Both lamps must be in the damage record, otherwise the hit below could not reach them and
    // the right one would stay whole for the wrong reason.
    ASSERT_EQ(car->damage.GetLights().size(), 2u);
    car->damage.OnCollisionWithRay(lamps[0]->transform().position(), 4.0f);
    EXPECT_TRUE(lamps[0]->broken);
    EXPECT_FALSE(lamps[1]->broken);
    // The beams stay on for another 2 s, long enough for a lamp that merely flickered out to come
    // back. The right lamp shows that the switch still works.
    Run(2.0f);
    EXPECT_EQ(I(lamps[0]), 0.0f) << "dark while broken, beams on";
    EXPECT_NEAR(I(lamps[1]), 2.0f, 1e-3f);
    car->Repair();
    // Time for the fade back up from dark; the repair resets the damage and not the intensity.
    Run(0.5f);
    EXPECT_FALSE(lamps[0]->broken);
    EXPECT_FLOAT_EQ(lamps[0]->strength, 100.0f);
    EXPECT_NEAR(I(lamps[0]), 2.0f, 1e-3f) << "lit again after the repair";
}

// ------------------------------------------------------------------------------------ flares

TEST_F(LightTest, FlareDimsWithDistanceAndAngleAndNeverGoesNegative) {
    struct Case {
        LT type;
        float d, angle, expected;
    } cases[] = {
        {LT::HeadLight, 4, 0, 0.5f},      // (4/4 × 1.5)/3
        {LT::HeadLight, 8, 0, 0.25f},     // 4/d
        {LT::HeadLight, 4, 50, 0.25f},    // half way to 100°
        {LT::HeadLight, 4, 100, 0.0f},    // nothing at 100°
        {LT::HeadLight, 4, 150, 0.0f},    // behind the lamp: no negative flare
        {LT::BrakeLight, 4, 180, 0.0f},   //
        {LT::External, 4, 150, 0.5f},     // undirected lamps ignore the angle
        {LT::Interior, 4, 180, 0.5f},     //
        {LT::HeadLight, 0.001f, 0, 0.0f}, // too close to measure
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Orvik_Light::FlareBrightness(c.type, c.d, c.angle, 1.5f), c.expected, 1e-5f)
            << int(c.type) << " " << c.d << " m " << c.angle << "°";
}

TEST_F(LightTest, FlareOnTheLampFollowsTheCameraAtTheRefreshRate) {
    auto [car, l, flare, camObj] = MakeFlaredHighBeam();
    // In front of the lamp, 4 m out along its axis; then behind it.
    camObj->transform().setPosition(l->transform().TransformPoint({0, 0, 4}));
    // The flare is multiplied by the light's current intensity, so the lamp has to finish fading
    // in to 2 before 0.5 × 2 = 1 can be expected.
    Run(1.0f);
    EXPECT_NEAR(flare->brightness, 0.5f * 2.0f, 1e-3f) << "flare × the light's intensity";
    camObj->transform().setPosition(l->transform().TransformPoint({0, 0, -4}));
    Run(0.2f);
    EXPECT_EQ(flare->brightness, 0.0f);
    EXPECT_GE(l->finalFlareBrightness, 0.0f);
    // refreshRate 0 stops the updates: the flare keeps its last brightness.
    camObj->transform().setPosition(l->transform().TransformPoint({0, 0, 4}));
    // The camera is back at the place that gave 1, so a flare still at 0 shows that no update took
    // place.
    l->refreshRate = 0;
    Run(0.2f);
    EXPECT_EQ(flare->brightness, 0.0f);
}

TEST_F(LightTest, FlareFollowsTheCarMovingUnderAStillCamera) {
    // The camera stays put and the car moves: the flare must see the lamp's own position and
    // heading, not only the camera's.
    auto [car, l, flare, camObj] = MakeFlaredHighBeam();
    // The lamp is at the car's origin, so the camera is 4 m away at first and 2 m away once the
    // car stands at z = 2: 4/2 × 1.5 / 3 × 2 = 2.
    camObj->transform().setPosition({0, 0, 4});
    struct Step {
        Vector3 carAt;
        float carYaw;     ///< degrees
        float brightness; ///< 4/d × 1.5 / 3 × (1 - angle/100°) × intensity 2
    };
    // The final step repeats the second one, which shows that the flare recovers after being dark
    // and does not stay at 0.
    const Step steps[] = {
        {{0, 0, 0}, 0, 1.0f},   // 4 m, on the lamp's axis
        {{0, 0, 2}, 0, 2.0f},   // driven 2 m toward the camera
        {{0, 0, 2}, 180, 0.0f}, // turned round: the camera is behind the lamp
        {{0, 0, 2}, 0, 2.0f},   // and back
    };
    for (const Step& s : steps) {
        car->transform().setPosition(s.carAt);
        car->transform().setRotation(engine::Quaternion::Euler(0, s.carYaw, 0));
        // Lets the flare refresh after the move. In the first step it also gives the lamp time to
        // fade in.
        Run(0.5f);
        EXPECT_NEAR(flare->brightness, s.brightness, 1e-3f) << s.carAt.z << " m, " << s.carYaw << "°";
    }
}

// ------------------------------------------------------------------------------------ emission, trail

TEST_F(LightTest, EmissiveLensGlowsWithTheLampFromItsSecondUpdate) {
    auto* car = MakeCar({{LT::BrakeLight}});
    Orvik_Light* l = lamps.front();
    l->LightSource()->color = engine::Color{1, 0.1f, 0.0f, 1};
    engine::SceneObject* lens = engine::SceneObject::Create("Lens");
    lens->transform().SetParent(&l->transform(), false);
    lens->AddComponent<engine::MeshFilter>();
    auto* r = lens->AddComponent<engine::MeshRenderer>();
    r->setSharedMaterial(std::make_shared<engine::Material>(engine::ShaderKind::Unlit, "Lens"));
    // Kept for comparison: the glow must go to the renderer's own copy, or all objects sharing
    // this material would light up.
    const std::shared_ptr<engine::Material> shared = r->sharedMaterial();
    // Three records on one renderer: the first glows in the light's colour, the second white at
    // half strength with alpha, and the third names a material slot that the renderer does not
    // have.
    Orvik_Emission tinted, white, outside;
    tinted.lightRenderer = white.lightRenderer = outside.lightRenderer = r;
    tinted.noTexture = true;
    white.multiplier = 0.5f;
    white.applyAlpha = true;
    outside.materialIndex = 1;
    l->emission = {tinted, white, outside};
    l->useEmissionTexture = true;
    car->brakeInput = 1.0f;
    // The first update just prepares the record: it fetches the material and turns the keyword on,
    // leaving the colour for later updates.
    world.Step(0.02f);
    ASSERT_TRUE(l->emission[0].initialized);
    engine::Material* own = l->emission[0].material.get();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared.get()) << "the renderer's own copy";
    EXPECT_TRUE(own->IsKeywordEnabled("_EMISSION"));
    EXPECT_FALSE(shared->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(own->emissionColor, (engine::Color{0, 0, 0, 1})) << "the first update changes no colour";
    EXPECT_FALSE(l->emission[2].initialized) << "index 1 is outside the renderer's one material";
    // The lamp needs this time to reach its full 2. The expected values then use the measured k,
    // so what remains of the fade does not matter.
    Run(1.0f);
    const float k = I(l);
    ASSERT_NEAR(k, 2.0f, 1e-3f);
    // The records run in order on the one material: the white half-strength glow with alpha wins.
    EXPECT_NEAR(l->emission[0].targetColor.g, 0.1f * k, 1e-4f);
    // With k = 2 the white record's target is 0.5 × 2 = 1 per channel, alpha included, and as the
    // later record it overwrites the tinted colour.
    EXPECT_NEAR(l->emission[1].targetColor.r, 0.5f * k, 1e-4f);
    EXPECT_NEAR(own->emissionColor.r, 0.5f * k, 1e-4f);
    EXPECT_NEAR(own->emissionColor.a, 0.5f * k, 1e-4f);
    car->brakeInput = 0.0f;
    world.Step(0.02f); // the lenses follow the lamp a frame later
    world.Step(0.02f);
    // Alpha is 0 as well, unlike the 1 before the first glow, because the last record applies the
    // strength to alpha too.
    EXPECT_EQ(own->emissionColor, (engine::Color{0, 0, 0, 0})) << "dark lamp, no glow";
    EXPECT_FALSE(l->emission[2].initialized);
}

TEST_F(LightTest, TrailStreamsInTheLightsColourOnlyWhileItIsLit) {
    auto* car = MakeCar({{LT::BrakeLight}});
    Orvik_Light* l = lamps.front();
    engine::SceneObject* t = engine::SceneObject::Create("Trail");
    t->transform().SetParent(&l->transform(), false);
    auto* trail = t->AddComponent<engine::TrailRenderer>();
    l->trail = trail;
    l->LightSource()->color = engine::Color{1, 0, 0, 1};
    // The dark state is checked first, so the later emission can only come from the brake.
    Run(0.2f);
    EXPECT_FALSE(trail->emitting);
    car->brakeInput = 1;
    Run(0.2f);
    EXPECT_TRUE(trail->emitting);
    EXPECT_EQ(trail->startColor, (engine::Color{1, 0, 0, 1}));
}

// ------------------------------------------------------------------------------------ commands

TEST_F(LightTest, HubCommandsSwitchTheLamps) {
    auto* car = MakeCar({{LT::HeadLight, {-0.6f, 0.8f, 2.2f}},
                         {LT::Interior, {0, 1.2f, 0}},
                         {LT::Indicator, {-0.8f, 0.8f, 2.2f}},
                         {LT::Indicator, {0.8f, 0.8f, 2.2f}}},
                        true);
    // Runs a command and reports which lamps were lit at some moment of the following second.
    // Indicators are dark for half of it, so one frame would not do. It also means that a lamp
    // being switched off has to drop to 1 or below in its first frame, or it would count as lit.
    auto litAfter = [&](const std::function<void()>& command) {
        command();
        std::vector<bool> lit(lamps.size(), false);
        for (int f = 0; f < 50; ++f) { // a whole blink period
            world.Step(0.02f);
            for (size_t i = 0; i < lamps.size(); ++i) lit[i] = lit[i] || I(lamps[i]) > 1.0f;
        }
        return lit;
    };
    using V = std::vector<bool>;
    // The commands toggle and the car's state carries over from one line to the next, so the order
    // is part of the test. The results list headlight, interior, left and right indicator.
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnLowBeamHeadlights(); }), (V{true, false, false, false}));
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnInteriorlights(); }), (V{true, true, false, false}));
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnIndicatorLeft(); }), (V{true, true, true, false}));
    // Right replaces left: the left lamp goes dark without being switched off by a command of its
    // own.
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnIndicatorRight(); }), (V{true, true, false, true}));
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnIndicatorHazard(); }), (V{true, true, true, true}));
    // The second call of each command turns its lights off again, which leaves the car dark for
    // the high-beam check.
    EXPECT_EQ(litAfter([] {
                  Orvik_Events::Event_OnIndicatorHazard();
                  Orvik_Events::Event_OnLowBeamHeadlights();
                  Orvik_Events::Event_OnInteriorlights();
              }),
              (V{false, false, false, false}));
    // The car has no separate high-beam lamp, so its ordinary headlight answers this command.
    EXPECT_EQ(litAfter([] { Orvik_Events::Event_OnHighBeamHeadlights(); }), (V{true, false, false, false}));
    (void)car;
}

// ------------------------------------------------------------------------------------ content

TEST_F(LightTest, DemoVehiclesCarryTheirLamps) {
    Orvik_RegisterTypes();
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    ASSERT_NE(demo, nullptr);
    for (const std::string& path : demo->vehicles) {
        auto t = engine::Resources::Load<engine::Template>(path);
        ASSERT_TRUE(t) << path;
        engine::SceneObject* o = engine::Instantiate(*t, {0, 0, 0}, engine::Quaternion::identity());
        auto* car = o->GetComponent<Orvik_CarControllerV4>();
        ASSERT_NE(car, nullptr) << path;
        // Indexed by the integer value of the lamp's kind, so it needs more slots than the highest
        // value of LightType.
        int count[8] = {};
        // No frame has been stepped yet, so the lamps must be listed on the car and know their
        // light and default intensity as soon as the template is instantiated.
        for (const auto& l : car->AllLights()) {
            ASSERT_TRUE(l);
            ++count[int(l->lightType)];
            EXPECT_NE(l->LightSource(), nullptr) << path;
            EXPECT_GT(l->defaultIntensity, 0.0f) << path;
            // Lenses that glow with the lamp are the lamp's own children.
            for (const Orvik_Emission& e : l->emission)
                EXPECT_TRUE(e.lightRenderer && e.lightRenderer->transform().IsChildOf(l->transform()))
                    << path;
        }
        EXPECT_EQ(count[int(LT::HeadLight)], 2) << path;
        EXPECT_EQ(count[int(LT::BrakeLight)], 2) << path;
        EXPECT_EQ(count[int(LT::ReverseLight)], 2) << path;
        EXPECT_EQ(count[int(LT::Indicator)], 4) << path;
        EXPECT_EQ(count[int(LT::Interior)], 1) << path;
        // Headlights shine ahead, brake lights behind, each on its side of the car.
        for (const auto& l : car->AllLights()) {
            const Vector3 f = car->transform().InverseTransformDirection(l->transform().forward());
            const Vector3 p = car->transform().InverseTransformPoint(l->transform().position());
            // The sign that the beam's z must have in the car's frame: 1 for headlights, -1 for
            // brake lights, and 0 for kinds whose direction is not checked. A product above 0.9
            // means within about 26° of straight ahead or straight back.
            const float ahead = l->lightType == LT::HeadLight    ? 1.0f
                                : l->lightType == LT::BrakeLight ? -1.0f
                                                                 : 0.0f;
            EXPECT_TRUE(ahead == 0.0f || f.z * ahead > 0.9f) << path << " " << int(l->lightType);
            // Indicators choose their side by their x position, so one too near the middle would
            // blink for both sides.
            EXPECT_TRUE(l->lightType != LT::Indicator || std::fabs(p.x) > 0.5f) << path;
        }
        engine::Object::DestroyImmediate(o);
    }
}

} // namespace
