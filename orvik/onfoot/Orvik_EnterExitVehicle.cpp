/*
 * Keeps the list of enabled vehicles and holds each one switched off while it has no driver.
 * Creation fills in a missing exit point and camera, enabling joins the list and cuts control, and
 * every update repeats that cut until a driver is set. Several vehicles may use one camera, so the
 * list is searched before a camera is turned off.
 */
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"

#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

void Orvik_EnterExitVehicle::Describe(engine::Fields<Orvik_EnterExitVehicle>& f) {
    using V = Orvik_EnterExitVehicle;
    f.field("driver", &V::driver);
    f.field("getOutPosition", &V::getOutPosition);
    f.field("correspondingCamera", &V::correspondingCamera);
}

void Orvik_EnterExitVehicle::ResetStatics() {
    activeVehicles.clear();
    OnOrvikEnterExitVehicleSpawned.Clear();
}

void Orvik_EnterExitVehicle::OnCreate() {
    if (!getOutPosition) {
        if (engine::Transform* child = transform().Find("Get Out Position")) {
            getOutPosition = child;
        } else {
            // The driver's side, a little above the floor and just behind the front seats.
            engine::SceneObject* point = engine::SceneObject::Create("Get Out Position");
            point->transform().SetParent(&transform(), false);
            // Local values: the point moves and turns with the vehicle.
            point->transform().setLocalPosition({-1.5f, 0.5f, 0.15f});
            point->transform().setLocalRotation(engine::Quaternion::identity());
            getOutPosition = &point->transform();
        }
    }
    if (!correspondingCamera)
        if (Orvik_SceneManager* scene = OrvikSceneManager(); scene && scene->activePlayerCamera)
            correspondingCamera = scene->activePlayerCamera;
}

void Orvik_EnterExitVehicle::OnEnable() {
    const engine::Ref<Orvik_EnterExitVehicle> self(this);
    // Enabling again must not list the vehicle twice. The entry is made before the spawn event
    // fires, so listeners already find this vehicle in the list.
    if (std::find(activeVehicles.begin(), activeVehicles.end(), self) == activeVehicles.end())
        activeVehicles.push_back(self);
    if (Orvik_CarControllerV4* car = CarController()) car->canControl = false;
    if (correspondingCamera && !CameraShared()) correspondingCamera->isRendering = false;
    OnOrvikEnterExitVehicleSpawned(this);
}

void Orvik_EnterExitVehicle::OnDisable() {
    const engine::Ref<Orvik_EnterExitVehicle> self(this);
    activeVehicles.erase(std::remove(activeVehicles.begin(), activeVehicles.end(), self),
                         activeVehicles.end());
}

void Orvik_EnterExitVehicle::OnUpdate() {
    if (!driver) SwitchOffWhileFree();
}

void Orvik_EnterExitVehicle::SwitchOffWhileFree() {
    // Runs on each update without a driver, so control or rendering switched on elsewhere lasts no
    // longer than this vehicle's next update.
    if (Orvik_CarControllerV4* car = CarController(); car && car->canControl) car->canControl = false;
    if (correspondingCamera && correspondingCamera->isRendering && !CameraShared())
        correspondingCamera->isRendering = false;
}

bool Orvik_EnterExitVehicle::CameraShared() const {
    // Say A and B use one camera and A has a driver: B's search finds A and leaves the camera on,
    // while A's own search skips itself. References to destroyed vehicles test empty and are
    // passed over.
    for (const auto& other : activeVehicles)
        if (other && other.get() != this && other->driver &&
            other->correspondingCamera == correspondingCamera)
            return true;
    return false;
}

void Orvik_EnterExitVehicle::GetOut() {
    if (driver) driver->GetOut();
}
