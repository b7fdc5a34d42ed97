#pragma once
// Registration of the demo scene objects (hazards, stations, the speed zone, the teleporter and
// the slider-driven example). Safe to call more than once.
void Orvik_RegisterDemoObjectTypes();
