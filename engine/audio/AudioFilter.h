#pragma once
// Low-pass and high-pass filter components: put one on the object of an audio source and the
// source plays through it. Filters on one object apply in component order. Each is exact
// (a second-order section at its cutoff and resonance), applied to a copy of the source's clip
// made when the settings change, so it suits filters whose settings stay fixed while they play.
// The copy is filtered at the cutoff divided by the source's pitch, so the cutoff stays where it
// is set in what is heard; the pitch is taken in sixths of an octave (a cutoff within 6 % of the
// setting), and a source whose pitch leaves its band switches to another copy where it is.
#include "engine/audio/AudioDsp.h"
#include "engine/core/Component.h"

#include <cstdint>

namespace engine {

class AudioFilter : public Behaviour {
public:
    float cutoffFrequency() const { return cutoffFrequency_; }
    void setCutoffFrequency(float hz); ///< 10..22000; NaN is refused
    float resonance() const { return resonance_; }
    void setResonance(float q); ///< 1..10; NaN is refused
    /// The section this filter stands for.
    virtual BiquadSpec design() const = 0;

    /// Bumped by every change of any filter (settings, enabled, added, removed); sources re-read
    /// their filters when it moves.
    static uint64_t epoch();

protected:
    AudioFilter() { bump(); }
    ~AudioFilter() override { bump(); }
    void internalActivate() override { bump(); }
    void internalDeactivate() override { bump(); }
    static void bump();
    float cutoffFrequency_ = 5000.0f;
    float resonance_ = 1.0f;
};

class AudioLowPassFilter final : public AudioFilter {
public:
    std::string_view typeName() const override { return "AudioLowPassFilter"; }
    BiquadSpec design() const override { return {BiquadSpec::Kind::LowPass, cutoffFrequency_, resonance_}; }
};

class AudioHighPassFilter final : public AudioFilter {
public:
    std::string_view typeName() const override { return "AudioHighPassFilter"; }
    BiquadSpec design() const override { return {BiquadSpec::Kind::HighPass, cutoffFrequency_, resonance_}; }
};

} // namespace engine
