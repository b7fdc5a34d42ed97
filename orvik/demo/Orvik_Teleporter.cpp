/*
 * Passes a vehicle entering the zone to the scene manager's Transport; without a spawn point or a
 * manager nothing happens.
 */
#include "orvik/demo/Orvik_Teleporter.h"

#include "engine/physics/Collider.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/foundation/Orvik_SceneManager.h"

void Orvik_Teleporter::Describe(engine::Fields<Orvik_Teleporter>& f) {
    f.field("spawnPoint", &Orvik_Teleporter::spawnPoint);
}

void Orvik_Teleporter::OnTriggerEnter(engine::Collider& other) {
    // Trigger colliders are left out, so they do not set off the transport.
    if (other.isTrigger() || !spawnPoint) return;
    Orvik_CarControllerV4* car = Orvik_VehicleOf(other);
    if (!car) return;
    if (Orvik_SceneManager* scene = OrvikSceneManager())
        scene->Transport(car, spawnPoint->position(), spawnPoint->rotation());
}
