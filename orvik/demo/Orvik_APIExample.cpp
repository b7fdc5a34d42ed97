/*
 * Passes interface events on to the Orvik facade or straight to the vehicle. Spawn leaves its
 * result in currentVehicle, which SetPlayer, SetControl and SetEngine then act on.
 */
#include "orvik/demo/Orvik_APIExample.h"

#include "orvik/foundation/Orvik.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_APIExample::Describe(engine::Fields<Orvik_APIExample>& f) {
    using C = Orvik_APIExample;
    f.field("spawnVehicleTemplate", &C::spawnVehicleTemplate);
    f.field("currentVehicle", &C::currentVehicle);
    f.field("spawnTransform", &C::spawnTransform);
    f.field("playerVehicle", &C::playerVehicle);
    f.field("controllable", &C::controllable);
    f.field("engineRunning", &C::engineRunning);
}

void Orvik_APIExample::Spawn() {
    const engine::Transform* at = spawnTransform.get();
    const engine::Template* prefab = spawnVehicleTemplate.get();
    // With either reference missing, currentVehicle keeps its earlier value.
    if (!at || !prefab) return;
    // An earlier vehicle is only forgotten here, not destroyed.
    currentVehicle = Orvik::SpawnOrvik(*prefab, at->position(), at->rotation(), playerVehicle, controllable,
                                       engineRunning);
}

void Orvik_APIExample::SetPlayer() {
    Orvik::RegisterPlayerVehicle(currentVehicle.get());
}

void Orvik_APIExample::SetControl(bool state) {
    if (Orvik_CarControllerV4* car = currentVehicle.get()) car->canControl = state;
}

void Orvik_APIExample::SetEngine(bool state) {
    Orvik::SetEngine(currentVehicle.get(), state);
}

void Orvik_APIExample::DeRegisterPlayer() {
    // currentVehicle is left as it is, so SetPlayer can register the same vehicle again.
    Orvik::DeRegisterPlayerVehicle();
}
