#pragma once
// Static operations that change any vehicle's tuning, drivetrain, assists, limits, wheel models
// and colours, with no persistence of their own, plus the stored tuning statistics: entries keyed
// by the vehicle root's name and a suffix ("Car_FrontCamber", "CarNOS"), saved, loaded and reset
// from a reference vehicle. Every operation does nothing without a vehicle.
//
// Headlights are the vehicle's Orvik_Light components and exhausts its Orvik_Exhaust components.
#include "engine/math/Math.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <string>

namespace engine {
class Template;
} // namespace engine

class Orvik_Customization_API {
public:
    using Vehicle = Orvik_CarControllerV4;
    using WheelType = Orvik_CarControllerV4::WheelType;

    /// Switches the dashboard's display (Full while driving, Customization while customizing);
    /// without a dashboard nothing happens.
    static void SetDisplayType(Orvik_UI_DashboardDisplay* canvas,
                               Orvik_UI_DashboardDisplay::DisplayType type);

    static void SetCustomizationMode(Vehicle* vehicle, bool state);
    static void SetSmokeParticle(Vehicle* vehicle, bool state);
    static void SetExhaustFlame(Vehicle* vehicle, bool state);
    static bool CheckVehicle(Vehicle* vehicle) { return vehicle != nullptr; }
    static void SetSmokeColor(Vehicle* vehicle, int indexOfGroundMaterial, const engine::Color& color);
    static void SetHeadlightsColor(Vehicle* vehicle, const engine::Color& color);
    static void SetFrontCambers(Vehicle* vehicle, float camberAngle);
    static void SetRearCambers(Vehicle* vehicle, float camberAngle);
    static void ChangeWheels(Vehicle* vehicle, const engine::Template* wheel, bool applyRadius);
    static void SetFrontSuspensionsTargetPos(Vehicle* vehicle, float targetPosition);
    static void SetRearSuspensionsTargetPos(Vehicle* vehicle, float targetPosition);
    static void SetAllSuspensionsTargetPos(Vehicle* vehicle, float targetPosition);
    static void SetFrontSuspensionsDistances(Vehicle* vehicle, float distance);
    static void SetRearSuspensionsDistances(Vehicle* vehicle, float distance);
    static void SetFrontSuspensionsSpringForce(Vehicle* vehicle, float targetValue);
    static void SetRearSuspensionsSpringForce(Vehicle* vehicle, float targetValue);
    static void SetFrontSuspensionsSpringDamper(Vehicle* vehicle, float targetValue);
    static void SetRearSuspensionsSpringDamper(Vehicle* vehicle, float targetValue);
    static void SetDrivetrainMode(Vehicle* vehicle, WheelType mode);
    static void SetGearShiftingThreshold(Vehicle* vehicle, float value);
    static void SetClutchThreshold(Vehicle* vehicle, float value);
    static void SetCounterSteering(Vehicle* vehicle, bool state);
    static void SetSteeringLimit(Vehicle* vehicle, bool state);
    static void SetNOS(Vehicle* vehicle, bool state);
    static void SetTurbo(Vehicle* vehicle, bool state);
    static void SetUseExhaustFlame(Vehicle* vehicle, bool state);
    static void SetRevLimiter(Vehicle* vehicle, bool state);
    static void SetMaximumSpeed(Vehicle* vehicle, float kmh); ///< clamped to 10..400
    static void SetMaximumTorque(Vehicle* vehicle, float nm); ///< clamped to 50..50000
    static void SetMaximumBrake(Vehicle* vehicle, float nm);  ///< clamped to 0..50000
    static void Repair(Vehicle* vehicle);
    static void SetESP(Vehicle* vehicle, bool state);
    static void SetABS(Vehicle* vehicle, bool state);
    static void SetTCS(Vehicle* vehicle, bool state);
    static void SetSH(Vehicle* vehicle, bool state);
    static void SetSHStrength(Vehicle* vehicle, float value);
    static void SetTransmission(Vehicle* vehicle, bool automatic);

    static void SaveStats(Vehicle* vehicle);
    static void LoadStats(Vehicle* vehicle);
    static void ResetStats(Vehicle* vehicle, Vehicle* defaultCar);

    /// "FWD", "RWD", "AWD", "BIASED"; false for any other text.
    static bool DrivetrainFromName(const std::string& name, WheelType& out);
    static const char* DrivetrainName(WheelType mode);
};
