#pragma once
// The sound of a simulated run, rendered offline: what a listener 6 m behind the first vehicle
// (facing the way it faces) hears, as 16-bit PCM, 48 kHz stereo, written to a WAV file as the run
// goes and, for tests, kept in memory.
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavFile.h"

#include <memory>
#include <string>
#include <vector>

class Orvik_CarControllerV4;

namespace orvik_sim {

class SimAudio {
public:
    /// `wav` may be empty (memory only, with `keep`). False from ok() with `error` when the file
    /// cannot be opened or the offline output is not available.
    SimAudio(engine::World& world, Orvik_CarControllerV4& first, const std::string& wav, bool keep);
    ~SimAudio();
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    /// After each frame: renders the sound up to simulated time `t`.
    void AfterFrame(double t);
    /// Closes the file; false with `why` when it could not be written completely.
    bool Finish(std::string& why);
    std::vector<float>& samples() { return kept_; }

    static constexpr int kRate = 48000;
    static constexpr float kBehind = 6.0f; ///< metres behind the first vehicle

private:
    std::unique_ptr<engine::AudioSystem> audio_;
    engine::WavWriter wav_;
    std::vector<float> chunk_, kept_;
    bool keep_ = false;
    std::string error_;
};

} // namespace orvik_sim
