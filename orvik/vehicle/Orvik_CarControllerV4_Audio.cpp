// The vehicle's sound: the positional sources made at creation and the per-frame mix of the
// engine layers, wind and brake hiss. The drivetrain's physics-step routines drive the reversing
// beeper, turbo, blow-off and nitrous sources themselves (Orvik_CarControllerV4_Drivetrain.cpp).
//
// The engine is a crossfade of loops played at one pitch that follows the engine speed: a low
// layer that fades in toward half the red line, a medium layer from a sixth to half, and a high
// layer from half to the red line, each as an on-load recording weighted by the throttle and an
// off-load one weighted by its complement, plus an idle loop that fades out as the engine speeds up.
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <cmath>

namespace Snd = Orvik_VehicleAudio;
using engine::Clamp01;

namespace {

std::string SettingsClip(std::string Orvik_Settings::*member) {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? s->*member : std::string();
}

/// Sound levels from content: NaN counts as silence.
float Level(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void Orvik_CarControllerV4::CreateAudios() {
    using AT = AudioType;
    const bool layered = audioType != AT::Off;
    const bool twoOrThree = audioType == AT::TwoSource || audioType == AT::ThreeSource;
    const bool three = audioType == AT::ThreeSource;
    const bool autoOff = autoCreateEngineOffSounds;
    const engine::Vector3 origin = engine::Vector3::zero();

    auto engineLayer = [&](std::string_view name, float maxDistance, const std::string& clip) {
        return Snd::NewSource(*this, name, engineSoundPosition, 5.0f, maxDistance, 0.0f, clip, true, true);
    };
    if (layered) engineSoundHigh = engineLayer("Engine Sound High AudioSource", 50.0f, engineClipHigh);
    if (three) engineSoundMed = engineLayer("Engine Sound Medium AudioSource", 50.0f, engineClipMed);
    if (twoOrThree) engineSoundLow = engineLayer("Engine Sound Low AudioSource", 25.0f, engineClipLow);
    if (layered)
        engineSoundHighOff = engineLayer("Engine Sound High Off AudioSource", 50.0f,
                                         autoOff ? engineClipHigh : engineClipHighOff);
    if (three)
        engineSoundMedOff = engineLayer("Engine Sound Medium Off AudioSource", 50.0f,
                                        autoOff ? engineClipMed : engineClipMedOff);
    if (twoOrThree)
        engineSoundLowOff = engineLayer("Engine Sound Low Off AudioSource", 25.0f,
                                        autoOff ? engineClipLow : engineClipLowOff);
    engineSoundIdle = engineLayer("Engine Sound Idle AudioSource", 25.0f, engineClipIdle);

    reversingSound = Snd::NewSource(*this, "Reverse Sound AudioSource", gearSoundPosition, 10.0f, 50.0f, 0.0f,
                                    SettingsClip(&Orvik_Settings::reversingClip), true, false);
    windSound = Snd::NewSource(*this, "Wind Sound AudioSource", windSoundPosition, 1.0f, 10.0f, 0.0f,
                               SettingsClip(&Orvik_Settings::windClip), true, true);
    brakeSound = Snd::NewSource(*this, "Brake Sound AudioSource", origin, 1.0f, 10.0f, 0.0f,
                                SettingsClip(&Orvik_Settings::brakeClip), true, true);
    if (useNOS)
        NOSSound = Snd::NewSource(*this, "NOS Sound AudioSource", exhaustSoundPosition, 5.0f, 10.0f, 0.5f,
                                  Snd::NOSClip(), true, false);
    if (useNOS || useTurbo)
        blowSound =
            Snd::NewSource(*this, "NOS Blow", exhaustSoundPosition, 1.0f, 10.0f, 0.5f, {}, false, false);
    if (useTurbo) {
        turboSound = Snd::NewSource(*this, "Turbo Sound AudioSource", turboSoundPosition, 0.1f, 0.5f, 0.0f,
                                    Snd::TurboClip(), true, true);
        Snd::AddHighPassFilter(turboSound, 10000.0f, 10.0f);
    }
    // Off-load layers made from the on-load recordings lose their top end.
    if (autoOff)
        for (const auto* off : {&engineSoundHighOff, &engineSoundMedOff, &engineSoundLowOff})
            if (*off) Snd::AddLowPassFilter(*off, 3000.0f);
}

void Orvik_CarControllerV4::Audio() {
    EngineSounds();
    const Orvik_Settings* settings = Settings();

    if (windSound) {
        const float maxWind = settings ? settings->maxWindSoundVolume : 0.0f;
        windSound->setVolume(Level(maxWind) * Clamp01(speed / 300.0f));
        windSound->setPitch(engine::Random::Global().Range(0.9f, 1.0f));
    }

    if (brakeSound) {
        float volume = 0.0f;
        Orvik_WheelCollider* fl = FrontLeftWheelCollider.get();
        Orvik_WheelCollider* fr = FrontRightWheelCollider.get();
        if (direction == 1 && fl && fr) {
            engine::WheelCollider* l = fl->WheelCollider();
            engine::WheelCollider* r = fr->WheelCollider();
            const float pedal = (l ? l->brakeTorque() : 0.0f) + (r ? r->brakeTorque() : 0.0f);
            // A vehicle without brake torque has no hiss (and no division by zero).
            const float full = brakeTorque * 2.0f;
            const float b = full > 0.0f ? Clamp01(pedal / full) : 0.0f;
            const float w = Clamp01(fl->WheelRPM() / 50.0f);
            volume = (settings ? Level(settings->maxBrakeSoundVolume) : 0.0f) * Clamp01(b * w);
        }
        brakeSound->setVolume(volume);
    }
}

void Orvik_CarControllerV4::EngineSounds() {
    const float top = std::max(maxEngineRPM, 0.001f); // a red line of 0 must not divide by zero
    const float r = engineRPM / top;
    const float cr = Clamp01(r);
    const float T = Clamp01(throttleInput);
    const float V = Level(maxEngineSoundVolume);

    if (audioType == AudioType::Off) {
        for (const auto* s : {&engineSoundHigh, &engineSoundMed, &engineSoundLow, &engineSoundHighOff,
                              &engineSoundMedOff, &engineSoundLowOff, &engineSoundIdle})
            if (engine::AudioSource* source = s->get()) {
                source->setVolume(0.0f);
                source->setPitch(1.0f);
            }
        for (const auto* s : {&engineSoundLow, &engineSoundMed, &engineSoundHigh, &engineSoundIdle})
            if (engine::AudioSource* source = s->get(); source && source->isPlaying()) source->Stop();
        return;
    }

    // One pitch for every layer; silent (held) while the engine is off.
    const float pitch = (minEngineSoundPitch + (maxEngineSoundPitch - minEngineSoundPitch) * cr) *
                        (engineRunning ? 1.0f : 0.0f);

    // Layer weights.
    float low, med;
    if (engineRPM < 0.5f * top) {
        const float t = Clamp01(engineRPM / (0.5f * top));
        low = t;
        med = 1.5f * t - 0.5f;
    } else {
        low = 1.0f - 0.75f * cr;
        med = 1.0f - 0.5f * cr;
    }
    low = Clamp01(low);
    med = Clamp01(med);
    const float high = Clamp01(2.0f * cr - 1.0f);

    // On-load layers by the throttle, off-load ones by its complement.
    auto set = [&](const engine::Ref<engine::AudioSource>& s, float volume) {
        if (engine::AudioSource* source = s.get()) {
            source->setVolume(volume);
            source->setPitch(pitch);
        }
    };
    const bool one = audioType == AudioType::OneSource;
    const bool three = audioType == AudioType::ThreeSource;
    const float h = one ? 1.0f : high;
    set(engineSoundHigh, V * h * T);
    set(engineSoundHighOff, V * h * (1.0f - T));
    if (!one) {
        set(engineSoundLow, V * low * T);
        set(engineSoundLowOff, V * low * (1.0f - T));
    }
    if (three) {
        set(engineSoundMed, V * med * T);
        set(engineSoundMedOff, V * med * (1.0f - T));
    }

    // Idle loop.
    if (engine::AudioSource* idle = engineSoundIdle.get()) {
        idle->setVolume((engineRunning ? Level(idleEngineSoundVolume) : 0.0f) * (1.0f - cr));
        idle->setPitch(pitch);
    }

    // Layers that stopped start again.
    auto restart = [](const engine::Ref<engine::AudioSource>& s) {
        if (engine::AudioSource* source = s.get(); source && !source->isPlaying()) source->Play();
    };
    if (!one) restart(engineSoundLow);
    if (three) restart(engineSoundMed);
    restart(engineSoundHigh);
    restart(engineSoundIdle);
}
