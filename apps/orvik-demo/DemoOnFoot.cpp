/*
 * Sets up a run that starts on foot. SetUpOnFoot loads the character, parks up to two cars and
 * makes them enterable, places the character beside the first, and adds a camera for the
 * third-person variant. The managers come next, then BuildPrompt creates the on-screen prompt
 * whose button calls the input manager.
 */
#include "apps/orvik-demo/DemoOnFoot.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/onfoot/Orvik_EnterExitInputManager.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitUI.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/onfoot/Orvik_TPSCameraController.h"
#include "orvik/onfoot/Orvik_TPSCharacterController.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace orvik_demo {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

namespace {

/// The prompt: the vehicle's name above the action, centred low on the screen.
void BuildPrompt() {
    SceneObject* root = SceneObject::Create("Enter Exit UI");
    root->AddComponent<engine::Canvas>()->referenceResolution = {1280, 720};
    SceneObject* panel = SceneObject::Create("Prompt");
    panel->transform().SetParent(&root->transform(), false);
    panel->AddComponent<engine::RectTransform>()->Place({0.5f, 0.0f}, {0, 120}, {520, 90});
    auto* group = panel->AddComponent<engine::CanvasGroup>();
    // Starts fully transparent; the UI component receives the group below and can fade it in.
    group->alpha = 0;
    // The offset is measured from the panel's centre. The two lines sit at 22 and -20, 42 apart
    // with boxes 40 high, so they do not overlap.
    auto text = [&](const char* name, float y, float size) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetParent(&panel->transform(), false);
        o->AddComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, y}, {520, 40});
        auto* t = o->AddComponent<engine::Text>();
        t->fontSize = size;
        t->alignment = engine::TextAnchor::MiddleCenter;
        return t;
    };
    auto* ui = root->AddComponent<Orvik_EnterExitUI>();
    ui->canvasGroup = group;
    ui->vehicleNameText = text("Vehicle Name", 22, 28);
    ui->actionText = text("Action", -20, 20);
    SceneObject* button = SceneObject::Create("Interact Button");
    button->transform().SetParent(&panel->transform(), false);
    button->AddComponent<engine::RectTransform>()->Place({1.0f, 0.5f}, {70, 0}, {120, 60});
    ui->interactButton = button->AddComponent<engine::Button>();
    // The manager is looked up at each click, and a click without one does nothing.
    ui->interactButton->onClick.Connect(button, [] {
        if (auto* input = Orvik_EnterExitInputManager::Existing()) input->InteractButton();
    });
    // Hidden from the start, though the UI component keeps its pointer and can still activate it.
    button->SetActive(false);
}

} // namespace

Orvik_EnterExitPlayer* SetUpOnFoot(DemoScene& scene, bool thirdPerson, std::string& error) {
    const std::string path =
        thirdPerson ? "Characters/OnFootCharacterThirdPerson" : "Characters/OnFootCharacter";
    auto loaded = engine::Resources::TryLoad<engine::Template>(path);
    // Checked before anything in the scene is touched, so a failed load leaves the cars and the
    // player registration as they were.
    if (!loaded.value) {
        error = "the character \"" + path + "\" did not load";
        if (!loaded.errors.empty()) error += ": " + loaded.errors.front().text();
        return nullptr;
    }

    // Nobody drives until the character gets in: the first two cars stand parked and enterable.
    Orvik::DeRegisterPlayerVehicle();
    // Cars and drivers are matched by index, so each car handled here needs a driver at the same
    // position. Cars from the third on keep their driving.
    for (size_t i = 0; i < scene.cars.size() && i < 2; ++i) {
        scene.drivers[i]->kind = DemoDriveKind::BuiltIn;
        scene.drivers[i]->drive.kind = orvik_sim::DriveKind::Idle;
        scene.cars[i]->AddComponent<Orvik_EnterExitVehicle>();
    }

    // The character stands 4 m to the left of the player's car, facing it.
    const engine::Transform& car = scene.cars.front()->transform();
    // Needs at least one car. With the car at the origin facing +z, right is +x, so the character
    // goes to (-4, 0, 0) and looks along +x at the car.
    Vector3 at = car.position() - car.right() * 4.0f;
    // The ray starts 2 m above the spot and reaches 10 m, so it finds ground from 2 m above to 8 m
    // below the car's origin. On a miss the car's height is kept.
    if (engine::RaycastHit hit;
        engine::Physics::Raycast(at + Vector3::up() * 2.0f, Vector3::down(), hit, 10.0f))
        at = hit.point; // on the ground: the capsule stands on the object's origin
    const engine::Quaternion facing = engine::Quaternion::LookRotation(car.right());
    SceneObject* walker = engine::Instantiate(*loaded.value, at, facing);
    auto* player = walker ? walker->GetComponent<Orvik_EnterExitPlayer>() : nullptr;
    // The comma operator sets the error text first and then yields the null that is returned.
    if (!player) return error = "the character \"" + path + "\" has no Orvik_EnterExitPlayer", nullptr;

    if (thirdPerson) {
        SceneObject* camObject = SceneObject::Create("Character Camera");
        auto* cam = camObject->AddComponent<engine::Camera>();
        cam->fieldOfView = 60;
        cam->depth = 1;
        // Starts behind the character as seen from the car: 10 m further out and 5 m up, at (-14,
        // 5, 0) in the example above with the ground at zero.
        camObject->transform().setPosition(at + Vector3{0, 5, 0} - car.right() * 10.0f);
        auto* follow = camObject->AddComponent<Orvik_TPSCameraController>();
        follow->target = walker->GetComponent<Orvik_TPSCharacterController>();
        player->characterCamera = cam;
    }
    // Called only for their effect, as the results are not used; the prompt's button later reaches
    // the input manager through Existing().
    Orvik_EnterExitManager::Instance();
    Orvik_EnterExitInputManager::Instance();
    BuildPrompt();
    return player;
}

} // namespace orvik_demo
