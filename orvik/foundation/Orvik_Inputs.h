#pragma once
// One vehicle's control snapshot. The input manager fills one for the player; replay, network sync
// and the AI hand in their own. Producers keep the ranges below; the controller clamps anyway.
#include "engine/math/Math.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

struct Orvik_Inputs {
    float throttleInput = 0.0f;  ///< 0..1 accelerator pedal
    float brakeInput = 0.0f;     ///< 0..1 brake pedal
    float steerInput = 0.0f;     ///< -1..1, negative to the left
    float clutchInput = 0.0f;    ///< 0..1, 1 = disengaged (used when the automatic clutch is off)
    float handbrakeInput = 0.0f; ///< 0..1
    float boostInput = 0.0f;     ///< 0..1 nitrous request
    int32_t gearInput = 0;       ///< requested gear; neither filled by the input manager nor read by vehicles
    float orbitX = 0.0f;         ///< camera orbit delta
    float orbitY = 0.0f;         ///< camera orbit delta
    engine::Vector2 scroll{};    ///< camera zoom wheel delta

    static void Describe(engine::Fields<Orvik_Inputs>& f);
};
