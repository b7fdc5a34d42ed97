#include "PhysicsFixture.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Log.h"

#include <cmath>
#include <vector>

namespace physics_test {

class WheelTest : public PhysicsFixture {
protected:
    Rig rig;
    bool flat = true;
    void SetUp() override {
        if (flat) Ground();
    }
    float Speed() const { return rig.body->velocity().magnitude(); }
    /// Drops the rig from `drop` above its rest height and lets it settle.
    void Settle(float drop = 0.0f, float seconds = 2.0f) {
        rig.Build({0, rig.RestHeight() + drop, 0});
        Seconds(seconds);
    }
};

TEST_F(WheelTest, SettlesAtPreloadPlusWeightOverFourSpringsAndStopsWithinThreeSeconds) {
    // Target position 0.5: the spring's rest point is half way, so the compression is
    // (1 - 0.5) × travel + m·g / 4k. Tolerance 2 mm on the compression.
    rig.target = 0.5f;
    Settle(0.10f, 3.0f);
    const float expected = 0.5f * rig.travel + rig.mass * kG / (4 * rig.k);
    for (auto* w : rig.wheels) {
        EXPECT_TRUE(w->isGrounded());
        EXPECT_NEAR(w->compression(), expected, 0.002f);
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_NEAR(hit.force, rig.mass * kG / 4, rig.mass * kG * 0.01f); // within 1 % of m·g/4
    }
    EXPECT_LT(Speed(), 0.005f);
    EXPECT_LT(rig.body->angularVelocity().magnitude(), 0.005f);
}

TEST_F(WheelTest, UndampedSuspensionOscillatesAtSqrtKOverMOverTwoPi) {
    // Zero damper: the body bounces on four springs of k each; f = sqrt(4k/m) / 2π.
    // Period measured over several cycles from upward zero crossings of the vertical velocity;
    // tolerance 2 % (the integrator's frequency error at 50 Hz is about 0.2 %).
    rig.c = 0.0f;
    rig.Build({0, rig.RestHeight() + 0.03f, 0});
    std::vector<float> crossings;
    float previous = 0.0f;
    for (int i = 0; i < 250; ++i) {
        Steps(1);
        const float vy = rig.body->velocity().y;
        if (previous < 0 && vy >= 0)
            crossings.push_back(static_cast<float>(i) * kDt - vy / (vy - previous) * kDt);
        previous = vy;
    }
    ASSERT_GE(crossings.size(), 4u);
    const float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    const float expected = 2 * kPi / std::sqrt(4 * rig.k / rig.mass);
    EXPECT_NEAR(period, expected, expected * 0.02f);
}

TEST_F(WheelTest, CoastingWheelRpmMatchesGroundSpeedWithinOnePercent) {
    Settle();
    rig.body->setVelocity({0, 0, 15.0f});
    Seconds(2.0f);
    const float v = rig.body->velocity().z;
    ASSERT_GT(v, 10.0f);
    const float rolling = v / (2 * kPi * rig.radius) * 60.0f;
    for (auto* w : rig.wheels) EXPECT_NEAR(w->rpm(), rolling, rolling * 0.01f);
}

TEST_F(WheelTest, TractionAndLockedBrakingStayAtTheFrictionLimit) {
    // With far more torque than the tyres can pass, acceleration never exceeds μ·g, μ the curve's
    // peak × stiffness (1.0), and stays near the asymptote (0.5) once the wheels spin.
    Settle();
    rig.Motor(5000.0f);
    const float v0 = rig.body->velocity().z;
    Seconds(2.0f);
    const float accel = (rig.body->velocity().z - v0) / 2.0f;
    EXPECT_LE(accel, 1.0f * kG * 1.01f);
    EXPECT_GE(accel, 0.5f * kG * 0.95f);
    for (auto* w : rig.wheels)
        EXPECT_GT(w->rpm() * 2 * kPi / 60 * rig.radius, rig.body->velocity().z); // spinning

    // Locked wheels slide at slip -1, past the asymptote slip: deceleration 0.5 g within 3 %.
    rig.Motor(0.0f);
    rig.body->setVelocity({0, 0, 20.0f});
    for (auto* w : rig.wheels) w->setRpm(0.0f);
    rig.Brake(1e5f);
    Seconds(0.2f);
    const float u0 = rig.body->velocity().z;
    Seconds(1.0f);
    const float decel = (u0 - rig.body->velocity().z) / 1.0f;
    EXPECT_NEAR(decel, 0.5f * kG, 0.5f * kG * 0.03f);
    for (auto* w : rig.wheels) {
        EXPECT_EQ(w->rpm(), 0.0f);
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        EXPECT_NEAR(h.forwardSlip, -1.0f, 0.01f);
    }
}

/// A 10° slope that falls toward +z (a rotation about +x tilts forward toward down).
class SlopeTest : public WheelTest {
protected:
    const Quaternion tilt = Quaternion::AngleAxis(10.0f, Vector3::right());
    void SetUp() override { Ground(0.0f, tilt); }
};

TEST_F(SlopeTest, BrakesHoldAParkedCarOnATenDegreeSlopeWithoutCreepOrJitter) {
    // Creep under 1 cm in 10 s after settling; speed under 0.005 m/s for 60 s.
    rig.Build(tilt * Vector3{0, rig.RestHeight() + 0.02f, 0}, tilt);
    rig.Brake(3000.0f);
    Seconds(3.0f);
    const Vector3 start = rig.body->position();
    Seconds(10.0f);
    EXPECT_LT(Vector3::Distance(rig.body->position(), start), 0.01f);
    float worst = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        Steps(1);
        worst = std::max(worst, rig.body->velocity().magnitude());
    }
    EXPECT_LT(worst, 0.005f);
    EXPECT_LT(Vector3::Distance(rig.body->position(), start), 0.01f);
}

TEST_F(SlopeTest, UnbrakedCarRollsDownTheSlope) {
    // The low-speed regime must not hold a free-rolling car: it accelerates downhill at
    // g·sin 10° less the wheels' inertia and damping (within 10 %).
    rig.Build(tilt * Vector3{0, rig.RestHeight(), 0}, tilt);
    Seconds(3.0f);
    const float alongSlope = Vector3::Dot(rig.body->velocity(), tilt * Vector3::forward());
    EXPECT_NEAR(alongSlope, 3.0f * kG * std::sin(10 * kDeg2Rad), 3.0f * kG * std::sin(10 * kDeg2Rad) * 0.1f);
}

TEST_F(WheelTest, SteerRightTurnsRightAndSideSlipSignFollowsTheWheelsX) {
    Settle();
    rig.body->setVelocity({0, 0, 10.0f});
    for (auto* w : rig.wheels) w->setRpm(10.0f / (2 * kPi * rig.radius) * 60.0f);
    rig.wheels[0]->setSteerAngle(15.0f);
    rig.wheels[1]->setSteerAngle(15.0f);
    Seconds(1.0f);
    EXPECT_GT(rig.body->angularVelocity().y, 0.1f); // +y: forward turns toward +x (right)
    EXPECT_GT(rig.body->velocity().x, 0.1f);

    // Pure sideways motion to +x: every contact patch moves toward the wheel's +x.
    rig.wheels[0]->setSteerAngle(0);
    rig.wheels[1]->setSteerAngle(0);
    rig.body->setAngularVelocity({});
    rig.body->setVelocity({0, 0, 0});
    Seconds(1.0f);
    rig.body->setVelocity(rig.body->transform().right() * 2.0f);
    Steps(1);
    for (auto* w : rig.wheels) {
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        EXPECT_GT(h.sidewaysSlip, 0.1f);
        EXPECT_NEAR(Vector3::Dot(h.sidewaysDir, w->transform().right()), 1.0f, 1e-3f);
    }
}

TEST_F(WheelTest, ForwardSlipIsPositiveDrivingAndNegativeBraking) {
    Settle();
    rig.body->setVelocity({0, 0, 10.0f});
    for (auto* w : rig.wheels) w->setRpm(10.0f / (2 * kPi * rig.radius) * 60.0f);
    Steps(2);
    rig.Motor(800.0f);
    Steps(5);
    WheelHit h;
    ASSERT_TRUE(rig.wheels[0]->GetGroundHit(h));
    EXPECT_GT(h.forwardSlip, 0.0f);
    rig.Motor(0.0f);
    rig.Brake(800.0f);
    Steps(5);
    ASSERT_TRUE(rig.wheels[0]->GetGroundHit(h));
    EXPECT_LT(h.forwardSlip, 0.0f);
}

TEST_F(WheelTest, AirborneWheelSpinsUpAsItsInertiaSaysAndBrakeStopsItWithoutReversing) {
    // Lifted: ω = T·t / I with I = ½·m·R² (no damping). Tolerance 0.5 %.
    rig.Build({0, 5.0f, 0});
    rig.body->setIsKinematic(true);
    WheelCollider* w = rig.wheels[0];
    w->setWheelDampingRate(0.0f);
    w->setMotorTorque(50.0f);
    Seconds(1.0f);
    EXPECT_FALSE(w->isGrounded());
    const float inertia = 0.5f * 20.0f * rig.radius * rig.radius;
    const float expectedRpm = 50.0f * 1.0f / inertia * 60.0f / (2 * kPi);
    EXPECT_NEAR(w->rpm(), expectedRpm, expectedRpm * 0.005f);
    WheelHit h;
    EXPECT_FALSE(w->GetGroundHit(h));
    EXPECT_EQ(h.force, 0.0f);
    EXPECT_EQ(h.point, Vector3{});
    EXPECT_EQ(h.collider.get(), nullptr);
    // The brake takes the spin to exactly zero and holds it there.
    w->setMotorTorque(0.0f);
    w->setBrakeTorque(100.0f);
    float last = w->rpm();
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        EXPECT_GE(w->rpm(), 0.0f);
        EXPECT_LE(w->rpm(), last);
        last = w->rpm();
    }
    EXPECT_EQ(w->rpm(), 0.0f);
    // Fully extended in the air; the pose sits suspension distance below the origin.
    Vector3 p;
    Quaternion q;
    w->GetWorldPose(p, q);
    EXPECT_NEAR(Vector3::Distance(p, w->transform().position()), rig.travel, 1e-4f);
}

TEST_F(WheelTest, WorldPoseCarriesSteerAndSpin) {
    Settle();
    WheelCollider* w = rig.wheels[0];
    w->setSteerAngle(30.0f);
    Steps(1);
    Vector3 p;
    Quaternion q;
    w->GetWorldPose(p, q);
    // With no spin the pose's forward is the object's forward turned 30° to the right.
    w->setRpm(0.0f);
    const Vector3 f = q * Vector3::forward();
    EXPECT_NEAR(Vector3::SignedAngle(w->transform().forward(), Vector3::ProjectOnPlane(f, Vector3::up()),
                                     Vector3::up()),
                30.0f, 0.5f);
    EXPECT_NEAR(p.y, rig.radius, 0.01f); // centre one radius above the ground
    // A new steer shows in the next pose without a step: the pose turns by the change about the
    // wheel's up axis, whatever the spin.
    w->setRpm(300.0f);
    Steps(1);
    Quaternion before, after;
    w->GetWorldPose(p, before);
    for (float steer : {-10.0f, 12.5f}) {
        const float turn = steer - w->steerAngle();
        w->setSteerAngle(steer);
        w->GetWorldPose(p, after);
        EXPECT_LT(Quaternion::Angle(after * Quaternion::Inverse(before),
                                    Quaternion::AngleAxis(turn, w->transform().up())),
                  0.05f)
            << steer;
        before = after;
    }
}

TEST_F(WheelTest, IdenticalRunsGiveIdenticalTrajectories) {
    auto run = [] {
        World w;
        w.time.fixedDeltaTime = kDt;
        PhysicsWorld pw(w);
        SceneObject* g = SceneObject::Create("Ground");
        g->transform().setPosition({0, -1, 0});
        g->AddComponent<BoxCollider>()->setSize({200, 2, 200});
        Rig r;
        r.Build({0, 0.8f, 0});
        r.Motor(600.0f);
        r.wheels[0]->setSteerAngle(10.0f);
        r.wheels[1]->setSteerAngle(10.0f);
        std::vector<Vector3> path;
        for (int i = 0; i < 150; ++i) {
            w.Step(kDt);
            path.push_back(r.body->position());
        }
        return path;
    };
    const auto a = run();
    const auto b = run();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].z, b[i].z);
    }
}

TEST_F(WheelTest, CastIgnoresTheCarsOwnCollidersAndTriggers) {
    rig.Build({0, rig.RestHeight(), 0});
    // A trigger volume and a box of the car itself right under a wheel.
    SceneObject* t = SceneObject::Create("Trigger");
    t->transform().setPosition(rig.wheels[0]->transform().position() - Vector3{0, 0.2f, 0});
    auto* tc = t->AddComponent<BoxCollider>();
    tc->setIsTrigger(true);
    SceneObject* part = SceneObject::Create("Part");
    part->transform().SetParent(&rig.body->transform(), false);
    part->transform().setLocalPosition({-0.8f, -0.2f, 1.3f});
    part->AddComponent<BoxCollider>()->setSize({0.2f, 0.05f, 0.2f});
    Seconds(2.0f);
    for (auto* w : rig.wheels) {
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        EXPECT_NEAR(h.point.y, 0.0f, 1e-3f);
    }
}

TEST_F(WheelTest, BadValuesAreRefusedWithOneLogLineAndNeverReachTheWorld) {
    Settle(0.0f, 0.5f);
    LogCapture log;
    WheelCollider* w = rig.wheels[0];
    w->setRadius(-1.0f);
    w->setRadius(-2.0f);
    w->setMass(-3.0f);
    w->setSuspensionDistance(0.0f);
    w->setMotorTorque(std::nanf(""));
    w->setMotorTorque(std::numeric_limits<float>::infinity());
    w->setBrakeTorque(std::nanf(""));
    w->setSteerAngle(std::nanf(""));
    EXPECT_EQ(log.count("radius"), 1);
    EXPECT_EQ(log.count("mass"), 1);
    EXPECT_EQ(log.count("suspensionDistance"), 1);
    EXPECT_EQ(log.count("motorTorque"), 1);
    EXPECT_EQ(log.count("brakeTorque"), 1);
    EXPECT_EQ(log.count("steerAngle"), 1);
    EXPECT_EQ(w->radius(), rig.radius);
    EXPECT_EQ(w->motorTorque(), 0.0f);
    Seconds(1.0f);
    EXPECT_TRUE(IsFinite(rig.body->position()));
    EXPECT_TRUE(std::isfinite(w->rpm()));
    EXPECT_LT(Speed(), 0.01f);
}

TEST_F(WheelTest, FieldsWrittenDirectlyWhileDrivingAreBroughtIntoRangeAtTheNextStepEachTime) {
    // Content and tools write the described fields without a setter. A write on a car that has
    // been on the road for a while (long past its first range check) is caught at the next step,
    // and so is the same bad value written again later: the check must not be a once-only pass.
    Settle(0.0f, 1.0f);
    struct Case {
        const char* field;
        float bad, safe;
        float (WheelCollider::*read)() const;
    } cases[] = {
        {"radius", -0.4f, 0.4f, &WheelCollider::radius},
        {"mass", std::nanf(""), 20.0f, &WheelCollider::mass},
        {"wheelDampingRate", -1.0f, 0.0f, &WheelCollider::wheelDampingRate},
        {"suspensionDistance", 0.0f, 0.01f, &WheelCollider::suspensionDistance},
    };
    WheelCollider* w = rig.wheels[0];
    for (const Case& c : cases) {
        const float good = (w->*c.read)();
        const FieldInfo* f = TypeInfoOf<WheelCollider>().find(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        LogCapture log;
        for (int round = 0; round < 2; ++round) {
            Seconds(0.5f);
            *static_cast<float*>(f->in(static_cast<void*>(w))) = c.bad;
            Steps(1);
            EXPECT_EQ((w->*c.read)(), c.safe) << c.field << " round " << round;
            EXPECT_TRUE(IsFinite(rig.body->position())) << c.field;
            EXPECT_TRUE(std::isfinite(w->rpm())) << c.field;
        }
        EXPECT_EQ(log.count(c.field), 1) << c.field; // one line per wheel and kind
        *static_cast<float*>(f->in(static_cast<void*>(w))) = good;
    }
}

TEST(WheelFrictionCurveTest, RisesToTheExtremumThenSettlesAtTheAsymptote) {
    WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    struct Case {
        float slip, value;
    } cases[] = {{0.0f, 0.0f}, {0.4f, 1.0f},  {-0.4f, 1.0f}, {0.8f, 0.5f},
                 {3.0f, 0.5f}, {0.2f, 0.75f}, {0.6f, 0.75f}};
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.slip), k.value, 1e-5f) << k.slip;
    EXPECT_EQ(c.Peak(), 1.0f);
    for (float s = 0; s < 0.385f; s += 0.01f) EXPECT_LE(c.Evaluate(s), c.Evaluate(s + 0.01f) + 1e-6f);
}

} // namespace physics_test
