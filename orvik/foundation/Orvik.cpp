/*
 * Offers one set of calls for spawning, registering and controlling vehicles. Most of them forward
 * to the scene manager and do nothing when there is none. SetControl, SetEngine and Repair act on
 * the vehicle directly, after checking it, and SetMobileController writes to the settings. Both
 * spawn overloads end in FinishSpawn.
 */
#include "orvik/foundation/Orvik.h"

#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace {

// Looked up on each call and not cached, so callers get the current manager and must test it for
// null.
Orvik_SceneManager* Manager() {
    return Orvik_Core::OrvikSceneManager();
}

// Common end of both spawn overloads. It returns null when there is no copy, or when the copied
// object itself carries no controller; the lookup does not go into its children.
Orvik_CarControllerV4* FinishSpawn(engine::SceneObject* copy, bool registerAsPlayer, bool isControllable,
                                   bool isEngineRunning) {
    if (!copy) return nullptr;
    copy->SetActive(true);
    Orvik_CarControllerV4* vehicle = copy->GetComponent<Orvik_CarControllerV4>();
    if (!vehicle) return nullptr;
    // Set before registration, so the manager is given a vehicle that already has the requested
    // control state.
    vehicle->canControl = isControllable;
    if (registerAsPlayer)
        if (Orvik_SceneManager* m = Manager()) m->RegisterPlayer(vehicle);
    // Both states are applied explicitly and after registration, so the result does not depend on
    // the engine state the copy came with.
    if (isEngineRunning)
        vehicle->StartEngine(true);
    else
        vehicle->KillEngine();
    return vehicle;
}

} // namespace

// Copies the object that the given controller sits on. The pointer returned is the copy's
// controller, not the one passed in.
Orvik_CarControllerV4* Orvik::SpawnOrvik(const Orvik_CarControllerV4& vehiclePrefab,
                                         const engine::Vector3& position, const engine::Quaternion& rotation,
                                         bool registerAsPlayer, bool isControllable, bool isEngineRunning) {
    engine::SceneObject* copy = engine::Instantiate(vehiclePrefab.sceneObject(), position, rotation);
    return FinishSpawn(copy, registerAsPlayer, isControllable, isEngineRunning);
}

Orvik_CarControllerV4* Orvik::SpawnOrvik(const engine::Template& vehiclePrefab,
                                         const engine::Vector3& position, const engine::Quaternion& rotation,
                                         bool registerAsPlayer, bool isControllable, bool isEngineRunning) {
    engine::SceneObject* copy = engine::Instantiate(vehiclePrefab, position, rotation);
    return FinishSpawn(copy, registerAsPlayer, isControllable, isEngineRunning);
}

// The three overloads mirror those of RegisterPlayer, so an omitted argument is left to the
// manager and no default is chosen here.
void Orvik::RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle) {
    if (Orvik_SceneManager* m = Manager()) m->RegisterPlayer(vehicle);
}
void Orvik::RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle, bool isControllable) {
    if (Orvik_SceneManager* m = Manager()) m->RegisterPlayer(vehicle, isControllable);
}
void Orvik::RegisterPlayerVehicle(Orvik_CarControllerV4* vehicle, bool isControllable, bool engineState) {
    if (Orvik_SceneManager* m = Manager()) m->RegisterPlayer(vehicle, isControllable, engineState);
}
void Orvik::DeRegisterPlayerVehicle() {
    if (Orvik_SceneManager* m = Manager()) m->DeRegisterPlayer();
}

// Null is tested first because alive() is called through the pointer; a vehicle that is not alive
// keeps its setting.
void Orvik::SetControl(Orvik_CarControllerV4* vehicle, bool isControllable) {
    if (vehicle && vehicle->alive()) vehicle->canControl = isControllable;
}
void Orvik::SetEngine(Orvik_CarControllerV4* vehicle, bool engineState) {
    if (vehicle && vehicle->alive()) vehicle->SetEngine(engineState);
}
// The index is not checked here; Orvik_StoredOptions::SetBehavior does that before it calls this.
void Orvik::SetBehavior(int behaviorIndex) {
    if (Orvik_SceneManager* m = Manager()) m->SetBehavior(behaviorIndex);
}
// Needs the settings but no scene manager, so Orvik_StoredOptions::Restore can use it when no
// manager exists.
void Orvik::SetMobileController(Orvik_Settings::MobileController mobileController) {
    if (Orvik_Settings* settings = Orvik_Core::Settings()) settings->mobileController = mobileController;
}

void Orvik::StartStopRecord() {
    if (Orvik_SceneManager* m = Manager()) m->Record();
}
void Orvik::StartStopReplay() {
    if (Orvik_SceneManager* m = Manager()) m->Play();
}
void Orvik::StopRecordReplay() {
    if (Orvik_SceneManager* m = Manager()) m->Stop();
}
void Orvik::ChangeCamera() {
    if (Orvik_SceneManager* m = Manager()) m->ChangeCamera();
}
// Names no vehicle, so which one is moved is left to the manager; the overload below passes on the
// caller's choice.
void Orvik::Transport(const engine::Vector3& position, const engine::Quaternion& rotation) {
    if (Orvik_SceneManager* m = Manager()) m->Transport(position, rotation);
}
void Orvik::Transport(Orvik_CarControllerV4* vehicle, const engine::Vector3& position,
                      const engine::Quaternion& rotation) {
    if (Orvik_SceneManager* m = Manager()) m->Transport(vehicle, position, rotation);
}

// The skid-mark manager is not part of the program yet: there are no sets to clear.
void Orvik::CleanSkidmarks() {}
void Orvik::CleanSkidmarks(int /*index*/) {}

// Picks the active player vehicle and hands it to the overload below. A missing manager and an
// empty vehicle reference both arrive there as null, which it ignores.
void Orvik::Repair() {
    Orvik_SceneManager* m = Manager();
    Repair(m ? m->activePlayerVehicle.get() : nullptr);
}
void Orvik::Repair(Orvik_CarControllerV4* vehicle) {
    // Only raises the request, as the repair station does; the damage is not repaired by the time
    // this returns.
    if (vehicle && vehicle->alive()) vehicle->damage.repairNow = true;
}
