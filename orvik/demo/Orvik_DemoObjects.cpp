/*
 * Registers the demo's component types under their names, then the camera and scene manager types
 * that the showroom also uses. A static flag lets the first call do the work and turns later ones
 * away.
 */
#include "orvik/demo/Orvik_DemoObjects.h"

#include "orvik/camera/Orvik_Camera.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/demo/Orvik_APIExample.h"
#include "orvik/demo/Orvik_CameraCarSelection.h"
#include "orvik/demo/Orvik_CarSelectionExample.h"
#include "orvik/demo/Orvik_CrashHazard.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/demo/Orvik_LevelLoader.h"
#include "orvik/demo/Orvik_OverrideInputsExample.h"
#include "orvik/demo/Orvik_RepairStation.h"
#include "orvik/demo/Orvik_Spawner.h"
#include "orvik/demo/Orvik_SpeedLimiter.h"
#include "orvik/demo/Orvik_Teleporter.h"
#include "orvik/demo/Orvik_UI_DemoCommand.h"
#include "orvik/demo/Orvik_Useless.h"
#include "orvik/foundation/Orvik_SceneManager.h"

#include <atomic>

void Orvik_RegisterDemoObjectTypes() {
    static std::atomic<bool> registered{false};
    // The exchange returns the old value, so of several threads arriving together exactly one sees
    // false and goes on. The flag is set before the work, so an early return on another thread
    // does not mean the registration has finished.
    if (registered.exchange(true)) return;
    // The three hazards are registered one by one; their shared base class is not, as it has no
    // typeName of its own. Each string equals the class's typeName, so a rename has to change
    // both.
    engine::RegisterComponent<Orvik_CrashHammer>("Orvik_CrashHammer");
    engine::RegisterComponent<Orvik_CrashPress>("Orvik_CrashPress");
    engine::RegisterComponent<Orvik_CrashShredder>("Orvik_CrashShredder");
    engine::RegisterComponent<Orvik_FuelStation>("Orvik_FuelStation");
    engine::RegisterComponent<Orvik_RepairStation>("Orvik_RepairStation");
    engine::RegisterComponent<Orvik_SpeedLimiter>("Orvik_SpeedLimiter");
    engine::RegisterComponent<Orvik_Teleporter>("Orvik_Teleporter");
    engine::RegisterComponent<Orvik_OverrideInputsExample>("Orvik_OverrideInputsExample");
    engine::RegisterComponent<Orvik_CarSelectionExample>("Orvik_CarSelectionExample");
    engine::RegisterComponent<Orvik_CameraCarSelection>("Orvik_CameraCarSelection");
    engine::RegisterComponent<Orvik_Spawner>("Orvik_Spawner");
    engine::RegisterComponent<Orvik_AIO>("Orvik_AIO");
    engine::RegisterComponent<Orvik_LevelLoader>("Orvik_LevelLoader");
    engine::RegisterComponent<Orvik_APIExample>("Orvik_APIExample");
    engine::RegisterComponent<Orvik_Useless>("Orvik_Useless");
    engine::RegisterComponent<Orvik_UI_DemoCommand>("Orvik_UI_DemoCommand");
    // The showroom scene names its vehicle camera rig and its scene manager.
    Orvik_RegisterCameraTypes();
    // This sits behind the same flag, so it runs at most once from here.
    Orvik_RegisterSceneManagerType();
}
