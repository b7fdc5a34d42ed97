/*
 * Asks the room-service hooks, not the network client directly, whether a connection exists, and
 * loads the configured lobby scene if not.
 */
#include "orvik/multiplayer/Orvik_PhotonChecker.h"

#include "engine/assets/SceneLoader.h"
#include "orvik/multiplayer/Orvik_RoomServiceHooks.h"

void Orvik_PhotonChecker::Describe(engine::Fields<Orvik_PhotonChecker>& f) {
    f.field("lobbySceneName", &Orvik_PhotonChecker::lobbySceneName);
}

void Orvik_PhotonChecker::OnStart() {
    if (!Orvik_RoomServiceHooks::Current().IsConnected()) engine::SceneLoader::LoadScene(lobbySceneName);
}
