#pragma once
// Registration of the demo scene objects (hazards, stations, the speed zone, the teleporter, the
// slider-driven example, the showroom, spawner and scene menus). Safe to call more than once.
void Orvik_RegisterDemoObjectTypes();
