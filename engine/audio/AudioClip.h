#pragma once
// A sound clip: PCM samples in memory, loaded by content path from a WAV file
// ("Sounds/Engine Idle" is <root>/Sounds/Engine Idle.wav) or made in code.
//
// Samples are kept as floats in -1..1, interleaved by channel. A path that is missing, truncated
// or not PCM gives one log line naming the file and a silent clip (no samples, length 0), so
// callers never test for a missing clip.
#include "engine/assets/Reflection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip final : public Asset {
public:
    AudioClip() = default;
    /// A clip from interleaved samples (-1..1). `frequency` in Hz (clamped to 1000..384000),
    /// `channels` 1 or 2.
    AudioClip(std::string name, int frequency, int channels, std::vector<float> samples);

    /// The clip at a content path (cached); a silent clip, after one log line, when it cannot be read.
    static std::shared_ptr<AudioClip> Load(std::string_view path);
    /// The shared silent clip (no samples).
    static std::shared_ptr<AudioClip> Silent();

    int frequency() const { return frequency_; }                   ///< Hz
    int channels() const { return channels_; }                     ///< 1 or 2
    int64_t frames() const { return frames_; }                     ///< samples per channel
    float length() const { return length_; }                       ///< seconds
    const std::vector<float>& samples() const { return samples_; } ///< interleaved
    bool empty() const { return frames_ == 0; }

private:
    int frequency_ = 48000;
    int channels_ = 1;
    int64_t frames_ = 0;
    float length_ = 0.0f;
    std::vector<float> samples_;
};

/// Registers the WAV loader with Resources (also done by the first AudioClip::Load).
void RegisterAudioClipLoader();

} // namespace engine
