/*
 * Runs one registration call per area, the engine's areas first and the framework's after them,
 * then installs the start-up hooks and one callback. The callback links the scene menu to the
 * multiplayer code: the menu's class holds it as a static member, and this function fills it in.
 */
#include "orvik/registry/Orvik_RegisterTypes.h"

#include "engine/assets/Resources.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "orvik/accessories/Orvik_Accessories.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/demo/Orvik_DemoObjects.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/multiplayer/Orvik_DemoMenu.h"
#include "orvik/multiplayer/Orvik_SceneChange.h"
#include "orvik/onfoot/Orvik_OnFoot.h"
#include "orvik/replay/Orvik_Recorder.h"
#include "orvik/ui/Orvik_UiTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_RegisterTypes() {
    engine::RegisterAssetTypes();
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
    Orvik_RegisterFoundationTypes();
    Orvik_RegisterVehicleTypes();
    Orvik_RegisterInputTypes();
    Orvik_RegisterOnFootTypes();
    Orvik_RegisterCustomizationTypes();
    Orvik_RegisterDemoMenuTypes();
    Orvik_RegisterAITypes(); // with the navigation mesh and agent
    Orvik_RegisterReplayTypes();
    Orvik_RegisterDemoObjectTypes();
    Orvik_RegisterUiTypes(); // with the engine's widgets
    Orvik_RegisterAccessoryTypes();
    Orvik_RegisterStartupHooks();
    // The scene menu leaves the room service before it loads a scene the room does not share.
    Orvik_AIO::leaveNetworkBeforeLoad = [](const std::string& levelName, const std::string& networkedScene) {
        // Both names are passed on unchanged, so the choice of leaving or staying is made in the
        // called function. The lambda captures nothing, so a repeated registration just replaces
        // it with an equal one.
        Orvik_LeaveServiceBeforeLoad(levelName, networkedScene);
    };
}
