#pragma once
// Settings of getting in and out of vehicles on foot, loaded from
// "Orvik Assets/Orvik_EnterExitSettings". Every reader copes with the asset being absent: no speed
// limit on getting out, engines kept running, no pointer handling and no cooldown.
#include "engine/assets/Reflection.h"

#include <memory>

class Orvik_EnterExitSettings : public engine::Asset {
public:
    bool keepEnginesAlive = true;      ///< leave the engine running when the driver gets out
    float enterExitSpeedLimit = 20.0f; ///< km/h, getting out is refused above this absolute speed
    bool lockCursorOnEnter = false;    ///< lock and hide the pointer when getting in
    bool lockCursorOnExit = true;      ///< free and show the pointer when getting out
    float interactCooldown = 1.0f;     ///< s, pause after each transition before the next Interact
    bool mobileController = false;     ///< force on-screen character controls
    static constexpr float DefaultGamepadLookSpeed = 75.0f;
    float gamepadLookSpeed = DefaultGamepadLookSpeed; ///< look-stick speed (degrees per second at full tilt)

    static constexpr const char* kPath = "Orvik Assets/Orvik_EnterExitSettings";

    /// The asset, loaded on first use and kept; null when the path holds none (tried again next time).
    static Orvik_EnterExitSettings* Instance();
    static void ResetInstance();

    /// True when the asset forces on-screen controls; else the global settings' mobile controls.
    static bool UseMobileControls();

    static void Describe(engine::Fields<Orvik_EnterExitSettings>& f);
};
