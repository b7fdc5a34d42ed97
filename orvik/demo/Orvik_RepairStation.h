#pragma once
// A repair station: the first vehicle to drive into its zone has its damage repaired; another
// arriving meanwhile waits until the first has left. Its label turns to face the main camera.
#include "engine/assets/Reflection.h"
#include "engine/render/Camera.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_RepairStation : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_RepairStation"; }

    engine::Ref<Orvik_CarControllerV4> targetVehicle;
    engine::Ref<engine::SceneObject> text;
    engine::Ref<engine::Camera> mCamera;

    static void Describe(engine::Fields<Orvik_RepairStation>& f);

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Connection cameraConnection_ = 0;
};
