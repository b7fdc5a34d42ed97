#pragma once

// The car's accessories: lights, skid marks, trailer, exhaust, wheel-side visuals and level of
// detail, siren, driver figure and cabin instruments. One registration call for the content
// loader; each accessory family adds its own types here.
void Orvik_RegisterAccessoryTypes();
