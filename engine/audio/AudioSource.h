#pragma once
// A sound source component: plays a clip at its object's position.
//
// Level: volume × mixer group gain × listener volume (unless ignoreListenerVolume) × distance
// attenuation, with the attenuation blended in by spatialBlend (0 = heard the same everywhere,
// centred; 1 = fully positional). Attenuation is inverse distance between the minimum and
// maximum distance: minDistance / clamp(d, minDistance, maxDistance), so it is 1 inside the
// minimum distance and stops falling at the maximum.
// Rate: pitch (a playback-rate factor; 0 holds the clip silent where it is) × the Doppler shift of
// the source's and listener's motion, scaled by dopplerLevel.
//
// Content and tuning values that are NaN or negative count as 0. Without an AudioSystem on the
// world the source keeps its state but nothing advances (a clip never ends).
#include "engine/audio/AudioDsp.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioClip;
class AudioMixerGroup;
class AudioSystem;

class AudioSource final : public Behaviour {
public:
    AudioSource();
    ~AudioSource() override;
    std::string_view typeName() const override { return "AudioSource"; }

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    /// A new clip takes effect at the next Play (a playing source restarts on the new clip).
    void setClip(std::shared_ptr<AudioClip> clip);

    float volume() const { return volume_; }
    void setVolume(float volume); ///< 0..1
    float pitch() const { return pitch_; }
    void setPitch(float pitch); ///< 0..3; 0 is silent and holds the position
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool play) { playOnAwake_ = play; }
    bool mute() const { return mute_; }
    void setMute(bool mute) { mute_ = mute; }

    float minDistance() const { return minDistance_; }
    void setMinDistance(float metres); ///< >= 0; the maximum is raised to it when smaller
    float maxDistance() const { return maxDistance_; }
    void setMaxDistance(float metres); ///< >= the minimum distance
    float spatialBlend() const { return spatialBlend_; }
    void setSpatialBlend(float blend); ///< 0..1
    float dopplerLevel() const { return dopplerLevel_; }
    void setDopplerLevel(float level); ///< 0..5

    bool ignoreListenerPause() const { return ignoreListenerPause_; }
    void setIgnoreListenerPause(bool ignore) { ignoreListenerPause_ = ignore; }
    bool ignoreListenerVolume() const { return ignoreListenerVolume_; }
    void setIgnoreListenerVolume(bool ignore) { ignoreListenerVolume_ = ignore; }

    const std::shared_ptr<AudioMixerGroup>& outputAudioMixerGroup() const { return group_; }
    void setOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> group) { group_ = std::move(group); }

    /// Starts the clip from its beginning (also when already playing).
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    /// Plays `clip` once over whatever else plays, at volume × volumeScale; it is not stopped by Stop.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    /// Started and not yet stopped or ended (a paused source is not playing).
    bool isPlaying() const;
    /// One-shots still sounding.
    int oneShotsPlaying() const { return int(oneShots_.size()); }
    /// Seconds into the clip (as far as the output has played it).
    float time() const { return float(clock_); }

    /// What the last audio update sent to the output: level (0..1) and playback rate.
    float effectiveGain() const { return effectiveGain_; }
    float effectivePitch() const { return effectivePitch_; }

    void internalActivate() override;
    void internalDeactivate() override;

private:
    friend class AudioSystem;
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float scale = 1.0f;
        int voice = 0;
        bool started = false;
        double clock = 0;
    };

    std::shared_ptr<AudioClip> clip_;
    std::shared_ptr<AudioMixerGroup> group_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    float minDistance_ = 1.0f;
    float maxDistance_ = 500.0f;
    float spatialBlend_ = 0.0f;
    float dopplerLevel_ = 1.0f;
    bool loop_ = false;
    bool playOnAwake_ = true;
    bool mute_ = false;
    bool ignoreListenerPause_ = false;
    bool ignoreListenerVolume_ = false;

    // Play state, advanced by the audio system.
    bool wantsPlay_ = false; ///< Play called and not stopped or ended
    bool paused_ = false;    ///< Pause called
    bool restart_ = false;   ///< start from 0 at the next update
    double clock_ = 0;       ///< seconds into the clip
    std::vector<OneShot> oneShots_;

    // Output state (AudioSystem).
    AudioSystem* system_ = nullptr;
    int slot_ = -1;
    int voice_ = 0;
    int fadingVoice_ = 0;                  ///< the voice of the previous filtered copy, fading out
    std::shared_ptr<AudioClip> voiceClip_; ///< what the voice holds
    uint64_t voiceFilterKey_ = 0;
    uint64_t filterEpoch_ = 0;
    std::vector<BiquadSpec> filters_;       ///< the object's filters as set
    std::vector<BiquadSpec> scaledFilters_; ///< the same at cutoff / pitch band (what is played)
    int filterBand_ = 0;                    ///< pitch band of scaledFilters_, sixths of an octave
    uint64_t filtersKey_ = 0;
    Vector3 lastPosition_{};
    bool havePosition_ = false;
    float effectiveGain_ = 0.0f;
    float effectivePitch_ = 0.0f;
};

} // namespace engine
