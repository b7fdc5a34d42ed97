#include "apps/orvik-demo/DemoGarage.h"

#include "apps/orvik-demo/DemoScene.h"
#include "engine/core/Core.h"
#include "engine/ui/Canvas.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/customization/Orvik_UI_Canvas_Customizer.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace orvik_demo {

namespace {

/// The screen's category column sits where the dashboard's row of scene buttons is: that row
/// steps aside while the dashboard shows its customization menu.
class DemoTopButtonsAside final : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "DemoTopButtonsAside"; }
    engine::Ref<Orvik_UI_DashboardDisplay> dashboard;
    engine::Ref<engine::SceneObject> topButtons;
    void OnLateUpdate() override {
        Orvik_UI_DashboardDisplay* d = dashboard.get();
        engine::SceneObject* row = topButtons.get();
        if (!d || !row) return;
        const bool shown = d->displayType != Orvik_UI_DashboardDisplay::DisplayType::Customization;
        if (row->activeSelf() != shown) row->SetActive(shown);
    }
};

} // namespace

bool SetUpDemoGarage(DemoScene& scene, Orvik_Camera* rig, Orvik_UI_DashboardDisplay* dashboard,
                     DemoGarage& out) {
    engine::SceneObject* spot = engine::World::current().FindObject("Showroom spot");
    if (!spot || scene.vehicles.empty()) return false;
    Orvik_Customizer* c = scene.vehicles.front()->Customizer();
    std::vector<std::string> decals, neons;
    int spoilers = 0, sirens = 0;
    if (c) {
        if (auto* d = c->DecalManager())
            for (const auto& m : d->decals) decals.push_back(m.path);
        if (auto* n = c->NeonManager())
            for (const auto& m : n->neons) neons.push_back(m.path);
        if (auto* s = c->SpoilerManager()) spoilers = static_cast<int>(s->spoilers.size());
        if (auto* s = c->SirenManager()) sirens = static_cast<int>(s->sirens.size());
    }
    out.screen = Orvik_CustomizationScreen::Build(decals, neons, spoilers, sirens);
    out.screen.showroomCamera->target = &spot->transform();

    engine::SceneObject* holder = engine::SceneObject::Create("Customization Demo");
    out.demo = holder->AddComponent<Orvik_CustomizationDemo>();
    out.demo->showroomCamera = out.screen.showroomCamera;
    out.demo->OrvikCamera = rig;
    out.demo->location = &spot->transform();
    out.demo->OrvikCanvas = dashboard;
    if (dashboard) {
        // The screen is the dashboard's customization menu: shown exactly while the dashboard is in
        // its customization display (its Customize button, the trigger zone), hidden by its Close.
        // The dashboard's own panel (Restore, Close) moves onto the screen, above its drag area;
        // its Close hands the car back, so the screen's own is not needed.
        if (engine::SceneObject* panel = dashboard->customizationMenu.get()) {
            panel->transform().SetParent(&out.screen.canvas->transform(), false);
            panel->SetActive(true);
        }
        dashboard->customizationMenu = out.screen.canvas;
        if (auto* canvas = dashboard->GetComponent<engine::Canvas>())
            if (engine::SceneObject* row = canvas->FindWidget("TopButtons")) {
                auto* aside = holder->AddComponent<DemoTopButtonsAside>();
                aside->dashboard = dashboard;
                aside->topButtons = row;
            }
        if (out.screen.closeButton) out.screen.closeButton->SetActive(false);
    }
    Orvik_CustomizationManager::Instance(); // follows the player vehicle from its first frame
    return true;
}

} // namespace orvik_demo
