#pragma once
// The tuning record a loadout carries: suspension, cambers and the light and smoke colours of one
// vehicle, plus driving-aid choices that are stored with the loadout but applied by nothing here.
// The tuning manager (Orvik_Customizer_CustomizationManager) captures it from the vehicle and
// applies it; `initialized` says whether it holds captured or applied values.
//
// Units: distances metres, spring force N/m, damper N·s/m, cambers degrees; the suspension targets
// are 0..1 tuning values that reach the engine's wheel spring as 1 − value.
#include "engine/math/Math.h"

namespace engine {
template <class T> class Fields;
}

struct Orvik_CustomizationData {
    bool initialized = false;
    float suspensionDistanceFront = 0.2f;
    float suspensionDistanceRear = 0.2f;
    float suspensionSpringForceFront = 55000.0f;
    float suspensionSpringForceRear = 55000.0f;
    float suspensionDamperFront = 3500.0f;
    float suspensionDamperRear = 3500.0f;
    float suspensionTargetFront = 0.5f;
    float suspensionTargetRear = 0.5f;
    float cambersFront = 0.0f;
    float cambersRear = 0.0f;
    float gearShiftingThreshold = 0.8f; ///< carried and stored only
    float clutchThreshold = 0.1f;       ///< carried and stored only
    bool counterSteering = true;        ///< carried and stored only (this and the flags below)
    bool steeringLimiter = true;
    bool ABS = false;
    bool ESP = false;
    bool TCS = false;
    bool SH = false;
    bool NOS = false;
    bool revLimiter = false;
    bool automaticTransmission = false;
    engine::Color headlightColor{1, 1, 1, 1};
    engine::Color wheelSmokeColor{1, 1, 1, 1};

    Orvik_CustomizationData() = default;
    /// Every field in declaration order.
    Orvik_CustomizationData(bool initialized, float suspensionDistanceFront, float suspensionDistanceRear,
                            float suspensionSpringForceFront, float suspensionSpringForceRear,
                            float suspensionDamperFront, float suspensionDamperRear,
                            float suspensionTargetFront, float suspensionTargetRear, float cambersFront,
                            float cambersRear, float gearShiftingThreshold, float clutchThreshold,
                            bool counterSteering, bool steeringLimiter, bool ABS, bool ESP, bool TCS, bool SH,
                            bool NOS, bool revLimiter, bool automaticTransmission,
                            engine::Color headlightColor, engine::Color wheelSmokeColor);

    static void Describe(engine::Fields<Orvik_CustomizationData>& f);
};

/// Colours compare equal in the customization code when the sum of the squared channel
/// differences is below 1e-10 (as a 32-bit float).
bool Orvik_ColorsEqual(const engine::Color& a, const engine::Color& b);
/// The loadout paint meaning "no paint chosen": (1, 1, 1, 0).
inline constexpr engine::Color Orvik_UnsetPaint{1, 1, 1, 0};
/// The paint differs from (1, 1, 1, 0).
inline bool Orvik_PaintIsSet(const engine::Color& paint) {
    return !Orvik_ColorsEqual(paint, Orvik_UnsetPaint);
}
