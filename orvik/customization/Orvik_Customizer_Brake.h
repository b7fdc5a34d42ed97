/*
 * Defines the brake variant of a level upgrade: the constructor sets efficiency to 1.2, level
 * changes go through the inherited SetLevel, and Field gives the base class the car value to work
 * on.
 */
#pragma once
// The brake upgrade: brake torque per wheel (N·m), `brakeTorque`.
#include "orvik/customization/Orvik_Customizer_UpgradeLevel.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_Brake : public Orvik_Customizer_UpgradeLevel {
public:
    Orvik_Customizer_Brake() { efficiency = 1.2f; }
    std::string_view typeName() const override { return "Orvik_Customizer_Brake"; }
    static void Describe(engine::Fields<Orvik_Customizer_Brake>& f);
    int32_t BrakeLevel() const { return level; }
    void SetBrakeLevel(int32_t value) { SetLevel(value); }

protected:
    float& Field(Orvik_CarControllerV4& car) const override;
};
