#pragma once
// The demo menu's commands, bound to its widgets: choose a vehicle and spawn it in place of the
// player's (locally, or as a networked object every client of the room sees), choose a behavior
// preset, a mobile controller scheme and a rendering quality, restart the scene, quit.
//
// A local spawn keeps the old vehicle's place, heading, horizontal velocity and yaw rate (pitch
// and roll dropped), 0.5 m higher; an on-foot driver moves into the new vehicle. A networked
// spawn keeps place and heading only, without the lift.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>
#include <string>

class Orvik_Demo : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Demo"; }

    int32_t selectedVehicleIndex = 0;  ///< into Orvik_DemoVehicles.vehicles
    int32_t selectedBehaviorIndex = 0; ///< behavior preset to apply with InitBehavior

    void SelectVehicle(int index) { selectedVehicleIndex = index; }
    void SelectPhotonVehicle(int index) { selectedVehicleIndex = index; }
    void Spawn();
    void SpawnPhoton();
    void SetBehavior(int index) { selectedBehaviorIndex = index; }
    void InitBehavior();
    /// 0 touch screen, 1 gyro, 2 steering wheel, 3 joystick; other values are ignored.
    void SetMobileController(int index);
    void SetQuality(int index);
    void RestartScene();
    void Quit();

    /// Shows a message on the info label (Orvik_InfoLabel) and writes it to the log.
    static void ShowInfo(const std::string& text);

    static void Describe(engine::Fields<Orvik_Demo>& f);

private:
    /// The vehicle template path of the selection; empty (with a log line) when out of range.
    std::string SelectedVehicle() const;
};
