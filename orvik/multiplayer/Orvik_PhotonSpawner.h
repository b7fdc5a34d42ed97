#pragma once
// Networked spawning in a room's gameplay scene. At its first frame, when the client is in a room,
// it spawns the chosen demo vehicle (the stored "SelectedOrvikVehicle" the showroom leaves, the
// first when absent or out of range) as a networked object that every client of the room sees,
// at the start place of the local player's actor number: the children of `spawnPoints` in order,
// wrapping round, or its own place without them. The car becomes the player vehicle, controllable
// with its engine running. Outside a room it does nothing; the scene's Orvik_PhotonChecker sends
// such a client back to the lobby.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_PhotonSpawner : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_PhotonSpawner"; }

    engine::Ref<engine::SceneObject> spawnPoints; ///< parent of the start places, one per actor
    engine::Ref<Orvik_CarControllerV4> spawned;   ///< the car it spawned

    static void Describe(engine::Fields<Orvik_PhotonSpawner>& f);

protected:
    void OnStart() override;
};
