#pragma once
// Values used to set up a newly added vehicle: wheel friction curves, suspension, body mass and
// drag. Loaded from "Orvik Assets/Orvik_InitialSettings".
#include <cstdint>
#include <memory>

#include "engine/assets/Reflection.h"

class Orvik_InitialSettings : public engine::Asset {
public:
    float forwardExtremumSlip = 0.375f;
    float forwardExtremumValue = 1.0f;
    float forwardAsymptoteSlip = 0.8f;
    float forwardAsymptoteValue = 0.5f;
    float forwardStiffness = 1.25f;
    float sidewaysExtremumSlip = 0.275f;
    float sidewaysExtremumValue = 1.0f;
    float sidewaysAsymptoteSlip = 0.5f;
    float sidewaysAsymptoteValue = 0.75f;
    float sidewaysStiffness = 1.25f;
    float suspensionSpring = 45000.0f;  ///< N/m
    float suspensionDamping = 2500.0f;  ///< N·s/m
    float suspensionDistance = 0.2f;    ///< m
    float forceAppPoint = 0.1f;         ///< m above the wheel centre where tyre forces act
    float mass = 1500.0f;               ///< kg, body mass
    float drag = 0.01f;                 ///< body linear damping
    float angularDrag = 0.5f;           ///< body angular damping
    int32_t interpolation = 1;          ///< body interpolation mode (1 = interpolate)
    int32_t collisionDetectionMode = 0; ///< 0 = discrete

    static constexpr const char* kPath = "Orvik Assets/Orvik_InitialSettings";

    static Orvik_InitialSettings* Instance();
    static std::shared_ptr<Orvik_InitialSettings> SharedInstance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_InitialSettings>& f);
};
