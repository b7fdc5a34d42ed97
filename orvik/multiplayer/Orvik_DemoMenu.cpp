#include "orvik/multiplayer/Orvik_DemoMenu.h"

#include "engine/core/StartupHooks.h"
#include "orvik/multiplayer/Orvik_Demo.h"
#include "orvik/multiplayer/Orvik_PhotonChecker.h"
#include "orvik/multiplayer/Orvik_PhotonDemoVehicles.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"
#include "orvik/multiplayer/Orvik_PhotonSpawner.h"
#include "orvik/multiplayer/Orvik_PhotonSync.h"
#include "orvik/multiplayer/Orvik_PhotonUIButton.h"
#include "orvik/multiplayer/Orvik_PhotonUIChatLine.h"
#include "orvik/multiplayer/Orvik_PhotonUIRoom.h"
#include "orvik/multiplayer/Orvik_Prop.h"

#include <atomic>

void Orvik_RegisterDemoMenuTypes() {
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    engine::RegisterComponent<Orvik_Demo>("Orvik_Demo");
    engine::RegisterComponent<Orvik_Prop>("Orvik_Prop");
    engine::RegisterComponent<Orvik_PhotonChecker>("Orvik_PhotonChecker");
    // Named here as well as beside their classes: a program that only loads them from content
    // (the networked vehicles, the lobby scene) would otherwise not link their registrations.
    engine::RegisterComponent<Orvik_PhotonSync>("Orvik_PhotonSync");
    engine::RegisterComponent<Orvik_PhotonManager>("Orvik_PhotonManager");
    engine::RegisterComponent<Orvik_PhotonUIRoom>("Orvik_PhotonUIRoom");
    engine::RegisterComponent<Orvik_PhotonUIChatLine>("Orvik_PhotonUIChatLine");
    engine::RegisterComponent<Orvik_PhotonSpawner>("Orvik_PhotonSpawner");
    engine::RegisterComponent<Orvik_PhotonUIButton>("Orvik_PhotonUIButton");
    engine::RegisterComponent<Orvik_PhotonUIList>("Orvik_PhotonUIList");
    engine::RegisterAsset<Orvik_PhotonDemoVehicles>("Orvik_PhotonDemoVehicles");
    engine::RegisterStartupHook("Orvik_PhotonDemoVehicles.ResetInstance",
                                &Orvik_PhotonDemoVehicles::ResetInstance);
    Orvik_InstallRoomServiceHooks(); // the commands and the networked dashboard reach the room client
}
