#pragma once
// The vehicle's sound calls in one place. Sources are created through the audio factory of the
// framework's base class once the audio layer provides one; until then every source is created
// empty (silent) and the calls below do nothing, so the drivetrain runs identically with or
// without sound.
#include "engine/core/Core.h"
#include "engine/math/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioSource;
}
class Orvik_Core;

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
/// A uniformly random entry ("" for an empty list).
std::string RandomClip(const std::vector<std::string>& clips);

} // namespace Orvik_VehicleAudio
