#include "orvik/vehicle/Orvik_VehicleAudio.h"

#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Settings.h"

namespace Orvik_VehicleAudio {

Source NewSource(Orvik_Core&, std::string_view, const engine::Vector3&, float, float, float,
                 const std::string&, bool, bool) {
    return {};
}
Source NewOneShot(Orvik_Core&, std::string_view, const engine::Vector3&, float, float, float,
                  const std::string&) {
    return {};
}
void AddHighPassFilter(const Source&, float, float) {}

bool Exists(const Source&) {
    return false;
}
bool IsPlaying(const Source&) {
    return false;
}
void PlayIfStopped(const Source&) {}
void PlayClip(const Source&, const std::string&) {}
void Stop(const Source&) {}
float Volume(const Source&) {
    return 0.0f;
}
void SetVolume(const Source&, float) {}
float Pitch(const Source&) {
    return 1.0f;
}
void SetPitch(const Source&, float) {}

namespace {
const std::vector<std::string> kNone;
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
std::string RandomClip(const std::vector<std::string>& clips) {
    if (clips.empty()) return {};
    return clips[static_cast<size_t>(engine::Random::Global().Range(0, static_cast<int>(clips.size())))];
}

} // namespace Orvik_VehicleAudio
