#include "PhysicsFixture.h"

#include "engine/core/Log.h"

#include <cmath>

namespace physics_test {

using BodyTest = PhysicsFixture;

TEST_F(BodyTest, FreeFallFollowsGravity) {
    // After t seconds: v = -g·t exactly (1e-3); y within the integrator's g·t·dt/2 of y0 - g·t²/2.
    RigidBody* b = Box({0, 100, 0});
    Seconds(2.0f);
    EXPECT_NEAR(b->velocity().y, -kG * 2.0f, 1e-3f);
    EXPECT_NEAR(b->position().y, 100.0f - 0.5f * kG * 4.0f, kG * 2.0f * kDt * 0.5f + 1e-3f);
    EXPECT_NEAR(b->transform().position().y, b->position().y, 1e-5f);
    b->setUseGravity(false);
    const float v = b->velocity().y;
    Seconds(0.5f);
    EXPECT_NEAR(b->velocity().y, v, 1e-4f);
}

TEST_F(BodyTest, AngularVelocityAboutUpTurnsForwardTowardRight) {
    // The engine's rotation convention: +ω about +y turns +z toward +x, like AngleAxis.
    RigidBody* b = Box({0, 10, 0});
    b->setUseGravity(false);
    b->setAngularVelocity({0, kPi / 2, 0}); // 90° per second
    Seconds(0.5f);
    const Quaternion expected = Quaternion::AngleAxis(45.0f, Vector3::up());
    EXPECT_LT(Quaternion::Angle(b->rotation(), expected), 0.5f);
    EXPECT_GT(b->transform().forward().x, 0.6f);
    // A point ahead of the centre moves toward +x.
    EXPECT_GT(b->GetPointVelocity(b->worldCenterOfMass() + b->transform().forward()).x, 1.0f);
}

TEST_F(BodyTest, TorqueFollowsTheSameConvention) {
    RigidBody* b = Box({0, 10, 0});
    b->setUseGravity(false);
    b->AddTorque({0, 1, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(b->angularVelocity().y, 1.0f, 1e-5f);
    // A force along +x above the centre rolls the body about -z (up leans toward +x).
    RigidBody* c = Box({5, 10, 0});
    c->setUseGravity(false);
    c->AddForceAtPosition({1, 0, 0}, c->worldCenterOfMass() + Vector3{0, 0.5f, 0}, ForceMode::Impulse);
    EXPECT_LT(c->angularVelocity().z, 0.0f);
    Seconds(0.2f);
    EXPECT_GT(c->transform().up().x, 0.0f);
}

TEST_F(BodyTest, ForceModesScaleByMassAndTime) {
    // Unit box, 2 kg: one step of each mode, velocity change checked to 1e-4.
    struct Case {
        ForceMode mode;
        float expected; // Δv for a 10 N (or 10 m/s²…) push over one 0.02 s step
    } cases[] = {{ForceMode::Force, 10.0f / 2 * kDt},
                 {ForceMode::Acceleration, 10.0f * kDt},
                 {ForceMode::Impulse, 10.0f / 2},
                 {ForceMode::VelocityChange, 10.0f}};
    for (const Case& k : cases) {
        RigidBody* b = Box({0, 50, 0}, {1, 1, 1}, 2.0f);
        b->setUseGravity(false);
        Steps(1);
        b->AddForce({10, 0, 0}, k.mode);
        Steps(1);
        EXPECT_NEAR(b->velocity().x, k.expected, 1e-4f) << static_cast<int>(k.mode);
        Object::DestroyImmediate(&b->sceneObject());
    }
}

TEST_F(BodyTest, DragOfAnySizeDampsWithoutReversing) {
    // v <- v / (1 + dt·drag): with drag 100 the body slows hard but never flips direction.
    RigidBody* b = Box({0, 10, 0});
    b->setUseGravity(false);
    b->setDrag(100.0f);
    b->setVelocity({10, 0, 0});
    Steps(1);
    EXPECT_NEAR(b->velocity().x, 10.0f / (1 + kDt * 100.0f), 1e-4f);
    Steps(10);
    EXPECT_GT(b->velocity().x, 0.0f);
    LogCapture log;
    b->setDrag(-1.0f);
    EXPECT_EQ(b->drag(), 100.0f);
    EXPECT_EQ(log.count("drag"), 1);
}

TEST_F(BodyTest, InertiaComesFromCollidersAndCentreOfMassMovesWithoutTouchingIt) {
    RigidBody* b = Box({0, 10, 0}, {2, 1, 4}, 12.0f);
    Steps(1);
    const Vector3 i = b->inertiaTensor();
    EXPECT_NEAR(i.x, 12.0f / 12 * (1 + 16), 1e-3f);
    EXPECT_NEAR(i.y, 12.0f / 12 * (4 + 16), 1e-3f);
    EXPECT_NEAR(i.z, 12.0f / 12 * (4 + 1), 1e-3f);
    const Vector3 before = b->position();
    b->setCenterOfMass({0, -0.5f, 0});
    EXPECT_EQ(b->inertiaTensor(), i);
    EXPECT_NEAR(b->worldCenterOfMass().y, before.y - 0.5f, 1e-4f);
    EXPECT_EQ(b->position(), before);
    b->setInertiaTensor({1, 2, 3});
    EXPECT_EQ(b->inertiaTensor(), (Vector3{1, 2, 3}));
    b->ResetInertiaTensor();
    EXPECT_EQ(b->inertiaTensor(), i);
}

TEST_F(BodyTest, BoxRestsOnGroundAndMovedTransformTeleports) {
    Ground();
    RigidBody* b = Box({0, 2, 0});
    Seconds(2.0f);
    EXPECT_NEAR(b->position().y, 0.5f, 0.02f);
    b->transform().setPosition({10, 5, 0});
    Steps(1);
    EXPECT_NEAR(b->position().x, 10.0f, 1e-4f);
    EXPECT_GT(b->position().y, 4.9f);
}

TEST_F(BodyTest, KinematicBodyFollowsMovePositionAndPushes) {
    Ground();
    RigidBody* k = Box({0, 0.5f, 0}, {1, 1, 1}, 1.0f, "Pusher");
    k->setIsKinematic(true);
    RigidBody* d = Box({1.2f, 0.5f, 0}, {1, 1, 1}, 1.0f, "Pushed");
    Seconds(0.5f);
    for (int i = 0; i < 50; ++i) {
        k->MovePosition(k->position() + Vector3{0.02f, 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(k->position().x, 1.0f, 1e-3f);
    EXPECT_GT(d->position().x, 1.9f); // pushed ahead of the pusher
}

TEST_F(BodyTest, InterpolationBlendsBetweenPhysicsPoses) {
    RigidBody* b = Box({0, 10, 0});
    b->setUseGravity(false);
    b->interpolation = RigidbodyInterpolation::Interpolate;
    b->setVelocity({1, 0, 0});
    Steps(5);
    // Half a step past the last physics step: the transform shows the blend, the body the pose.
    world.Step(kDt * 0.5f);
    const float physicsX = b->position().x;
    EXPECT_NEAR(b->transform().position().x, physicsX - 0.5f * kDt, 1e-4f);
    world.Step(kDt * 0.5f);
    EXPECT_NEAR(b->position().x, physicsX + kDt, 1e-4f);
}

TEST_F(BodyTest, BadValuesAreRefused) {
    RigidBody* b = Box({0, 10, 0});
    LogCapture log;
    b->setMass(-1.0f);
    b->setMass(std::nanf(""));
    b->setVelocity({std::nanf(""), 0, 0});
    b->AddForce({std::numeric_limits<float>::infinity(), 0, 0});
    EXPECT_EQ(b->mass(), 1.0f);
    EXPECT_EQ(log.count("mass"), 2);
    Steps(2);
    EXPECT_TRUE(IsFinite(b->position()));
}

} // namespace physics_test
