#pragma once
// The vehicle's sound calls in one place: sources made through the audio factory of the
// framework's base class (under the vehicle's "All Audio Sources", routed to the settings' mixer
// group), clips by content path, and calls that do nothing on a missing source, so the drivetrain
// and the wheels run the same with or without sound.
#include "engine/core/Core.h"
#include "engine/math/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioSource;
}
class Orvik_Core;
class Orvik_CarControllerV4;

namespace Orvik_VehicleAudio {

using Source = engine::Ref<engine::AudioSource>;

/// A sound source on the vehicle at a local position. `clip` is a content path ("" = none).
Source NewSource(Orvik_Core& owner, std::string_view name, const engine::Vector3& localPosition,
                 float minDistance, float maxDistance, float volume, const std::string& clip, bool loop,
                 bool playNow);
/// A source that plays once at once and is removed when finished.
Source NewOneShot(Orvik_Core& owner, std::string_view name, const engine::Vector3& localPosition,
                  float minDistance, float maxDistance, float volume, const std::string& clip);
void AddHighPassFilter(const Source& source, float cutoffFrequency, float resonance);
void AddLowPassFilter(const Source& source, float cutoffFrequency);

/// The source is alive (sources are handles to engine objects).
bool Exists(const Source& source);
bool IsPlaying(const Source& source);
void PlayIfStopped(const Source& source);
void PlayClip(const Source& source, const std::string& clip);
void Stop(const Source& source);
float Volume(const Source& source);
void SetVolume(const Source& source, float volume);
float Pitch(const Source& source);
void SetPitch(const Source& source, float pitch);

/// The settings' shared clips (empty lists / paths without settings).
const std::vector<std::string>& GearShiftingClips();
const std::vector<std::string>& BlowoutClips();
std::string TurboClip();
std::string NOSClip();
float MaxGearShiftingSoundVolume();
/// The crash one-shot of a contact: with the vehicle's useCollisionAudio and at least one of the
/// settings' crash clips, a "Crash Sound AudioSource" at the vehicle's origin with a random crash
/// clip, distance 5 / 20, volume maxCrashSoundVolume × impulse / 10000 (N·s), kept in the
/// controller's crashSound. Empty otherwise (and for a NaN impulse).
Source CrashSound(Orvik_CarControllerV4& vehicle, float impulseMagnitude);

/// A uniformly random entry ("" for an empty list).
std::string RandomClip(const std::vector<std::string>& clips);

} // namespace Orvik_VehicleAudio
