#pragma once
// Skid marks, the truck trailer and the wheel-side visuals, level of detail and layers: their
// content types, and the wheels' skid-mark hook.
void Orvik_RegisterVehicleExtraTypes();
