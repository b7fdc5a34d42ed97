#pragma once
// The demo's on-foot start (--on-foot): a walking character stands beside the player's car, the
// first two cars are parked and can be entered (walk up, Tab), and the view is the character's
// own (first person, or third person with an orbiting camera). The prompt that offers getting in
// or out sits at the bottom of the screen.
#include "apps/orvik-demo/DemoScene.h"

#include <string>

class Orvik_EnterExitPlayer;

namespace orvik_demo {

/// Sets the on-foot start up after the scene and the vehicle camera; null with `error` set when
/// the character's template cannot be used.
Orvik_EnterExitPlayer* SetUpOnFoot(DemoScene& scene, bool thirdPerson, std::string& error);

} // namespace orvik_demo
