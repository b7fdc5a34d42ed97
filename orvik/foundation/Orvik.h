#pragma once
// The static facade for game code: spawning and registering the player vehicle, control and
// engine switches, behavior selection, transport, record and replay, camera change, skid-mark
// clearing and repair. Every operation forwards to the scene manager or acts on the vehicle
// given; absent vehicles are skipped.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Settings.h"

namespace engine {
class SceneObject;
class Template;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik {
public:
    Orvik() = delete;

    /// A copy of the vehicle template at the place, active, with canControl ← isControllable;
    /// registered as the player vehicle when registerAsPlayer; engine running at once when
    /// isEngineRunning, else killed. Null when the template has no vehicle controller.
    static Orvik_CarControllerV4* SpawnOrvik(const Orvik_CarControllerV4& vehiclePrefab,
                                             const engine::Vector3& position,
                                             const engine::Quaternion& rotation, bool registerAsPlayer,
                                             bool isControllable, bool isEngineRunning);
    /// The same from a template asset whose root carries the vehicle controller.
    static Orvik_CarControllerV4* SpawnOrvik(const engine::Template& vehiclePrefab,
                                             const engine::Vector3& position,
                                             const engine::Quaternion& rotation, bool registerAsPlayer,
                                             bool isControllable, bool isEngineRunning);

    static void RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle);
    static void RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle, bool isControllable);
    static void RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle, bool isControllable, bool engineState);
    static void DeRegisterPlayerVehicle();

    static void SetControl(Orvik_CarControllerV4* vehicle, bool isControllable);
    static void SetEngine(Orvik_CarControllerV4* vehicle, bool engineState);
    static void SetBehavior(int behaviorIndex);
    static void SetMobileController(Orvik_Settings::MobileController mobileController);
    static void SetUnits() {}         ///< kept for callers; does nothing
    static void SetAutomaticGear() {} ///< kept for callers; does nothing

    static void StartStopRecord();
    static void StartStopReplay();
    static void StopRecordReplay();
    static void ChangeCamera();
    static void Transport(const engine::Vector3& position, const engine::Quaternion& rotation);
    static void Transport(Orvik_CarControllerV4* vehicle, const engine::Vector3& position,
                          const engine::Quaternion& rotation);
    /// Clears every skid-mark set, or the one at `index` (needs the skid-mark manager).
    static void CleanSkidmarks();
    static void CleanSkidmarks(int index);
    /// Requests a repair of the player vehicle / of `vehicle`.
    static void Repair();
    static void Repair(Orvik_CarControllerV4* vehicle);
};
