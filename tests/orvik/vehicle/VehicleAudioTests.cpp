// The vehicle's sound: which sources a vehicle makes for each engine layout, the engine mix's
// layer weights and pitch, wind, brake hiss, reversing, one-shots, and the mix rendered offline.
#include "VehicleTestFixture.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFilter.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"
#include "tests/engine/audio/AudioMeasure.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using AT = Orvik_CarControllerV4::AudioType;
namespace am = audio_measure;

// Finds the source by its path below the vehicle, giving null when no child has that name. The
// tests rely on that null to show that a source was not made or has already been removed.
engine::AudioSource* SourceNamed(Orvik_CarControllerV4& car, const std::string& name) {
    engine::Transform* t = car.transform().Find("All Audio Sources/" + name);
    return t ? t->sceneObject().GetComponent<engine::AudioSource>() : nullptr;
}

// Keeps the children in hierarchy order, so comparing the result with a list checks the order of
// the sources as well as their names. A vehicle without the parent object gives an empty list.
std::vector<std::string> SourceNames(Orvik_CarControllerV4& car) {
    std::vector<std::string> names;
    if (engine::Transform* all = car.transform().Find("All Audio Sources"))
        for (engine::Transform* c : all->children()) names.push_back(c->sceneObject().name());
    return names;
}

// Meant to be called from a MakeVehicle tune callback, which runs while the object is still
// inactive, so the clip paths are set before the vehicle creates its sources.
void ShippedEngineClips(Orvik_CarControllerV4& v) {
    v.engineClipIdle = "Sounds/Engine Idle";
    v.engineClipLow = "Sounds/Engine Low";
    v.engineClipMed = "Sounds/Engine Medium";
    v.engineClipHigh = "Sounds/Engine High";
    v.engineClipLowOff = "Sounds/Engine Low Off";
    v.engineClipMedOff = "Sounds/Engine Medium Off";
    v.engineClipHighOff = "Sounds/Engine High Off";
    v.engineStartClip = "Sounds/Engine Start";
}

TEST_F(VehicleTest, CreatesTheSourcesOfEachEngineLayout) {
    // Expected in every layout, Off included, and always after the engine layers.
    const std::vector<std::string> effects = {"Engine Sound Idle AudioSource", "Reverse Sound AudioSource",
                                              "Wind Sound AudioSource", "Brake Sound AudioSource"};
    // Layers are listed in hierarchy order: all on-load layers from high to low, then their
    // off-load twins in the same order.
    struct Case {
        AT type;
        std::vector<std::string> layers;
    } cases[] = {
        {AT::OneSource, {"Engine Sound High AudioSource", "Engine Sound High Off AudioSource"}},
        {AT::TwoSource,
         {"Engine Sound High AudioSource", "Engine Sound Low AudioSource",
          "Engine Sound High Off AudioSource", "Engine Sound Low Off AudioSource"}},
        {AT::ThreeSource,
         {"Engine Sound High AudioSource", "Engine Sound Medium AudioSource", "Engine Sound Low AudioSource",
          "Engine Sound High Off AudioSource", "Engine Sound Medium Off AudioSource",
          "Engine Sound Low Off AudioSource"}},
        {AT::Off, {}},
    };
    for (const Case& c : cases) {
        auto* car = MakeVehicle([&](Orvik_CarControllerV4& v) {
            v.audioType = c.type;
            ShippedEngineClips(v);
        });
        std::vector<std::string> expected = c.layers;
        expected.insert(expected.end(), effects.begin(), effects.end());
        EXPECT_EQ(SourceNames(*car), expected) << "type " << int(c.type);
        for (const std::string& name : expected) {
            engine::AudioSource* s = SourceNamed(*car, name);
            ASSERT_NE(s, nullptr) << name;
            EXPECT_TRUE(s->loop()) << name;
            EXPECT_EQ(s->spatialBlend(), 1.0f) << name;
            EXPECT_EQ(s->dopplerLevel(), 0.5f) << name;
            // Every source starts at zero volume, because most of them already play and would
            // otherwise be heard before the first sound update.
            EXPECT_EQ(s->volume(), 0.0f) << name;
            // The spaces on both sides matter: they pick out "High Off AudioSource" but not "High
            // AudioSource".
            const bool off = name.find(" Off ") != std::string::npos;
            auto* lp = s->sceneObject().GetComponent<engine::AudioLowPassFilter>();
            // Checked in both directions: each off-load twin has the low-pass filter and no other
            // source has one.
            EXPECT_EQ(lp != nullptr, off) << name;
            if (lp) {
                EXPECT_EQ(lp->cutoffFrequency(), 3000.0f);
            }
            // The loops run silently from the start and are then shaped by volume and pitch. The
            // reversing beeper is the exception: it is started and stopped by the gearbox.
            EXPECT_EQ(s->isPlaying(), name != "Reverse Sound AudioSource") << name;
        }
        EXPECT_EQ(SourceNamed(*car, "NOS Blow"), nullptr); // neither nitrous nor turbo
    }
    // Dedicated off-load clips play unfiltered; nitrous and turbo add their sources.
    auto* car = MakeVehicle([](Orvik_CarControllerV4& v) {
        v.audioType = AT::OneSource;
        // Without the automatic off sounds the off-load layer must use its own clip, which is why
        // the clip path is checked below along with the absence of a filter.
        v.autoCreateEngineOffSounds = false;
        v.useNOS = v.useTurbo = true;
        ShippedEngineClips(v);
    });
    engine::AudioSource* highOff = SourceNamed(*car, "Engine Sound High Off AudioSource");
    ASSERT_NE(highOff, nullptr);
    EXPECT_EQ(highOff->sceneObject().GetComponent<engine::AudioLowPassFilter>(), nullptr);
    EXPECT_EQ(highOff->clip()->assetPath(), "Sounds/Engine High Off");
    engine::AudioSource* turbo = SourceNamed(*car, "Turbo Sound AudioSource");
    ASSERT_NE(turbo, nullptr);
    auto* hp = turbo->sceneObject().GetComponent<engine::AudioHighPassFilter>();
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->cutoffFrequency(), 10000.0f);
    EXPECT_EQ(hp->resonance(), 10.0f);
    EXPECT_EQ(turbo->minDistance(), 0.1f);
    EXPECT_EQ(turbo->maxDistance(), 0.5f);
    engine::AudioSource* blow = SourceNamed(*car, "NOS Blow");
    ASSERT_NE(blow, nullptr);
    EXPECT_FALSE(blow->loop());
    EXPECT_FALSE(blow->isPlaying());
    engine::AudioSource* nos = SourceNamed(*car, "NOS Sound AudioSource");
    ASSERT_NE(nos, nullptr);
    // This source already has an audible volume at creation, so only its not playing keeps it
    // quiet.
    EXPECT_EQ(nos->volume(), 0.5f);
    EXPECT_FALSE(nos->isPlaying());
}

// Weights at a fraction r of the red line: below half, low = r / 0.5 and medium = 1.5 × that − 0.5;
// from half, low = 1 − 0.75 r and medium = 1 − 0.5 r; high = 2r − 1 (each clamped to 0..1).
TEST_F(VehicleTest, EngineLayerWeightsOfEachLayout) {
    // At r = 0.25, low is 0.25 / 0.5 = 0.5 and medium is 1.5 × 0.5 − 0.5 = 0.25. The points 0.499
    // and 0.5 pin the jump between the two formulas, where low drops from 0.998 to 0.625. The
    // point 1.3 must equal 1.0, which shows that r is limited at the red line; unlimited, low
    // would be 1 − 0.975 = 0.025.
    struct Weights {
        float r, low, med, high;
    } points[] = {{0.0f, 0.0f, 0.0f, 0.0f},    {1.0f / 6, 1.0f / 3, 0.0f, 0.0f},
                  {0.25f, 0.5f, 0.25f, 0.0f},  {0.499f, 0.998f, 0.997f, 0.0f},
                  {0.5f, 0.625f, 0.75f, 0.0f}, {0.75f, 0.4375f, 0.625f, 0.5f},
                  {1.0f, 0.25f, 0.5f, 1.0f},   {1.3f, 0.25f, 0.5f, 1.0f}};
    for (AT type : {AT::OneSource, AT::TwoSource, AT::ThreeSource}) {
        auto* car = MakeVehicle([&](Orvik_CarControllerV4& v) { v.audioType = type; });
        const float V = car->maxEngineSoundVolume;
        // One car serves all points and throttles, so the weights must come from the current
        // values alone. Smoothing from one call to the next would fail here.
        for (const Weights& w : points)
            for (float T : {1.0f, 0.0f, 0.3f}) {
                car->engineRunning = true;
                car->engineRPM = w.r * car->maxEngineRPM;
                car->throttleInput = T;
                // Called directly, without a world step, so nothing else can change the engine
                // speed and throttle set just above.
                car->EngineSounds();
                const std::string at = "type " + std::to_string(int(type)) + " r " + std::to_string(w.r) +
                                       " throttle " + std::to_string(T);
                // With a single layer there is nothing to blend, so it keeps full weight at any
                // engine speed, even at r = 0.
                const float high = type == AT::OneSource ? 1.0f : w.high;
                EXPECT_NEAR(car->engineSoundHigh->volume(), V * high * T, 1e-4) << at;
                // The throttle splits a layer between its two twins and their sum stays V ×
                // weight. With weight 0.5 and throttle 0.3 the on-load twin gets 0.15 V and the
                // off-load twin 0.35 V.
                EXPECT_NEAR(car->engineSoundHighOff->volume(), V * high * (1 - T), 1e-4) << at;
                if (type != AT::OneSource) {
                    EXPECT_NEAR(car->engineSoundLow->volume(), V * w.low * T, 1e-3) << at;
                    EXPECT_NEAR(car->engineSoundLowOff->volume(), V * w.low * (1 - T), 1e-3) << at;
                }
                if (type == AT::ThreeSource) {
                    EXPECT_NEAR(car->engineSoundMed->volume(), V * w.med * T, 1e-3) << at;
                    EXPECT_NEAR(car->engineSoundMedOff->volume(), V * w.med * (1 - T), 1e-3) << at;
                }
                const float pitch = 0.75f + 1.0f * std::min(w.r, 1.0f);
                EXPECT_NEAR(car->engineSoundHigh->pitch(), pitch, 1e-4) << at;
                EXPECT_NEAR(car->engineSoundIdle->pitch(), pitch, 1e-4) << at;
                // Idle fades as the engine speeds up and is gone at the red line: at r = 0.25 it
                // is 0.85 × 0.75 = 0.6375. Throttle has no part in it.
                EXPECT_NEAR(car->engineSoundIdle->volume(), 0.85f * (1 - std::min(w.r, 1.0f)), 1e-4) << at;
            }
    }
}

TEST_F(VehicleTest, StoppedEngineHoldsTheLayersSilentAndOffSilencesThem) {
    auto* car = MakeVehicle([](Orvik_CarControllerV4& v) {
        v.audioType = AT::ThreeSource;
        v.RunEngineAtAwake = false;
        ShippedEngineClips(v);
    });
    // A high engine speed is left in place to show that the stopped engine, not a low speed, is
    // what silences the layers.
    car->engineRPM = 3000;
    car->EngineSounds();
    EXPECT_FALSE(car->engineRunning);
    for (auto* s :
         {&car->engineSoundHigh, &car->engineSoundMed, &car->engineSoundLow, &car->engineSoundHighOff,
          &car->engineSoundMedOff, &car->engineSoundLowOff, &car->engineSoundIdle})
        EXPECT_EQ((*s)->pitch(), 0.0f);
    EXPECT_EQ(car->engineSoundIdle->volume(), 0.0f);

    car->maxEngineRPM = 0; // guarded: 0.001 is used
    car->engineRunning = true;
    car->EngineSounds();
    // An unguarded division of 3000 by 0 would be infinite and could spread into volume and pitch.
    // With the guard the fraction is huge but finite, and it is limited to 1 like any speed over
    // the red line.
    EXPECT_TRUE(std::isfinite(car->engineSoundHigh->volume()));
    EXPECT_TRUE(std::isfinite(car->engineSoundIdle->pitch()));

    // The car was built with three layers, so this covers switching off a layout whose sources
    // already exist. Pitch goes back to 1 here, unlike the 0 of a stopped engine.
    car->audioType = AT::Off;
    car->EngineSounds();
    for (auto* s : {&car->engineSoundHigh, &car->engineSoundIdle, &car->engineSoundLowOff}) {
        EXPECT_EQ((*s)->volume(), 0.0f);
        EXPECT_EQ((*s)->pitch(), 1.0f);
    }
    EXPECT_FALSE(car->engineSoundHigh->isPlaying());
    EXPECT_FALSE(car->engineSoundIdle->isPlaying());
    EXPECT_TRUE(car->engineSoundHighOff->isPlaying()); // off-load twins are silenced, not stopped
}

TEST_F(VehicleTest, WindAndBrakeHiss) {
    auto* car = MakeVehicle({}, 2);
    const Orvik_Settings* s = Orvik_Core::Settings();
    ASSERT_NE(s, nullptr);
    car->speed = 150;
    car->Audio();
    EXPECT_NEAR(car->windSound->volume(), s->maxWindSoundVolume * 0.5f, 1e-5);
    EXPECT_GE(car->windSound->pitch(), 0.9f);
    EXPECT_LE(car->windSound->pitch(), 1.0f);

    // Front wheels: the vehicle's first two. Full pedal on both and a turning wheel: full hiss.
    std::vector<Orvik_WheelCollider*> wheels =
        car->sceneObject().GetComponentsInChildren<Orvik_WheelCollider>();
    ASSERT_EQ(wheels.size(), 2u);
    car->FrontLeftWheelCollider = wheels[0];
    car->FrontRightWheelCollider = wheels[1];
    for (auto* w : wheels) w->WheelCollider()->setBrakeTorque(car->brakeTorque);
    const float rpm = wheels[0]->WheelRPM();
    car->Audio();
    // The hiss grows with wheel speed up to 50 rpm: 25 rpm gives half and anything above 50 gives
    // full. A wheel turning backwards gives none.
    const float w = std::min(std::max(rpm / 50.0f, 0.0f), 1.0f);
    EXPECT_NEAR(car->brakeSound->volume(), s->maxBrakeSoundVolume * w, 1e-5);
    car->direction = -1;
    car->Audio();
    EXPECT_EQ(car->brakeSound->volume(), 0.0f);
    // No brake torque at all: no division by zero, no hiss.
    car->direction = 1;
    // Only the controller's torque is cleared. The wheels keep the torque they were given above,
    // so the pedal share would be divided by zero.
    car->brakeTorque = 0;
    car->Audio();
    EXPECT_EQ(car->brakeSound->volume(), 0.0f);
}

TEST_F(VehicleTest, ReversingBeeperFollowsSpeedAndSurvivesAZeroFirstGear) {
    for (int firstGearTop : {60, 0}) {
        auto* car = MakeVehicle();
        // The gears must exist before the first one's top speed can be replaced.
        car->InitGears();
        ASSERT_FALSE(car->gears.empty());
        car->gears[0].maxSpeed = firstGearTop;
        car->direction = -1;
        car->speed = 15;
        car->AutomaticGearbox();
        // At 15 against a top speed of 60 the beeper is at 0.25. A top speed of 0 has no usable
        // ratio and must give exactly 1, neither infinity nor NaN.
        const float expected = firstGearTop > 0 ? 15.0f / float(firstGearTop) : 1.0f;
        EXPECT_NEAR(car->reversingSound->volume(), expected, 1e-5) << firstGearTop;
        EXPECT_NEAR(car->reversingSound->pitch(), expected, 1e-5);
        EXPECT_TRUE(car->reversingSound->isPlaying());
        car->direction = 1;
        car->AutomaticGearbox();
        EXPECT_FALSE(car->reversingSound->isPlaying());
        EXPECT_EQ(car->reversingSound->volume(), 0.0f);
        EXPECT_EQ(car->reversingSound->pitch(), 0.0f);
        // Backwards once more and forwards again: it beeps and is silenced again each time.
        car->direction = -1;
        car->AutomaticGearbox();
        EXPECT_TRUE(car->reversingSound->isPlaying());
        car->direction = 1;
        car->AutomaticGearbox();
        EXPECT_FALSE(car->reversingSound->isPlaying());
    }
}

TEST_F(VehicleTest, SkidSoundFadesOutStopsAndIsStoppedAgainAfterASlipOrARestart) {
    auto* car = MakeVehicle({}, 1);
    world.Step(0.02f); // the wheel makes its skid source when it starts
    auto* wheel = car->sceneObject().GetComponentInChildren<Orvik_WheelCollider>();
    ASSERT_NE(wheel, nullptr);
    ASSERT_TRUE(wheel->audioSource);
    engine::AudioSource& skid = *wheel->audioSource;
    engine::RigidBody* body = wheel->Rigid();
    ASSERT_NE(body, nullptr);

    // A full slip on a moving car brings the skid sound in: k = 5/s * 0.02 s = 0.1 of the way to
    // the ground's volume per step.
    body->setVelocity({0.0f, 0.0f, 10.0f});
    wheel->totalSlip = 10.0f;
    // Audio is called without stepping the world, so each call sees the same 0.02 s frame. From
    // silence, 30 calls reach 1 − 0.9^30, about 96 % of the ground's volume.
    for (int i = 0; i < 30; ++i) wheel->Audio();
    ASSERT_TRUE(skid.isPlaying());
    const float v0 = skid.volume();
    // The step count below needs a start above 0.05; otherwise the logarithm's ratio would be zero
    // or negative.
    ASSERT_GT(v0, 0.05f);

    // Without the slip it falls by 0.1 of itself per step and stops, silent, on the first step
    // that takes it under 0.05: after n = ceil(ln(0.05 / v0) / ln 0.9) steps.
    wheel->totalSlip = 0.0f;
    // For example, v0 = 0.5 gives ln 0.1 / ln 0.9 = 21.9, so n = 22: after 21 steps the volume is
    // 0.055, after 22 it is 0.049 and the sound stops.
    const int n = static_cast<int>(std::ceil(std::log(0.05f / v0) / std::log(0.9f)));
    for (int i = 0; i < n - 1; ++i) wheel->Audio();
    EXPECT_TRUE(skid.isPlaying());
    EXPECT_NEAR(skid.volume(), v0 * std::pow(0.9f, float(n - 1)), 1e-4);
    wheel->Audio();
    EXPECT_FALSE(skid.isPlaying());
    EXPECT_EQ(skid.volume(), 0.0f);

    // A slip plays it again, and the step after the slip fades and stops it again.
    body->setVelocity({});
    wheel->totalSlip = 10.0f;
    wheel->Audio();
    EXPECT_TRUE(skid.isPlaying());
    wheel->totalSlip = 0.0f;
    wheel->Audio();
    EXPECT_FALSE(skid.isPlaying());

    // Re-enabled, the source plays on awake again: the first step without a slip stops it.
    car->sceneObject().SetActive(false);
    // Reactivation starts the source outside the wheel's Audio call. The wheel therefore has to
    // look at the source itself; a remembered "already stopped" would leave it playing.
    car->sceneObject().SetActive(true);
    wheel->Audio();
    EXPECT_FALSE(skid.isPlaying());
}

TEST_F(VehicleTest, OneShotsRemoveThemselvesAfterTheirClip) {
    auto* car = MakeVehicle([](Orvik_CarControllerV4& v) {
        v.RunEngineAtAwake = false;
        ShippedEngineClips(v);
    });
    car->StartEngine();
    engine::AudioSource* start = SourceNamed(*car, "Engine Start AudioSource");
    ASSERT_NE(start, nullptr);
    // The length is copied now because the source's object will be gone after the run below, and
    // this raw pointer must not be used from then on.
    const float startLength = start->clip()->length();
    ASSERT_GT(startLength, 0.5f);
    EXPECT_EQ(start->minDistance(), 1.0f);
    EXPECT_EQ(start->maxDistance(), 10.0f);

    const Orvik_Settings* s = Orvik_Core::Settings();
    ASSERT_FALSE(s->crashClips.empty());
    // An impulse of 5000 gives half the maximum crash volume. The Ref is kept because it turns
    // false once its source is destroyed, which is how the removal is seen later.
    engine::Ref<engine::AudioSource> crash = Orvik_VehicleAudio::CrashSound(*car, 5000.0f);
    ASSERT_TRUE(crash);
    EXPECT_EQ(car->crashSound, crash);
    EXPECT_NEAR(crash->volume(), s->maxCrashSoundVolume * 0.5f, 1e-5);
    EXPECT_EQ(crash->sceneObject().name(), "Crash Sound AudioSource");
    const float crashLength = crash->clip()->length();

    car->InitGears();
    car->GearShiftUp();
    engine::Ref<engine::AudioSource> shift = car->gearShiftingSound;
    ASSERT_TRUE(shift);

    // Waits for the longer of the two measured clips plus a small margin. The gear shift clip is
    // not measured, so it has to be no longer than that for its check to hold.
    Run(std::max(startLength, crashLength) + 0.1f);
    EXPECT_EQ(SourceNamed(*car, "Engine Start AudioSource"), nullptr);
    EXPECT_FALSE(crash);
    EXPECT_FALSE(shift);
    EXPECT_TRUE(car->engineRunning);

    car->useCollisionAudio = false;
    // With collision audio off the call returns an empty Ref instead of making a source.
    EXPECT_FALSE(Orvik_VehicleAudio::CrashSound(*car, 5000.0f));
}

// The mix heard 6 m behind the car: the dominant frequency is the clips' firing frequency (75 Hz
// at pitch 1) times the pitch of the engine speed, P = 0.75 + (1.75 − 0.75) × rpm / red line.
TEST_F(VehicleTest, RenderedEnginePitchFollowsEngineSpeed) {
    engine::AudioSystemOptions options;
    options.output = engine::AudioOutput::Offline;
    engine::AudioSystem audio(world, options);
    ASSERT_EQ(audio.output(), engine::AudioOutput::Offline);
    engine::SceneObject* ears = engine::SceneObject::Create("Listener");
    ears->transform().setPosition({0, 1, -6});
    ears->AddComponent<engine::AudioListener>();

    auto* car = MakeVehicle([](Orvik_CarControllerV4& v) {
        v.audioType = AT::ThreeSource;
        ShippedEngineClips(v);
    });
    auto inputs = std::make_shared<Orvik_Inputs>();
    // The car shares this record, so the throttle written in the loop below reaches it without
    // another override.
    car->OverrideInputs(inputs);
    std::vector<float> out;
    // Runs on through all the renders and is never reset, since each call renders up to an
    // absolute time.
    double t = 0;
    for (auto [rpm, throttle] : {std::pair{800.0f, 0.0f}, std::pair{6000.0f, 1.0f}}) {
        inputs->throttleInput = throttle;
        car->OverrideRPM(rpm);
        // Ten steps, 0.2 s, let the mix settle at the new engine speed; their samples are thrown
        // away so the previous case cannot colour the measurement. The world steps before each
        // render so the audio uses the updated sources.
        for (int i = 0; i < 10; ++i) world.Step(0.02f), audio.RenderUntil(t += 0.02, out);
        out.clear();
        for (int i = 0; i < 40; ++i) world.Step(0.02f), audio.RenderUntil(t += 0.02, out);
        const double pitch = 0.75 + rpm / car->maxEngineRPM;
        // The 45 to 200 Hz band holds every possible result, from 75 × 0.75 = 56 Hz to 75 × 1.75 =
        // 131 Hz, and keeps out higher harmonics that might be louder.
        const double f = am::DominantFrequency(am::Mono(out), 48000, 45, 200);
        EXPECT_NEAR(f, 75.0 * pitch, 75.0 * pitch * 0.03) << rpm << " rpm";
    }
    // A stopped engine is silent (the wind and brake sources are silent at rest too).
    car->KillEngine();
    // Renders and drops the first 0.1 s after the stop, so the tail of the running engine does not
    // count against the silence measured next.
    for (int i = 0; i < 5; ++i) world.Step(0.02f), audio.RenderUntil(t += 0.02, out);
    out.clear();
    for (int i = 0; i < 25; ++i) world.Step(0.02f), audio.RenderUntil(t += 0.02, out);
    EXPECT_LT(am::Rms(am::Mono(out)), 1e-5);
}

} // namespace
