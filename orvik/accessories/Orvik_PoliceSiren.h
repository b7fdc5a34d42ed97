#pragma once
// A police car's light bar: red and blue lights flashing in turn while the siren is on. On an
// AI-driven car the siren is on exactly while the AI has someone to chase.
//
// The rhythm: red in even seconds, blue in odd ones, each lit on one 1/20-second tick out of three.
// Lights come on fast (a fraction frame time × 50 of the way) and fade slowly (× 10), so a flash is
// a sharp rise and a short afterglow. With a clip the siren also wails while it is on.
#include "orvik/foundation/Orvik_Core.h"

#include "engine/core/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class AudioSource;
class Light;
template <class T> class Fields;
} // namespace engine
class Orvik_AICarController;

class Orvik_PoliceSiren : public Orvik_Core {
public:
    enum class SirenMode : int32_t { Off = 0, On = 1 };

    std::string_view typeName() const override { return "Orvik_PoliceSiren"; }
    static void Describe(engine::Fields<Orvik_PoliceSiren>& f);

    engine::Ref<Orvik_AICarController> AI; ///< found on this object or above at creation
    SirenMode sirenMode = SirenMode::Off;
    std::vector<engine::Ref<engine::Light>> redLights;
    std::vector<engine::Ref<engine::Light>> blueLights;
    std::string sirenClip;                       ///< optional wail (content path), looped while on
    engine::Ref<engine::AudioSource> sirenSound; ///< state: the wail's source, made at creation

    void SetSiren(bool state) { sirenMode = state ? SirenMode::On : SirenMode::Off; }
    /// One frame of flashing at `time` seconds since start with frame time `dt` (the per-frame
    /// work after the mode is chosen; public for tests and tools).
    void Flash(double time, float dt);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};

/// Registers the siren, the driver figure's controller and the cabin instruments by name.
void Orvik_RegisterCabinAndSirenTypes();
