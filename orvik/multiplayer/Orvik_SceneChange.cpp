/*
 * Decides from the connection state and the two scene names whether to drop the connection; with
 * no client it reports false.
 */
#include "orvik/multiplayer/Orvik_SceneChange.h"

#include "engine/net/NetClient.h"

bool Orvik_LeaveServiceBeforeLoad(const std::string& levelName, const std::string& networkedScene) {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c || !c->IsConnected() || levelName == networkedScene) return false;
    c->automaticallySyncScene = false;
    c->Disconnect();
    return true;
}
