#pragma once
// The test track's looks, all render-only (no colliders, nothing the wheels can feel): textured
// grounds, painted lines and kerbs on the pad, trees on the grass around it, tyre stacks and
// cones beside the launch lane and the oval.
#include "apps/orvik-demo/DemoScene.h"

namespace orvik_demo {

/// Gives the loaded ground renderers ("Asphalt pad", "Grass …", "Sand patch", "Gravel patch")
/// a textured copy of their material, and builds the markings and props. `oval` is the lapping
/// course, `start` the player's start position (heading +z).
void DressDemoTrack(const TrackPath& oval, const engine::Vector3& start);

} // namespace orvik_demo
