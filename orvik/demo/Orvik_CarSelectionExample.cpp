/*
 * Spawns the demo vehicles once at start, all inactive on one stand, and afterwards only switches
 * which one is active. NextVehicle and PreviousVehicle move selectedIndex and leave the showing to
 * SpawnVehicle. SelectVehicle hands the shown vehicle to the player and swaps the orbit camera for
 * the driving canvas; DeSelectVehicle puts it back on the stand. The choice outlives the scene
 * through the settings store.
 */
#include "orvik/demo/Orvik_CarSelectionExample.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/physics/RigidBody.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/demo/Orvik_CameraCarSelection.h"
#include "orvik/demo/Orvik_LevelLoader.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

void Orvik_CarSelectionExample::Describe(engine::Fields<Orvik_CarSelectionExample>& f) {
    using C = Orvik_CarSelectionExample;
    f.field("_spawnedVehicles", &C::_spawnedVehicles);
    f.field("spawnPosition", &C::spawnPosition);
    f.field("selectedIndex", &C::selectedIndex);
    f.field("OrvikCanvas", &C::OrvikCanvas);
    f.field("OrvikCamera", &C::OrvikCamera);
    f.field("nextScene", &C::nextScene);
}

int Orvik_CarSelectionExample::StoredVehicleIndex(size_t count) {
    // Zero has to leave early, because count - 1 would give an upper bound below the lower one.
    if (count == 0) return 0;
    const int32_t stored = engine::SettingsStore::Default().GetInt(kSelectedVehicleKey, 0);
    // With five vehicles a stored 7 becomes 4 and a stored -2 becomes 0. The inner min keeps a
    // huge count within int32_t.
    return std::clamp(stored, 0, static_cast<int32_t>(std::min<size_t>(count, INT32_MAX) - 1));
}

void Orvik_CarSelectionExample::OnStart() {
    // A camera assigned in the scene wins; the scene manager's active one is only the fallback.
    if (!OrvikCamera)
        if (Orvik_SceneManager* manager = OrvikSceneManager()) OrvikCamera = manager->activePlayerCamera;
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    // Clamped against the list of paths, since nothing is spawned yet; SpawnVehicle clamps again
    // to what really loaded.
    selectedIndex = StoredVehicleIndex(demo ? demo->vehicles.size() : 0);
    CreateVehicles();
    SpawnVehicle();
    if (!_spawnedVehicles.empty()) SetOrbitCamera(true);
    if (engine::SceneObject* canvas = OrvikCanvas.get()) canvas->SetActive(false);
}

void Orvik_CarSelectionExample::CreateVehicles() {
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    if (!demo || demo->vehicles.empty()) {
        engine::LogWarning("Orvik: the showroom has no demo vehicles to show (Orvik_DemoVehicles is empty)");
        return;
    }
    const engine::Transform* at = spawnPosition.get();
    // Without a spawnPosition the showroom object's own pose serves as the stand.
    const engine::Vector3 position = at ? at->position() : transform().position();
    const engine::Quaternion rotation = at ? at->rotation() : transform().rotation();
    for (const std::string& path : demo->vehicles) {
        auto loaded = engine::Resources::TryLoad<engine::Template>(path);
        Orvik_CarControllerV4* car =
            loaded.value ? Orvik::SpawnOrvik(*loaded.value, position, rotation, false, false, false)
                         : nullptr;
        if (!car) {
            engine::LogWarning("Orvik: the showroom skips the demo vehicle \"" + path +
                               "\": it does not load as a vehicle");
            // A skipped vehicle leaves no gap, so later ones move down: if the second of three
            // fails, index 1 is the third path.
            continue;
        }
        // All vehicles share one spot, so each is switched off before the next is spawned there.
        car->sceneObject().SetActive(false);
        _spawnedVehicles.emplace_back(car);
    }
}

// Null also when the entry at a valid index no longer refers to a living vehicle.
Orvik_CarControllerV4* Orvik_CarSelectionExample::ShownVehicle() const {
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= _spawnedVehicles.size()) return nullptr;
    return _spawnedVehicles[static_cast<size_t>(selectedIndex)].get();
}

void Orvik_CarSelectionExample::SpawnVehicle() {
    if (_spawnedVehicles.empty()) return;
    // A vehicle that failed to load shifts the list: keep the index inside what stands here.
    selectedIndex = std::clamp(selectedIndex, 0, static_cast<int32_t>(_spawnedVehicles.size()) - 1);
    // Every vehicle is hidden, not just the last one shown, because the callers have already moved
    // selectedIndex on.
    for (const auto& v : _spawnedVehicles)
        if (Orvik_CarControllerV4* car = v.get()) car->sceneObject().SetActive(false);
    Orvik_CarControllerV4* shown = ShownVehicle();
    if (!shown) return;
    shown->sceneObject().SetActive(true);
    if (Orvik_SceneManager* manager = OrvikSceneManager()) manager->activePlayerVehicle = shown;
}

void Orvik_CarSelectionExample::NextVehicle() {
    if (_spawnedVehicles.empty()) return;
    ++selectedIndex;
    // With three vehicles, stepping on from index 2 gives 3, which wraps to 0.
    if (selectedIndex > static_cast<int32_t>(_spawnedVehicles.size()) - 1) selectedIndex = 0;
    SpawnVehicle();
}

void Orvik_CarSelectionExample::PreviousVehicle() {
    if (_spawnedVehicles.empty()) return;
    --selectedIndex;
    if (selectedIndex < 0) selectedIndex = static_cast<int32_t>(_spawnedVehicles.size()) - 1;
    SpawnVehicle();
}

void Orvik_CarSelectionExample::SetOrbitCamera(bool on) {
    Orvik_Camera* camera = OrvikCamera.get();
    if (!camera) return;
    // The orbit component is optional on the camera; the mode is set to TPS whether the orbit goes
    // on or off.
    if (auto* orbit = camera->GetComponent<Orvik_CameraCarSelection>()) orbit->setEnabled(on);
    camera->cameraMode = Orvik_Camera::CameraMode::TPS;
}

void Orvik_CarSelectionExample::SelectVehicle() {
    Orvik_CarControllerV4* shown = ShownVehicle();
    if (!shown) return;
    Orvik::RegisterPlayerVehicle(shown);
    shown->StartEngine();
    shown->canControl = true;
    // Stored before OpenScene at the end, so that a spawner in the next scene finds the new
    // choice.
    engine::SettingsStore::Default().SetInt(kSelectedVehicleKey, selectedIndex);
    SetOrbitCamera(false);
    if (engine::SceneObject* canvas = OrvikCanvas.get()) canvas->SetActive(true);
    if (!nextScene.empty()) OpenScene();
}

void Orvik_CarSelectionExample::DeSelectVehicle() {
    Orvik_CarControllerV4* shown = ShownVehicle();
    if (!shown) return;
    Orvik::DeRegisterPlayerVehicle();
    const engine::Transform* at = spawnPosition.get();
    // Falls back to the showroom's own pose just as CreateVehicles does, so the vehicle returns to
    // where it first stood.
    shown->transform().SetPositionAndRotation(at ? at->position() : transform().position(),
                                              at ? at->rotation() : transform().rotation());
    shown->KillEngine();
    shown->canControl = false;
    if (engine::RigidBody* body = shown->Rigid()) {
        // The body is given the pose just set on the transform so that the two agree, and its
        // speeds are cleared so that it does not carry its driving motion onto the stand.
        body->setPosition(shown->transform().position());
        body->setRotation(shown->transform().rotation());
        body->ResetInertiaTensor();
        body->setVelocity({});
        body->setAngularVelocity({});
    }
    SetOrbitCamera(true);
    if (engine::SceneObject* canvas = OrvikCanvas.get()) canvas->SetActive(false);
}

void Orvik_CarSelectionExample::OpenScene() {
    Orvik_LevelLoader::Load(nextScene);
}
