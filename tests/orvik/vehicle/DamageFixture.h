/*
 * Builds the vehicle that the damage and detachable-part tests hit. The constructor starts a world
 * with 20 ms fixed steps and adds a physics simulation only on request. MakeCar then assembles an
 * inactive object tree, wires wheel colliders and visible models into the controller, lets the
 * test tune it, and activates it last. AddDoor needs a car made earlier, because its joint
 * connects to that car's rigid body. Tests advance the world through Frames and reach the body
 * mesh and the wheels through two members that describe the car made last.
 */
#pragma once
// A vehicle with a deformable body for the damage tests: a 1.8 × 0.6 × 4.4 m box body (its mesh
// in metres, 6 × 17 × 17 vertices) centred 0.6 m up, four wheels with visible models at
// (±0.8, 0.35, ±1.4), and optionally a physics simulation and a flat ground.
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_Damage.h"
#include "orvik/vehicle/Orvik_DetachablePart.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

class DamageTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;

    // Without a PhysicsWorld the world still steps, so the per-frame damage work runs while the
    // car stays where it was placed; the dent arithmetic is tested that way.
    explicit DamageTest(bool simulate = false) {
        world.time.fixedDeltaTime = kDt;
        world.BeginPlay();
        if (simulate) physics = std::make_unique<engine::PhysicsWorld>(world);
    }

    using Tune = std::function<void(Orvik_CarControllerV4&)>;

    Orvik_CarControllerV4* MakeCar(const Tune& tune = {}, const engine::Vector3& at = {0, 0.0f, 0}) {
        engine::SceneObject* obj = engine::SceneObject::Create("Car");
        // The root stays inactive while it is assembled, so that activation at the end finds the
        // collider, the wheels and the test's own tuning already in place.
        obj->SetActive(false);
        obj->transform().setPosition(at);
        auto* box = obj->AddComponent<engine::BoxCollider>();
        box->setSize({1.8f, 0.6f, 4.4f});
        box->setCenter({0, 0.6f, 0});
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        car->Rigid()->setMass(1500.0f);

        engine::SceneObject* b = engine::SceneObject::Create("Body");
        b->transform().SetParent(&obj->transform(), false);
        // The mesh is centred on this holder's origin, so a point of the car at y 0.6 is at y 0 in
        // the mesh: the middle of the nose, (0, 0.6, 2.2) on the car, is vertex (0, 0, 2.2).
        b->transform().setLocalPosition({0, 0.6f, 0});
        body = b->AddComponent<engine::MeshFilter>();
        body->setSharedMesh(engine::Primitives::Box({1.8f, 0.6f, 4.4f}, 16));
        b->AddComponent<engine::MeshRenderer>();

        // Negative x is left and positive z is front. The slot and model tables below use the same
        // order, front left, front right, rear left, rear right, and must stay in step with it.
        const engine::Vector3 pos[4] = {
            {-0.8f, 0.35f, 1.4f}, {0.8f, 0.35f, 1.4f}, {-0.8f, 0.35f, -1.4f}, {0.8f, 0.35f, -1.4f}};
        engine::Ref<Orvik_WheelCollider>* slots[4] = {
            &car->FrontLeftWheelCollider, &car->FrontRightWheelCollider, &car->RearLeftWheelCollider,
            &car->RearRightWheelCollider};
        engine::Ref<engine::Transform>* models[4] = {
            &car->FrontLeftWheelTransform, &car->FrontRightWheelTransform, &car->RearLeftWheelTransform,
            &car->RearRightWheelTransform};
        for (int i = 0; i < 4; ++i) {
            engine::SceneObject* m = engine::SceneObject::Create("Wheel model");
            m->transform().SetParent(&obj->transform(), false);
            m->transform().setLocalPosition(pos[i]);
            m->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Primitives::Wheel(0.34f, 0.25f, 12));
            m->AddComponent<engine::MeshRenderer>();
            *models[i] = &m->transform();

            engine::SceneObject* w = engine::SceneObject::Create("Wheel");
            w->transform().SetParent(&obj->transform(), false);
            w->transform().setLocalPosition(pos[i]);
            auto* wheel = w->AddComponent<Orvik_WheelCollider>();
            wheel->wheelModel = &m->transform();
            engine::WheelCollider* wc = wheel->WheelCollider();
            wc->setRadius(0.34f);
            wc->setSuspensionDistance(0.2f);
            wc->setSuspensionSpring({50000.0f, 4000.0f, 0.5f});
            *slots[i] = wheel;
            // Overwritten by each MakeCar, like body, so a test that makes several cars sees only
            // the newest one here.
            wheels[size_t(i)] = wheel;
        }
        car->ReCreateEngineTorqueCurve();
        if (tune) tune(*car);
        obj->SetActive(true);
        return car;
    }

    /// A door on the car's left side: its own 35 kg body on a joint hinged about the front edge
    /// (angular y limited to ±60°), with a box collider.
    Orvik_DetachablePart* AddDoor(Orvik_CarControllerV4& car) {
        engine::SceneObject* d = engine::SceneObject::Create("Door");
        d->SetActive(false);
        d->transform().SetParent(&car.transform(), false);
        // The door is 0.06 m thick, so it spans x from -0.96 to -0.90 and its inner face lies
        // flush with the side of the body.
        d->transform().setLocalPosition({-0.93f, 0.65f, 0.2f});
        auto* rb = d->AddComponent<engine::RigidBody>();
        rb->setMass(35.0f);
        auto* col = d->AddComponent<engine::BoxCollider>();
        col->setSize({0.06f, 0.5f, 1.1f});
        auto* joint = d->AddComponent<engine::ConfigurableJoint>();
        joint->connectedBody = car.Rigid();
        // Half the door's 1.1 m length: the hinge sits at z 0.2 + 0.55 = 0.75 on the car.
        joint->anchor = {0, 0, 0.55f};
        joint->axis = {0, 1, 0};
        joint->xMotion = joint->yMotion = joint->zMotion = engine::ConfigurableJointMotion::Locked;
        joint->angularXMotion = engine::ConfigurableJointMotion::Limited;
        joint->angularYMotion = joint->angularZMotion = engine::ConfigurableJointMotion::Locked;
        // The joint's x axis was set to the door's y axis above, so this range is the hinge's
        // swing, open to one side only from the closed pose at 0.
        joint->lowAngularXLimit.limit = -60.0f;
        joint->highAngularXLimit.limit = 0.0f;
        auto* part = d->AddComponent<Orvik_DetachablePart>();
        part->partType = Orvik_DetachablePart::DetachablePartType::Door;
        part->partCollider = col;
        d->SetActive(true);
        return part;
    }

    /// A static box (a wall when tall).
    engine::BoxCollider* StaticBox(const engine::Vector3& centre, const engine::Vector3& size) {
        // No rigid body is added, which is what makes it static. A centre at y -1 with a height of
        // 2 puts the top face at y 0, the ground the tests use.
        engine::SceneObject* g = engine::SceneObject::Create("Static");
        g->transform().setPosition(centre);
        auto* box = g->AddComponent<engine::BoxCollider>();
        box->setSize(size);
        return box;
    }

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) world.Step(dt);
    }

    engine::World world;
    // Declared after world, so it is destroyed first, while the world it was built on still
    // exists.
    std::unique_ptr<engine::PhysicsWorld> physics;
    engine::MeshFilter* body = nullptr;
    std::array<Orvik_WheelCollider*, 4> wheels{};
};

class DamagePhysicsTest : public DamageTest {
protected:
    DamagePhysicsTest() : DamageTest(true) {}
};
