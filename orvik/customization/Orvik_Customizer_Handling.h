/*
 * Ties the level logic inherited from the base class to one car value, with the level readable and
 * settable under handling names.
 */
#pragma once
// The handling upgrade: traction helper strength, `tractionHelperStrength`.
#include "orvik/customization/Orvik_Customizer_UpgradeLevel.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_Handling : public Orvik_Customizer_UpgradeLevel {
public:
    Orvik_Customizer_Handling() { efficiency = 1.2f; }
    std::string_view typeName() const override { return "Orvik_Customizer_Handling"; }
    static void Describe(engine::Fields<Orvik_Customizer_Handling>& f);
    int32_t HandlingLevel() const { return level; }
    void SetHandlingLevel(int32_t value) { SetLevel(value); }

protected:
    // A reference, so the caller can change the car's own value.
    float& Field(Orvik_CarControllerV4& car) const override;
};
