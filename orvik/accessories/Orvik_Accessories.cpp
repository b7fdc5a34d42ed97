#include "orvik/accessories/Orvik_Accessories.h"

#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/accessories/Orvik_VehicleExtras.h"

void Orvik_RegisterAccessoryTypes() {
    // Each accessory family registers its content types here, one call a family.
    Orvik_RegisterLightTypes();
    Orvik_RegisterExhaustTypes();
    Orvik_RegisterCabinAndSirenTypes(); // with the engine's animator
    Orvik_RegisterVehicleExtraTypes();
}
