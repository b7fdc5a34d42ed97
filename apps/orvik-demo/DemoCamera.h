#pragma once
// The demo's vehicle camera: the rig of six views follows the player car (the first car), with a
// hood and a wheel mount on it. "Change Camera" (c) cycles the views, "Look Back" (b) holds the
// rear view, "Slow Motion" (g) holds one fifth of the time scale, all through the input manager.
#include "apps/orvik-demo/DemoScene.h"
#include "orvik/camera/Orvik_Camera.h"

#include <string>

namespace orvik_demo {

/// "TPS", "FPS", "WHEEL", "FIXED", "CINEMATIC", "TOP" (any case); false for anything else.
bool ParseCameraMode(const std::string& text, Orvik_Camera::CameraMode& mode);

/// Builds the vehicle camera rig (the template the scene manager finds), registers the player car
/// and starts in `mode`; the scene's overview camera is switched off. With `withInput` the input
/// manager is created so the player's keys reach the camera and the scene manager.
Orvik_Camera* SetUpDemoCamera(DemoScene& scene, Orvik_Camera::CameraMode mode, bool withInput);

} // namespace orvik_demo
