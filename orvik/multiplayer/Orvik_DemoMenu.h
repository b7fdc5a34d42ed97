#pragma once
// Registration of the demo menu's types (Orvik_Demo, Orvik_Prop, Orvik_PhotonChecker,
// Orvik_PhotonDemoVehicles) and their start-up hooks. Safe to call more than once.
void Orvik_RegisterDemoMenuTypes();
