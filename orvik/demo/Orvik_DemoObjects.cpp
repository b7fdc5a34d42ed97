#include "orvik/demo/Orvik_DemoObjects.h"

#include "orvik/demo/Orvik_CrashHazard.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/demo/Orvik_OverrideInputsExample.h"
#include "orvik/demo/Orvik_RepairStation.h"
#include "orvik/demo/Orvik_SpeedLimiter.h"
#include "orvik/demo/Orvik_Teleporter.h"

#include <atomic>

void Orvik_RegisterDemoObjectTypes() {
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    engine::RegisterComponent<Orvik_CrashHammer>("Orvik_CrashHammer");
    engine::RegisterComponent<Orvik_CrashPress>("Orvik_CrashPress");
    engine::RegisterComponent<Orvik_CrashShredder>("Orvik_CrashShredder");
    engine::RegisterComponent<Orvik_FuelStation>("Orvik_FuelStation");
    engine::RegisterComponent<Orvik_RepairStation>("Orvik_RepairStation");
    engine::RegisterComponent<Orvik_SpeedLimiter>("Orvik_SpeedLimiter");
    engine::RegisterComponent<Orvik_Teleporter>("Orvik_Teleporter");
    engine::RegisterComponent<Orvik_OverrideInputsExample>("Orvik_OverrideInputsExample");
}
