/*
 * Holds what a sound source has been asked to do: the setters and play calls only change fields,
 * and AudioSystem::Update acts on them later. Play, Stop and setClip work through flags such as
 * restart_, and PlayOneShot queues an entry that gets its voice at an update. Activation registers
 * the source with the world's AudioSystem; deactivation and destruction take it out again.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
/// NaN and negatives are 0; then clamped to `hi`.
float Level(float v, float hi) {
    return std::isfinite(v) && v > 0.0f ? std::min(v, hi) : 0.0f;
}
} // namespace

AudioSource::AudioSource() = default;

AudioSource::~AudioSource() {
    if (system_) system_->internalRemove(*this);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    clip_ = std::move(clip);
    // wantsPlay_ stays true during a pause, so a paused source is also moved to the start of the
    // new clip.
    if (wantsPlay_) restart_ = true;
}

void AudioSource::setVolume(float volume) {
    volume_ = Level(volume, 1.0f);
}
void AudioSource::setPitch(float pitch) {
    pitch_ = Level(pitch, 3.0f);
}
void AudioSource::setMinDistance(float metres) {
    minDistance_ = Level(metres, 1e6f);
    // Keeps the range ordered: with a maximum of 500, a minimum of 600 raises the maximum to 600.
    maxDistance_ = std::max(maxDistance_, minDistance_);
}
void AudioSource::setMaxDistance(float metres) {
    maxDistance_ = std::max(Level(metres, 1e6f), minDistance_);
}
void AudioSource::setSpatialBlend(float blend) {
    spatialBlend_ = Level(blend, 1.0f);
}
void AudioSource::setDopplerLevel(float level) {
    dopplerLevel_ = Level(level, 5.0f);
}

void AudioSource::Play() {
    wantsPlay_ = true;
    paused_ = false;
    restart_ = true;
    clock_ = 0;
}

void AudioSource::Stop() {
    wantsPlay_ = false;
    paused_ = false;
    restart_ = false;
    clock_ = 0;
}

void AudioSource::Pause() {
    if (wantsPlay_) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip || clip->empty()) return;
    OneShot shot;
    shot.clip = std::move(clip);
    shot.scale = Level(volumeScale, 1.0f);
    oneShots_.push_back(std::move(shot));
}

bool AudioSource::isPlaying() const {
    return wantsPlay_ && !paused_ && clip_ && !clip_->empty();
}

void AudioSource::internalActivate() {
    if (!system_)
        if (AudioSystem* system = world().GetSubsystem<AudioSystem>()) system->internalAdd(*this);
    if (playOnAwake_) Play();
}

void AudioSource::internalDeactivate() {
    // Must come before oneShots_.clear(), since internalRemove frees the one-shot voices by the
    // numbers stored in that list.
    if (system_) system_->internalRemove(*this);
    Stop();
    oneShots_.clear();
}

} // namespace engine
