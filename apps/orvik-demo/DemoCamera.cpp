/*
 * Turns a view name into a camera mode and fits the demo scene with a vehicle camera that follows
 * the first car. Setup runs in a fixed order: the car gets a controller and its two mounts, the
 * overview camera is retired, and only then is the rig built, given its target and switched to the
 * requested view. The scene's camera pointer ends up on the rig's own camera.
 */
#include "apps/orvik-demo/DemoCamera.h"

#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "orvik/camera/Orvik_HoodCamera.h"
#include "orvik/camera/Orvik_WheelCamera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cctype>

namespace orvik_demo {

// The position in the table is the enum value, so the names must stay in the enum's order: "wheel"
// becomes "WHEEL", matches index 2 and yields mode 2. On a mismatch `mode` keeps its old value.
bool ParseCameraMode(const std::string& text, Orvik_Camera::CameraMode& mode) {
    static const char* names[] = {"TPS", "FPS", "WHEEL", "FIXED", "CINEMATIC", "TOP"};
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    for (int i = 0; i < 6; ++i)
        if (upper == names[i]) {
            mode = static_cast<Orvik_Camera::CameraMode>(i);
            return true;
        }
    return false;
}

namespace {

// The rig as a template would hold it: rig → (Pivot, made by the rig) → engine camera.
Orvik_Camera* BuildRig() {
    engine::SceneObject* rigObj = engine::SceneObject::Create("Orvik_Camera");
    // Kept inactive until the child camera and the top view flag are in place, so the rig first
    // becomes active fully assembled.
    rigObj->SetActive(false);
    engine::SceneObject* camObj = engine::SceneObject::Create("Camera");
    camObj->transform().SetParent(&rigObj->transform(), false);
    camObj->setTag("MainCamera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 900.0f;
    auto* rig = rigObj->AddComponent<Orvik_Camera>();
    rig->useTopCameraMode = true;
    rigObj->SetActive(true);
    return rig;
}

// `at` is in the car's local space, as the mount is parented before its position is set.
void AddMount(engine::SceneObject& car, const char* name, const engine::Vector3& at, bool hood) {
    engine::SceneObject* mount = engine::SceneObject::Create(name);
    mount->transform().SetParent(&car.transform(), false);
    mount->transform().setLocalPosition(at);
    if (hood)
        mount->AddComponent<Orvik_HoodCamera>();
    else
        mount->AddComponent<Orvik_WheelCamera>();
}

} // namespace

Orvik_Camera* SetUpDemoCamera(DemoScene& scene, Orvik_Camera::CameraMode mode, bool withInput) {
    // Without cars nothing has been touched yet, so the overview camera stays in use.
    if (scene.cars.empty()) return nullptr;
    engine::SceneObject& car = *scene.cars.front();

    // The player car as a vehicle the registry knows. Cars that are not yet full vehicles get a
    // controller that only reports (the demo's own driver moves them).
    Orvik_CarControllerV4* vehicle = car.GetComponent<Orvik_CarControllerV4>();
    if (!vehicle) {
        vehicle = car.AddComponent<Orvik_CarControllerV4>();
        vehicle->Rigid()->setIsKinematic(true);
        vehicle->externalController = true;
        vehicle->setEnabled(false);
        vehicle->isGrounded = true;
    }
    // Each mount is added only if the car has none of that kind, so a car's own mounts win.
    if (!car.GetComponentInChildren<Orvik_HoodCamera>()) AddMount(car, "Hood Camera", {0, 1.25f, 0.9f}, true);
    if (!car.GetComponentInChildren<Orvik_WheelCamera>())
        AddMount(car, "Wheel Camera", {1.15f, 0.45f, 1.9f}, false);

    // One main camera: the overview camera steps aside.
    if (engine::Camera* overview = scene.camera) {
        // Must precede the reassignment of `scene.camera` below, or the rig's camera would be
        // switched off instead.
        overview->sceneObject().setTag("Untagged");
        overview->sceneObject().SetActive(false);
    }

    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    Orvik_Camera* rig = BuildRig();
    if (manager) manager->RegisterPlayer(vehicle);
    if (!manager) rig->SetTarget(vehicle);
    rig->TPSAutoFocus = false;
    rig->TPSDistance = 8.5f;
    rig->TPSHeight = 3.2f;
    rig->TPSPitch = 13.0f;
    rig->cameraSwitchCount = static_cast<int32_t>(mode);
    rig->ChangeCamera(mode);
    scene.camera = rig->actualCamera.get();
    if (withInput) Orvik_InputManager::Instance();
    return rig;
}

} // namespace orvik_demo
