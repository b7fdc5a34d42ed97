/*
 * Builds test vehicles and the world they run in. The constructor fixes the time step and runs
 * start-up before anything else exists; MakeCar then assembles a vehicle while it is inactive and
 * activates it last, so its creation callbacks see the finished settings. Tests either call
 * methods on the entries of wheels directly or advance the world with Steps. The input provider
 * and skid mark handler are static, so the destructor resets them between tests.
 */
#pragma once
// A four-wheel vehicle (front-left, front-right, rear-left, rear-right at (±0.8, 0, ±1.3)) built
// the way content builds one, on a world with or without a physics simulation.
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

class WheelModelTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;

    explicit WheelModelTest(bool simulate = false) {
        world.time.fixedDeltaTime = kDt;
        // Comes before the physics world and any vehicle, because start-up hooks empty the event
        // lists and would drop earlier subscriptions.
        world.BeginPlay();
        if (simulate) physics = std::make_unique<engine::PhysicsWorld>(world);
    }
    ~WheelModelTest() override {
        Orvik_CarControllerV4::SetPlayerInputsProvider(nullptr);
        // A test's handler may capture its own locals by reference, so it must not outlive the
        // test.
        Orvik_WheelCollider::SetSkidmarkHandler(nullptr);
    }

    using Tune = std::function<void(Orvik_CarControllerV4&)>;

    /// The vehicle, active, with `tune` applied before its creation callbacks. Presets never apply.
    Orvik_CarControllerV4* MakeCar(const Tune& tune = {}, const engine::Vector3& at = {0, 0.6f, 0}) {
        engine::SceneObject* obj = engine::SceneObject::Create("Car");
        obj->SetActive(false);
        obj->transform().setPosition(at);
        auto* box = obj->AddComponent<engine::BoxCollider>();
        box->setSize({1.8f, 0.5f, 4.0f});
        box->setCenter({0, 0.45f, 0});
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        engine::RigidBody* body = car->Rigid();
        body->setMass(1500.0f);
        body->setDrag(0.0f);
        body->setAngularDrag(0.05f);

        engine::SceneObject* com = engine::SceneObject::Create("COM");
        com->transform().SetParent(&obj->transform(), false);
        car->COM = &com->transform();

        const engine::Vector3 pos[4] = {
            {-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        // Same corner order as pos: index i must name one corner in pos, slots and wheels alike.
        engine::Ref<Orvik_WheelCollider>* slots[4] = {
            &car->FrontLeftWheelCollider, &car->FrontRightWheelCollider, &car->RearLeftWheelCollider,
            &car->RearRightWheelCollider};
        for (int i = 0; i < 4; ++i) {
            engine::SceneObject* w = engine::SceneObject::Create("Wheel");
            w->transform().SetParent(&obj->transform(), false);
            w->transform().setLocalPosition(pos[i]);
            auto* wheel = w->AddComponent<Orvik_WheelCollider>();
            engine::WheelCollider* wc = wheel->WheelCollider();
            wc->setRadius(0.34f);
            wc->setSuspensionDistance(0.25f);
            wc->setSuspensionSpring({60000.0f, 5000.0f, 0.5f});
            *slots[i] = wheel;
            wheels[static_cast<size_t>(i)] = wheel;
        }
        car->ReCreateEngineTorqueCurve(); // as the new-vehicle set-up does
        // Runs after all the defaults above, so tune can override any of them.
        if (tune) tune(*car);
        obj->SetActive(true);
        return car;
    }

    /// A static ground box with its top face at y = 0.
    engine::BoxCollider* Ground(const engine::Vector3& centre = {}, float half = 200.0f) {
        engine::SceneObject* g = engine::SceneObject::Create("Ground");
        // The box is 2 high and centred at -1, which puts its top at -1 + 2 / 2 = 0. The y of
        // centre is ignored.
        g->transform().setPosition({centre.x, -1.0f, centre.z});
        auto* box = g->AddComponent<engine::BoxCollider>();
        box->setSize({2 * half, 2.0f, 2 * half});
        return box;
    }

    std::shared_ptr<Orvik_Inputs> player = std::make_shared<Orvik_Inputs>();
    // The provider shares ownership of the record, so tests change the fields of player in place.
    // Pointing player at a new record takes effect only after another call.
    void UsePlayerInputs() {
        auto shared = player;
        Orvik_CarControllerV4::SetPlayerInputsProvider([shared] { return shared; });
    }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Step(kDt);
    }

    static void SetSpeed(Orvik_CarControllerV4& car, float kmh) {
        // Converts km/h to m/s: 36 km/h gives 10 m/s along the vehicle's forward axis.
        car.Rigid()->setVelocity(car.transform().forward() * (kmh / 3.6f));
    }

    engine::World world;
    // Declared after world so that it is destroyed first, while the world it refers to still
    // exists. Null without simulation.
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::array<Orvik_WheelCollider*, 4> wheels{}; ///< FL, FR, RL, RR of the last car
};

/// The same with Bullet and the wheel solve running.
class WheelModelPhysicsTest : public WheelModelTest {
protected:
    WheelModelPhysicsTest() : WheelModelTest(true) {}
};
