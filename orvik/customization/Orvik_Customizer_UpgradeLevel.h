#pragma once
// Base of the four upgrade areas (engine, brake, handling, speed). Each remembers the authored
// value B of one controller field (captured on first use) and writes
//     B + (B × e − B) × t        (engine torque, brake torque, traction helper: e = 1.2)
//     B + (B ÷ e − B) × t        (final drive ratio: e = 1.1, a lower ratio is a higher top speed)
// with t = clamp(level / 5, 0, 1), so level 5 is the authored value times (or over) e.
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <cstdint>

class Orvik_CarControllerV4;

class Orvik_Customizer_UpgradeLevel : public Orvik_Customizer_Component {
public:
    int32_t level = 0;       ///< 0..5 (negative levels are stored and act as 0)
    float base = -1.0f;      ///< authored value of the field; <= 0 means not yet captured
    float efficiency = 1.2f; ///< factor reached at level 5

    int32_t Level() const { return level; }
    /// A value above 5 is ignored; anything else is stored.
    void SetLevel(int32_t value) {
        if (value <= 5) level = value;
    }
    void Initialize() { UpdateStats(); }
    void UpdateStats();
    void Restore();
    /// The field's value at `level` for the authored value `b`.
    float ValueAt(float b) const;

protected:
    /// The controller field this area changes.
    virtual float& Field(Orvik_CarControllerV4& car) const = 0;
    /// Divides by the efficiency instead of multiplying.
    virtual bool Divides() const { return false; }

private:
    void Capture(Orvik_CarControllerV4& car);
};
