/*
 * Creates the vehicle's sound sources through the framework's audio factory and drives them
 * through the handles it returns. A caller keeps the handle and passes it to the play, volume and
 * pitch calls, which test it first, so callers need no test of their own. Clips are loaded from
 * their path when a source is made or its clip is changed. Settings are looked up on each call
 * rather than stored, with a fallback value when there are none.
 */
#include "orvik/vehicle/Orvik_VehicleAudio.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSource.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>

namespace Orvik_VehicleAudio {

namespace {

// The clip-list getters return a reference, so their empty fallback must outlive the call; a local
// list would dangle.
const std::vector<std::string> kNone;

std::shared_ptr<engine::AudioMixerGroup> Group() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? engine::AudioMixerGroup::Get(s->audioMixer) : nullptr;
}

std::shared_ptr<engine::AudioClip> Clip(const std::string& path) {
    return path.empty() ? nullptr : engine::AudioClip::Load(path);
}

} // namespace

Source NewSource(Orvik_Core& owner, std::string_view name, const engine::Vector3& localPosition,
                 float minDistance, float maxDistance, float volume, const std::string& clip, bool loop,
                 bool playNow) {
    return Orvik_Core::NewAudioSource(Group(), owner.sceneObject(), localPosition, name, minDistance,
                                      maxDistance, volume, Clip(clip), loop, playNow, false);
}

Source NewOneShot(Orvik_Core& owner, std::string_view name, const engine::Vector3& localPosition,
                  float minDistance, float maxDistance, float volume, const std::string& clip) {
    return Orvik_Core::NewAudioSource(Group(), owner.sceneObject(), localPosition, name, minDistance,
                                      maxDistance, volume, Clip(clip), false, true, true);
}

// The factory takes a whole-number resonance, so the fraction is dropped: 1.9 is passed on as 1.
void AddHighPassFilter(const Source& source, float cutoffFrequency, float resonance) {
    Orvik_Core::NewHighPassFilter(source.get(), cutoffFrequency, static_cast<int>(resonance));
}

void AddLowPassFilter(const Source& source, float cutoffFrequency) {
    Orvik_Core::NewLowPassFilter(source.get(), cutoffFrequency);
}

bool Exists(const Source& source) {
    return static_cast<bool>(source);
}
bool IsPlaying(const Source& source) {
    return source && source->isPlaying();
}
void PlayIfStopped(const Source& source) {
    if (source && !source->isPlaying()) source->Play();
}
// Starts playback even if the source was already playing, so a caller that runs every step must
// check for a real change of clip first, as the wheel's Audio does.
void PlayClip(const Source& source, const std::string& clip) {
    if (!source) return;
    source->setClip(Clip(clip));
    source->Play();
}
void Stop(const Source& source) {
    if (source) source->Stop();
}
float Volume(const Source& source) {
    return source ? source->volume() : 0.0f;
}
void SetVolume(const Source& source, float volume) {
    if (source) source->setVolume(volume);
}
// A missing source reports the neutral pitch 1, not 0.
float Pitch(const Source& source) {
    return source ? source->pitch() : 1.0f;
}
void SetPitch(const Source& source, float pitch) {
    if (source) source->setPitch(pitch);
}

const std::vector<std::string>& GearShiftingClips() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->gearShiftingClips : kNone;
}
const std::vector<std::string>& BlowoutClips() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->blowoutClip : kNone;
}
std::string TurboClip() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->turboClip : std::string();
}
std::string NOSClip() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->NOSClip : std::string();
}
float MaxGearShiftingSoundVolume() {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->maxGearShiftingSoundVolume : 0.25f;
}

Source CrashSound(Orvik_CarControllerV4& vehicle, float impulseMagnitude) {
    const Orvik_Settings* s = Orvik_Core::Settings();
    if (!vehicle.useCollisionAudio || !s || s->crashClips.empty() || !std::isfinite(impulseMagnitude))
        return {};
    // The volume grows linearly with the impulse and ignores its sign: with a maximum volume of 1,
    // an impulse of 5000 or -5000 gives 0.5.
    Source crash =
        Orvik_Core::NewAudioSource(Group(), vehicle.sceneObject(), "Crash Sound AudioSource", 5.0f, 20.0f,
                                   s->maxCrashSoundVolume * std::fabs(impulseMagnitude) / 10000.0f,
                                   Clip(RandomClip(s->crashClips)), false, true, true);
    vehicle.crashSound = crash;
    return crash;
}

// The empty test must come first, since there is no valid index into an empty list.
std::string RandomClip(const std::vector<std::string>& clips) {
    if (clips.empty()) return {};
    return clips[static_cast<size_t>(engine::Random::Global().Range(0, static_cast<int>(clips.size())))];
}

} // namespace Orvik_VehicleAudio
