#pragma once
// Second-order (biquad) low-pass and high-pass sections after the audio-EQ cookbook, and filtering
// a whole clip with them. Used for the filter components: OpenAL's EFX low-pass is a high-shelf
// at a fixed 5 kHz reference and has no resonance, so a source's filters are applied to a copy of
// its clip instead, which gives the exact cutoff and resonance of the component.
#include <vector>

namespace engine {

struct BiquadSpec {
    enum class Kind { LowPass, HighPass } kind = Kind::LowPass;
    float cutoff = 5000.0f; ///< Hz
    float q = 1.0f;         ///< resonance (quality factor); 0.707 is maximally flat
    bool operator==(const BiquadSpec&) const = default;
};

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; ///< normalised coefficients (a0 = 1)
    /// Coefficients for a sample rate in Hz; cutoffs at or above Nyquist pass everything (low-pass)
    /// or nothing below it (high-pass at Nyquist).
    static Biquad Design(const BiquadSpec& design, double sampleRate);
    /// |H| at `frequency` Hz (for tests and tools).
    double Magnitude(double frequency, double sampleRate) const;
};

/// Runs the sections in order over interleaved samples, each channel on its own state. With
/// `circular` the input is treated as one period of a loop: the filters first run over the whole
/// clip to reach the loop's steady state, so the filtered copy loops as seamlessly as the original.
void FilterSamples(std::vector<float>& samples, int channels, double sampleRate,
                   const std::vector<BiquadSpec>& sections, bool circular);

} // namespace engine
