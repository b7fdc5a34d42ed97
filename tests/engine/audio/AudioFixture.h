/*
 * Runs the world and the sound on one clock, so tests can measure audio without a device. Each
 * frame steps the world first and then renders up to the new time into one buffer, which grows
 * until it is cleared. A test makes a clip with a generator, plays it through a source, and often
 * runs briefly and clears the buffer so that the start is left out of the measurement.
 */
#pragma once
// A world with an offline audio output and helpers to make clips and render frames.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace audio_test {

inline std::shared_ptr<engine::AudioClip> Sine(double hz, double seconds, int rate = 48000,
                                               float amplitude = 0.5f) {
    std::vector<float> s(size_t(seconds * rate));
    // A looped tone joins without a jump only if hz * seconds is whole: 440 Hz for 1.0 s is 440
    // full cycles.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return std::make_shared<engine::AudioClip>("sine", rate, 1, std::move(s));
}

inline std::shared_ptr<engine::AudioClip> Noise(double seconds, int rate = 48000, float amplitude = 0.3f) {
    // The fixed seed gives the same noise on each call, so filtered and unfiltered runs can be
    // compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> s(size_t(seconds * rate));
    for (float& v : s) v = u(random);
    return std::make_shared<engine::AudioClip>("noise", rate, 1, std::move(s));
}

struct OfflineWorld {
    engine::World world;
    std::unique_ptr<engine::AudioSystem> audio;
    std::vector<float> out; ///< stereo, interleaved
    double t = 0;
    float frame = 1.0f / 50.0f;

    explicit OfflineWorld(engine::AudioOutput output = engine::AudioOutput::Offline) {
        world.BeginPlay();
        engine::AudioSystemOptions options;
        options.output = output;
        audio = std::make_unique<engine::AudioSystem>(world, options);
        EXPECT_EQ(audio->output(), output) << audio->outputDescription();
    }
    // The audio system was built on the world, so it goes first.
    ~OfflineWorld() { audio.reset(); }

    /// Steps the world frame by frame for `seconds` and renders the sound of each frame.
    void Run(double seconds) {
        const double end = t + seconds;
        // Only whole frames are run: 0.05 s takes three and ends near 0.06, and the next run
        // counts from there.
        while (t < end - 1e-9) {
            world.Step(frame);
            t += frame;
            audio->RenderUntil(t, out);
        }
    }
    /// Forgets what was rendered so far.
    void Clear() { out.clear(); }

    engine::AudioSource* Source(const std::shared_ptr<engine::AudioClip>& clip, engine::Vector3 at = {},
                                bool loop = true) {
        engine::SceneObject* o = engine::SceneObject::Create("source");
        o->transform().setPosition(at);
        auto* s = o->AddComponent<engine::AudioSource>();
        s->Stop();
        s->setClip(clip);
        s->setLoop(loop);
        s->Play();
        return s;
    }
};

} // namespace audio_test
