#include "orvik/multiplayer/Orvik_DemoMenu.h"

#include "engine/core/StartupHooks.h"
#include "orvik/multiplayer/Orvik_Demo.h"
#include "orvik/multiplayer/Orvik_PhotonChecker.h"
#include "orvik/multiplayer/Orvik_PhotonDemoVehicles.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"
#include "orvik/multiplayer/Orvik_Prop.h"

#include <atomic>

void Orvik_RegisterDemoMenuTypes() {
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    engine::RegisterComponent<Orvik_Demo>("Orvik_Demo");
    engine::RegisterComponent<Orvik_Prop>("Orvik_Prop");
    engine::RegisterComponent<Orvik_PhotonChecker>("Orvik_PhotonChecker");
    engine::RegisterAsset<Orvik_PhotonDemoVehicles>("Orvik_PhotonDemoVehicles");
    engine::RegisterStartupHook("Orvik_PhotonDemoVehicles.ResetInstance",
                                &Orvik_PhotonDemoVehicles::ResetInstance);
    Orvik_InstallRoomServiceHooks(); // the commands and the networked dashboard reach the room client
}
