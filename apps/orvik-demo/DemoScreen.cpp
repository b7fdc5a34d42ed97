/*
 * Puts the demo's user interface on screen and keeps it in step with the player's car.
 * SetUpDemoScreen writes the options into the settings, gives each car a mirror, then creates the
 * dashboard canvas and connects its widgets; SetUpNetworkedDashboard makes a canvas for networked
 * play. Afterwards the widgets' handlers change the shared settings or spawn a new player car,
 * which AdoptSpawnedPlayer puts at the front of the scene's lists, while DemoMirrorView picks the
 * mirror to show in each late update. The cars must be in the scene before SetUpDemoScreen runs.
 */
#include "apps/orvik-demo/DemoScreen.h"

#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "orvik/camera/Orvik_Mirror.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/multiplayer/Orvik_Demo.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/ui/Orvik_UI_ControlsPanel.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/ui/Orvik_UiTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cctype>

namespace orvik_demo {

using namespace engine;

// The result uses the numbering of DemoScreenOptions::mobile, which SetUpDemoScreen casts to the
// settings' enum; there a negative value means touch controls off. Case does not matter, and
// unknown text gives -1.
int ParseMobileController(const std::string& text) {
    std::string lower = text;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "touch") return 0;
    if (lower == "gyro") return 1;
    if (lower == "wheel") return 2;
    if (lower == "joystick") return 3;
    return -1;
}

namespace {

// Keep the two in proportion to the frame: 512 / 148 is 3.46 and 380 / 110 is 3.45, so the picture
// is not visibly stretched.
constexpr int kMirrorWidth = 512, kMirrorHeight = 148; ///< the frame's 380 × 110 units, sharper

// Without a label in the scene the message is dropped, so callers need not check for one.
void Say(const std::string& message) {
    if (Orvik_InfoLabel* label = Orvik_InfoLabel::Instance()) label->ShowInfo(message);
}

const char* ControllerName(Orvik_Settings::MobileController c) {
    switch (c) {
    case Orvik_Settings::MobileController::TouchScreen:
        return "touch buttons";
    case Orvik_Settings::MobileController::Gyro:
        return "tilt";
    case Orvik_Settings::MobileController::SteeringWheel:
        return "steering wheel";
    case Orvik_Settings::MobileController::Joystick:
        return "joystick";
    }
    return "?";
}

// Null means either that the canvas has no widget of that name or that the widget lacks a W. The
// callers skip the wiring in both cases, so a canvas may leave widgets out.
template <class W> W* Widget(const Canvas& canvas, const char* name) {
    SceneObject* o = canvas.FindWidget(name);
    return o ? o->GetComponent<W>() : nullptr;
}

/// Buttons carrying a panel switch open and close that panel; the options panel's switches.
void WireCanvas(Canvas& canvas) {
    for (Orvik_UI_ControlsPanel* panel :
         canvas.sceneObject().GetComponentsInChildren<Orvik_UI_ControlsPanel>(true))
        if (Button* button = panel->GetComponent<Button>()) {
            // The handler holds a weak reference, since the button may be clicked after the panel
            // has gone.
            Ref<Orvik_UI_ControlsPanel> weak(panel);
            button->onClick.Connect([weak] {
                if (Orvik_UI_ControlsPanel* p = weak.get()) p->TogglePanel();
            });
        }
    Orvik_Settings* settings = Orvik_Settings::Instance();
    if (!settings) return;
    if (Toggle* mobile = Widget<Toggle>(canvas, "MobileToggle")) {
        // Shows the current setting without raising the change event. The handlers here look the
        // settings up again at each call instead of keeping the pointer.
        mobile->SetIsOnWithoutNotify(settings->mobileControllerEnabled);
        mobile->onValueChanged.Connect([](bool on) {
            if (Orvik_Settings* s = Orvik_Settings::Instance()) s->mobileControllerEnabled = on;
            Say(on ? "Touch controls on" : "Touch controls off");
        });
    }
    if (Dropdown* type = Widget<Dropdown>(canvas, "MobileControllerDropdown")) {
        type->SetValueWithoutNotify(static_cast<int>(settings->mobileController));
        type->RefreshShownValue();
        type->onValueChanged.Connect([](int v) {
            // The clamp keeps the cast inside the four controller kinds even if the dropdown has
            // more entries.
            const auto c = static_cast<Orvik_Settings::MobileController>(std::clamp(v, 0, 3));
            Orvik::SetMobileController(c);
            Say(std::string("Touch controls: ") + ControllerName(c));
        });
    }
    if (Toggle* telemetry = Widget<Toggle>(canvas, "TelemetryToggle")) {
        telemetry->SetIsOnWithoutNotify(settings->useTelemetry);
        telemetry->onValueChanged.Connect([](bool on) {
            Orvik_Settings* s = Orvik_Settings::Instance();
            // ToggleTelemetry flips the setting, so it may run only when the widget and the
            // setting differ; otherwise it would undo a state that is already right.
            if (s && s->useTelemetry != on) ToggleTelemetry();
        });
    }
}

/// The demo vehicles by name (the templates' root objects), in the list's order.
std::vector<std::string> DemoVehicleNames() {
    std::vector<std::string> names;
    if (const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance())
        for (const std::string& path : demo->vehicles) {
            auto t = Resources::TryLoad<Template>(path);
            // A template that fails to load still gets an entry, its path. The dropdown index is
            // used as the vehicle index, so leaving one out would shift all later choices.
            names.push_back(t.value ? t.value->root().name : path);
        }
    return names;
}

/// The options panel's vehicle choice: its dropdowns offer the demo vehicles and select on the
/// canvas's Orvik_Demo, its spawn buttons spawn the choice in place of the player's car (locally,
/// or for everybody in the room on a networked canvas). After a local spawn the demo's own list of
/// cars follows the new player car (driven by the keys, with a mirror).
void WireSpawnMenu(Canvas& canvas, DemoScene* scene) {
    // The demo component has to sit on the canvas object itself; without it the spawn widgets stay
    // unconnected.
    Orvik_Demo* demo = canvas.GetComponent<Orvik_Demo>();
    if (!demo) return;
    Ref<Orvik_Demo> weak(demo);
    const std::vector<std::string> names = DemoVehicleNames();
    for (const char* name : {"CarSelectionDropdown", "CarSelectionDropdown_Photon"})
        if (Dropdown* d = Widget<Dropdown>(canvas, name)) {
            d->ClearOptions();
            d->AddOptions(names);
            d->SetValueWithoutNotify(demo->selectedVehicleIndex);
            d->RefreshShownValue();
            // The name's ending decides which choice a dropdown changes, the local one or the
            // networked one.
            const bool networked = std::string(name).ends_with("_Photon");
            d->onValueChanged.Connect([weak, networked](int index) {
                if (Orvik_Demo* m = weak.get())
                    networked ? m->SelectPhotonVehicle(index) : m->SelectVehicle(index);
            });
        }
    if (Button* b = Widget<Button>(canvas, "Spawn Button"))
        b->onClick.Connect([weak, scene] {
            Orvik_Demo* m = weak.get();
            if (!m) return;
            // Spawning comes first, because AdoptSpawnedPlayer takes the new car from the scene
            // manager's active player vehicle.
            m->Spawn();
            if (scene) AdoptSpawnedPlayer(*scene);
        });
    if (Button* b = Widget<Button>(canvas, "Spawn_Photon Button"))
        b->onClick.Connect([weak] {
            if (Orvik_Demo* m = weak.get()) m->SpawnPhoton();
        });
}

} // namespace

Orvik_UI_DashboardDisplay* SetUpNetworkedDashboard(std::string& error) {
    // The interface types are registered before the template that is made of them is loaded.
    Orvik_RegisterUiTypes();
    auto canvasTemplate = Resources::TryLoad<Template>("Orvik Assets/Orvik_Canvas");
    if (!canvasTemplate.value) {
        error = "the dashboard canvas (Orvik Assets/Orvik_Canvas) cannot be loaded";
        return nullptr;
    }
    // Made under an inactive holder, so the display is networked before its creation runs.
    SceneObject* holder = SceneObject::Create("Networked Dashboard Holder");
    holder->SetActive(false);
    SceneObject* canvasObject = Instantiate(*canvasTemplate.value, &holder->transform());
    auto* dashboard = canvasObject ? canvasObject->GetComponent<Orvik_UI_DashboardDisplay>() : nullptr;
    if (!dashboard) {
        Object::Destroy(holder);
        return error = "the dashboard canvas has no Orvik_UI_DashboardDisplay", nullptr;
    }
    // Must be set while the holder is still inactive; moving the canvas out from under it on the
    // next line lets its creation run.
    dashboard->usePhotonWithThisCanvas = true;
    canvasObject->transform().SetParent(nullptr, false);
    // Only after the canvas has been detached, since destroying the holder destroys whatever is
    // still under it.
    Object::Destroy(holder);
    if (Orvik_SceneManager* manager = Orvik_SceneManager::Instance()) manager->activePlayerCanvas = dashboard;
    if (Canvas* canvas = canvasObject->GetComponent<Canvas>()) {
        WireCanvas(*canvas);
        WireSpawnMenu(*canvas, nullptr);
    }
    return dashboard;
}

// Call after a spawn. It returns early when there is no active car or the front entry already is
// that car, so a repeated call adds no second driver or mirror.
void AdoptSpawnedPlayer(DemoScene& scene) {
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    Orvik_CarControllerV4* car = manager ? manager->activePlayerVehicle.get() : nullptr;
    if (!car || scene.vehicles.empty() || scene.vehicles.front() == car) return;
    SceneObject& o = car->sceneObject();
    // Like the demo's own cars: on the vehicle layer, drawn between physics steps.
    if (const int layer = orvik_sim::VehicleLayer(); layer >= 0)
        orvik_sim::SetLayerRecursively(o.transform(), layer);
    if (RigidBody* body = car->Rigid()) body->interpolation = RigidbodyInterpolation::Interpolate;
    auto* driver = o.AddComponent<DemoDriver>();
    // Attach is not called: inputs stays null, Drive returns at once and the car is left to the
    // keys.
    driver->kind = DemoDriveKind::Player;
    driver->player = true;
    // The three lists run in parallel, so their front entries change together. BuildDemoScene
    // fills them together too, which is why checking vehicles for emptiness covers all three.
    scene.cars.front() = &o;
    scene.vehicles.front() = car;
    scene.drivers.front() = driver;
    AddMirror(o);
}

// Used by the options panel's toggle as well. The widget is updated without notification, because
// its own handler calls this function and would otherwise be entered again.
void ToggleTelemetry() {
    Orvik_Settings* s = Orvik_Settings::Instance();
    if (!s) return;
    s->useTelemetry = !s->useTelemetry;
    if (auto* dashboard = Orvik_UI_DashboardDisplay::ActivePlayerCanvas())
        if (Canvas* canvas = dashboard->GetComponent<Canvas>())
            if (Toggle* toggle = Widget<Toggle>(*canvas, "TelemetryToggle"))
                toggle->SetIsOnWithoutNotify(s->useTelemetry);
    Say(s->useTelemetry ? "Telemetry on (F2 hides it)" : "Telemetry off");
}

void AddMirror(SceneObject& car) {
    SceneObject* mirror = SceneObject::Create("Rear-view Mirror");
    // Kept inactive until the camera has its place and its render texture, so that it never draws
    // without a target.
    mirror->SetActive(false);
    mirror->transform().SetParent(&car.transform(), false);
    mirror->transform().setLocalPosition({0.0f, 1.42f, -0.2f});    // inside the cabin, under the roof
    mirror->transform().setLocalEulerAngles({4.0f, 180.0f, 0.0f}); // looking back, a little down
    auto* cam = mirror->AddComponent<Camera>();
    cam->fieldOfView = 20.0f;
    cam->nearClipPlane = 0.3f;
    cam->farClipPlane = 400.0f;
    // Each mirror gets a texture of its own, which is how DemoMirrorView can tell that the shown
    // mirror has changed.
    cam->targetTexture = std::make_shared<RenderTexture>(kMirrorWidth, kMirrorHeight);
    mirror->AddComponent<Orvik_Mirror>();
    mirror->SetActive(true);
}

// Leaves only the player's mirrors active, so the other cars' mirror cameras cost no drawing. With
// no player vehicle all mirrors go off and the frame is hidden.
void DemoMirrorView::OnLateUpdate() {
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    Orvik_CarControllerV4* player = manager ? manager->activePlayerVehicle.get() : nullptr;
    Orvik_Mirror* shown = nullptr;
    if (manager)
        for (const auto& v : manager->allVehicles)
            if (Orvik_CarControllerV4* car = v.get())
                for (Orvik_Mirror* m : car->sceneObject().GetComponentsInChildren<Orvik_Mirror>(true)) {
                    const bool mine = car == player;
                    if (m->sceneObject().activeSelf() != mine) m->sceneObject().SetActive(mine);
                    if (mine) shown = m;
                }
    Camera* cam = shown ? shown->cam.get() : nullptr;
    // All three conditions are needed before the image may use the texture; a camera that is
    // missing or disabled hides the frame instead.
    const bool drawing = cam && cam->isActiveAndEnabled() && cam->targetTexture;
    if (SceneObject* f = frame.get(); f && f->activeSelf() != drawing) f->SetActive(drawing);
    if (SceneObject* v = view.get(); v && drawing)
        if (Image* image = v->GetComponent<Image>(); image && image->texture != cam->targetTexture) {
            image->texture = cam->targetTexture;
            image->color = Color::white();
        }
}

bool SetUpDemoScreen(DemoScene& scene, const DemoScreenOptions& options, DemoScreen& out,
                     std::string& error) {
    Orvik_RegisterUiTypes();
    Orvik_Settings* settings = Orvik_Settings::Instance();
    // Written before the canvas exists, because WireCanvas copies these values into the toggles
    // and the dropdown.
    if (settings) {
        settings->useTelemetry = options.telemetry;
        settings->mobileControllerEnabled = options.mobile >= 0;
        if (options.mobile >= 0)
            settings->mobileController = static_cast<Orvik_Settings::MobileController>(options.mobile);
    }
    for (SceneObject* car : scene.cars) AddMirror(*car);

    auto canvasTemplate = Resources::TryLoad<Template>("Orvik Assets/Orvik_Canvas");
    if (!canvasTemplate.value) {
        error = "the dashboard canvas (Orvik Assets/Orvik_Canvas) cannot be loaded";
        if (!canvasTemplate.errors.empty()) error += ":\n" + canvasTemplate.message();
        return false;
    }
    SceneObject* canvasObject = Instantiate(*canvasTemplate.value);
    out.dashboard = canvasObject ? canvasObject->GetComponent<Orvik_UI_DashboardDisplay>() : nullptr;
    if (!out.dashboard) return error = "the dashboard canvas has no Orvik_UI_DashboardDisplay", false;
    if (Orvik_SceneManager* manager = Orvik_SceneManager::Instance())
        manager->activePlayerCanvas = out.dashboard;
    Canvas* canvas = canvasObject->GetComponent<Canvas>();
    if (canvas) {
        WireCanvas(*canvas);
        // Passing the scene makes a local spawn replace the front entry of its lists; the scene
        // must therefore stay at this address while the canvas lives.
        WireSpawnMenu(*canvas, &scene);
        auto* mirrorView = canvasObject->AddComponent<DemoMirrorView>();
        // Either widget may be missing, as OnLateUpdate checks both references before using them.
        mirrorView->frame = canvas->FindWidget("MirrorFrame");
        mirrorView->view = canvas->FindWidget("MirrorView");
    }

    auto telemetryTemplate = Resources::TryLoad<Template>("Orvik Assets/Orvik_Telemetry");
    if (!telemetryTemplate.value) {
        error = "the telemetry overlay (Orvik Assets/Orvik_Telemetry) cannot be loaded";
        if (!telemetryTemplate.errors.empty()) error += ":\n" + telemetryTemplate.message();
        return false;
    }
    out.telemetry = Instantiate(*telemetryTemplate.value);
    if (settings && settings->mobileControllerEnabled)
        Say(std::string("Touch controls: ") + ControllerName(settings->mobileController));
    return true;
}

} // namespace orvik_demo
