#pragma once
// The demo's options that survive a restart: rendering quality, behavior preset, mobile
// controller scheme and sound volume, each applied at once and kept in the stored-settings store.
// Restore() applies what was stored (at the next start); values out of range are not applied.
#include <cstdint>

struct Orvik_StoredOptions {
    static constexpr const char* kQualityKey = "OrvikQuality";
    static constexpr const char* kBehaviorKey = "OrvikBehavior";
    static constexpr const char* kMobileControllerKey = "OrvikMobileController";
    static constexpr const char* kVolumeKey = "OrvikVolume";

    /// Quality 0..5 (the renderer's levels).
    static void SetQuality(int level);
    /// An index into the settings' behaviorTypes (others are ignored).
    static void SetBehavior(int index);
    /// 0 touch screen, 1 gyro, 2 steering wheel, 3 joystick (others are ignored).
    static void SetMobileController(int index);
    /// 0..1, the listener's volume (NaN ignored, the rest clamped).
    static void SetVolume(float volume);
    /// The stored volume, 1 when none is stored.
    static float Volume();

    /// Applies the stored quality (unless `keepQuality`), behavior preset, mobile controller and the
    /// volume of the current world's audio, when there is one.
    static void Restore(bool keepQuality = false);
    /// Applies the volume to the current world's audio system (when it has one).
    static void ApplyVolume();
};
