/*
 * Swaps the player's vehicle for the selected demo vehicle and passes menu choices on to the
 * settings, renderer and scene loader. Both spawn paths first resolve and check what they are
 * going to create, then read the old vehicle's place, remove that vehicle and create the new one
 * there, turned upright. Spawn works locally and carries over motion and an on-foot driver;
 * SpawnPhoton goes through the room service hooks and carries over the place and heading alone.
 */
#include "orvik/multiplayer/Orvik_Demo.h"

#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Renderer.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/multiplayer/Orvik_RoomServiceHooks.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

using engine::Quaternion;
using engine::Vector3;

void Orvik_Demo::Describe(engine::Fields<Orvik_Demo>& f) {
    f.field("selectedVehicleIndex", &Orvik_Demo::selectedVehicleIndex);
    f.field("selectedBehaviorIndex", &Orvik_Demo::selectedBehaviorIndex);
}

// The text is logged in any case, so it is not lost in a scene without a label.
void Orvik_Demo::ShowInfo(const std::string& text) {
    engine::Log("Orvik: " + text);
    if (Orvik_InfoLabel* label = Orvik_InfoLabel::Instance()) label->ShowInfo(text);
}

std::string Orvik_Demo::SelectedVehicle() const {
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    const size_t n = demo ? demo->vehicles.size() : 0;
    // A missing list counts as length 0, so every index fails then. Callers take the empty path as
    // the sign to stop.
    if (selectedVehicleIndex < 0 || static_cast<size_t>(selectedVehicleIndex) >= n) {
        engine::LogWarning("Orvik: no demo vehicle " + std::to_string(selectedVehicleIndex) +
                           " (the list has " + std::to_string(n) + "); nothing is spawned");
        return {};
    }
    return demo->vehicles[static_cast<size_t>(selectedVehicleIndex)];
}

namespace {

/// Where the replacement goes: the player vehicle's place, else the player camera's, else the origin.
void PlaceOfPlayer(Orvik_SceneManager* scene, Vector3& position, Quaternion& rotation, Vector3* velocity,
                   Vector3* angularVelocity) {
    position = {};
    rotation = Quaternion::identity();
    Orvik_CarControllerV4* old = scene ? scene->activePlayerVehicle.get() : nullptr;
    if (old) {
        position = old->transform().position();
        rotation = old->transform().rotation();
        if (engine::RigidBody* body = old->Rigid()) {
            // Written only when the old vehicle has a body, so a caller that passes these pointers
            // has to set the values to zero beforehand.
            if (velocity) *velocity = body->velocity();
            if (angularVelocity) *angularVelocity = body->angularVelocity();
        }
    }
    // A position within about 0.00001 of the origin counts as not found. This also applies to a
    // vehicle standing exactly there: the camera then supplies place and rotation, while the
    // velocities read above are kept.
    if (position.sqrMagnitude() < 9.9999994e-11f && scene && scene->activePlayerCamera) {
        position = scene->activePlayerCamera->transform().position();
        rotation = scene->activePlayerCamera->transform().rotation();
    }
}

/// The turn about the vertical axis alone (y and w of the rotation, renormalised).
Quaternion YawOnly(const Quaternion& q) {
    // A vehicle pitched by 90 degrees, with x and w at 0.707, has length 0.707 here and comes out
    // level with w = 1. One rolled fully onto its roof at zero heading has y = w = 0, which cannot
    // be normalised, so it gets the identity.
    const float len = std::sqrt(q.y * q.y + q.w * q.w);
    return len > 1e-6f ? Quaternion{0, q.y / len, 0, q.w / len} : Quaternion::identity();
}

} // namespace

void Orvik_Demo::Spawn() {
    const std::string path = SelectedVehicle();
    if (path.empty()) return;
    // Loaded before the old vehicle is touched, so a bad path leaves the player in the present
    // one.
    auto loaded = engine::Resources::TryLoad<engine::Template>(path);
    if (!loaded.value) {
        engine::LogWarning("Orvik: the demo vehicle \"" + path + "\" did not load; nothing is spawned");
        return;
    }
    Orvik_SceneManager* scene = OrvikSceneManager();
    Vector3 position, velocity{}, angular{};
    Quaternion rotation;
    // Has to run while the old vehicle still exists, since its place and motion are read from it.
    PlaceOfPlayer(scene, position, rotation, &velocity, &angular);
    // Kept as a separate reference, because the old vehicle is still needed after it is
    // deregistered.
    engine::Ref<Orvik_CarControllerV4> old = scene ? scene->activePlayerVehicle : nullptr;

    // An on-foot character driving the old vehicle leaves it first, to sit in the new one.
    bool driverMovedOut = false;
    if (old) {
        auto* side = old->GetComponentInChildren<Orvik_EnterExitVehicle>(true);
        if (side && side->driver) {
            if (Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing()) manager->waitTime = 10;
            // The character gets out before the vehicle is destroyed below, and the flag remembers
            // to seat it again.
            side->driver->GetOutImmediately();
            driverMovedOut = true;
        }
    }
    if (old) {
        Orvik::DeRegisterPlayerVehicle();
        engine::Object::Destroy(&old->sceneObject());
    }

    // Placed 0.5 higher than the old position, leaving room to settle onto the ground.
    Orvik_CarControllerV4* car =
        Orvik::SpawnOrvik(*loaded.value, position + Vector3{0, 0.5f, 0}, YawOnly(rotation), true, true, true);
    if (!car) return;
    if (engine::RigidBody* body = car->Rigid()) {
        // Only motion along the ground and spin about the vertical axis carry over: a velocity of
        // (12, -3, 5) becomes (12, 0, 5), so the new vehicle does not inherit a fall or a tumble.
        body->setVelocity({velocity.x, 0, velocity.z});
        body->setAngularVelocity({0, angular.y, 0});
    }
    engine::Physics::SyncTransforms();

    if (driverMovedOut) {
        auto* side = car->GetComponentInChildren<Orvik_EnterExitVehicle>(true);
        // A vehicle without an entry component gets one, as the driver who was moved out could not
        // be seated otherwise.
        if (!side) side = car->sceneObject().AddComponent<Orvik_EnterExitVehicle>();
        Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing();
        // Skipped when the new vehicle already has a driver, so nobody is displaced.
        if (manager && manager->activePlayer && !side->driver) manager->activePlayer->GetIn(side);
    }
}

void Orvik_Demo::SpawnPhoton() {
    const Orvik_RoomServiceHooks& service = Orvik_RoomServiceHooks::Current();
    if (!service.InRoom()) {
        ShowInfo("Join a room before spawning a vehicle");
        return;
    }
    const std::string local = SelectedVehicle();
    if (local.empty()) return;
    // The local template is loaded just for the name of its root, from which the networked path is
    // built; it is not what gets spawned.
    auto loaded = engine::Resources::TryLoad<engine::Template>(local);
    if (!loaded.value) return;
    // Networked templates carry the same name as the local demo vehicle, under "Photon Vehicles/".
    const std::string path = "Photon Vehicles/" + loaded.value->root().name;
    // The Resources check applies to the default pool alone; with another pool the path goes to
    // the instantiate hook unchecked.
    if (service.UsesDefaultPool() && !engine::Resources::TryLoad<engine::Template>(path).value) {
        ShowInfo("No networked vehicle found at Resources/" + path);
        return;
    }
    Orvik_SceneManager* scene = OrvikSceneManager();
    Vector3 position;
    Quaternion rotation;
    PlaceOfPlayer(scene, position, rotation, nullptr, nullptr);
    if (scene && scene->activePlayerVehicle) {
        // The object is fetched before deregistering, since it is reached through the active
        // player vehicle.
        engine::SceneObject* old = &scene->activePlayerVehicle->sceneObject();
        Orvik::DeRegisterPlayerVehicle();
        if (service.destroy) service.destroy(old);
    }
    // The hooks may be unset; without an instantiate hook the result is null and the registration
    // below is skipped.
    engine::SceneObject* spawned =
        service.instantiate ? service.instantiate(path, position, YawOnly(rotation)) : nullptr;
    if (auto* car = spawned ? spawned->GetComponent<Orvik_CarControllerV4>() : nullptr)
        Orvik::RegisterPlayerVehicle(car, true, true);
}

void Orvik_Demo::InitBehavior() {
    Orvik::SetBehavior(selectedBehaviorIndex);
}

void Orvik_Demo::SetMobileController(int index) {
    // Checked before the cast, so an index outside 0..3 changes nothing instead of becoming an
    // undefined controller type.
    if (index < 0 || index > 3) return;
    Orvik::SetMobileController(static_cast<Orvik_Settings::MobileController>(index));
}

void Orvik_Demo::SetQuality(int index) {
    engine::Renderer::SetQuality(index);
}

void Orvik_Demo::RestartScene() {
    // Takes the index of the active scene, so the same call restarts whichever scene is running.
    engine::SceneLoader::LoadScene(engine::SceneLoader::ActiveSceneBuildIndex());
}

void Orvik_Demo::Quit() {
    world().Quit();
}
