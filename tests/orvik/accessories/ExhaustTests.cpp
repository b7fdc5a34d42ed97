// The exhaust: smoke by engine, speed and throttle; lift-off flames in the rev band, nitrous
// flames, the flame's light and backfire pop; the flare's fall-off with angle.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/LensFlare.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using engine::Color;
using engine::Vector3;

// Exercises the exhaust component on a car whose controller is off, so speed, throttle, boost and
// rpm hold the values a test gives them. MakePipe builds car, smoke, flame and light; the test
// then sets the car's state, steps the world and reads emission, colour, light intensity or the
// pop's audio source. The first step after MakePipe matters, because the pop's source is made in
// it. Loops over cases destroy one car before building the next, and tests that change the shared
// settings put them back themselves.
class ExhaustTest : public VehicleTest {
protected:
    /// A parked vehicle (its controller switched off, so the test sets its state) with one pipe at
    /// the back: smoke on the pipe, a flame under it with a light of intensity 2.
    Orvik_Exhaust* MakePipe(bool withFlame = true) {
        engine::SceneObject* obj = engine::SceneObject::Create("Car");
        // The car stays inactive until the whole hierarchy stands, so the components wake with
        // their children already in place.
        obj->SetActive(false);
        car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        engine::SceneObject* pipe = engine::SceneObject::Create("Exhaust");
        pipe->transform().SetParent(&obj->transform(), false);
        pipe->transform().setLocalPosition({0.5f, 0.3f, -2.3f});
        pipe->transform().setLocalRotation(engine::Quaternion::Euler(0, 180, 0));
        smoke = pipe->AddComponent<engine::ParticleSystem>();
        auto* exhaust = pipe->AddComponent<Orvik_Exhaust>();
        if (withFlame) {
            engine::SceneObject* f = engine::SceneObject::Create("Flame");
            f->transform().SetParent(&pipe->transform(), false);
            flame = f->AddComponent<engine::ParticleSystem>();
            // Emission starts off, so any flame a test sees was switched on by the exhaust.
            flame->emissionEnabled = false;
            engine::SceneObject* l = engine::SceneObject::Create("Flame Light");
            l->transform().SetParent(&f->transform(), false);
            light = l->AddComponent<engine::Light>();
            light->intensity = 2.0f;
            // The flame is the one part assigned by hand; the smoke system on the pipe and the
            // light under the flame are left for the exhaust to find.
            exhaust->flame = flame;
        }
        obj->SetActive(true);
        // Switched off after activation and before the state is set, so the controller has been
        // activated but does not overwrite the running engine, the 900 rpm or what the test sets
        // next.
        car->setEnabled(false);
        car->engineRunning = true;
        car->engineRPM = 900;
        return exhaust;
    }

    Orvik_CarControllerV4* car = nullptr;
    engine::ParticleSystem* smoke = nullptr;
    engine::ParticleSystem* flame = nullptr;
    engine::Light* light = nullptr;
};

// The speed limit is exclusive: 19.9 km/h still smokes and exactly 20 does not. A stopped engine
// gives no smoke even at a standstill.
TEST_F(ExhaustTest, SmokesOnlyWithTheEngineRunningBelowTwentyKmh) {
    struct Case {
        bool running;
        float kmh;
        bool smokes;
    } cases[] = {
        {true, 0, true}, {true, 19.9f, true}, {true, 20.0f, false}, {true, 80, false}, {false, 0, false}};
    for (const Case& c : cases) {
        MakePipe();
        car->engineRunning = c.running;
        car->speed = c.kmh;
        Run(0.2f);
        EXPECT_EQ(smoke->emissionEnabled, c.smokes) << c.running << " " << c.kmh << " km/h";
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(ExhaustTest, SmokeGrowsWithThrottleAtLowSpeed) {
    struct Result {
        float rate, size, speed;
        int particles;
    };
    auto puff = [&](float throttle) {
        MakePipe();
        // The lifetime must exceed the 2 s run; otherwise puffs would die before the count and
        // particleCount would no longer equal the number emitted.
        smoke->startLifetime = 10.0f; // every puff stays to be counted
        car->speed = 5;
        car->throttleInput = throttle;
        Run(2.0f);
        Result r{smoke->rateOverTime, smoke->startSize, smoke->startSpeed, smoke->particleCount()};
        engine::Object::DestroyImmediate(&car->sceneObject());
        return r;
    };
    const Result light = puff(0.35f), heavy = puff(0.36f);
    EXPECT_FLOAT_EQ(light.rate, 5.0f);
    EXPECT_FLOAT_EQ(light.size, 1.0f);
    EXPECT_FLOAT_EQ(light.speed, 0.1f);
    EXPECT_FLOAT_EQ(heavy.rate, 20.0f);
    EXPECT_FLOAT_EQ(heavy.size, 4.0f);
    EXPECT_FLOAT_EQ(heavy.speed, 1.0f);
    // Puffs in 2 s: about 5/s and 20/s once emission is on (the first frame switches it on).
    EXPECT_NEAR(light.particles, 10, 2);
    EXPECT_NEAR(heavy.particles, 40, 3);
}

// A lift-off flame needs the throttle released, with 0.2 still counting as released and 0.3 not,
// and rpm in a band that holds 5000 and 5500 but not 4900 or 5600. It ends after half a second,
// while nitrous burns as long as the boost is held, at 0.75 but not at 0.7.
TEST_F(ExhaustTest, FlamesBurnOnLiftOffInTheRevBandAndWithNitrous) {
    struct Case {
        const char* what;
        float rpm, throttle, boost;
        bool useFlames;
        float burns; ///< seconds of flame out of 2
    } cases[] = {
        {"lift-off at 5200 rpm: a 0.5 s burst", 5200, 0.0f, 0, true, 0.5f},
        {"lift-off at 5000 rpm", 5000, 0.2f, 0, true, 0.5f},
        {"lift-off at 5500 rpm", 5500, 0.0f, 0, true, 0.5f},
        {"lift-off at 5600 rpm: above the band", 5600, 0.0f, 0, true, 0},
        {"lift-off at 4900 rpm: below the band", 4900, 0.0f, 0, true, 0},
        {"throttle held at 5200 rpm", 5200, 0.3f, 0, true, 0},
        {"flames switched off on the vehicle", 5200, 0.0f, 0, false, 0},
        {"nitrous at idle", 900, 1.0f, 0.75f, true, 2},
        {"nitrous at 0.7", 900, 1.0f, 0.7f, true, 0},
    };
    for (const Case& c : cases) {
        Orvik_Exhaust* e = MakePipe();
        car->engineRPM = c.rpm;
        car->throttleInput = c.throttle;
        car->boostInput = c.boost;
        car->useExhaustFlame = c.useFlames;
        float burning = 0, lit = 0;
        // 100 frames of 0.02 s make the 2 s the table refers to. A 0.5 s burst is 25 lit frames,
        // and the tolerance of 0.041 allows about two frames either way.
        for (int f = 0; f < 100; ++f) {
            world.Step(0.02f);
            burning += flame->emissionEnabled ? 0.02f : 0.0f;
            lit += light->intensity > 0 ? 0.02f : 0.0f;
        }
        EXPECT_NEAR(burning, c.burns, 0.041f) << c.what;
        EXPECT_NEAR(lit, c.burns, 0.041f) << c.what;
        // Nitrous and lift-off flames differ in colour. Cases that never burn are left out, since
        // no flame has set a colour there.
        if (c.boost >= 0.75f) {
            EXPECT_EQ(flame->startColor, e->boostFlameColor) << c.what;
            EXPECT_EQ(light->color, e->boostFlameColor) << c.what;
        } else if (c.burns > 0) {
            EXPECT_EQ(flame->startColor, e->flameColor) << c.what;
        }
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(ExhaustTest, TouchingTheThrottleRearmsTheLiftOffFlame) {
    MakePipe();
    car->engineRPM = 5200;
    // Longer than the 0.5 s burst. The throttle stays released and the rpm in the band, so this
    // also shows that the flame does not restart by itself.
    Run(1.0f);
    ASSERT_FALSE(flame->emissionEnabled) << "the burst is over";
    // One frame on the throttle is enough to rearm the burst; the next release at the same rpm
    // must light it again.
    car->throttleInput = 0.3f;
    world.Step(0.02f);
    EXPECT_FALSE(flame->emissionEnabled) << "on the throttle: no flame";
    car->throttleInput = 0.0f;
    world.Step(0.02f);
    EXPECT_TRUE(flame->emissionEnabled) << "lifted off again";
    // Stopping the engine puts everything out.
    car->engineRunning = false;
    world.Step(0.02f);
    EXPECT_FALSE(flame->emissionEnabled);
    EXPECT_FALSE(smoke->emissionEnabled);
    EXPECT_EQ(light->intensity, 0.0f);
}

TEST_F(ExhaustTest, FlameLightFlickersWithThePopsPitchOrAtItsOwnStrengthWithoutAPop) {
    Orvik_Settings* s = Orvik_Core::Settings();
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->exhaustFlameClips.empty());
    struct Range {
        float lo = 1e9f, hi = -1e9f;
    };
    // Builds a pipe with nitrous held, so the flame burns throughout, and returns the lowest and
    // highest light intensity over 200 frames. `tune` runs after the first step because
    // flameSource does not exist before it, and ahead of the sampling so that its change covers
    // all sampled frames.
    auto flicker = [&](const std::function<void(Orvik_Exhaust&)>& tune) {
        Orvik_Exhaust* e = MakePipe();
        car->boostInput = 1;
        world.Step(0.02f); // first frame: the pop is made
        if (tune) tune(*e);
        Range r;
        for (int f = 0; f < 200; ++f) {
            world.Step(0.02f);
            r.lo = std::min(r.lo, light->intensity);
            r.hi = std::max(r.hi, light->intensity);
        }
        engine::Object::DestroyImmediate(&car->sceneObject());
        return r;
    };
    // With the settings' pops: the pop plays, the flash is pitch 1 × 2 × 0.25..1.
    Range withPop = flicker([](Orvik_Exhaust& e) {
        ASSERT_TRUE(e.flameSource);
        EXPECT_EQ(e.flameSource->sceneObject().name(), "Exhaust Flame AudioSource");
        EXPECT_FLOAT_EQ(e.flameSource->minDistance(), 10.0f);
        EXPECT_FLOAT_EQ(e.flameSource->maxDistance(), 25.0f);
        EXPECT_FLOAT_EQ(e.flameSource->volume(), 0.5f);
    });
    // The light's own intensity of 2 gives the bounds: 1 × 2 × 0.25 = 0.5 and 1 × 2 × 1 = 2. The
    // spread check rules out a steady light that merely lies in the band.
    EXPECT_GE(withPop.lo, 0.5f - 1e-5f);
    EXPECT_LE(withPop.hi, 2.0f + 1e-5f);
    EXPECT_GT(withPop.hi - withPop.lo, 0.8f) << "it flickers";
    // At pitch 1.5 the ceiling is 1.5 × 2 × 1 = 3. A value above 2 cannot occur at pitch 1, so it
    // proves that the pitch reaches the light.
    Range highPop = flicker([](Orvik_Exhaust& e) { e.flameSource->setPitch(1.5f); });
    EXPECT_GT(highPop.hi, 2.0f);
    EXPECT_LE(highPop.hi, 3.0f + 1e-5f);
    // Without pops the flash uses a factor of 1: the same band as at pitch 1.
    const std::vector<std::string> clips = s->exhaustFlameClips;
    // Cleared before the pipe is built, since the pop is made in its first frame. The saved list
    // goes back right after the run because the settings object is shared.
    s->exhaustFlameClips.clear();
    Range noPop = flicker([](Orvik_Exhaust& e) { EXPECT_FALSE(e.flameSource); });
    s->exhaustFlameClips = clips;
    EXPECT_GE(noPop.lo, 0.5f - 1e-5f);
    EXPECT_LE(noPop.hi, 2.0f + 1e-5f);
    EXPECT_GT(noPop.hi, 1.5f);
}

TEST_F(ExhaustTest, BackfirePlaysOneOfTheSettingsPopsWhileTheFlameBurns) {
    Orvik_Exhaust* e = MakePipe();
    world.Step(0.02f);
    engine::AudioSource* pop = e->flameSource.get();
    ASSERT_NE(pop, nullptr);
    EXPECT_FALSE(pop->isPlaying()) << "silent until a flame";
    car->engineRPM = 5200;
    world.Step(0.02f);
    EXPECT_TRUE(pop->isPlaying());
    ASSERT_TRUE(pop->clip());
    // The rpm leaves the band long before the 0.5 s burst is over, so the flame and its pop must
    // stop at once and not run out their time.
    car->engineRPM = 3000;
    world.Step(0.02f);
    EXPECT_FALSE(pop->isPlaying()) << "stopped with the flame";
}

TEST_F(ExhaustTest, NoParticleEffectsRemovesThePipe) {
    Orvik_Settings* s = Orvik_Core::Settings();
    ASSERT_NE(s, nullptr);
    // Set before the pipe is made and reset before the check, so a failing expectation cannot
    // leave particles off for other tests.
    s->dontUseAnyParticleEffects = true;
    Orvik_Exhaust* e = MakePipe();
    // The reference tests false once the component is destroyed, which the bare pointer could not
    // show.
    engine::Ref<Orvik_Exhaust> ref = e;
    Run(0.1f);
    s->dontUseAnyParticleEffects = false;
    EXPECT_FALSE(ref);
}

TEST_F(ExhaustTest, DemoVehiclesCarryAPipeWithSmokeFlameAndFlash) {
    Orvik_RegisterTypes();
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    ASSERT_NE(demo, nullptr);
    for (const std::string& path : demo->vehicles) {
        auto t = engine::Resources::Load<engine::Template>(path);
        ASSERT_TRUE(t) << path;
        engine::SceneObject* o = engine::Instantiate(*t, {0, 0, 0}, engine::Quaternion::identity());
        world.Step(0.02f); // first frame: the pipes find their emitters
        auto pipes = o->GetComponentsInChildren<Orvik_Exhaust>();
        ASSERT_FALSE(pipes.empty()) << path;
        for (Orvik_Exhaust* e : pipes) {
            EXPECT_TRUE(e->particle) << path;
            EXPECT_TRUE(e->flame) << path;
            EXPECT_TRUE(e->flameLight) << path;
            EXPECT_TRUE(e->lensFlare) << path;
            // In the car's frame the pipe's forward must point along -z; below -0.9 means within
            // about 26° of straight back.
            EXPECT_LT(o->transform().InverseTransformDirection(e->transform().forward()).z, -0.9f)
                << path << ": the pipe blows backward";
        }
        engine::Object::DestroyImmediate(o);
    }
}

TEST_F(ExhaustTest, FlareFollowsTheCarMovingUnderAStillCamera) {
    // The camera stays put and the car moves: the flare must see the pipe's own position and
    // heading, not only the camera's. The pipe sits at (0.5, 0.3, -2.3) on the car, facing back.
    Orvik_Exhaust* e = MakePipe();
    e->lensFlare = e->sceneObject().AddComponent<engine::LensFlare>();
    engine::SceneObject* camObj = engine::SceneObject::Create("Camera");
    e->mCamera = camObj->AddComponent<engine::Camera>();
    // From the pipe at (0.5, 0.3, -2.3) the camera is 4 m to the side and 4 m behind: √32 m away
    // and 45° off the pipe's axis.
    camObj->transform().setPosition({4.5f, 0.3f, -6.3f});
    const float f = e->flareBrightness;
    struct Step {
        Vector3 carAt;
        float carYaw;   ///< degrees
        float d, angle; ///< metres and degrees from the pipe to the camera
    };
    constexpr float kDeg = 57.29578f;
    // In the turned case the yaw of 180° puts the pipe at (-0.5, 0.3, 2.3) facing +z. The camera
    // is then 5 m to the side and 8.6 m behind its back, so the distance is √(25 + 73.96) =
    // √98.96.
    const Step steps[] = {
        {{0, 0, 0}, 0, std::sqrt(32.0f), 45},                                  // back and to the side
        {{0, 0, -4}, 0, 4, 90},                                                // driven back level with it
        {{2, 0, 0}, 0, std::sqrt(20.0f), std::atan(0.5f) * kDeg},              // slid sideways toward it
        {{0, 0, 0}, 180, std::sqrt(98.96f), 180 - std::atan(5 / 8.6f) * kDeg}, // turned round
        {{0, 0, 0}, 0, std::sqrt(32.0f), 45},                                  // and back
    };
    for (const Step& s : steps) {
        car->transform().setPosition(s.carAt);
        car->transform().setRotation(engine::Quaternion::Euler(0, s.carYaw, 0));
        Run(0.1f);
        // The expected value comes from FlareBrightness itself, so this checks the distance and
        // angle fed into it; the formula has its own test below.
        EXPECT_NEAR(e->finalFlareBrightness, Orvik_Exhaust::FlareBrightness(s.d, s.angle, f), 2e-3f)
            << s.carAt.x << ", " << s.carAt.z << " m, " << s.carYaw << "°";
    }
}

// Brightness falls as 4/d, so 8 m gives half of what 4 m gives, and nearly linearly with angle:
// 45° leaves about 0.25 of the 0.5. From 90° on it stays at 0 instead of turning negative. A
// distance close to zero also gives 0, where the quotient would otherwise explode.
TEST(ExhaustFlare, DimsWithDistanceAndAngleAndDrawsNothingFromNinetyDegrees) {
    struct Case {
        float d, angle, expected;
    } cases[] = {
        {4, 0, 0.5f},   {8, 0, 0.25f},      {4, 45, 0.5f * (1 - 0.4995f)}, {4, 90, 0.0f}, {4, 91, 0.0f},
        {4, 180, 0.0f}, {0.001f, 10, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Orvik_Exhaust::FlareBrightness(c.d, c.angle, 1.0f), c.expected, 2e-3f)
            << c.d << " " << c.angle;
}

} // namespace
