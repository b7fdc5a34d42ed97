#include "orvik/accessories/Orvik_VehicleExtras.h"

#include "engine/assets/Reflection.h"
#include "orvik/accessories/Orvik_Skidmarks.h"
#include "orvik/accessories/Orvik_SkidmarksManager.h"

#include <atomic>

void Orvik_RegisterVehicleExtraTypes() {
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    engine::RegisterComponent<Orvik_Skidmarks>("Orvik_Skidmarks");
    engine::RegisterComponent<Orvik_SkidmarksManager>("Orvik_SkidmarksManager");
    Orvik_SkidmarksManager::InstallWheelHook();
}
