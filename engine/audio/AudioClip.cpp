/*
 * Builds audio clips from float samples and loads them from .wav content, falling back to a shared
 * silent clip. Load makes sure the .wav loader is registered, asks Resources for the path, and on
 * failure logs once for that path and returns the silent clip. The constructor normalizes what it
 * is given, so a clip holds finite samples in whole frames.
 */
#include "engine/audio/AudioClip.h"

#include "engine/assets/Resources.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

namespace engine {

// Any channel count other than 2 is treated as mono, and the frequency is clamped to at least
// 1000, which keeps the length division below from dividing by zero.
AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<float> samples)
    : frequency_(std::clamp(frequency, 1000, 384000)), channels_(channels == 2 ? 2 : 1),
      samples_(std::move(samples)) {
    setName(std::move(name));
    for (float& s : samples_)
        if (!std::isfinite(s)) s = 0.0f;
    frames_ = int64_t(samples_.size()) / channels_;
    // Drops a trailing partial frame: 5 stereo samples give 2 frames and are cut to 4 samples.
    samples_.resize(size_t(frames_ * channels_));
    length_ = float(double(frames_) / frequency_);
}

void RegisterAudioClipLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        Resources::RegisterLoader(".wav", typeid(AudioClip),
                                  [](const std::filesystem::path& file, const std::string& contentPath,
                                     std::vector<ContentError>& errors) -> std::shared_ptr<Object> {
                                      std::ifstream in(file, std::ios::binary);
                                      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                                 std::istreambuf_iterator<char>());
                                      WavData wav;
                                      std::string why;
                                      // A file that did not open leaves the stream failed, so the
                                      // reason is set here and parsing is skipped.
                                      if (!in.good() && !in.eof()) why = "cannot be read";
                                      if (why.empty() && ParseWav(bytes, wav, why))
                                          return std::make_shared<AudioClip>(contentPath, wav.frequency,
                                                                             wav.channels,
                                                                             std::move(wav.samples));
                                      errors.push_back({contentPath + ".wav", "/", why});
                                      return nullptr;
                                  });
    });
}

std::shared_ptr<AudioClip> AudioClip::Silent() {
    // One clip with no frames and length 0, created on first use and shared by all callers.
    static const std::shared_ptr<AudioClip> silent =
        std::make_shared<AudioClip>("silent", 48000, 1, std::vector<float>{});
    return silent;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
    RegisterAudioClipLoader();
    // An empty path counts as no sound chosen rather than an error, so nothing is loaded or
    // logged.
    if (path.empty()) return Silent();
    LoadResult<AudioClip> r = Resources::TryLoad<AudioClip>(path);
    if (r.ok()) return r.value;
    // One line per path for the life of the process; later loads of it stay silent.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    std::lock_guard lock(mutex);
    // The insert reports true just the first time a path is added, which limits the log line to
    // one; the lock keeps concurrent loads from changing the set together.
    if (reported.insert(std::string(path)).second) {
        const std::string what =
            r.errors.empty() ? std::string(path) + ": could not be loaded" : r.errors.front().text();
        LogError("Orvik: sound clip " + what + " (playing silence)");
    }
    return Silent();
}

} // namespace engine
