/*
 * Registers the component types of the vehicle extras by name and then installs the wheels'
 * skid-mark hook. One call does both, and repeated calls change nothing.
 */
#include "orvik/accessories/Orvik_VehicleExtras.h"

#include "engine/assets/Reflection.h"
#include "orvik/accessories/Orvik_Caliper.h"
#include "orvik/accessories/Orvik_LOD.h"
#include "orvik/accessories/Orvik_SetLayer.h"
#include "orvik/accessories/Orvik_ShadowRotConst.h"
#include "orvik/accessories/Orvik_Skidmarks.h"
#include "orvik/accessories/Orvik_SkidmarksManager.h"
#include "orvik/accessories/Orvik_SuspensionArm.h"
#include "orvik/accessories/Orvik_TruckTrailer.h"

#include <atomic>

void Orvik_RegisterVehicleExtraTypes() {
    static std::atomic<bool> registered{false};
    // exchange returns the previous value, so just the first caller sees false and goes on, even
    // when several threads call at once.
    if (registered.exchange(true)) return;
    engine::RegisterComponent<Orvik_Skidmarks>("Orvik_Skidmarks");
    engine::RegisterComponent<Orvik_SkidmarksManager>("Orvik_SkidmarksManager");
    engine::RegisterComponent<Orvik_TruckTrailer>("Orvik_TruckTrailer");
    engine::RegisterComponent<Orvik_TrailerAttachPoint>("Orvik_TrailerAttachPoint");
    engine::RegisterComponent<Orvik_Caliper>("Orvik_Caliper");
    engine::RegisterComponent<Orvik_SuspensionArm>("Orvik_SuspensionArm");
    engine::RegisterComponent<Orvik_LOD>("Orvik_LOD");
    engine::RegisterComponent<Orvik_ShadowRotConst>("Orvik_ShadowRotConst");
    engine::RegisterComponent<Orvik_SetLayer>("Orvik_SetLayer");
    // Comes after the registrations, so the manager's type is already known when a wheel's first
    // mark creates it.
    Orvik_SkidmarksManager::InstallWheelHook();
}
