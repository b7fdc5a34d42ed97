/*
 * Synthesises the clips as mono float buffers and returns them as a named list. Noise, Ring and
 * Burst make raw material, Mix and MixWrapped layer it, Normalize sets a peak level and Fade
 * tapers the ends of one-shots. A typical sound function brings its layers to known peaks, adds
 * them with gains relative to those peaks, and normalises the sum so it stays within -1..1.
 * MakeAllClips calls the sound functions in turn; they share no state, since random generators are
 * local and seeded from arguments or constants.
 */
#include "apps/orvik-soundgen/SoundSynth.h"

#include "engine/audio/AudioDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace orvik_sounds {

namespace {

using Buf = std::vector<float>;
using engine::BiquadSpec;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rounds to the nearest frame, because a product such as 1.6 * 48000 may land just under 76800 in
// floating point and truncation would then make the loop one sample short.
size_t Frames(double seconds) {
    return static_cast<size_t>(std::lround(seconds * kRate));
}
double T(size_t i) {
    return double(i) / kRate;
}

// The same seed replays the same sequence. Every draw advances `g`, so inserting or reordering
// draws changes all the values that follow in that sound.
struct Random {
    std::mt19937 g;
    explicit Random(uint32_t seed) : g(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
};

// The default q of 0.7071 gives a flat pass band without a resonant bump at the corner; a higher q
// makes the corner ring.
BiquadSpec LowPass(float hz, float q = 0.7071f) {
    return {BiquadSpec::Kind::LowPass, hz, q};
}
BiquadSpec HighPass(float hz, float q = 0.7071f) {
    return {BiquadSpec::Kind::HighPass, hz, q};
}

/// White noise coloured by `filters`; with `loop` the filters run around the loop (periodic result).
Buf Noise(size_t n, uint32_t seed, const std::vector<BiquadSpec>& filters, bool loop) {
    Random r(seed);
    Buf b(n);
    for (float& s : b) s = float(r.Uniform(-1, 1));
    engine::FilterSamples(b, 1, kRate, filters, loop);
    return b;
}

double Peak(const Buf& b) {
    double p = 0;
    for (float s : b) p = std::max(p, double(std::fabs(s)));
    return p;
}
// Scales up as well as down, so the largest sample ends at `peak` whatever the level was. A silent
// buffer is left as it is, which avoids dividing by zero.
void Normalize(Buf& b, double peak) {
    const double p = Peak(b);
    if (p > 0)
        for (float& s : b) s = float(s * peak / p);
}
// Anything of `from` that would run past the end of `into` is dropped and `into` never grows, so
// the caller must size it for the latest layer.
void Mix(Buf& into, const Buf& from, double gain, size_t at = 0) {
    for (size_t i = 0; i < from.size() && at + i < into.size(); ++i) into[at + i] += float(from[i] * gain);
}
/// Adds `from` into a loop at `at`, wrapping past the end to the start.
void MixWrapped(Buf& loop, const Buf& from, double gain, size_t at) {
    for (size_t i = 0; i < from.size(); ++i) loop[(at + i) % loop.size()] += float(from[i] * gain);
}
/// Short fades at both ends of a one-shot (no click on start or stop).
void Fade(Buf& b, double in = 0.002, double out = 0.010) {
    // Fade lengths are capped at the buffer size, and a length of zero skips its loop. The
    // outermost samples are multiplied by 0, so a faded clip starts and ends at exactly zero.
    const size_t a = std::min(Frames(in), b.size()), z = std::min(Frames(out), b.size());
    for (size_t i = 0; i < a; ++i) b[i] *= float(double(i) / double(a));
    for (size_t i = 0; i < z; ++i) b[b.size() - 1 - i] *= float(double(i) / double(z));
}
/// A decaying sine: amplitude e^(-t/tau), frequency gliding from f0 to f1 over the decay.
Buf Ring(double seconds, double f0, double f1, double tau, double phase = 0) {
    Buf b(Frames(seconds));
    double ph = phase;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // The glide runs at the same rate as the decay: with f0 = 110, f1 = 60 and tau = 0.06,
        // after 0.06 s the pitch is 60 + 50/e, about 78 Hz, and the amplitude about 0.37. With f1
        // = 0 the pitch sinks towards zero as the sound dies.
        const double f = f1 + (f0 - f1) * std::exp(-t / std::max(tau, 1e-3));
        // The phase is summed sample by sample because the frequency moves; computing sin(2 pi f
        // t) from the current f would bend the pitch wrongly.
        ph += kTwoPi * f / kRate;
        b[i] = float(std::exp(-t / tau) * std::sin(ph));
    }
    return b;
}
/// Noise with an exponential decay.
Buf Burst(double seconds, double tau, uint32_t seed, const std::vector<BiquadSpec>& filters) {
    // The filters run straight through here, not around the buffer, since a burst has a real
    // beginning and does not repeat.
    Buf b = Noise(Frames(seconds), seed, filters, false);
    for (size_t i = 0; i < b.size(); ++i) b[i] *= float(std::exp(-T(i) / tau));
    return b;
}

// ------------------------------------------------------------------------------------------ engine

/// The sound of one engine load: a firing-frequency fundamental with harmonics falling as
/// 1 / k^slope (lifted around a formant, never above the fundamental), a half-order "lump" from
/// uneven cylinders, and exhaust noise pulsed at the firing frequency.
struct Timbre {
    int harmonics;
    double slope;
    double formantHz, formantGain;
    double lump;
    double noise;
    float noiseLow, noiseHigh;
    double pops; ///< off-load burble: small bangs per second
};

// Builds tone, exhaust hiss and burble in that order, each layer brought to a known peak before it
// is added. `seed` varies only the hiss and the burble; the harmonic phases come from a fixed
// seed.
Buf EngineLoop(const Timbre& t, uint32_t seed) {
    const size_t n = Frames(kLoopSeconds);
    Random r(seed);
    // One engine: every layer has its harmonics in the same phases, so layers playing together at
    // one pitch add up instead of cancelling.
    Random phases(1);
    Buf b(n, 0.0f);
    // Index 0 stays unused so that `k` indexes harmonic k directly.
    std::vector<double> amp(size_t(t.harmonics) + 1), phase(size_t(t.harmonics) + 1);
    for (int k = 1; k <= t.harmonics; ++k) {
        const double hz = k * kEngineHz;
        const double formant =
            1.0 + t.formantGain * std::exp(-std::pow((hz - t.formantHz) / (0.6 * t.formantHz), 2));
        // The cap of 0.7 keeps the fundamental, fixed at 1.0, the strongest partial. Example with
        // the "high" timbre: harmonic 17 is at 1275 Hz, close to the 1300 Hz formant, so it gets
        // about 2.8 / 17^0.9 = 0.22 instead of 0.08.
        amp[size_t(k)] = k == 1 ? 1.0 : std::min(0.7, formant / std::pow(k, t.slope));
        // Phases are drawn in order of k, so harmonic k gets the same phase whether the timbre has
        // 8 harmonics or 40.
        phase[size_t(k)] = phases.Uniform(0, kTwoPi);
    }
    const double lumpPhase = phases.Uniform(0, kTwoPi);
    for (size_t i = 0; i < n; ++i) {
        const double w = kTwoPi * kEngineHz * T(i);
        // Half of 75 Hz is 37.5 Hz, which makes 60 whole cycles in the 1.6 s loop, so the lump
        // joins up at the seam too.
        double s = t.lump * std::sin(0.5 * w + lumpPhase);
        for (int k = 1; k <= t.harmonics; ++k) s += amp[size_t(k)] * std::sin(k * w + phase[size_t(k)]);
        b[i] = float(s);
    }
    // Brings the tone to peak 1 first, so `t.noise` and the burble gains mean a share of the
    // tone's peak however many harmonics were summed.
    Normalize(b, 1.0);
    // Exhaust noise, loudest just after each firing.
    Buf hiss = Noise(n, seed + 1, {HighPass(t.noiseLow), LowPass(t.noiseHigh)}, true);
    Normalize(hiss, 1.0);
    for (size_t i = 0; i < n; ++i) {
        // Cubing the raised cosine narrows the pulse: 1 at the start of a cycle, 0.125 a quarter
        // cycle later, 0 at the middle. The hiss gain therefore moves between 0.3 and 1.0 of
        // `t.noise`.
        const double pulse = std::pow(0.5 + 0.5 * std::cos(kTwoPi * kEngineHz * T(i)), 3.0);
        b[i] += float(t.noise * (0.3 + 0.7 * pulse) * hiss[i]);
    }
    // Burble: short bangs placed around the loop.
    const int pops = int(std::lround(t.pops * kLoopSeconds));
    // Each bang has its own seed, so no two share a waveform within a loop. A rate of 3 per second
    // gives round(3 * 1.6) = 5 bangs; a rate of 0 gives none.
    for (int p = 0; p < pops; ++p) {
        Buf bang = Burst(0.04, 0.008, seed + 10 + uint32_t(p), {LowPass(1800)});
        Normalize(bang, 1.0);
        MixWrapped(b, bang, r.Uniform(0.15, 0.3), size_t(r.Uniform(0, double(n))));
    }
    Normalize(b, 0.7);
    return b;
}

// Overlaps two parts: the starter runs from 0 to 0.8 s and the engine comes in at 0.55 s, so they
// sound together for a quarter of a second.
Buf EngineStart(uint32_t seed) {
    Buf b(Frames(1.5), 0.0f);
    Random r(seed);
    // Starter motor: a geared whine chugging with each compression.
    double ph = 0;
    for (size_t i = 0; i < Frames(0.8); ++i) {
        const double t = T(i);
        const double f = 170 + 40 * t;
        ph += kTwoPi * f / kRate;
        double s = 0;
        for (int k = 1; k <= 6; ++k) s += std::sin(k * ph) / k;
        const double chug = 0.55 + 0.45 * std::sin(kTwoPi * 9.0 * t);
        // Rises over the first 50 ms, holds, then falls to zero between 0.7 and 0.8 s, so the
        // starter does not stop with a click.
        const double env = std::min(1.0, t / 0.05) * (t > 0.7 ? std::max(0.0, 1 - (t - 0.7) / 0.1) : 1.0);
        b[i] += float(0.35 * s * chug * env);
    }
    // The engine catches and settles to idle.
    ph = 0;
    const size_t start = Frames(0.55);
    for (size_t i = start; i < b.size(); ++i) {
        const double t = T(i - start);
        // Three terms: a steady idle of 64.5 Hz, a flare centred on 0.25 s and a dip that fades in
        // the first moments. The pitch starts near 29 Hz, peaks near 120 Hz and settles at 64.5
        // Hz.
        const double f = 0.86 * kEngineHz +
                         (1.6 * kEngineHz - 0.86 * kEngineHz) * std::exp(-std::pow(t - 0.25, 2) / 0.02) -
                         0.5 * kEngineHz * std::exp(-t / 0.05);
        ph += kTwoPi * f / kRate;
        double s = 0;
        // Adding k to each phase staggers the partials, so they do not all cross zero together.
        for (int k = 1; k <= 14; ++k) s += std::sin(k * ph + k) / std::pow(k, 1.3);
        const double env = std::min(1.0, t / 0.08);
        b[i] += float(0.8 * s * env);
    }
    Buf cough = Burst(0.2, 0.05, seed + 3, {LowPass(1500)});
    Mix(b, cough, 0.4, start);
    Normalize(b, 0.8);
    // The long fade-out is needed because the engine tone is still at full level when the buffer
    // ends.
    Fade(b, 0.002, 0.2);
    return b;
}

// ------------------------------------------------------------------------------------------ effects

Buf GearShift(uint32_t seed, double thumpHz) {
    // A low thump with a bright click on top, then a second, quieter click 80 ms later.
    Buf b(Frames(0.25), 0.0f);
    Mix(b, Ring(0.2, thumpHz * 1.5, thumpHz, 0.03), 0.7);
    Mix(b, Burst(0.05, 0.006, seed, {HighPass(1500), LowPass(4500)}), 0.8);
    Mix(b, Burst(0.05, 0.004, seed + 1, {HighPass(2000), LowPass(6000)}), 0.4, Frames(0.08));
    Normalize(b, 0.8);
    Fade(b);
    return b;
}

// Each case fills `b` with one loop of a surface, and the shared Normalize at the end evens out
// their levels. Any kind other than 0, 1 or 2 gives gravel.
Buf Skid(int kind, uint32_t seed) {
    const size_t n = Frames(kLoopSeconds);
    Buf b(n, 0.0f);
    Random r(seed);
    switch (kind) {
    case 0: { // asphalt: rubber squeal wavering 2.5 times a second over a rough hiss
        const double f = 950, dev = 40, rate = 2.5;
        for (size_t i = 0; i < n; ++i) {
            const double t = T(i);
            // This is the integral of a frequency of 950 + 40 sin(2 pi 2.5 t), so the pitch swings
            // between 910 and 990 Hz. Over 1.6 s the carrier makes 1520 cycles and the waver 4,
            // both whole, which keeps the loop seamless.
            const double ph = kTwoPi * f * t - dev / rate * std::cos(kTwoPi * rate * t);
            b[i] = float(std::sin(ph) + 0.35 * std::sin(2 * ph) + 0.15 * std::sin(3 * ph));
        }
        Normalize(b, 1.0);
        Buf hiss = Noise(n, seed, {HighPass(1000), LowPass(4000)}, true);
        Normalize(hiss, 1.0);
        Mix(b, hiss, 0.35);
        break;
    }
    case 1: { // grass: a soft rustle
        b = Noise(n, seed, {LowPass(900), HighPass(80)}, true);
        Buf gusts = Noise(n, seed + 1, {LowPass(8), LowPass(8)}, true);
        // With the gusts held to a peak of 0.5, the gain below stays between 0.5 and 1.5 and never
        // reaches zero or flips the sign.
        Normalize(gusts, 0.5);
        for (size_t i = 0; i < n; ++i) b[i] *= 1.0f + gusts[i];
        break;
    }
    case 2: { // sand: a hiss with fine grains
        b = Noise(n, seed, {HighPass(2000), LowPass(7000)}, true);
        Normalize(b, 0.5);
        // Grains landing near the end wrap to the start, so they are not cut at the seam. Each has
        // its own seed, because repeating one waveform 900 times would sound like a pattern.
        for (int g = 0; g < 900; ++g)
            MixWrapped(b, Burst(0.004, 0.0008, seed + 10 + uint32_t(g), {HighPass(3000)}),
                       r.Uniform(0.1, 0.3), size_t(r.Uniform(0, double(n))));
        break;
    }
    default: { // gravel: stones knocked about
        b = Noise(n, seed, {LowPass(600)}, true);
        Normalize(b, 0.3);
        // Every stone also gets its own decay and band, so the knocks differ in size and tone.
        for (int g = 0; g < 500; ++g)
            MixWrapped(b,
                       Burst(0.012, r.Uniform(0.001, 0.004), seed + 10 + uint32_t(g),
                             {HighPass(float(r.Uniform(600, 1500))), LowPass(float(r.Uniform(3000, 6000)))}),
                       r.Uniform(0.2, 1.0), size_t(r.Uniform(0, double(n))));
        break;
    }
    }
    Normalize(b, 0.7);
    return b;
}

Buf Wind(uint32_t seed) {
    const size_t n = Frames(kLoopSeconds);
    Buf b = Noise(n, seed, {LowPass(500), HighPass(40)}, true);
    Normalize(b, 1.0);
    // A q of 4 makes both corners resonate, which gives this band its whistling pitch over the
    // broad rumble.
    Buf whistle = Noise(n, seed + 1, {HighPass(900, 4), LowPass(1400, 4)}, true);
    Normalize(whistle, 1.0);
    for (size_t i = 0; i < n; ++i) {
        const double x = kTwoPi * T(i) / kLoopSeconds;
        // The swells make one and three cycles per loop, so they meet at the seam. Their sum stays
        // at 0.45 or above, so the wind never drops out.
        const double gust = 1.0 + 0.35 * std::sin(x) + 0.2 * std::sin(3 * x + 1.0);
        b[i] = float(gust * (b[i] + 0.25 * whistle[i]));
    }
    Normalize(b, 0.7);
    return b;
}

Buf Hiss(uint32_t seed, float low, float high, double seconds) {
    Buf b = Noise(Frames(seconds), seed, {HighPass(low), LowPass(high)}, true);
    Normalize(b, 0.6);
    return b;
}

Buf Reversing() {
    Buf b(Frames(1.0), 0.0f);
    const double ramp = 0.005;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // The buffer starts zeroed, so skipping the second half leaves half a second of silence
        // after each beep.
        if (t >= 0.5) continue;
        // The smallest of the three gives a 5 ms ramp up, a flat top and a 5 ms ramp down. The
        // level needs no normalising: 0.6 * 1.2 bounds it at 0.72.
        const double env = std::min({1.0, t / ramp, (0.5 - t) / ramp});
        b[i] = float(0.6 * env * (std::sin(kTwoPi * 1000 * t) + 0.2 * std::sin(kTwoPi * 3000 * t)));
    }
    return b;
}

Buf Turbo(uint32_t seed) {
    const size_t n = Frames(kLoopSeconds);
    Buf b(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = T(i);
        const double am = 1.0 + 0.1 * std::sin(kTwoPi * t / kLoopSeconds);
        // 4800 Hz makes 7680 whole cycles in 1.6 s and 9600 Hz twice that; a new pitch must also
        // complete whole cycles or the loop will click.
        b[i] = float(am * (std::sin(kTwoPi * 4800 * t) + 0.3 * std::sin(kTwoPi * 9600 * t + 0.5)));
    }
    Normalize(b, 1.0);
    Mix(b, Noise(n, seed, {HighPass(3000), LowPass(8000)}, true), 0.6);
    Normalize(b, 0.6);
    return b;
}

/// A rush of air whose band falls from `fromHz` to `toHz`, flutter amplitude modulation on top.
Buf BlowOff(uint32_t seed, float fromHz, float toHz, double seconds, double flutterHz) {
    Buf b = Noise(Frames(seconds), seed, {}, false);
    const size_t block = 64;
    // The last two inputs and outputs carry over from block to block. Resetting them whenever the
    // filter is redesigned would click every 64 samples.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t at = 0; at < b.size(); at += block) {
        const double t = T(at) / seconds;
        // The corner falls by equal ratios in equal times, as pitch is heard: from 5000 to 900 Hz
        // it passes about 2121 Hz halfway, not 2950.
        const float hz = float(fromHz * std::pow(toHz / fromHz, t));
        const engine::Biquad f = engine::Biquad::Design(LowPass(hz, 2.0f), kRate);
        for (size_t i = at; i < std::min(at + block, b.size()); ++i) {
            const double x = b[i];
            const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            b[i] = float(y);
        }
    }
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // A 10 ms attack, then a decay tied to the length, so any duration ends near e^-3.5, about
        // 3 % of full level, before the final fade. A `flutterHz` of 0 turns the modulation off.
        const double env = std::min(1.0, t / 0.01) * std::exp(-t / (seconds / 3.5));
        const double flutter = flutterHz > 0 ? 0.7 + 0.3 * std::sin(kTwoPi * flutterHz * t) : 1.0;
        b[i] *= float(env * flutter);
    }
    Normalize(b, 0.8);
    Fade(b);
    return b;
}

// Layers a falling thud, a noise burst and seven metallic rings that start within the first 20 ms.
// Glass adds 18 short high rings starting between 0.02 and 0.5 s, in a buffer 0.3 s longer.
Buf Crash(uint32_t seed, bool glass) {
    Random r(seed);
    Buf b(Frames(glass ? 1.4 : 1.1), 0.0f);
    Mix(b, Ring(0.6, 95, 50, 0.12), 1.0);
    Mix(b, Burst(0.4, 0.07, seed, {LowPass(6000)}), 0.8);
    for (int m = 0; m < 7; ++m) // bent metal ringing
        Mix(b, Ring(0.9, r.Uniform(300, 3000), 0, r.Uniform(0.12, 0.4), r.Uniform(0, kTwoPi)),
            r.Uniform(0.1, 0.3), size_t(r.Uniform(0, 0.02) * kRate));
    if (glass)
        for (int m = 0; m < 18; ++m) {
            Buf tinkle = Ring(0.2, r.Uniform(3000, 9000), 0, r.Uniform(0.03, 0.1), r.Uniform(0, kTwoPi));
            Mix(b, tinkle, r.Uniform(0.05, 0.15), size_t(r.Uniform(0.02, 0.5) * kRate));
        }
    // The summed layers can exceed 1; tanh rounds such peaks off instead of clipping them hard. It
    // has to come before Normalize, because the amount of distortion depends on the level going
    // in.
    for (size_t i = 0; i < b.size(); ++i) b[i] = float(std::tanh(1.5 * b[i])); // a little grit
    Normalize(b, 0.9);
    Fade(b, 0.001, 0.05);
    return b;
}

Buf Bump(uint32_t seed) {
    Buf b(Frames(0.35), 0.0f);
    Mix(b, Ring(0.3, 110, 60, 0.06), 1.0);
    Mix(b, Burst(0.1, 0.025, seed, {LowPass(700)}), 0.5);
    Normalize(b, 0.8);
    Fade(b);
    return b;
}

Buf Deflate(uint32_t seed) {
    Buf b = Noise(Frames(1.5), seed, {HighPass(1500), LowPass(8000)}, false);
    for (size_t i = 0; i < b.size(); ++i) b[i] *= float(std::min(1.0, T(i) / 0.01) * std::exp(-T(i) / 0.5));
    Normalize(b, 0.7);
    Fade(b, 0.002, 0.1);
    return b;
}

Buf Inflate(uint32_t seed) {
    Buf b = Noise(Frames(1.2), seed, {HighPass(1200), LowPass(6000)}, false);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // Only the positive half of each 4 Hz sine counts, giving a stroke and then a pause; the
        // 0.3 floor below keeps some hiss in the pauses while the whole swells towards the end.
        const double stroke = std::pow(std::max(0.0, std::sin(kTwoPi * 4.0 * t)), 2.0);
        b[i] *= float((0.3 + 0.7 * t / 1.2) * (0.3 + 0.7 * stroke));
    }
    Normalize(b, 0.6);
    Fade(b, 0.01, 0.1);
    return b;
}

Buf Flat(uint32_t seed) {
    const size_t n = Frames(kLoopSeconds);
    Buf b(n, 0.0f);
    Buf flap = Ring(0.12, 90, 55, 0.03);
    Mix(flap, Burst(0.05, 0.015, seed, {LowPass(1000)}), 0.5);
    // Flaps start 0.2 s apart and last 0.12 s, so they do not overlap, and the last ends at 1.52
    // s, inside the loop.
    for (int k = 0; k < 8; ++k) MixWrapped(b, flap, 1.0, Frames(k * kLoopSeconds / 8)); // five flaps a second
    Normalize(b, 0.7);
    return b;
}

Buf Indicator(uint32_t seed) {
    Buf b(Frames(0.12), 0.0f);
    // One click is built once and used twice, the second time 40 ms later at half level.
    Buf click = Burst(0.02, 0.002, seed, {HighPass(2000)});
    Mix(click, Ring(0.02, 2500, 2500, 0.004), 0.5);
    Mix(b, click, 1.0);
    Mix(b, click, 0.5, Frames(0.04));
    Normalize(b, 0.6);
    Fade(b, 0.0005, 0.01);
    return b;
}

Buf ExhaustPop(uint32_t seed, double thumpHz, float noiseHz) {
    Buf b(Frames(0.25), 0.0f);
    Mix(b, Burst(0.2, 0.03, seed, {LowPass(noiseHz)}), 1.0);
    Mix(b, Ring(0.2, thumpHz * 1.4, thumpHz, 0.04), 0.8);
    Normalize(b, 0.85);
    Fade(b, 0.0005, 0.02);
    return b;
}

/// A police wail: a square-ish tone sweeping 600..1300 Hz and back every 4 s. Its mean pitch of
/// 950 Hz makes a whole number of cycles in the loop, so the loop joins without a click.
Buf Siren() {
    constexpr double period = 4.0, mean = 950.0, swing = 350.0;
    Buf b(Frames(period), 0.0f);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = T(i);
        // Integral of 950 + 350 sin(2 pi t / 4): the pitch is 1300 Hz at 1 s and 600 Hz at 3 s.
        // Changing `mean` or `period` must keep their product whole, here 3800 cycles.
        const double phase = kTwoPi * (mean * t - swing * period / kTwoPi * std::cos(kTwoPi * t / period));
        double v = 0;
        // Odd harmonics at 1/k are the start of a square wave's series; stopping at 7 and
        // filtering afterwards softens its edge.
        for (int k = 1; k <= 7; k += 2) v += std::sin(k * phase) / k;
        b[i] = float(v);
    }
    engine::FilterSamples(b, 1, kRate, {LowPass(5000)}, true);
    Normalize(b, 0.7);
    return b;
}

} // namespace

// Seeds are written out per clip instead of counted, so adding or moving an entry leaves the other
// clips unchanged.
std::vector<Clip> MakeAllClips() {
    std::vector<Clip> clips;
    auto add = [&clips](std::string name, bool loop, Buf samples) {
        clips.push_back({"Sounds/" + std::move(name), loop, std::move(samples)});
    };
    //                          harm slope formant boost lump  noise  band          pops
    const Timbre idle{12, 1.6, 300, 0.0, 0.25, 0.10, 200, 1200, 0};
    const Timbre low{16, 1.3, 400, 0.5, 0.12, 0.14, 150, 900, 0};
    const Timbre medium{24, 1.1, 700, 1.2, 0.08, 0.18, 300, 2500, 0};
    const Timbre high{40, 0.9, 1300, 1.8, 0.05, 0.22, 800, 5000, 0};
    // Derives the off-load version from a copy, so the on-load timbre stays intact: fewer
    // harmonics, a steeper fall, less hiss, and burble. The floor of 8 matters for idle, where 12
    // / 2 would leave 6.
    auto off = [](Timbre t) {
        t.harmonics = std::max(8, t.harmonics / 2);
        t.slope += 0.5;
        t.noise *= 0.7;
        t.pops = 3;
        return t;
    };
    add("Engine Idle", true, EngineLoop(idle, 11));
    add("Engine Low", true, EngineLoop(low, 12));
    add("Engine Medium", true, EngineLoop(medium, 13));
    add("Engine High", true, EngineLoop(high, 14));
    add("Engine Idle Off", true, EngineLoop(off(idle), 15));
    add("Engine Low Off", true, EngineLoop(off(low), 16));
    add("Engine Medium Off", true, EngineLoop(off(medium), 17));
    add("Engine High Off", true, EngineLoop(off(high), 18));
    add("Engine Start", false, EngineStart(19));
    add("Gear Shift 1", false, GearShift(20, 90));
    add("Gear Shift 2", false, GearShift(21, 120));
    add("Skid Asphalt", true, Skid(0, 22));
    add("Skid Grass", true, Skid(1, 23));
    add("Skid Sand", true, Skid(2, 24));
    add("Skid Gravel", true, Skid(3, 25));
    add("Wind", true, Wind(26));
    add("Brake", true, Hiss(27, 3500, 12000, kLoopSeconds));
    add("Reversing", true, Reversing());
    add("Turbo", true, Turbo(28));
    add("Blow Off 1", false, BlowOff(29, 5000, 900, 0.7, 0));
    add("Blow Off 2", false, BlowOff(30, 3500, 700, 0.9, 22));
    add("NOS", true, Hiss(31, 900, 9000, kLoopSeconds));
    add("Crash 1", false, Crash(32, false));
    add("Crash 2", false, Crash(33, false));
    add("Crash 3", false, Crash(34, true));
    add("Bump", false, Bump(35));
    add("Wheel Deflate", false, Deflate(36));
    add("Wheel Inflate", false, Inflate(37));
    add("Wheel Flat", true, Flat(38));
    add("Indicator", false, Indicator(39));
    add("Exhaust Pop 1", false, ExhaustPop(40, 80, 1500));
    add("Exhaust Pop 2", false, ExhaustPop(41, 100, 2200));
    add("Exhaust Pop 3", false, ExhaustPop(42, 65, 1100));
    add("Siren", true, Siren());
    return clips;
}

} // namespace orvik_sounds
