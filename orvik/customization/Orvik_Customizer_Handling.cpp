/*
 * Ties the shared level upgrade to the car's traction helper strength, which Field returns by
 * reference, while Describe registers the inherited level, base and efficiency under the keys used
 * for handling.
 */
#include "orvik/customization/Orvik_Customizer_Handling.h"

#include "engine/assets/Reflection.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Customizer_Handling::Describe(engine::Fields<Orvik_Customizer_Handling>& f) {
    f.field("_handlingLevel",
            static_cast<int32_t Orvik_Customizer_Handling::*>(&Orvik_Customizer_Handling::level));
    f.field("defHandling", static_cast<float Orvik_Customizer_Handling::*>(&Orvik_Customizer_Handling::base));
    f.field("efficiency",
            static_cast<float Orvik_Customizer_Handling::*>(&Orvik_Customizer_Handling::efficiency));
}

float& Orvik_Customizer_Handling::Field(Orvik_CarControllerV4& car) const {
    return car.tractionHelperStrength;
}
