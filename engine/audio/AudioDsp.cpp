/*
 * Computes low-pass and high-pass biquad coefficients and runs chains of them over interleaved
 * samples in place. FilterSamples designs each section once with Biquad::Design, then runs it
 * channel by channel, so the output of one section is the input of the next. The coefficients are
 * already divided by a0, which is why the filter loop and Magnitude both take it as 1.
 */
#include "engine/audio/AudioDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace engine {

Biquad Biquad::Design(const BiquadSpec& design, double sampleRate) {
    Biquad b;
    const double nyquist = sampleRate * 0.5;
    const double fc =
        std::isfinite(design.cutoff) ? std::clamp(double(design.cutoff), 10.0, nyquist * 0.999) : nyquist;
    const double q = std::isfinite(design.q) ? std::clamp(double(design.q), 0.1, 100.0) : 1.0;
    // Returns the default coefficients, b0 = 1 and the rest 0, so samples come through unchanged.
    if (design.kind == BiquadSpec::Kind::LowPass && design.cutoff >= nyquist * 0.999) return b; // passes all
    const double w0 = 2.0 * std::numbers::pi * fc / sampleRate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    if (design.kind == BiquadSpec::Kind::LowPass) {
        // At 48000 Hz with a cutoff of 12000 and q 1, cw is 0, alpha 0.5 and a0 1.5, giving b =
        // 1/3, 2/3, 1/3, a1 = 0 and a2 = 1/3: gain 1 at 0 Hz.
        b.b0 = (1.0 - cw) / 2.0 / a0;
        b.b1 = (1.0 - cw) / a0;
        b.b2 = b.b0;
    } else {
        b.b0 = (1.0 + cw) / 2.0 / a0;
        b.b1 = -(1.0 + cw) / a0;
        b.b2 = b.b0;
    }
    b.a1 = -2.0 * cw / a0;
    b.a2 = (1.0 - alpha) / a0;
    return b;
}

double Biquad::Magnitude(double frequency, double sampleRate) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

void FilterSamples(std::vector<float>& samples, int channels, double sampleRate,
                   const std::vector<BiquadSpec>& sections, bool circular) {
    if (channels < 1 || samples.empty()) return;
    const size_t frames = samples.size() / size_t(channels);
    for (const BiquadSpec& design : sections) {
        const Biquad f = Biquad::Design(design, sampleRate);
        for (int c = 0; c < channels; ++c) {
            // Direct form I state: the last two inputs and outputs.
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            // With write false the samples stay as they are but the state is kept, so the next run
            // starts as if the clip had just played through.
            auto run = [&](bool write) {
                for (size_t i = 0; i < frames; ++i) {
                    float& s = samples[i * size_t(channels) + size_t(c)];
                    const double x = s;
                    const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
                    x2 = x1, x1 = x, y2 = y1, y1 = y;
                    if (write) s = float(y);
                }
            };
            if (circular) run(false); // warm up on one period of the loop
            run(true);
        }
    }
}

} // namespace engine
