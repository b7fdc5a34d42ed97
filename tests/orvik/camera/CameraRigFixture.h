#pragma once
// A world with a vehicle camera rig and vehicles whose motion state the test sets by hand: the
// vehicle controller is switched off after creation, so its speed, direction and grounded flag
// stay what the test writes. An optional physics world serves ray casts (bodies are kinematic).
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_SingletonState.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <memory>

class CameraRigTest : public ::testing::Test {
protected:
    explicit CameraRigTest(bool withPhysics = false) {
        world.BeginPlay(); // start-up hooks: events, singleton state, caches
        if (withPhysics) physics = std::make_unique<engine::PhysicsWorld>(world);
        manager = Orvik_SceneManager::Instance();
        manager->registerLastSpawnedVehicleAsPlayerVehicle = false;
    }

    /// A 2 × 1.5 × 4 m box car (bounds extent 2) at `position`, facing +z turned by `heading`.
    Orvik_CarControllerV4* MakeCar(const engine::Vector3& position = {}, float heading = 0.0f,
                                   bool body = true) {
        engine::SceneObject* obj = world.CreateObject("Car");
        obj->SetActive(false);
        obj->transform().SetPositionAndRotation(position, engine::Quaternion::Euler(0, heading, 0));
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        car->Rigid()->setIsKinematic(true);
        if (body) {
            engine::SceneObject* shell = world.CreateObject("Body");
            shell->transform().SetParent(&obj->transform(), false);
            shell->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Primitives::Box({2, 1.5f, 4}));
            shell->AddComponent<engine::MeshRenderer>();
            if (physics) shell->AddComponent<engine::BoxCollider>()->setSize({2, 1.5f, 4});
        }
        obj->SetActive(true);
        car->setEnabled(false);
        car->isGrounded = true;
        car->speed = 0.0f;
        car->direction = 1;
        return car;
    }

    /// Rig → Pivot (made by the rig) → engine camera tagged "MainCamera".
    Orvik_Camera* MakeRig(bool withCamera = true) {
        engine::SceneObject* rigObj = world.CreateObject("Orvik_Camera");
        rigObj->SetActive(false);
        if (withCamera) {
            engine::SceneObject* camObj = world.CreateObject("Camera");
            camObj->transform().SetParent(&rigObj->transform(), false);
            camObj->setTag("MainCamera");
            camObj->AddComponent<engine::Camera>();
        }
        auto* rig = rigObj->AddComponent<Orvik_Camera>();
        rigObj->SetActive(true);
        return rig;
    }

    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) world.Step(dt);
    }

    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics; // goes before the world
    Orvik_SceneManager* manager = nullptr;
};
