#pragma once
// A fuel station: a trigger zone that fills the tank of the vehicle standing in it at
// refillSpeed litres a second, never past the tank's capacity. Its label turns to face the main
// camera.
#include "engine/assets/Reflection.h"
#include "engine/render/Camera.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_FuelStation : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_FuelStation"; }

    engine::Ref<Orvik_CarControllerV4> targetVehicle;
    float refillSpeed = 1.0f;              ///< litres per second
    engine::Ref<engine::SceneObject> text; ///< the label
    engine::Ref<engine::Camera> mCamera;   ///< the main camera, followed as it changes

    static void Describe(engine::Fields<Orvik_FuelStation>& f);

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Connection cameraConnection_ = 0;
};

/// The vehicle controller on `collider`'s object or its ancestors, or null.
Orvik_CarControllerV4* Orvik_VehicleOf(engine::Collider& collider);
/// Turns `label` to the camera's rotation, so its text faces the viewer.
void Orvik_FaceCamera(engine::SceneObject* label, const engine::Camera* camera);
