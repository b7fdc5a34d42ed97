// Registration of the customization components by name, and the scene manager's hook for loading
// the stored tuning statistics of a new player vehicle.
#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customization_API.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Brake.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer_Decal.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_Engine.h"
#include "orvik/customization/Orvik_Customizer_Handling.h"
#include "orvik/customization/Orvik_Customizer_Neon.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_Paint.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_Siren.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_Speed.h"
#include "orvik/customization/Orvik_Customizer_Spoiler.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/customization/Orvik_UI_Upgrade.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/ui/Orvik_UI_DashboardButton.h"

// Registers the components that sit on vehicles, then those of the screen, and installs the
// callbacks through which the scene manager and the dashboard reach the customization code. It has
// to run before content naming these components is loaded. The callbacks are static members, so
// they serve every scene manager and dashboard button, and a second call simply replaces them.
void Orvik_RegisterCustomizationTypes() {
    engine::RegisterComponent<Orvik_Customizer>("Orvik_Customizer");
    engine::RegisterComponent<Orvik_Customizer_PaintManager>("Orvik_Customizer_PaintManager");
    engine::RegisterComponent<Orvik_Customizer_Paint>("Orvik_Customizer_Paint");
    engine::RegisterComponent<Orvik_Customizer_WheelManager>("Orvik_Customizer_WheelManager");
    engine::RegisterComponent<Orvik_Customizer_SpoilerManager>("Orvik_Customizer_SpoilerManager");
    engine::RegisterComponent<Orvik_Customizer_Spoiler>("Orvik_Customizer_Spoiler");
    engine::RegisterComponent<Orvik_Customizer_SirenManager>("Orvik_Customizer_SirenManager");
    engine::RegisterComponent<Orvik_Customizer_Siren>("Orvik_Customizer_Siren");
    engine::RegisterComponent<Orvik_Customizer_DecalManager>("Orvik_Customizer_DecalManager");
    engine::RegisterComponent<Orvik_Customizer_Decal>("Orvik_Customizer_Decal");
    engine::RegisterComponent<Orvik_Customizer_NeonManager>("Orvik_Customizer_NeonManager");
    engine::RegisterComponent<Orvik_Customizer_Neon>("Orvik_Customizer_Neon");
    engine::RegisterComponent<Orvik_Customizer_UpgradeManager>("Orvik_Customizer_UpgradeManager");
    engine::RegisterComponent<Orvik_Customizer_Engine>("Orvik_Customizer_Engine");
    engine::RegisterComponent<Orvik_Customizer_Brake>("Orvik_Customizer_Brake");
    engine::RegisterComponent<Orvik_Customizer_Handling>("Orvik_Customizer_Handling");
    engine::RegisterComponent<Orvik_Customizer_Speed>("Orvik_Customizer_Speed");
    engine::RegisterComponent<Orvik_Customizer_CustomizationManager>("Orvik_Customizer_CustomizationManager");
    Orvik_RegisterCustomizationScreenTypes();
    // Needs no test of its own: LoadStats ignores a null vehicle and one without all four main
    // wheel colliders.
    Orvik_SceneManager::customizationStatsLoader = [](Orvik_CarControllerV4* vehicle) {
        Orvik_Customization_API::LoadStats(vehicle);
    };
    // The dashboard's close and restore buttons act on the showroom and the player's customizer.
    Orvik_UI_DashboardButton::customization.disableCustomization = [] {
        // The instance is looked up at each press, so the button does nothing in a scene without a
        // showroom.
        if (Orvik_CustomizationDemo* demo = Orvik_CustomizationDemo::Instance()) demo->DisableCustomization();
    };
    Orvik_UI_DashboardButton::customization.restore = [](Orvik_CarControllerV4* vehicle) {
        // A null vehicle and a vehicle without a customizer both skip this block, but the upgrade
        // controls below are refreshed in either case. Delete comes before Initialize, so that
        // Initialize works from what Delete has left.
        if (Orvik_Customizer* customizer = vehicle ? vehicle->Customizer() : nullptr) {
            customizer->Delete();
            customizer->Initialize();
        }
        // The controls are collected as Refs first and resolved again one by one. Should a
        // CheckLevel call lead to the removal of another control, its Ref comes back empty and it
        // is skipped instead of being called through a stale pointer.
        std::vector<engine::Ref<Orvik_UI_Upgrade>> upgrades;
        for (Orvik_UI_Upgrade* u : engine::FindObjectsOfType<Orvik_UI_Upgrade>()) upgrades.emplace_back(u);
        for (const auto& u : upgrades)
            if (Orvik_UI_Upgrade* live = u.get()) live->CheckLevel();
    };
}
