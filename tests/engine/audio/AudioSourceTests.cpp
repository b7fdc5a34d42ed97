#include "tests/engine/audio/AudioFixture.h"
#include "tests/engine/audio/AudioMeasure.h"

#include "engine/audio/AudioFilter.h"
#include "engine/audio/AudioMixerGroup.h"

using audio_test::OfflineWorld;
using engine::AudioOutput;
using engine::Vector3;
namespace am = audio_measure;

TEST(AudioSource, PitchScalesTheRenderedFrequency) {
    for (float pitch : {0.5f, 1.0f, 1.75f}) {
        OfflineWorld w;
        auto* s = w.Source(audio_test::Sine(440, 1.0));
        s->setPitch(pitch);
        w.Run(0.1);
        w.Clear();
        w.Run(0.8);
        const double f = am::DominantFrequency(am::Mono(w.out), 48000, 100, 2000);
        EXPECT_NEAR(f, 440.0 * pitch, 440.0 * pitch * 0.005) << "pitch " << pitch;
    }
}

TEST(AudioSource, PitchZeroIsSilentAndHoldsThePlace) {
    OfflineWorld w;
    auto* s = w.Source(audio_test::Sine(440, 1.0), {}, false);
    w.Run(0.2);
    s->setPitch(0.0f);
    const float held = s->time();
    w.Clear();
    w.Run(2.0);
    EXPECT_LT(am::Rms(am::Mono(w.out)), 1e-4);
    EXPECT_TRUE(s->isPlaying()); // a one-second clip would have ended by now at any rate above 0
    EXPECT_FLOAT_EQ(s->time(), held);
    s->setPitch(1.0f);
    w.Clear();
    w.Run(0.2);
    EXPECT_GT(am::Rms(am::Mono(w.out)), 0.05);
}

TEST(AudioSource, NaNAndNegativeLevelsAreSilent) {
    OfflineWorld w;
    auto* s = w.Source(audio_test::Sine(440, 1.0));
    for (float bad : {std::nanf(""), -1.0f, -INFINITY}) {
        s->setVolume(bad);
        EXPECT_EQ(s->volume(), 0.0f);
        s->setVolume(1.0f);
        s->setPitch(bad);
        EXPECT_EQ(s->pitch(), 0.0f);
        s->setPitch(1.0f);
    }
    s->setVolume(std::nanf(""));
    w.Run(0.3);
    EXPECT_LT(am::Rms(am::Mono(w.out)), 1e-5);
}

// Inverse-distance roll-off between the distances: gain = min / clamp(d, min, max).
TEST(AudioSource, DistanceRollOffAndSpatialBlend) {
    struct Case {
        float distance, blend, gain;
    } cases[] = {{2, 1, 1.0f},   {10, 1, 0.5f},  {25, 1, 0.2f},
                 {100, 1, 0.1f}, {100, 0, 1.0f}, {10, 0.5f, 0.75f}};
    for (const Case& c : cases) {
        OfflineWorld w(AudioOutput::Null);
        auto* s = w.Source(audio_test::Sine(440, 1.0), {0, 0, c.distance});
        s->setMinDistance(5);
        s->setMaxDistance(50);
        s->setSpatialBlend(c.blend);
        s->setDopplerLevel(0);
        w.Run(0.04);
        EXPECT_NEAR(s->effectiveGain(), c.gain, 1e-4) << "at " << c.distance << " m, blend " << c.blend;
    }
    // The same gains reach the output: 10 m is half as loud as 2 m.
    double rms[2];
    for (int i = 0; i < 2; ++i) {
        OfflineWorld w;
        auto* s = w.Source(audio_test::Sine(440, 1.0), {0, 0, i == 0 ? 2.0f : 10.0f});
        s->setMinDistance(5);
        s->setMaxDistance(50);
        s->setSpatialBlend(1);
        w.Run(0.5);
        rms[i] = am::Rms(am::Mono(w.out), 4800);
    }
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.02);
}

TEST(AudioSource, MixerGroupListenerVolumeAndPause) {
    OfflineWorld w(AudioOutput::Null);
    auto group = std::make_shared<engine::AudioMixerGroup>("Vehicles");
    auto master = std::make_shared<engine::AudioMixerGroup>("Master");
    group->setParent(master);
    master->setVolume(0.5f);
    group->setVolume(0.8f);
    auto* a = w.Source(audio_test::Sine(440, 1.0));
    auto* b = w.Source(audio_test::Sine(440, 1.0));
    a->setOutputAudioMixerGroup(group);
    b->setIgnoreListenerVolume(true);
    b->setIgnoreListenerPause(true);
    w.audio->setListenerVolume(0.5f);
    w.Run(0.04);
    EXPECT_NEAR(a->effectiveGain(), 0.5f * 0.8f * 0.5f, 1e-5);
    EXPECT_NEAR(b->effectiveGain(), 1.0f, 1e-5);
    w.audio->setListenerPaused(true);
    w.Run(0.04);
    EXPECT_EQ(a->effectiveGain(), 0.0f);
    EXPECT_GT(b->effectiveGain(), 0.9f);
    EXPECT_TRUE(a->isPlaying()); // paused by the listener, not stopped
    master->setParent(group);    // a cycle is refused
    EXPECT_EQ(master->parent(), nullptr);
}

// Time scale 0.5 halves the rate when the game's slow motion acts on the sound; 0 pauses.
TEST(AudioSource, TimeScaleActsWhenAsked) {
    OfflineWorld w(AudioOutput::Null);
    w.audio->setFollowTimeScale(true);
    auto* s = w.Source(audio_test::Sine(440, 1.0));
    engine::Time::setTimeScale(0.5f);
    w.Run(0.04);
    EXPECT_NEAR(s->effectivePitch(), 0.5f, 1e-5);
    engine::Time::setTimeScale(0.0f);
    w.Run(0.04);
    EXPECT_EQ(s->effectiveGain(), 0.0f);
    engine::Time::setTimeScale(1.0f);
}

// A source closing at a tenth of the speed of sound: f' = f c / (c - v) at Doppler level 1.
TEST(AudioSource, DopplerShiftOfAnApproachingSource) {
    OfflineWorld w(AudioOutput::Null);
    auto* s = w.Source(audio_test::Sine(440, 1.0), {0, 0, 100});
    s->setSpatialBlend(1);
    s->setDopplerLevel(1);
    for (int i = 0; i < 5; ++i) {
        s->transform().setPosition({0, 0, 100 - 34.3f * float(w.t + w.frame)});
        w.Run(w.frame);
    }
    EXPECT_NEAR(s->effectivePitch(), 343.0f / (343.0f - 34.3f), 1e-3);
}

TEST(AudioSource, NonLoopingClipAndOneShotsEndAfterTheirLength) {
    for (AudioOutput output : {AudioOutput::Null, AudioOutput::Offline}) {
        OfflineWorld w(output);
        auto* s = w.Source(audio_test::Sine(440, 0.3), {}, false);
        s->PlayOneShot(audio_test::Sine(660, 0.5));
        w.Run(0.1);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(s->oneShotsPlaying(), 1);
        w.Run(0.3);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->oneShotsPlaying(), 1);
        w.Run(0.2);
        EXPECT_EQ(s->oneShotsPlaying(), 0);
        if (output == AudioOutput::Offline) {
            w.Clear();
            w.Run(0.2);
            EXPECT_LT(am::Rms(am::Mono(w.out)), 1e-5);
        }
    }
}

TEST(AudioFilter, LowPassAt3kHzRemovesMostEnergyAbove6kHz) {
    double share[2];
    for (int filtered = 0; filtered < 2; ++filtered) {
        OfflineWorld w;
        auto* s = w.Source(audio_test::Noise(1.0));
        if (filtered) s->sceneObject().AddComponent<engine::AudioLowPassFilter>()->setCutoffFrequency(3000);
        w.Run(0.1);
        w.Clear();
        w.Run(0.8);
        share[filtered] = am::EnergyShareAbove(am::Mono(w.out), 48000, 6000);
    }
    EXPECT_GT(share[0], 0.6); // white noise: three quarters of 0..24 kHz lies above 6 kHz
    EXPECT_LT(share[1], 0.1 * share[0]);
}

TEST(AudioFilter, HighPassKeepsTheTopAndFollowsItsSettings) {
    OfflineWorld w;
    auto* s = w.Source(audio_test::Noise(1.0));
    auto* hp = s->sceneObject().AddComponent<engine::AudioHighPassFilter>();
    hp->setCutoffFrequency(10000);
    hp->setResonance(10);
    w.Run(0.5);
    w.Clear();
    w.Run(0.7);
    const double above = am::EnergyShareAbove(am::Mono(w.out), 48000, 8000);
    EXPECT_GT(above, 0.9);
    hp->setEnabled(false); // the plain clip again
    w.Run(0.1);
    w.Clear();
    w.Run(0.7);
    EXPECT_LT(am::EnergyShareAbove(am::Mono(w.out), 48000, 8000), 0.8);
}

// The cookbook sections: unity in the pass band, -3 dB-ish at the cutoff for Q 0.707, and the
// resonance peak of Q at the cutoff.
TEST(AudioFilter, BiquadResponse) {
    using engine::Biquad;
    using engine::BiquadSpec;
    const Biquad lp = Biquad::Design({BiquadSpec::Kind::LowPass, 3000, 0.7071f}, 48000);
    EXPECT_NEAR(lp.Magnitude(50, 48000), 1.0, 1e-3);
    EXPECT_NEAR(lp.Magnitude(3000, 48000), std::sqrt(0.5), 1e-3);
    EXPECT_LT(lp.Magnitude(6000, 48000), 0.27);
    const Biquad hp = Biquad::Design({BiquadSpec::Kind::HighPass, 10000, 10}, 48000);
    EXPECT_NEAR(hp.Magnitude(10000, 48000), 10.0, 0.05);
    EXPECT_LT(hp.Magnitude(2000, 48000), 0.05);
}

// Without a sound device the output is the null one, said once per process.
TEST(AudioSystem, MissingDeviceIsSaidOnceAndRunsSilent) {
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1); // read by OpenAL Soft on its first use in this process
    engine::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        engine::World world;
        engine::AudioSystemOptions options;
        options.output = AudioOutput::Device;
        engine::AudioSystem audio(world, options);
        EXPECT_EQ(audio.output(), AudioOutput::Null);
        auto* s = engine::SceneObject::Create("s")->AddComponent<engine::AudioSource>();
        s->setClip(audio_test::Sine(440, 0.2));
        s->Play();
        for (int f = 0; f < 20; ++f) world.Step(0.02f);
        EXPECT_FALSE(s->isPlaying()); // the null output still keeps the clock
    }
    EXPECT_EQ(log.count("Orvik: no sound device"), 1);
}

// The cutoff is where it is set in what is heard, whatever the pitch: at pitch 1.75 a 3 kHz low-pass
// still removes most of the energy above 6 kHz (a filter on the clip alone would cut at 5.25 kHz).
TEST(AudioFilter, CutoffStaysPutWhenThePitchChanges) {
    double share[2];
    for (int filtered = 0; filtered < 2; ++filtered) {
        OfflineWorld w;
        auto* s = w.Source(audio_test::Noise(1.0));
        s->setPitch(1.75f);
        if (filtered) s->sceneObject().AddComponent<engine::AudioLowPassFilter>()->setCutoffFrequency(3000);
        w.Run(0.1);
        w.Clear();
        w.Run(0.8);
        share[filtered] = am::EnergyShareAbove(am::Mono(w.out), 48000, 6000);
    }
    EXPECT_LT(share[1], 0.1 * share[0]);
}

// A filtered source swept through its pitch bands carries on from the same sample in each new copy:
// a 200 Hz tone, which a 3 kHz low-pass passes nearly untouched, sounds the same swept with the
// filter (about seven copies) as without it.
TEST(AudioFilter, PitchSweepAcrossFilterCopiesCarriesOn) {
    auto sweep = [](bool filter) {
        OfflineWorld w;
        auto* s = w.Source(audio_test::Sine(200, 1.0, 48000, 0.8f));
        if (filter) s->sceneObject().AddComponent<engine::AudioLowPassFilter>()->setCutoffFrequency(3000);
        for (int frame = 0; frame < 150; ++frame) {
            s->setPitch(0.8f + 1.0f * float(frame) / 150.0f);
            w.Run(w.frame);
        }
        return am::Mono(w.out);
    };
    const std::vector<float> x = sweep(false), y = sweep(true);
    ASSERT_EQ(x.size(), y.size());
    double peak = 0, worst = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        peak = std::max(peak, double(std::fabs(x[i])));
        worst = std::max(worst, double(std::fabs(x[i] - y[i])));
    }
    // The filter's own phase lag at 200..360 Hz (up to 7°) and a fraction of a sample per new copy
    // keep the two within a quarter of the peak; a copy that started from silence or from another
    // place would differ by about the whole peak.
    EXPECT_LT(worst, 0.25 * peak);
}
