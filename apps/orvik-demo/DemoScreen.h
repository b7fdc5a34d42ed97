#pragma once
// The driver's screen of the demo: the dashboard canvas ("Orvik Assets/Orvik_Canvas", made the
// scene manager's active player canvas), the telemetry overlay ("Orvik Assets/Orvik_Telemetry",
// following the settings' useTelemetry; F2 or the options panel switch it), a rear-view mirror
// in each vehicle whose picture the dashboard's mirror frame shows for the player's vehicle, the
// options panel (HUD colour sliders, touch controls on or off and their type, telemetry, the
// vehicle to spawn in place of the player's) and the help panel.
//
// Only the player's mirror draws: the mirrors of the other cars are parked (their objects
// inactive), since nobody looks into them.
#include "apps/orvik-demo/DemoScene.h"
#include "engine/core/Core.h"

#include <string>

class Orvik_UI_DashboardDisplay;

namespace orvik_demo {

/// "touch", "gyro", "wheel", "joystick" (any case) → the settings' mobile controller number
/// (TouchScreen 0, Gyro 1, SteeringWheel 2, Joystick 3); -1 for anything else.
int ParseMobileController(const std::string& text);

struct DemoScreenOptions {
    int mobile = -1;        ///< touch controls of this type (ParseMobileController), -1: off
    bool telemetry = false; ///< the telemetry panel from the start
};

/// Keeps the dashboard's mirror frame on the player vehicle's mirror and parks the others.
class DemoMirrorView : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "DemoMirrorView"; }
    engine::Ref<engine::SceneObject> frame; ///< the mirror frame (shown while the mirror draws)
    engine::Ref<engine::SceneObject> view;  ///< the image showing the mirror's picture
    void OnLateUpdate() override;
};

struct DemoScreen {
    Orvik_UI_DashboardDisplay* dashboard = nullptr;
    engine::SceneObject* telemetry = nullptr;
};

/// Builds the screen for `scene` (after the vehicle camera); false with `error` set when the
/// content cannot be loaded. Widgets draw once the world has an engine::UiSystem.
bool SetUpDemoScreen(DemoScene& scene, const DemoScreenOptions& options, DemoScreen& out, std::string& error);

/// The dashboard of networked play (Orvik_Canvas with usePhotonWithThisCanvas): its options menu,
/// with the networked vehicle list and spawn button, shows once the client is in a room. Made the
/// scene manager's active player canvas; null with `error` set when the content cannot be loaded.
Orvik_UI_DashboardDisplay* SetUpNetworkedDashboard(std::string& error);

/// After the demo menu spawned a new player car in place of the old one: the demo's list of cars
/// takes it as the player's (driven by the keys, with a mirror).
void AdoptSpawnedPlayer(DemoScene& scene);

/// Adds a rear-view mirror (camera drawing into a texture, Orvik_Mirror) to a vehicle.
void AddMirror(engine::SceneObject& car);

/// The demo's telemetry key (F2): flips the settings' useTelemetry and says so on the message line.
void ToggleTelemetry();

} // namespace orvik_demo
