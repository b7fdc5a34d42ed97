#pragma once
// RIFF/WAVE reading and writing. Reading accepts integer PCM (8, 16, 24 or 32 bits, plain or
// extensible header) with one or two channels; anything else is an error that says why.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct WavData {
    int frequency = 0;          ///< Hz
    int channels = 0;           ///< 1 or 2
    std::vector<float> samples; ///< interleaved, -1..1
};

/// Parses a whole file's bytes; false with `why` set when it is not a readable PCM WAV.
bool ParseWav(const std::vector<uint8_t>& bytes, WavData& out, std::string& why);
/// Writes 16-bit PCM (samples clipped to -1..1 and rounded). False with `why` on a write failure.
bool WriteWav16(const std::string& file, int frequency, int channels, const std::vector<float>& samples,
                std::string& why);

} // namespace engine
