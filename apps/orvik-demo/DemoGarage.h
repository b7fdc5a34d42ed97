#pragma once
// The demo's garage: the test track's "Garage" with its customization trigger gets the showroom
// controller, the showroom camera and the customization screen. Driving into the trigger zone
// opens the showroom (the car stands in the garage, the showroom camera orbits it, the screen's
// buttons change it); "Close" hands the car back. The screen is the dashboard's customization
// menu, so the dashboard's Customize button opens it too.
#include "orvik/customization/Orvik_CustomizationScreen.h"

class Orvik_Camera;
class Orvik_CarControllerV4;
class Orvik_CustomizationDemo;
class Orvik_UI_DashboardDisplay;

namespace orvik_demo {

struct DemoScene;

struct DemoGarage {
    Orvik_CustomizationScreen::Screen screen;
    Orvik_CustomizationDemo* demo = nullptr;
};

/// Sets the garage up for the player car of `scene` (its content decides the screen's items), the
/// screen shown as `dashboard`'s customization menu; false when the scene has no garage.
bool SetUpDemoGarage(DemoScene& scene, Orvik_Camera* rig, Orvik_UI_DashboardDisplay* dashboard,
                     DemoGarage& out);

} // namespace orvik_demo
