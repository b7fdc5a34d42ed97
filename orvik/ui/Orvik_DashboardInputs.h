#pragma once
// The dashboard's instrument values: each frame it copies the player vehicle's engine speed, road
// speed, gear and lamp states into plain fields (the display writes its labels from them) and
// turns the needle objects.
//
// Needle angles, degrees, applied as minus the angle about the needle's z axis (a clockwise turn
// on screen; its x and y angles are kept):
//   RPM    engineRPM / 50, clamped to 0..180 (9000 rpm is full scale)
//   KMH    speed in km/h (× 0.62 when the settings' units are MPH), not clamped
//   turbo  turboBoost / 30 × 270     NoS  NoS / 100 × 270     heat  engineHeat / 110 × 270
//   fuel   fuelTank / fuelTankCapacity × 270 (0 when the capacity is not above 0)
#include "engine/core/Object.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace engine {
class SceneObject;
template <class T> class Fields;
} // namespace engine

class Orvik_DashboardInputs : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_DashboardInputs"; }

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_CarControllerV4> vehicle; ///< vehicle read this frame
    bool autoAssignVehicle = true;              ///< take the scene's active player vehicle
    engine::Ref<engine::SceneObject> RPMNeedle, KMHNeedle, turboGauge, turboNeedle, NOSGauge, NoSNeedle,
        heatGauge, heatNeedle, fuelGauge, fuelNeedle; ///< needles and optional gauges
    float RPMNeedleRotation = 0.0f;                   ///< degrees, last needle angles
    float KMHNeedleRotation = 0.0f;
    float BoostNeedleRotation = 0.0f;
    float NoSNeedleRotation = 0.0f;
    float heatNeedleRotation = 0.0f;
    float fuelNeedleRotation = 0.0f;
    float RPM = 0.0f;      ///< engine speed, rpm
    float KMH = 0.0f;      ///< road speed, km/h
    int32_t direction = 1; ///< 1 forward, -1 reverse, 0 neutral after a change (the vehicle's)
    float Gear = 0.0f;     ///< current gear index, 0 = first gear
    bool changingGear = false;
    bool NGear = false;
    bool ABS = false;        ///< ABS acting
    bool ESP = false;        ///< ESP acting
    bool Park = false;       ///< handbrake pulled (input above 0.1)
    bool Headlights = false; ///< low or high beam on
    Orvik_CarControllerV4::IndicatorsOn indicators = Orvik_CarControllerV4::IndicatorsOn::Off;

    static void Describe(engine::Fields<Orvik_DashboardInputs>& f);

protected:
    void OnUpdate() override;

private:
    void Needle(engine::SceneObject* needle, float angle, float& stored);
};
