// Cost of the sound. First the audio update of 50 sedans from shipped content at full throttle
// (every one of their sources: the engine layers, idle, wind, brake, reversing and the wheels'
// skid sources): the vehicles' per-frame sound work plus the audio system's frame, on the null
// output and on OpenAL Soft (the loopback device, so the OpenAL calls are real but nothing is
// mixed). Target: <= 0.2 ms per frame. Then offline rendering of one car's 10 s launch, heard 6 m
// behind it: the whole run (physics, vehicle and sound) and the mixing alone, as multiples of real
// time. Target: >= 50x for the whole run.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 0.02f;
constexpr int kVehicles = 50;
constexpr int kWarmFrames = 100;
constexpr int kTimedFrames = 500;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Track {
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::unique_ptr<engine::AudioSystem> audio;
    std::vector<Orvik_CarControllerV4*> cars;
    std::shared_ptr<Orvik_Inputs> inputs = std::make_shared<Orvik_Inputs>();

    bool Build(engine::AudioOutput output, int vehicles) {
        world.BeginPlay();
        physics = std::make_unique<engine::PhysicsWorld>(world);
        world.time.fixedDeltaTime = kDt;
        engine::AudioSystemOptions options;
        options.output = output;
        audio = std::make_unique<engine::AudioSystem>(world, options);
        if (audio->output() != output) return false;
        std::vector<engine::ContentError> errors;
        if (!engine::SceneLoader::LoadScene("test-track", &errors)) return false;
        auto sedan = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        if (!sedan) return false;
        inputs->throttleInput = 1;
        for (int i = 0; i < vehicles; ++i) {
            const engine::Vector3 at{static_cast<float>(i % 10) * 8.0f - 36.0f, 0.15f,
                                     static_cast<float>(i / 10) * 14.0f - 560.0f};
            engine::SceneObject* o = engine::Instantiate(*sedan, at, engine::Quaternion::identity());
            auto* car = o->GetComponent<Orvik_CarControllerV4>();
            car->OverrideInputs(inputs);
            cars.push_back(car);
        }
        engine::SceneObject* ears = engine::SceneObject::Create("Listener");
        ears->transform().setPosition(cars.front()->transform().position() + engine::Vector3{0, 1, -6});
        ears->AddComponent<engine::AudioListener>();
        return true;
    }
    ~Track() {
        audio.reset();
        cars.clear();
    }
};

/// ms per frame of the vehicles' sound work and the audio system's frame.
bool UpdateCost(engine::AudioOutput output, double& ms, size_t& sources) {
    Track track;
    if (!track.Build(output, kVehicles)) return false;
    for (int i = 0; i < kWarmFrames; ++i) track.world.Step(kDt);
    double seconds = 0;
    for (int i = 0; i < kTimedFrames; ++i) {
        track.world.Step(kDt); // the frame moves the cars on; its sound work is repeated and timed
        const auto t0 = Clock::now();
        for (Orvik_CarControllerV4* car : track.cars) car->Audio();
        track.audio->Update();
        seconds += Seconds(t0, Clock::now());
    }
    ms = seconds / kTimedFrames * 1000;
    sources = track.audio->sourceCount();
    return true;
}

} // namespace

int main() {
    orvik_sim::RegisterEverything();
    bool ok = true;
    for (engine::AudioOutput output : {engine::AudioOutput::Null, engine::AudioOutput::Offline}) {
        double ms = 0;
        size_t sources = 0;
        if (!UpdateCost(output, ms, sources)) {
            std::fprintf(stderr, "audio_bench: the track, the sedan or the output did not load\n");
            return 1;
        }
        const char* name = output == engine::AudioOutput::Null ? "null output" : "OpenAL Soft";
        std::printf("audio update, %d sedans (%zu sources), %s: %.3f ms per frame (target <= 0.2)\n",
                    kVehicles, sources, name, ms);
        ok = ok && ms <= 0.2;
    }

    // One car's launch rendered offline, frame by frame, as orvik-sim --audio does.
    Track track;
    if (!track.Build(engine::AudioOutput::Offline, 1)) return 1;
    std::vector<float> out;
    double stepSeconds = 0, renderSeconds = 0, t = 0;
    const int frames = static_cast<int>(10.0 / kDt);
    for (int i = 0; i < frames; ++i) {
        const auto a = Clock::now();
        track.world.Step(kDt);
        const auto b = Clock::now();
        out.clear();
        track.audio->RenderUntil(t += kDt, out);
        renderSeconds += Seconds(b, Clock::now());
        stepSeconds += Seconds(a, b);
    }
    const double whole = t / (stepSeconds + renderSeconds), mixing = t / renderSeconds;
    std::printf(
        "offline rendering, one car, %.0f s launch at 48 kHz stereo: %.0fx real time for the whole run "
        "(target >= 50), the mixing alone %.0fx\n",
        t, whole, mixing);
    ok = ok && whole >= 50;
    return ok ? 0 : 1;
}
