#pragma once
// The audio subsystem of a world: once per frame, after all per-frame work (so the listener sits
// where the camera ended the frame), it hears every playing source from the listener and hands
// the result to the output: the default sound device, the offline renderer (OpenAL Soft's
// loopback device, for measuring and for WAV files) or the null output, which keeps every
// source's state and clock and plays nothing.
//
//   engine::AudioSystem audio(world, {engine::AudioOutput::Offline});
//   world.Step(1 / 50.f);
//   audio.RenderSeconds(1 / 50.0, samples); // the frame's sound, stereo interleaved
#include "engine/core/World.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioBackend;
class AudioListener;
class AudioSource;

enum class AudioOutput { Null, Device, Offline };

struct AudioSystemOptions {
    AudioOutput output = AudioOutput::Null;
    int sampleRate = 48000; ///< Hz, offline output
    std::string device;     ///< device name; empty = the default device
    bool followTimeScale =
        false; ///< pitch × the world's time scale; time scale 0 pauses (the game's slow motion and pause)
};

class AudioSystem final : public Subsystem {
public:
    /// Registers on `world` (and removes itself when destroyed). A device that cannot be opened
    /// gives the null output and one "Orvik: " log line per process.
    AudioSystem(World& world, AudioSystemOptions options = {});
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// The output actually in use (Null when the device could not be opened).
    AudioOutput output() const { return output_; }
    const std::string& outputDescription() const { return description_; }
    int sampleRate() const { return options_.sampleRate; }

    /// Listener volume (0..1; sources with ignoreListenerVolume are not affected) and pause
    /// (sources with ignoreListenerPause keep playing).
    float listenerVolume() const { return listenerVolume_; }
    void setListenerVolume(float volume);
    bool listenerPaused() const { return listenerPaused_; }
    void setListenerPaused(bool paused) { listenerPaused_ = paused; }
    bool followTimeScale() const { return options_.followTimeScale; }
    void setFollowTimeScale(bool follow) { options_.followTimeScale = follow; }

    /// The frame's audio update (also run by the world loop's render phase).
    void Update();
    void Render() override { Update(); }
    void Pause(bool paused) override { applicationPaused_ = paused; }

    /// Offline output: appends `frames` stereo frames (interleaved floats) of everything playing.
    /// False (nothing appended) for the other outputs.
    bool RenderFrames(int64_t frames, std::vector<float>& out);
    /// Renders up to `seconds` of total rendered time since the start (whole frames), so per-frame
    /// calls with fractional sample counts never drift.
    bool RenderUntil(double seconds, std::vector<float>& out);
    int64_t renderedFrames() const { return renderedFrames_; }

    /// Sources currently registered (live on this world).
    size_t sourceCount() const { return sources_.size(); }
    /// Wall-clock seconds of the last Update.
    double lastUpdateSeconds() const { return lastUpdateSeconds_; }

    // internal, used by the components
    void internalAdd(AudioSource& source);
    void internalRemove(AudioSource& source);
    void internalAddListener(AudioListener& listener);
    void internalRemoveListener(AudioListener& listener);

private:
    struct Ears;
    void UpdateSource(AudioSource& s, const Ears& ears, float dt, float rate, bool paused);
    void FreeVoices(AudioSource& s);

    World& world_;
    AudioSystemOptions options_;
    AudioOutput output_ = AudioOutput::Null;
    std::string description_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<AudioSource*> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    Vector3 lastListenerPosition_{};
    bool haveListenerPosition_ = false;
    float listenerVolume_ = 1.0f;
    bool listenerPaused_ = false;
    bool applicationPaused_ = false;
    int64_t renderedFrames_ = 0;
    double lastUpdateSeconds_ = 0;
};

} // namespace engine
