/*
 * Gives each physics test its own world and the means to fill it and move time on in whole fixed
 * steps. Rig stands apart from the fixture: Build reads its tuning fields and creates the car, so
 * they must be set beforehand, and Motor and Brake work only after it. RestHeight is computed from
 * the same fields and needs no car.
 */
#pragma once
// A world with physics at 50 Hz, a ground box and helpers to build bodies and four-wheel rigs.
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace physics_test {

using namespace engine;

constexpr float kDt = 0.02f;
constexpr float kG = 9.81f;

class PhysicsFixture : public ::testing::Test {
protected:
    // Declared before physics, which is constructed from it; members are destroyed in reverse
    // order, so physics goes first.
    World world;
    PhysicsWorld physics{world};

    // Matches the fixed step to the frame time Steps passes in, so the two advance together.
    PhysicsFixture() { world.time.fixedDeltaTime = kDt; }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Step(kDt);
    }
    // Adding 0.5 rounds to the nearest count; a float quotient landing just under 25 would
    // otherwise lose a step in the cast.
    void Seconds(float s) { Steps(static_cast<int>(s / kDt + 0.5f)); }

    /// A static box whose top face is at y = top (200 × 200 m unless given), optionally tilted.
    SceneObject* Ground(float top = 0.0f, Quaternion tilt = Quaternion::identity(), float half = 100.0f) {
        SceneObject* g = SceneObject::Create("Ground");
        g->transform().setRotation(tilt);
        // The centre lies 1 m under the top of the 2 m thick box. Rotating that offset too turns
        // the slab about the world origin, so with top = 0 the tilted face still passes through
        // it.
        g->transform().setPosition(tilt * Vector3{0, top - 1.0f, 0});
        auto* box = g->AddComponent<BoxCollider>();
        box->setSize({2 * half, 2.0f, 2 * half});
        return g;
    }

    RigidBody* Box(const Vector3& pos, const Vector3& size = {1, 1, 1}, float mass = 1.0f,
                   const char* name = "Box") {
        SceneObject* o = SceneObject::Create(name);
        o->transform().setPosition(pos);
        o->AddComponent<BoxCollider>()->setSize(size);
        auto* rb = o->AddComponent<RigidBody>();
        rb->setMass(mass);
        // Keeps a spin given by a test from fading; linear drag stays at the engine's default.
        rb->setAngularDrag(0.0f);
        return rb;
    }
};

/// A 1,500 kg chassis (box 1.8 × 0.5 × 4 m) on four wheels at (±0.8, 0, ±1.3) in its frame.
struct Rig {
    RigidBody* body = nullptr;
    std::array<WheelCollider*, 4> wheels{}; ///< FL, FR, RL, RR
    float mass = 1500.0f;
    float k = 35000.0f;
    float c = 4500.0f;
    float target = 1.0f;
    float radius = 0.35f;
    float travel = 0.3f;

    void Build(const Vector3& pos, const Quaternion& rot = Quaternion::identity()) {
        SceneObject* car = SceneObject::Create("Car");
        car->transform().SetPositionAndRotation(pos, rot);
        auto* box = car->AddComponent<BoxCollider>();
        box->setSize({1.8f, 0.5f, 4.0f});
        box->setCenter({0, 0.4f, 0});
        body = car->AddComponent<RigidBody>();
        body->setMass(mass);
        body->setAngularDrag(0.0f);
        body->setDrag(0.0f);
        body->setMaxAngularVelocity(50.0f);
        const Vector3 at[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            SceneObject* w = SceneObject::Create("Wheel");
            w->transform().SetParent(&car->transform(), false);
            w->transform().setLocalPosition(at[i]);
            WheelCollider* wc = w->AddComponent<WheelCollider>();
            wc->setRadius(radius);
            wc->setSuspensionDistance(travel);
            wc->setSuspensionSpring({k, c, target});
            wc->setMass(20.0f);
            wheels[static_cast<size_t>(i)] = wc;
        }
        body->setCenterOfMass({0, 0.2f, 0});
    }
    /// Height of the body origin above flat ground at y = 0 when each wheel carries m·g/4.
    float RestHeight() const {
        // With the default fields this is 0 + 14715 / 140000 = 0.105 m, so the origin rests at 0.3
        // - 0.105 + 0.35 = 0.545 m.
        const float compression = (1.0f - target) * travel + mass * kG / (4.0f * k);
        return travel - compression + radius;
    }
    // The torque goes to each wheel, so the car gets four times nm in total.
    void Motor(float nm) {
        for (auto* w : wheels) w->setMotorTorque(nm);
    }
    void Brake(float nm) {
        for (auto* w : wheels) w->setBrakeTorque(nm);
    }
};

} // namespace physics_test
