#pragma once
// Hooks the player vehicle to the input manager's record: every vehicle that reads the player's
// inputs (controllable, not externally driven, no override record) then reads the manager's
// shared Orvik_Inputs, following it if the manager replaces it. Call once per start of play,
// after World::BeginPlay (the start-up hooks clear the vehicle's provider):
//
//   world.BeginPlay();
//   Orvik_ConnectPlayerInputs();
//
// Header-only, so the input library itself does not depend on the vehicle library.
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

inline void Orvik_ConnectPlayerInputs() {
    Orvik_CarControllerV4::SetPlayerInputsProvider([]() -> std::shared_ptr<Orvik_Inputs> {
        Orvik_InputManager* manager = Orvik_InputManager::Instance();
        return manager ? manager->inputs : nullptr;
    });
}
