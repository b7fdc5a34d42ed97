#pragma once
// The speed upgrade: final drive ratio (divided: a lower ratio is a higher top speed), `finalRatio`.
#include "orvik/customization/Orvik_Customizer_UpgradeLevel.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_Speed : public Orvik_Customizer_UpgradeLevel {
public:
    Orvik_Customizer_Speed() { efficiency = 1.1f; }
    std::string_view typeName() const override { return "Orvik_Customizer_Speed"; }
    static void Describe(engine::Fields<Orvik_Customizer_Speed>& f);
    int32_t SpeedLevel() const { return level; }
    void SetSpeedLevel(int32_t value) { SetLevel(value); }

protected:
    float& Field(Orvik_CarControllerV4& car) const override;
    bool Divides() const override { return true; }
};
