/*
 * Binds the shared level formula to the car's finalRatio: the base class reads the authored value
 * and writes the upgraded one through the reference returned by Field.
 */
#include "orvik/customization/Orvik_Customizer_Speed.h"

#include "engine/assets/Reflection.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Customizer_Speed::Describe(engine::Fields<Orvik_Customizer_Speed>& f) {
    // The members are inherited, so the casts turn base-class member pointers into ones of this
    // class, matching the type f describes.
    f.field("_speedLevel", static_cast<int32_t Orvik_Customizer_Speed::*>(&Orvik_Customizer_Speed::level));
    f.field("defSpeed", static_cast<float Orvik_Customizer_Speed::*>(&Orvik_Customizer_Speed::base));
    f.field("efficiency", static_cast<float Orvik_Customizer_Speed::*>(&Orvik_Customizer_Speed::efficiency));
}

float& Orvik_Customizer_Speed::Field(Orvik_CarControllerV4& car) const {
    return car.finalRatio;
}
