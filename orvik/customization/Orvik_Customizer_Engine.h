/*
 * Defines the engine variant of a level upgrade, starting with an efficiency of 1.2; EngineLevel
 * reads the inherited level, SetEngineLevel passes through SetLevel, and Field selects the car
 * value that is affected.
 */
#pragma once
// The engine upgrade: peak engine torque (N·m), `maxEngineTorque`.
#include "orvik/customization/Orvik_Customizer_UpgradeLevel.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_Engine : public Orvik_Customizer_UpgradeLevel {
public:
    Orvik_Customizer_Engine() { efficiency = 1.2f; }
    std::string_view typeName() const override { return "Orvik_Customizer_Engine"; }
    static void Describe(engine::Fields<Orvik_Customizer_Engine>& f);
    int32_t EngineLevel() const { return level; }
    void SetEngineLevel(int32_t value) { SetLevel(value); }

protected:
    float& Field(Orvik_CarControllerV4& car) const override;
};
