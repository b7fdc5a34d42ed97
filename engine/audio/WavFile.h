#pragma once
// RIFF/WAVE reading and writing. Reading accepts integer PCM (8, 16, 24 or 32 bits, plain or
// extensible header) with one or two channels; anything else is an error that says why.
#include <cstdint>
#include <cstdio>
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

/// Streams 16-bit PCM to a file: the header is written first and its sizes are set by Close.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool Open(const std::string& file, int frequency, int channels, std::string& why);
    /// Interleaved samples, clipped to -1..1.
    void Write(const float* samples, size_t count);
    /// Finishes the header; false with `why` when anything failed to reach the file.
    bool Close(std::string& why);
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string name_;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

} // namespace engine
