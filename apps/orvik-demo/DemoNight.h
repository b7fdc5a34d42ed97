#pragma once
// The test track at night: a dark sky and ambient, a faint moon in place of the sun, a dark haze,
// and every car with its low beams on, so the headlights, tail and brake lights, indicators,
// exhaust flames and their flares carry the picture.
namespace orvik_demo {

struct DemoScene;

/// Turns the built scene into its night variant.
void MakeNight(DemoScene& scene);

} // namespace orvik_demo
