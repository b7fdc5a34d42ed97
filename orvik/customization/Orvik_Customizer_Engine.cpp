/*
 * Ties the shared level upgrade to the car's peak torque. The casts in Describe turn pointers to
 * inherited members into pointers of this class, and Field returns the torque by reference for
 * adjustment.
 */
#include "orvik/customization/Orvik_Customizer_Engine.h"

#include "engine/assets/Reflection.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Customizer_Engine::Describe(engine::Fields<Orvik_Customizer_Engine>& f) {
    f.field("_engineLevel", static_cast<int32_t Orvik_Customizer_Engine::*>(&Orvik_Customizer_Engine::level));
    f.field("defEngine", static_cast<float Orvik_Customizer_Engine::*>(&Orvik_Customizer_Engine::base));
    f.field("efficiency",
            static_cast<float Orvik_Customizer_Engine::*>(&Orvik_Customizer_Engine::efficiency));
}

float& Orvik_Customizer_Engine::Field(Orvik_CarControllerV4& car) const {
    return car.maxEngineTorque;
}
