/*
 * Drives a light bar and its wail once a frame. The update first lets an AI driver, if there is
 * one, decide the siren mode, then hands the world's time and frame time to the flashing step, and
 * last starts or stops the sound to match the mode. Flashing keeps no state of its own: the phase
 * comes from the time alone, and the afterglow lives in the lights' current intensities.
 */
#include "orvik/accessories/Orvik_PoliceSiren.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Reflection.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/math/MathUtil.h"
#include "engine/render/Light.h"
#include "orvik/accessories/Orvik_CharacterController.h"
#include "orvik/accessories/Orvik_DashboardObjects.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"

#include <cmath>

template <> struct engine::EnumNames<Orvik_PoliceSiren::SirenMode> {
    static constexpr const char* names[] = {"Off", "On"};
};

ORVIK_REGISTER_COMPONENT(Orvik_PoliceSiren)

void Orvik_PoliceSiren::Describe(engine::Fields<Orvik_PoliceSiren>& f) {
    f.field("AI", &Orvik_PoliceSiren::AI);
    f.field("sirenMode", &Orvik_PoliceSiren::sirenMode);
    f.field("redLights", &Orvik_PoliceSiren::redLights);
    f.field("blueLights", &Orvik_PoliceSiren::blueLights);
    f.field("sirenClip", &Orvik_PoliceSiren::sirenClip);
    f.field("sirenSound", &Orvik_PoliceSiren::sirenSound);
}

void Orvik_RegisterCabinAndSirenTypes() {
    engine::RegisterAnimationTypes();
    engine::RegisterComponent<Orvik_PoliceSiren>("Orvik_PoliceSiren");
    engine::RegisterComponent<Orvik_CharacterController>("Orvik_CharacterController");
    engine::RegisterComponent<Orvik_DashboardObjects>("Orvik_DashboardObjects");
}

namespace {
// Closes the given fraction of each light's remaining gap to the target; empty references are
// skipped.
void Ease(const std::vector<engine::Ref<engine::Light>>& lights, float target, float fraction) {
    for (const auto& ref : lights)
        if (engine::Light* light = ref.get())
            light->intensity = engine::Lerp(light->intensity, target, fraction);
}
} // namespace

void Orvik_PoliceSiren::OnCreate() {
    if (!AI) AI = engine::Ref<Orvik_AICarController>(GetComponentInParent<Orvik_AICarController>());
    // A source that is already set is kept, and without a clip none is made, so the update then
    // skips the sound.
    if (!sirenClip.empty() && !sirenSound)
        sirenSound = Orvik_VehicleAudio::NewSource(*this, "Siren Sound", {}, 10.0f, 250.0f, 0.8f, sirenClip,
                                                   true, false);
}

void Orvik_PoliceSiren::OnUpdate() {
    // With an AI this overwrites the mode every frame; without one the mode stays as last set.
    if (Orvik_AICarController* ai = AI.get()) SetSiren(static_cast<bool>(ai->targetChase));
    Flash(world().time.time, world().time.deltaTime);
    if (engine::AudioSource* wail = sirenSound.get()) {
        const bool on = sirenMode == SirenMode::On;
        if (on && !wail->isPlaying()) wail->Play();
        if (!on && wail->isPlaying()) wail->Stop();
    }
}

void Orvik_PoliceSiren::Flash(double time, float dt) {
    // Clamped so a long frame lands on the target instead of passing it: at 0.02 s fast is 1 and
    // slow is 0.2.
    const float fast = engine::Clamp01(dt * 50.0f), slow = engine::Clamp01(dt * 10.0f);
    if (sirenMode == SirenMode::Off) {
        Ease(redLights, 0.0f, fast);
        Ease(blueLights, 0.0f, fast);
        return;
    }
    // The pattern repeats every 6 s; a day is a whole number of repeats and keeps the casts small.
    // (Within the first day the remainder is the time itself, and the library call is skipped.)
    const double t = !(std::isfinite(time) && time > 0.0) ? 0.0
                     : time < 86400.0                     ? time
                                                          : std::fmod(time, 86400.0);
    const int64_t second = static_cast<int64_t>(t) % 2;      // red in even seconds, blue in odd
    // At t = 3.32 the second is odd and tick is 66 % 3 = 0, so blue is lit; at 3.37 it is 67 % 3 =
    // 1 and both colours fade.
    const int64_t tick = static_cast<int64_t>(t * 20.0) % 3; // lit on one tick of three
    if (second == 0 && tick == 0) {
        Ease(redLights, 1.0f, fast);
        return;
    }
    Ease(redLights, 0.0f, slow);
    // Even seconds with tick 0 have already returned, so tick 0 here means an odd second.
    if (tick == 0)
        Ease(blueLights, 1.0f, fast);
    else
        Ease(blueLights, 0.0f, slow);
}
