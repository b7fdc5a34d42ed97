// The sound of a scripted drive, rendered offline by orvik-sim and checked the way a listener
// would: a full-throttle launch of the first demo vehicle, heard 6 m behind it.
#include "apps/orvik-sim/Sim.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "tests/engine/audio/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace orvik_sim;
namespace am = audio_measure;

namespace {

constexpr int kRate = 48000;

struct Frame {
    double t;
    float rpm;
    int gear;
};

/// The dominant frequency of the engine band in the window of `seconds` starting at `t`.
double PitchAt(const std::vector<float>& stereo, double t, double seconds = 0.2) {
    const std::vector<float> w = am::Mono(stereo, size_t(t * kRate), size_t(seconds * kRate));
    return am::DominantFrequency(w, kRate, 45, 160);
}

} // namespace

// The engine's firing frequency is 75 Hz at pitch 1 and the pitch is 0.75 + rpm / red line, so the
// tone rises with the engine speed through each gear and falls when an upshift drops the rpm.
TEST(SimAudio, FullThrottleLaunchSoundsLikeACarPullingThroughItsGears) {
    SimOptions o;
    o.drive = DriveKind::Launch;
    o.driveGiven = true;
    o.duration = 10;
    o.progress = false;
    o.keepAudio = true;
    std::vector<Frame> frames;
    SimResult r;
    std::string error;
    ASSERT_TRUE(Simulate(o, r, error, [&](const Sample& s) {
        frames.push_back({s.t, s.rpm, s.gear});
    })) << error;
    ASSERT_EQ(r.audio.size(), size_t(10 * kRate * 2));
    const auto& shifts = r.vehicles.at(0).gearChanges;
    ASSERT_GE(shifts.size(), 2u) << "a 10 s launch reaches third gear";

    // Never silent: every 50 ms window after the first frame carries sound.
    const std::vector<float> mono = am::Mono(r.audio);
    for (size_t at = kRate / 50; at + kRate / 20 <= mono.size(); at += kRate / 20)
        ASSERT_GT(am::Rms(mono, at, kRate / 20), 0.005) << "silent at " << double(at) / kRate << " s";

    // The heard pitch follows the engine speed.
    const float redLine = 7000.0f; // the first demo vehicle's maxEngineRPM
    auto rpmAt = [&](double t) {
        for (const Frame& f : frames)
            if (f.t >= t) return f.rpm;
        return frames.back().rpm;
    };
    // A window that holds a shift hears two engine speeds (the rpm falls by a third within it):
    // those are judged by the drop at the upshift below.
    auto acrossShift = [&](double t) {
        for (const GearChange& g : shifts)
            if (g.t >= t - 0.1 && g.t <= t + 0.3) return true;
        return false;
    };
    for (double t = 0.5; t < 9.6; t += 0.5) {
        if (acrossShift(t)) continue;
        const double expected = 75.0 * (0.75 + std::min(rpmAt(t + 0.1) / redLine, 1.0f));
        EXPECT_NEAR(PitchAt(r.audio, t), expected, expected * 0.05) << "at " << t << " s";
    }
    // Rises within each gear (from its start until just before the next shift) …
    double gearStart = 0.3;
    for (const GearChange& g : shifts) {
        if (g.t - gearStart > 1.0) {
            EXPECT_GT(PitchAt(r.audio, g.t - 0.8), PitchAt(r.audio, gearStart) * 1.05)
                << "gear " << g.from << " from " << gearStart << " s to " << g.t << " s";
        }
        // … and drops at the upshift.
        EXPECT_LT(PitchAt(r.audio, g.t + 0.1), PitchAt(r.audio, g.t - 0.8) * 0.95)
            << "shift at " << g.t << " s";
        gearStart = g.t + 0.3;
    }
}

TEST(SimAudio, AudioOptionWritesSixteenBitStereoWav) {
    const std::string wav = (std::filesystem::temp_directory_path() / "orvik-sim-test-audio.wav").string();
    const std::string csv = (std::filesystem::temp_directory_path() / "orvik-sim-test-audio.csv").string();
    ASSERT_EQ(RunSim({"--drive", "launch", "--duration", "1", "--no-progress", "--audio", wav, "--csv", csv}),
              0);
    std::ifstream in(wav, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 44u + 48000u * 2u * 2u);
    auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(u16(20), 1);     // PCM
    EXPECT_EQ(u16(22), 2);     // stereo
    EXPECT_EQ(u32(24), 48000); // Hz
    EXPECT_EQ(u16(34), 16);    // bits
    EXPECT_EQ(u32(40), 48000 * 4);
    EXPECT_TRUE(std::filesystem::file_size(csv) > 0);
    EXPECT_EQ(RunSim({"--duration", "1", "--no-progress", "--audio", "/nonexistent-dir/x.wav"}), 2);
    std::filesystem::remove(wav);
    std::filesystem::remove(csv);
}

// Every shipped loop runs into its own start like any other pair of samples: the step across the
// seam is no larger than the largest step inside the clip.
TEST(SoundClips, LoopsHaveNoClickAtTheSeam) {
    std::ifstream manifest(engine::Resources::Root() / "Sounds" / "manifest.txt");
    ASSERT_TRUE(manifest) << "the build writes assets/Sounds";
    std::string line;
    int loops = 0;
    while (std::getline(manifest, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.substr(tab + 1) != "loop") continue;
        const auto clip = engine::AudioClip::Load(line.substr(0, tab));
        ASSERT_FALSE(clip->empty()) << line;
        const std::vector<float>& s = clip->samples();
        float inside = 0;
        for (size_t i = 1; i < s.size(); ++i) inside = std::max(inside, std::fabs(s[i] - s[i - 1]));
        EXPECT_LE(std::fabs(s.front() - s.back()), inside) << line;
        ++loops;
    }
    EXPECT_GE(loops, 15);
}
