// The wheel's contact with the ground: the suspension's force along the contact normal, its
// implicit spring and damper and the bump stop, the tyre against a dynamic ground body, Coulomb
// friction at low speed, a solve that does not depend on the wheels' order, and sleep.
#include "PhysicsFixture.h"

#include "engine/assets/Reflection.h"
#include "engine/physics/PhysicsMaterial.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace physics_test {

class WheelContactTest : public PhysicsFixture {
protected:
    Rig rig;
    float Speed() const { return rig.body->velocity().magnitude(); }
};

TEST_F(WheelContactTest, ParkedRigWithTheCentreOfMassForwardStaysPutOnFreeRollingWheels) {
    // A centre of mass 8 cm forward pitches the body a little; the ground pushes along its own
    // normal (straight up), so nothing pushes the car along its free-rolling wheels: under 1 cm in
    // 50 s, as a parked car without brakes stands on flat ground.
    Ground();
    rig.Build({0, rig.RestHeight(), 0});
    rig.body->setCenterOfMass({0, 0.2f, 0.08f});
    Seconds(5.0f);
    const Vector3 start = rig.body->position();
    Seconds(50.0f);
    const Vector3 moved = rig.body->position() - start;
    EXPECT_LT(std::hypot(moved.x, moved.z), 0.01f);
}

TEST_F(WheelContactTest, StiffSpringsAndDampersSettleWithoutBouncingOff) {
    // An explicit spring of 5e6 N/m or damper of 1e5 N·s/m on a 1,500 kg car is far past the
    // stable step (k·dt²/m ≈ 1.3 per wheel); solved implicitly it settles at the spring's
    // compression m·g/4k and the body never rises more than 5 cm above where it started.
    Ground();
    struct Case {
        float k, c;
    } cases[] = {{5e6f, 4500.0f}, {35000.0f, 1e5f}, {5e6f, 1e5f}, {1e8f, 0.0f}};
    for (const Case& cs : cases) {
        Rig r;
        r.k = cs.k;
        r.c = cs.c;
        const float y0 = r.RestHeight() + 0.05f;
        r.Build({0, y0, 0});
        float highest = -1e9f, fastest = 0.0f;
        for (int i = 0; i < 250; ++i) {
            Steps(1);
            highest = std::max(highest, r.body->position().y);
            if (i > 100) fastest = std::max(fastest, r.body->velocity().magnitude());
        }
        EXPECT_LT(highest, y0 + 0.05f) << "k " << cs.k << " c " << cs.c;
        EXPECT_LT(fastest, 0.05f) << "k " << cs.k << " c " << cs.c;
        EXPECT_GT(r.body->transform().up().y, 0.999f);
        for (WheelCollider* w : r.wheels) EXPECT_TRUE(w->isGrounded());
        Object::Destroy(&r.body->sceneObject());
        Steps(1);
    }
}

TEST_F(WheelContactTest, BumpStopKeepsTheWheelCentreBelowTheStrutTopOnAHardLanding) {
    // Dropped from 4 m (8.9 m/s at the ground) on soft springs that cannot stop it within the
    // 0.3 m of travel: the stop takes over at full compression, so the strut top (the body's
    // origin here) never comes closer to the ground than the wheel radius (1 cm allowed).
    Ground();
    rig.k = 20000.0f;
    rig.c = 1500.0f;
    rig.Build({0, 4.0f, 0});
    float lowest = 1e9f;
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        lowest = std::min(lowest, rig.body->position().y);
    }
    EXPECT_GT(lowest, rig.radius - 0.01f);
    EXPECT_LT(Speed(), 0.1f); // and it comes to rest on its springs
}

TEST_F(WheelContactTest, ALightPlankUnderAParkedCarStaysWhereItLies) {
    // A 5 kg plank (2.4 × 0.04 × 0.6 m) under the front wheels of a braked car: the tyre contact
    // is between the car and the plank, so the plank's own mass is in the solve and it gets the
    // impulses the car gets, reversed; it stays within 5 cm and under 0.2 m/s.
    Ground();
    RigidBody* plank = Box({0, 0.02f, 1.3f}, {2.4f, 0.04f, 0.6f}, 5.0f, "Plank");
    rig.Build({0, rig.RestHeight() + 0.06f, 0});
    rig.Brake(3000.0f);
    Seconds(1.0f);
    const Vector3 start = plank->position();
    float fastest = 0.0f;
    for (int i = 0; i < 250; ++i) {
        Steps(1);
        fastest = std::max(fastest, plank->velocity().magnitude());
    }
    EXPECT_LT(Vector3::Distance(plank->position(), start), 0.05f);
    EXPECT_LT(fastest, 0.2f);
    for (int i = 0; i < 2; ++i) {
        WheelHit hit;
        ASSERT_TRUE(rig.wheels[static_cast<size_t>(i)]->GetGroundHit(hit));
        EXPECT_EQ(hit.collider.get(), plank->GetComponent<BoxCollider>());
    }
}

TEST_F(WheelContactTest, DrivingOffAPlankPushesItBackAsMuchAsTheCarGoesForward) {
    // Momentum: the rear wheels drive on a free 50 kg plank lying on ice (frictionless); while
    // they are on it the plank's backward momentum balances the car's forward momentum within 5 %
    // (the tyre force on the car is the plank's reaction, the front wheels roll freely).
    Ground();
    RigidBody* plank = Box({0, 0.02f, -1.3f}, {2.4f, 0.04f, 2.0f}, 50.0f, "Plank");
    auto ice = std::make_shared<PhysicsMaterial>("Ice", 0.0f, 0.0f);
    ice->frictionCombine = PhysicsMaterialCombine::Minimum;
    plank->GetComponent<BoxCollider>()->setSharedMaterial(ice);
    rig.Build({0, rig.RestHeight() + 0.06f, 0});
    Seconds(1.0f);
    rig.wheels[2]->setMotorTorque(300.0f);
    rig.wheels[3]->setMotorTorque(300.0f);
    Seconds(0.2f); // still on the plank
    WheelHit hit;
    ASSERT_TRUE(rig.wheels[2]->GetGroundHit(hit));
    ASSERT_EQ(hit.collider.get(), plank->GetComponent<BoxCollider>());
    const float car = rig.mass * rig.body->velocity().z;
    const float board = 50.0f * plank->velocity().z;
    EXPECT_GT(car, 100.0f); // 2 × 300 N·m / 0.35 m for 0.2 s ≈ 340 kg·m/s
    EXPECT_NEAR(board, -car, 0.05f * car);
}

TEST_F(WheelContactTest, StraightLaunchStaysOnItsLineWhateverTheWheelOrder) {
    // Equal torque on both rear wheels from rest: the car must go straight. The wheels are
    // solved in passes of alternating order, warm-started and run until they agree, so no wheel has
    // the last word: under 0.3 m sideways over 300 m, with the wheel list in either order.
    Ground(0.0f, Quaternion::identity(), 400.0f);
    for (bool reversed : {false, true}) {
        Rig r;
        r.Build({0, r.RestHeight(), -300.0f});
        if (reversed) {
            // Re-adding the wheels from last to first reverses the body's wheel list.
            for (int i = 3; i >= 0; --i) r.wheels[static_cast<size_t>(i)]->setEnabled(false);
            Steps(1);
            for (int i = 3; i >= 0; --i) r.wheels[static_cast<size_t>(i)]->setEnabled(true);
        }
        Seconds(1.0f);
        const Vector3 start = r.body->position();
        r.wheels[2]->setMotorTorque(900.0f);
        r.wheels[3]->setMotorTorque(900.0f);
        while ((r.body->position() - start).magnitude() < 300.0f && world.time.time < 60.0) Steps(1);
        EXPECT_LT(std::fabs(r.body->position().x - start.x), 0.3f) << (reversed ? "reversed" : "in order");
        Object::Destroy(&r.body->sceneObject());
        Steps(1);
    }
}

TEST_F(WheelContactTest, AntiLockHoldsTheBrakingSlipAtItsLimitWhateverTheStep) {
    // 20 m/s, 3 kN·m of brake on every wheel (enough to lock them). With the anti-lock at 0.35
    // the brake lets go just as far as holds the slip there, where the default curve gives
    // μ ≈ 0.98: the car stops in about v / (μ·g) ≈ 2.1 s, within 2 % at 30 and 100 Hz, and no
    // wheel's slip passes the limit. Locked (no anti-lock) it slides at the asymptote, μ = 0.5.
    Ground(0.0f, Quaternion::identity(), 200.0f);
    auto stop = [&](float dt, float limit, float& worstSlip) {
        world.time.fixedDeltaTime = dt;
        Rig r;
        r.Build({0, r.RestHeight(), -150.0f});
        for (int i = 0; i < static_cast<int>(1.0f / dt); ++i) world.Step(dt);
        r.body->setVelocity({0, 0, 20.0f});
        for (WheelCollider* w : r.wheels) {
            w->setRpm(20.0f / r.radius * 60.0f / (2.0f * 3.14159265f));
            w->setBrakeTorque(3000.0f);
            w->setAntiLockSlip(limit);
        }
        float t = 0.0f;
        worstSlip = 0.0f;
        while (r.body->velocity().z > 0.5f && t < 10.0f) {
            world.Step(dt);
            t += dt;
            WheelHit hit;
            for (WheelCollider* w : r.wheels)
                if (r.body->velocity().z > 2.0f && w->GetGroundHit(hit))
                    worstSlip = std::max(worstSlip, std::fabs(hit.forwardSlip));
        }
        Object::Destroy(&r.body->sceneObject());
        world.Step(dt);
        return t;
    };
    float slip30 = 0, slip100 = 0, slipLocked = 0;
    const float at30 = stop(1.0f / 30.0f, 0.35f, slip30);
    const float at100 = stop(0.01f, 0.35f, slip100);
    const float locked = stop(0.01f, -1.0f, slipLocked);
    EXPECT_NEAR(at30, at100, 0.02f * at100);
    EXPECT_GT(at100, 19.5f / (1.0f * kG));
    EXPECT_LT(at100, 19.5f / (0.9f * kG));
    EXPECT_LT(slip30, 0.351f);
    EXPECT_LT(slip100, 0.351f);
    EXPECT_GT(slipLocked, 0.9f);
    EXPECT_GT(locked, 1.5f * at100);
}

/// A 20° slope that falls toward +z.
class SteepSlopeTest : public PhysicsFixture {
protected:
    const Quaternion tilt = Quaternion::AngleAxis(20.0f, Vector3::right());
};

TEST_F(SteepSlopeTest, RearBrakesHoldTheCarFacingUpOrDownAtEveryStepSize) {
    // Braked rear wheels only (a handbrake). Rear load ≈ m·g·cos 20° / 2 plus the transfer
    // downhill; the grip needed, m·g·sin 20° ≈ 5.0 kN, is within μ = 1 of the rear load, so the
    // tyres can hold the car: Coulomb friction at low speed holds it at 30, 50 and 100 Hz, facing
    // either way (under 5 cm from 3 s to 13 s).
    Ground(0.0f, tilt);
    for (float dt : {1.0f / 30.0f, 0.02f, 0.01f}) {
        world.time.fixedDeltaTime = dt;
        for (float yaw : {0.0f, 180.0f}) {
            Rig r;
            const Quaternion pose = tilt * Quaternion::Euler(0, yaw, 0);
            r.Build(tilt * Vector3{0, r.RestHeight() + 0.02f, 0}, pose);
            r.wheels[2]->setBrakeTorque(3000.0f);
            r.wheels[3]->setBrakeTorque(3000.0f);
            auto run = [&](float s) {
                for (int i = 0; i < static_cast<int>(s / dt + 0.5f); ++i) world.Step(dt);
            };
            run(3.0f);
            const Vector3 start = r.body->position();
            run(10.0f);
            EXPECT_LT(Vector3::Distance(r.body->position(), start), 0.05f) << "dt " << dt << " yaw " << yaw;
            Object::Destroy(&r.body->sceneObject());
            world.Step(dt);
        }
    }
}

TEST_F(WheelContactTest, ASettledPileOfWheeledBodiesFallsAsleepAndWakesOnInput) {
    // Six rigs dropped next to and onto each other settle; at rest, with no motor torque, each
    // falls asleep within 8 s (Bullet's sleeping thresholds, 0.05 m/s and 0.05 rad/s for 2 s). A
    // motor torque on one wakes it and it drives off.
    Ground();
    std::vector<Rig> pile(6);
    for (size_t i = 0; i < pile.size(); ++i) {
        const float x = static_cast<float>(i % 3) * 2.2f;
        const float y = pile[i].RestHeight() + (i < 3 ? 0.05f : 1.2f);
        pile[i].Build({x + (i < 3 ? 0.0f : 1.1f), y, i < 3 ? 0.0f : 0.5f});
        for (WheelCollider* w : pile[i].wheels) w->setBrakeTorque(2000.0f);
    }
    Seconds(10.0f);
    for (size_t i = 0; i < pile.size(); ++i)
        EXPECT_TRUE(pile[i].body->IsSleeping())
            << "body " << i << " v " << pile[i].body->velocity().magnitude() << " w "
            << pile[i].body->angularVelocity().magnitude() << " y " << pile[i].body->position().y << " up "
            << pile[i].body->transform().up().y;
    Rig& first = pile[0];
    for (WheelCollider* w : first.wheels) {
        w->setBrakeTorque(0.0f);
        w->setMotorTorque(400.0f);
    }
    Seconds(1.0f);
    EXPECT_FALSE(first.body->IsSleeping());
    EXPECT_GT(first.body->velocity().magnitude(), 0.5f);
}

TEST_F(WheelContactTest, InvalidBodyMassPropertiesWrittenByContentBecomeSafeValues) {
    // Content writes the fields directly (no setter): a zero or negative mass would hover or fall
    // through the world. Each becomes the last valid mass with a log line, and the rig stands on
    // its wheels.
    Ground();
    for (float bad : {0.0f, -1500.0f, std::nanf("")}) {
        Rig r;
        r.Build({0, r.RestHeight(), 0});
        SceneObject& car = r.body->sceneObject();
        car.SetActive(false);
        const FieldInfo* mass = TypeInfoOf<RigidBody>().find("mass");
        ASSERT_NE(mass, nullptr);
        *static_cast<float*>(mass->in(r.body)) = bad;
        car.SetActive(true);
        EXPECT_GT(r.body->mass(), 0.0f);
        Seconds(2.0f);
        EXPECT_GT(r.body->position().y, 0.2f) << bad;
        EXPECT_LT(r.body->position().y, 2.0f) << bad;
        EXPECT_LT(r.body->velocity().magnitude(), 1.0f);
        Object::Destroy(&car);
        Steps(1);
    }
}

} // namespace physics_test
