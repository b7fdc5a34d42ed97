/*
 * Requests a repair for one vehicle at a time: entering claims the station by setting
 * targetVehicle, and that vehicle's exit releases it. The code here only raises a flag in the
 * vehicle's damage state and does no repairing itself.
 */
#include "orvik/demo/Orvik_RepairStation.h"

#include "engine/physics/Collider.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_RepairStation::Describe(engine::Fields<Orvik_RepairStation>& f) {
    using S = Orvik_RepairStation;
    f.field("targetVehicle", &S::targetVehicle);
    f.field("text", &S::text);
    f.field("mCamera", &S::mCamera);
}

void Orvik_RepairStation::OnCreate() {
    mCamera = Orvik_MainCameraProvider::MainCamera();
    cameraConnection_ = Orvik_MainCameraProvider::AddMainCameraChanged(
        [ref = engine::Ref<Orvik_RepairStation>(this)](engine::Camera* c) {
            if (ref) ref->mCamera = c;
        });
}

void Orvik_RepairStation::OnDestroy() {
    Orvik_MainCameraProvider::RemoveMainCameraChanged(cameraConnection_);
}

void Orvik_RepairStation::OnUpdate() {
    Orvik_FaceCamera(text.get(), mCamera.get());
}

void Orvik_RepairStation::OnTriggerEnter(engine::Collider& other) {
    // While a target is set further entries are ignored, so a second collider of the same car does
    // not raise the request again.
    if (other.isTrigger() || targetVehicle) return;
    targetVehicle = Orvik_VehicleOf(other);
    if (targetVehicle) targetVehicle->damage.repairNow = true;
}

void Orvik_RepairStation::OnTriggerExit(engine::Collider& other) {
    // Only the target itself leaving frees the station: another car driving through does not.
    if (targetVehicle && Orvik_VehicleOf(other) == targetVehicle.get()) targetVehicle = nullptr;
}
