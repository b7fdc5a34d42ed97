#pragma once
// A small vehicle on a world driven by a manual clock. The world has no physics simulation: the
// body keeps the velocity a test gives it, so speed is exactly what the test sets.
#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class VehicleTest : public ::testing::Test {
protected:
    VehicleTest() { world.BeginPlay(); } // start-up hooks first: they empty the event lists

    using Tune = std::function<void(Orvik_CarControllerV4&)>;

    /// A vehicle created with `tune` applied before its creation callback. Presets never apply
    /// (overrideBehavior), so the defaults are the controller's own.
    Orvik_CarControllerV4* MakeVehicle(const Tune& tune = {}, int poweredWheels = 0, float radius = 0.34f) {
        engine::SceneObject* obj = engine::SceneObject::Create("Vehicle");
        obj->SetActive(false);
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        for (int i = 0; i < poweredWheels; ++i) {
            engine::SceneObject* w = engine::SceneObject::Create("Wheel");
            w->transform().SetParent(&obj->transform(), false);
            auto* wheel = w->AddComponent<Orvik_WheelCollider>();
            wheel->canPower = true;
            wheel->WheelCollider()->setRadius(radius);
        }
        if (tune) tune(*car);
        obj->SetActive(true);
        return car;
    }

    /// The player's record, installed as the shared input record.
    std::shared_ptr<Orvik_Inputs> player = std::make_shared<Orvik_Inputs>();
    void UsePlayerInputs() {
        auto shared = player;
        Orvik_CarControllerV4::SetPlayerInputsProvider([shared] { return shared; });
    }

    ~VehicleTest() override { Orvik_CarControllerV4::SetPlayerInputsProvider(nullptr); }

    /// Runs frames of `dt` until `seconds` have passed.
    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) world.Step(dt);
    }

    static void SetSpeed(Orvik_CarControllerV4& car, float kmh) {
        car.Rigid()->setVelocity(car.transform().forward() * (kmh / 3.6f));
    }

    engine::World world;
};
