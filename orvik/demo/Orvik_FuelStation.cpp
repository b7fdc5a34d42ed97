/*
 * Fills the tank of a vehicle in a trigger zone: OnTriggerStay sets targetVehicle, OnTriggerExit
 * clears it, and the per-frame update adds fuel while it is set. The two free functions also serve
 * the other demo zones. The camera callback registered on creation is removed on destruction
 * through the stored connection.
 */
#include "orvik/demo/Orvik_FuelStation.h"

#include "engine/physics/Collider.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

Orvik_CarControllerV4* Orvik_VehicleOf(engine::Collider& collider) {
    return collider.GetComponentInParent<Orvik_CarControllerV4>();
}

void Orvik_FaceCamera(engine::SceneObject* label, const engine::Camera* camera) {
    if (label && camera) label->transform().setRotation(camera->transform().rotation());
}

void Orvik_FuelStation::Describe(engine::Fields<Orvik_FuelStation>& f) {
    using S = Orvik_FuelStation;
    f.field("targetVehicle", &S::targetVehicle);
    f.field("refillSpeed", &S::refillSpeed);
    f.field("text", &S::text);
    f.field("mCamera", &S::mCamera);
}

void Orvik_FuelStation::OnCreate() {
    mCamera = Orvik_MainCameraProvider::MainCamera();
    cameraConnection_ = Orvik_MainCameraProvider::AddMainCameraChanged(
        [ref = engine::Ref<Orvik_FuelStation>(this)](engine::Camera* c) {
            if (ref) ref->mCamera = c;
        });
}

void Orvik_FuelStation::OnDestroy() {
    Orvik_MainCameraProvider::RemoveMainCameraChanged(cameraConnection_);
}

void Orvik_FuelStation::OnUpdate() {
    Orvik_FaceCamera(text.get(), mCamera.get());
    if (!targetVehicle) return;
    // The tank holds what it holds: filling stops at capacity even when the fuel model is off
    // (and so does not clamp the tank itself).
    Orvik_CarControllerV4& car = *targetVehicle;
    // At refillSpeed 1 a frame of 0.02 s adds 0.02 litres; the step that would overshoot lands
    // exactly on the capacity.
    car.fuelTank = std::min(car.fuelTank + refillSpeed * engine::Time::deltaTime(), car.fuelTankCapacity);
}

void Orvik_FuelStation::OnTriggerStay(engine::Collider& other) {
    targetVehicle = Orvik_VehicleOf(other);
}

void Orvik_FuelStation::OnTriggerExit(engine::Collider& other) {
    // Any vehicle leaving clears the target; one still inside is set again by its next
    // OnTriggerStay.
    if (Orvik_VehicleOf(other)) targetVehicle = nullptr;
}
