/*
 * Ties the shared level upgrade to the car's brake torque: Describe registers the inherited level,
 * base and efficiency under this class's own keys, and Field returns the car value by reference.
 */
#include "orvik/customization/Orvik_Customizer_Brake.h"

#include "engine/assets/Reflection.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Customizer_Brake::Describe(engine::Fields<Orvik_Customizer_Brake>& f) {
    f.field("_brakeLevel", static_cast<int32_t Orvik_Customizer_Brake::*>(&Orvik_Customizer_Brake::level));
    f.field("defBrake", static_cast<float Orvik_Customizer_Brake::*>(&Orvik_Customizer_Brake::base));
    f.field("efficiency", static_cast<float Orvik_Customizer_Brake::*>(&Orvik_Customizer_Brake::efficiency));
}

float& Orvik_Customizer_Brake::Field(Orvik_CarControllerV4& car) const {
    return car.brakeTorque;
}
