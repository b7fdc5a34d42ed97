#include "orvik/accessories/Orvik_Accessories.h"

void Orvik_RegisterAccessoryTypes() {
    // Each accessory family registers its content types here, one call a family.
}
