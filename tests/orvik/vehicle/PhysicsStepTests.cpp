// The controller's physics step: steer angle by speed, the wheel loop's brakes, steering
// assistance, stability control, the steering helper's air check, the centre-of-mass assist,
// downforce, the anti-roll bars and a short drive on flat ground.
#include "WheelModelFixture.h"

#include <cmath>

namespace {

using engine::Vector3;
using ST = Orvik_CarControllerV4::SteeringType;

TEST_F(WheelModelTest, SteerAngleFollowsSpeedByType) {
    struct Case {
        ST type;
        float highAngle, atSpeed, kmh, expected;
    } cases[] = {
        {ST::Simple, 5, 120, 0, 40},  {ST::Simple, 5, 120, 60, 22.5f}, {ST::Simple, 5, 120, 120, 5},
        {ST::Simple, 5, 120, 200, 5}, {ST::Simple, 5, 0, 0, 5},        {ST::Simple, 5, 0, 60, 5},
        {ST::Simple, 5, -10, 60, 5},  {ST::Simple, 5, NAN, 60, 5},     {ST::Curve, 5, 120, 0, 40},
        {ST::Curve, 5, 120, 120, 10}, {ST::Constant, 5, 120, 150, 40},
    };
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) {
            v.steeringType = c.type;
            v.steerAngle = 40;
            v.highspeedsteerAngle = c.highAngle;
            v.highspeedsteerAngleAtspeed = c.atSpeed;
        });
        car->Rigid()->setUseGravity(false);
        SetSpeed(*car, c.kmh);
        Steps(1);
        EXPECT_NEAR(car->speed, c.kmh, 0.01f);
        EXPECT_NEAR(car->steerAngle, c.expected, 0.01f)
            << static_cast<int>(c.type) << " at " << c.atSpeed << ", " << c.kmh << " km/h";
    }
}

TEST_F(WheelModelTest, SteeringLimiterAndCounterSteer) {
    struct Case {
        float meanSlip, input, expected;
    } cases[] = {
        {0.4f, 1.0f, 0.6f},  {0.4f, -1.0f, -0.6f}, {0.4f, 0.3f, 0.3f},   {-0.4f, 1.0f, 0.6f},
        {1.2f, -1.0f, 0.2f}, {1.2f, 1.0f, 0.2f},   {-1.2f, 1.0f, -0.2f}, {1.0f, 0.7f, 0.0f},
        {5.0f, 0.0f, 1.0f}, // clamped to one full turn of the wheel the slide asks for
    };
    auto* car = MakeCar();
    for (const Case& c : cases) {
        for (Orvik_WheelCollider* w : wheels) w->wheelSlipAmountSideways = c.meanSlip;
        car->steerInput = c.input;
        car->SteeringAssistance();
        EXPECT_NEAR(car->steerInput, c.expected, 1e-5f) << "slip " << c.meanSlip << " input " << c.input;
    }
    car->driftAngle = 0.4f;
    car->counterSteeringFactor = 0.5f;
    car->SteeringAssistance();
    EXPECT_FLOAT_EQ(car->counterSteerInput, 0.2f);
    car->useSteeringLimiter = false;
    car->steerInput = 1.0f;
    car->SteeringAssistance();
    EXPECT_FLOAT_EQ(car->steerInput, 1.0f);
}

TEST_F(WheelModelTest, WheelLoopBrakes) {
    struct Case {
        const char* what;
        float handbrake, brake;
        bool espAct;
        float expected[4]; // FL FR RL RR; 700 = the torque the wheel had before
    } cases[] = {
        {"handbrake: rears only, fronts keep theirs", 1.0f, 0.0f, false, {700, 700, 2000, 2000}},
        {"handbrake 0.6 wins over the pedal", 0.6f, 1.0f, false, {700, 700, 1200, 1200}},
        {"pedal: rears at 75 %", 0.0f, 0.5f, false, {1000, 1000, 750, 750}},
        {"no brakes: released", 0.0f, 0.04f, false, {0, 0, 0, 0}},
        {"no brakes while stability control acts: kept", 0.0f, 0.0f, true, {700, 700, 700, 700}},
    };
    for (const Case& c : cases) {
        auto* car = MakeCar([](Orvik_CarControllerV4& v) { v.ABS = false; });
        Steps(1); // axle defaults
        for (Orvik_WheelCollider* w : wheels) w->WheelCollider()->setBrakeTorque(700);
        car->handbrakeInput = c.handbrake;
        car->brakeInput = c.brake;
        car->ESPAct = c.espAct;
        car->Wheels();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(wheels[i]->WheelCollider()->brakeTorque(), c.expected[i])
                << c.what << ", wheel " << i;
    }
}

TEST_F(WheelModelTest, StabilityControlBrakesAgainstTheOtherAxlesSlide) {
    auto* car = MakeCar();
    Steps(1);
    const float slips[4] = {0.3f, 0.3f, -0.1f, -0.1f}; // front slides out, rear holds
    for (size_t i = 0; i < 4; ++i) wheels[i]->wheelSlipAmountSideways = slips[i];
    car->ESPCheck();
    EXPECT_FLOAT_EQ(car->frontSlip, 0.6f);
    EXPECT_FLOAT_EQ(car->rearSlip, -0.2f);
    EXPECT_TRUE(car->underSteering);
    EXPECT_FALSE(car->overSteering);
    EXPECT_TRUE(car->ESPAct);
    for (Orvik_WheelCollider* w : wheels) w->WheelCollider()->setBrakeTorque(0);
    for (Orvik_WheelCollider* w : wheels) w->ESP();
    const float B = car->brakeTorque * car->ESPStrength;
    EXPECT_FLOAT_EQ(wheels[0]->WheelCollider()->brakeTorque(), B * 0.2f);
    EXPECT_FLOAT_EQ(wheels[1]->WheelCollider()->brakeTorque(), 0.0f);
    EXPECT_FLOAT_EQ(wheels[2]->WheelCollider()->brakeTorque(), 0.0f);
    EXPECT_FLOAT_EQ(wheels[3]->WheelCollider()->brakeTorque(), 0.0f);

    car->ESPBroken = true;
    car->ESPCheck();
    EXPECT_FALSE(car->ESPAct || car->underSteering || car->overSteering);
    EXPECT_EQ(car->frontSlip, 0.0f);
}

TEST_F(WheelModelTest, SteeringHelperSkipsAStepWithAWheelInTheAir) {
    auto* car = MakeCar();
    car->Rigid()->setUseGravity(false);
    car->isGrounded = true;
    car->SteerHelper(); // first use only creates the markers
    ASSERT_TRUE(car->steeringDirection && car->velocityDirection);
    EXPECT_EQ(car->steeringDirection->localPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(car->velocityDirection->localPosition(), Vector3(-1, 2, 0));

    for (Orvik_WheelCollider* w : wheels) w->wheelHit.point = {1, 0, 1};
    wheels[3]->wheelHit.point = {};
    car->oldRotation = 5.0f;
    car->SteerHelper();
    EXPECT_EQ(car->oldRotation, 5.0f);

    wheels[3]->wheelHit.point = {1, 0, 1};
    car->SteerHelper();
    EXPECT_NEAR(car->oldRotation, car->transform().eulerAngles().y, 1e-4f);
}

TEST_F(WheelModelTest, CentreOfMassAssistShiftsSidewaysWithYawRate) {
    using CA = Orvik_CarControllerV4::COMAssisterTypes;
    struct Case {
        CA type;
        float shift; // per rad/s of yaw
    } cases[] = {{CA::Off, 0.0f}, {CA::Slight, 0.1f}, {CA::Medium, 0.2f}, {CA::Opposite, -0.2f}};
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) { v.COMAssister = c.type; });
        car->Rigid()->setUseGravity(false);
        car->COM->setLocalPosition({0.1f, -0.2f, 0.3f});
        car->Rigid()->setAngularVelocity({0, 1.0f, 0});
        Steps(1);
        const Vector3 com = car->Rigid()->centerOfMass();
        EXPECT_NEAR(com.x, 0.1f + c.shift, 1e-5f) << static_cast<int>(c.type);
        EXPECT_FLOAT_EQ(com.y, -0.2f);
        EXPECT_FLOAT_EQ(com.z, 0.3f);
    }
}

TEST_F(WheelModelTest, CentreOfMassAssistFollowsTheMarkerAndWinsOverAnotherCentre) {
    // The assist hands over a centre only when it differs from the one it handed last: the body
    // must still follow a moved marker, and get the marker's centre back after someone else set
    // another one.
    auto* car = MakeCar();
    engine::RigidBody* body = car->Rigid();
    body->setUseGravity(false);
    car->COM->setLocalPosition({0.1f, -0.2f, 0.3f});
    Steps(2);
    EXPECT_EQ(body->centerOfMass(), Vector3(0.1f, -0.2f, 0.3f));
    car->COM->setLocalPosition({0.0f, -0.4f, -0.1f});
    Steps(1);
    EXPECT_EQ(body->centerOfMass(), Vector3(0.0f, -0.4f, -0.1f));
    body->setCenterOfMass({0.5f, 0.5f, 0.5f});
    Steps(1);
    EXPECT_EQ(body->centerOfMass(), Vector3(0.0f, -0.4f, -0.1f));
}

TEST_F(WheelModelPhysicsTest, DownforcePressesAGroundedCarWithSpeedAndNeverPushesOneInTheAir) {
    // On the ground the wheels carry m·g + speed × downForce (100 km/h × 25 = 2500 N) within 2 %;
    // in the air nothing pushes the body down but gravity (a tumbling body must not be driven by
    // its own speed along its own axis).
    Ground();
    struct Case {
        float kmh, downForce, newtons;
    } cases[] = {{100, 25, 2500}, {0, 25, 0}, {100, 0, 0}, {50, 25, 1250}};
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) {
            v.downForce = c.downForce;
            v.airDrag = 0.0f;
        });
        engine::RigidBody* body = car->Rigid();
        Steps(100);                           // settle
        for (Orvik_WheelCollider* w : wheels) // rolling at the speed, so the tyres do not slip
            w->WheelCollider()->setRpm(c.kmh / 3.6f / (2.0f * 3.14159265f * 0.34f) * 60.0f);
        float load = 0.0f;
        for (int i = 0; i < 200; ++i) {
            // Held at the speed along the ground; the vertical motion stays the body's own.
            engine::Vector3 along = car->transform().forward();
            along.y = 0.0f;
            body->setVelocity(along.normalized() * (c.kmh / 3.6f) +
                              engine::Vector3{0, body->velocity().y, 0});
            Steps(1);
            if (i < 150) continue;
            for (Orvik_WheelCollider* w : wheels) load += w->wheelHit.force / 50.0f;
        }
        const float weight = body->mass() * 9.81f;
        EXPECT_NEAR(load, weight + c.newtons, 0.02f * (weight + c.newtons)) << c.kmh << " km/h";
        engine::Object::Destroy(&car->sceneObject());
        Steps(1);
    }
    auto* car = MakeCar({}, {0, 50, 0});
    engine::RigidBody* body = car->Rigid();
    body->setUseGravity(false);
    car->airDrag = 0.0f;
    SetSpeed(*car, 100.0f);
    Steps(1);
    EXPECT_NEAR(body->velocity().y, 0.0f, 1e-5f);
}

TEST_F(WheelModelPhysicsTest, FullThrottleOnFlatGroundDrivesForward) {
    Ground();
    UsePlayerInputs();
    auto* car = MakeCar();
    Steps(50); // settle on the springs
    const Vector3 start = car->transform().position();
    player->throttleInput = 1.0f;
    float top = 0.0f;
    for (int i = 0; i < 200; ++i) { // 4 s
        Steps(1);
        const Vector3 p = car->transform().position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "step " << i;
        ASSERT_TRUE(std::isfinite(car->engineRPM) && std::isfinite(car->speed)) << "step " << i;
        for (Orvik_WheelCollider* w : wheels)
            ASSERT_TRUE(std::isfinite(w->totalSlip) && std::isfinite(w->WheelRPM())) << "step " << i;
        top = std::max(top, car->speed);
    }
    const Vector3 moved = car->transform().position() - start;
    EXPECT_GT(moved.z, 10.0f);
    EXPECT_LT(std::fabs(moved.x), 0.05f * moved.z); // straight
    EXPECT_GT(top, 30.0f);
    EXPECT_GT(car->transform().position().y, 0.2f); // on its wheels, not through the ground
    EXPECT_TRUE(car->isGrounded);
}

TEST_F(WheelModelPhysicsTest, AntiRollBarsResistBodyRollAlsoUnderAScaledVehicle) {
    // A car settled on flat ground is set rolling; the bars' pushes (more travel on one side pulls
    // that side down and lifts the other) must hold the roll smaller. A vehicle with a scale in
    // its chain measures the travel another way and must roll as the unscaled one does.
    Ground();
    struct Case {
        float antiRoll;
        Vector3 scale;
    } cases[] = {{0.0f, Vector3::one()}, {20000.0f, Vector3::one()}, {20000.0f, {1.0f, 1.0f, 1.0001f}}};
    float roll[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        auto* car = MakeCar(
            [&](Orvik_CarControllerV4& v) {
                v.antiRollFrontHorizontal = v.antiRollRearHorizontal = c.antiRoll;
                v.antiRollVertical = 0.0f;
                v.transform().setLocalScale(c.scale);
            },
            {10.0f * static_cast<float>(i), 0.6f, 0});
        Steps(50); // settle on the springs
        engine::RigidBody* body = car->Rigid();
        body->AddTorque(car->transform().forward() * 1.0f, engine::ForceMode::VelocityChange);
        for (int step = 0; step < 25; ++step) {
            Steps(1);
            roll[i] = std::max(roll[i], std::fabs(car->transform().right().y));
            for (Orvik_WheelCollider* w : wheels)
                ASSERT_TRUE(w->isGrounded) << "case " << i << " step " << step;
        }
        engine::Object::Destroy(&car->sceneObject());
        Steps(1);
    }
    EXPECT_GT(roll[0], 0.005f) << "the car rolls at all";
    EXPECT_LT(roll[1], 0.8f * roll[0]);
    EXPECT_NEAR(roll[2], roll[1], 0.02f * roll[1]);
}

} // namespace
