/*
 * Registers the on-foot asset and component types under their names, then the start-up hooks that
 * put static state back to its starting point. A flag lets the whole sequence run once per
 * process, and later calls return at once.
 */
#include "orvik/onfoot/Orvik_OnFoot.h"

#include "engine/core/StartupHooks.h"
#include "orvik/onfoot/Orvik_EnterExitCharacterUICanvas.h"
#include "orvik/onfoot/Orvik_EnterExitInputManager.h"
#include "orvik/onfoot/Orvik_EnterExitJoystick.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_EnterExitUI.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/onfoot/Orvik_FPSCharacterController.h"
#include "orvik/onfoot/Orvik_MobileCharacterController.h"
#include "orvik/onfoot/Orvik_TPSCameraController.h"
#include "orvik/onfoot/Orvik_TPSCharacterController.h"

#include <atomic>

namespace {
std::atomic<bool> registered{false};
}

void Orvik_RegisterOnFootTypes() {
    // The exchange sets the flag and reads its old value in one atomic step, so even with callers
    // on several threads just one goes on to register.
    if (registered.exchange(true)) return;
    engine::RegisterAsset<Orvik_EnterExitSettings>("Orvik_EnterExitSettings");
    engine::RegisterComponent<Orvik_EnterExitManager>("Orvik_EnterExitManager");
    // The same string that the class returns from typeName(); keep the two alike when renaming.
    engine::RegisterComponent<Orvik_EnterExitPlayer>("Orvik_EnterExitPlayer");
    engine::RegisterComponent<Orvik_EnterExitVehicle>("Orvik_EnterExitVehicle");
    engine::RegisterComponent<Orvik_EnterExitUI>("Orvik_EnterExitUI");
    engine::RegisterComponent<Orvik_EnterExitCharacterUICanvas>("Orvik_EnterExitCharacterUICanvas");
    engine::RegisterComponent<Orvik_EnterExitInputManager>("Orvik_EnterExitInputManager");
    engine::RegisterComponent<Orvik_EnterExitJoystick>("Orvik_EnterExitJoystick");
    engine::RegisterComponent<Orvik_FPSCharacterController>("Orvik_FPSCharacterController");
    engine::RegisterComponent<Orvik_TPSCharacterController>("Orvik_TPSCharacterController");
    engine::RegisterComponent<Orvik_TPSCameraController>("Orvik_TPSCameraController");
    // Drops the cached asset, so the next Instance() call loads it again.
    engine::RegisterStartupHook("Orvik_EnterExitSettings.ResetInstance",
                                &Orvik_EnterExitSettings::ResetInstance);
    engine::RegisterStartupHook("Orvik_EnterExitPlayer.ResetEvents", &Orvik_EnterExitPlayer::ResetEvents);
    // Clears the spawn event as well as the vehicle list, so a listener added before this hook
    // runs has to subscribe again.
    engine::RegisterStartupHook("Orvik_EnterExitVehicle.ResetStatics", &Orvik_EnterExitVehicle::ResetStatics);
    // Zeroes both joystick values, so a tilt left from an earlier run does not move the character.
    engine::RegisterStartupHook("Orvik_MobileCharacterController.Reset",
                                &Orvik_MobileCharacterController::Reset);
}
