// The wheel model: traction control and the speed limits, anti-lock braking, steering geometry and
// toe, frictions (handbrake, deflation), axle defaults, ground kinds, slips in the air, ground
// effect slots and the visual wheel.
#include "WheelModelFixture.h"

#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/TerrainData.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using engine::Vector3;

TEST_F(WheelModelTest, TractionControlAndSpeedLimitsShapeMotorTorque) {
    struct Case {
        const char* what;
        float torque, rpm, slip;
        std::function<void(Orvik_CarControllerV4&, Orvik_WheelCollider&)> setup;
        float expected;
        bool tcsAct;
    } cases[] = {
        // A forward torque on a wheel rolling forward goes whole to the wheel collider, which cuts
        // it by the slip at the end of its solve (see TractionControlIsHandedToTheWheelCollider).
        {"forward torque rolling forward: handed over whole", 1000, 100, 0.5f, {}, 1000.0f, false},
        {"slip at the threshold: untouched", 1000, 100, 0.25f, {}, 1000.0f, false},
        {"wheel nearly still: untouched", 1000, 0.5f, 0.9f, {}, 1000.0f, false},
        {"rolling back, forward torque is cut", 1000, -100, 0.5f, {}, 0.0f, true},
        {"rolling back, reverse torque reduced", -1000, -100, 0.5f, {}, -562.5f, true},
        {"TCS off", 1000, 100, 0.5f, [](auto& c, auto&) { c.TCS = false; }, 1000.0f, false},
        {"engine off", 1000, 100, 0.0f, [](auto& c, auto&) { c.engineRunning = false; }, 0.0f, false},
        {"at top speed", 1000, 100, 0.0f, [](auto& c, auto&) { c.speed = c.maxspeed; }, 0.0f, false},
        {"speed limiter", 1000, 100, 0.0f,
         [](auto& c, auto&) {
             c.limitMaxSpeed = true;
             c.limitMaxSpeedAt = 50;
             c.speed = 50;
         },
         0.0f, false},
        {"gear top speed", 1000, 100, 0.0f,
         [](auto& c, auto& w) { w.wheelRPM2Speed = static_cast<float>(c.gears[0].maxSpeed); }, 0.0f, false},
        {"reverse below 65 % of first gear", -1000, -100, 0.0f,
         [](auto& c, auto& w) {
             c.direction = -1;
             w.wheelRPM2Speed = -0.64f * static_cast<float>(c.gears[0].maxSpeed);
         },
         -1000.0f, false},
        {"reverse at 65 % of first gear", -1000, -100, 0.0f,
         [](auto& c, auto& w) {
             c.direction = -1;
             w.wheelRPM2Speed = -0.66f * static_cast<float>(c.gears[0].maxSpeed);
         },
         0.0f, false},
        {"tiny torque", 0.9f, 100, 0.0f, {}, 0.0f, false},
        {"NaN torque", NAN, 100, 0.0f, {}, 0.0f, false},
    };
    for (const Case& c : cases) {
        auto* car = MakeCar();
        car->InitGears();
        ASSERT_GT(car->gears[0].maxSpeed, 0);
        Orvik_WheelCollider& w = *wheels[2];
        w.WheelCollider()->setRpm(c.rpm);
        w.wheelHit.forwardSlip = c.slip;
        w.wheelSlipAmountForward = c.slip;
        if (c.setup) c.setup(*car, w);
        w.ApplyMotorTorque(c.torque);
        EXPECT_NEAR(w.WheelCollider()->motorTorque(), c.expected, 0.01f) << c.what;
        EXPECT_EQ(car->TCSAct, c.tcsAct) << c.what;
    }
}

TEST_F(WheelModelTest, TractionControlIsHandedToTheWheelCollider) {
    // The ground's slip threshold and TCSStrength go with a forward torque on a wheel rolling
    // forward; with TCS off, a reverse torque or a wheel nearly still the collider gets none.
    struct Case {
        float torque, rpm;
        bool tcs;
        float limit;
    } cases[] = {{1000, 100, true, 0.25f},
                 {1000, 100, false, -1.0f},
                 {-1000, -100, true, -1.0f},
                 {1000, 0.5f, true, -1.0f}};
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) { v.TCS = c.tcs; });
        car->InitGears();
        Orvik_WheelCollider& w = *wheels[2];
        w.WheelCollider()->setRpm(c.rpm);
        w.ApplyMotorTorque(c.torque);
        EXPECT_NEAR(w.WheelCollider()->tractionSlip(), c.limit, 1e-5f) << c.torque << " at " << c.rpm;
    }
}

TEST_F(WheelModelTest, AntiLockReleasesLockingBrakesUnlessTheHandbrakeIsPulled) {
    // The brake torque goes to the wheel collider whole, with the threshold as its anti-lock
    // limit: the collider lets the brake go whenever the slip reaches it (inside its solve, so at
    // any step). Not with the handbrake above 0.1, nor with ABS off.
    struct Case {
        float torque, handbrake;
        bool abs;
        float expected, limit;
    } cases[] = {
        {1000, 0.0f, true, 1000.0f, 0.35f},  // ABS on: the threshold is the limit
        {1000, 0.1f, true, 1000.0f, 0.35f},  // handbrake at 0.1 still counts
        {1000, 0.2f, true, 1000.0f, -1.0f},  // handbrake above 0.1: ABS stands aside
        {1000, 0.0f, false, 1000.0f, -1.0f}, // ABS off
        {0.5f, 0.0f, true, 0.0f, 0.7f},      // |T| <= 1 is no brake (the limit scales by clamp01(T))
    };
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) { v.ABS = c.abs; });
        car->handbrakeInput = c.handbrake;
        Orvik_WheelCollider& w = *wheels[0];
        w.ApplyBrakeTorque(c.torque);
        EXPECT_FLOAT_EQ(w.WheelCollider()->brakeTorque(), c.expected) << "hb " << c.handbrake;
        EXPECT_NEAR(w.WheelCollider()->antiLockSlip(), c.limit, 1e-5f) << "hb " << c.handbrake;
        EXPECT_FALSE(car->ABSAct) << "the wheel has not been held back yet";
    }
}

TEST_F(WheelModelTest, SteeringGeometryTurnsTheWheelsByTheirSideAndAddsToe) {
    struct Case {
        float input, angle, toe, left, right;
    } cases[] = {
        {1.0f, 40.0f, 0.0f, 36.84f, 46.12f},    // the geometry does not depend on the direction
        {-1.0f, 40.0f, 0.0f, -36.84f, -46.12f}, //
        {0.5f, 40.0f, 0.0f, 18.42f, 23.06f},    //
        {0.0f, 40.0f, 0.0f, 0.0f, 0.0f},        //
        {0.0f, 40.0f, 2.0f, 2.0f, -2.0f},       // toe-in: left wheel adds, right subtracts
        {1.0f, 40.0f, 1.0f, 37.84f, 45.12f},    //
    };
    for (const Case& c : cases) {
        MakeCar();
        for (Orvik_WheelCollider* w : wheels) w->toe = c.toe;
        wheels[0]->ApplySteering(c.input, c.angle);
        wheels[1]->ApplySteering(c.input, c.angle);
        EXPECT_NEAR(wheels[0]->WheelCollider()->steerAngle(), c.left, 0.02f) << c.input << " toe " << c.toe;
        EXPECT_NEAR(wheels[1]->WheelCollider()->steerAngle(), c.right, 0.02f) << c.input << " toe " << c.toe;
    }
    // The same wheels with another geometry steer as wheels that only ever had it.
    using Geometry = std::function<void(Orvik_WheelCollider&)>;
    const Geometry changes[] = {[](auto& w) { w.ackermanTrackWidth = 1.8f; },
                                [](auto& w) { w.ackermanWheelBase = 3.0f; },
                                [](auto& w) { w.ackermanSteerReference = 4.0f; }};
    for (const Geometry& change : changes) {
        MakeCar();
        wheels[0]->ApplySteering(1.0f, 40.0f);
        const float before = wheels[0]->WheelCollider()->steerAngle();
        change(*wheels[0]);
        wheels[0]->ApplySteering(1.0f, 40.0f);
        const float after = wheels[0]->WheelCollider()->steerAngle();
        MakeCar();
        change(*wheels[0]);
        wheels[0]->ApplySteering(1.0f, 40.0f);
        EXPECT_EQ(after, wheels[0]->WheelCollider()->steerAngle());
        EXPECT_GT(std::fabs(after - before), 0.5f);
    }
    // Absurd geometry never reaches the collider as NaN.
    wheels[0]->ackermanSteerReference = NAN;
    wheels[0]->ApplySteering(1.0f, 40.0f);
    EXPECT_TRUE(std::isfinite(wheels[0]->WheelCollider()->steerAngle()));
}

TEST_F(WheelModelTest, AxleDefaultsAndPoweredWheelsFollowTheLayout) {
    using WT = Orvik_CarControllerV4::WheelType;
    struct Case {
        WT type;
        bool powered[4];
    } cases[] = {
        {WT::RWD, {false, false, true, true}},
        {WT::FWD, {true, true, false, false}},
        {WT::AWD, {true, true, true, true}},
        {WT::BIASED, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        auto* car = MakeCar([&](Orvik_CarControllerV4& v) { v.wheelTypeChoise = c.type; });
        Steps(2);
        int count = 0;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(wheels[i]->canPower, c.powered[i]) << "wheel " << i;
            count += c.powered[i] ? 1 : 0;
        }
        EXPECT_EQ(car->poweredWheels, count);
    }
    // Fronts steer and brake fully, rears brake at 75 % and take the handbrake.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(wheels[i]->canSteer && wheels[i]->canBrake && !wheels[i]->canHandbrake);
        EXPECT_FLOAT_EQ(wheels[i]->brakingMultiplier, 1.0f);
    }
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(!wheels[i]->canSteer && wheels[i]->canBrake && wheels[i]->canHandbrake);
        EXPECT_FLOAT_EQ(wheels[i]->brakingMultiplier, 0.75f);
    }
}

TEST_F(WheelModelTest, HandbrakeAndDeflationScaleTheStiffness) {
    auto* car = MakeCar();
    Steps(1);
    Orvik_WheelCollider& rear = *wheels[2];
    engine::WheelCollider& wc = *rear.WheelCollider();
    const auto& ground = Orvik_Core::GroundMaterials()->frictions.at(0);

    car->handbrakeInput = 0.8f;
    rear.Frictions();
    EXPECT_FLOAT_EQ(wc.sidewaysFriction().stiffness, 0.75f * ground.sidewaysStiffness);
    EXPECT_FLOAT_EQ(wc.forwardFriction().stiffness, ground.forwardStiffness);
    car->handbrakeInput = 0.75f; // not above 0.75
    rear.Frictions();
    EXPECT_FLOAT_EQ(wc.sidewaysFriction().stiffness, ground.sidewaysStiffness);

    car->handbrakeInput = 0.0f;
    rear.Deflate();
    rear.Deflate(); // twice changes nothing
    rear.Frictions();
    EXPECT_TRUE(rear.deflated);
    EXPECT_FLOAT_EQ(rear.defRadius, 0.34f);
    EXPECT_NEAR(wc.radius(), 0.8f * 0.34f, 1e-6f);
    EXPECT_FLOAT_EQ(wc.sidewaysFriction().stiffness, 0.5f * ground.sidewaysStiffness);
    EXPECT_FLOAT_EQ(wc.forwardFriction().stiffness, 0.5f * ground.forwardStiffness);

    rear.Inflate();
    rear.Frictions();
    EXPECT_FALSE(rear.deflated);
    EXPECT_FLOAT_EQ(wc.radius(), 0.34f);
    EXPECT_FLOAT_EQ(wc.forwardFriction().stiffness, ground.forwardStiffness);
}

TEST_F(WheelModelTest, EveryGroundMaterialKeepsAParticleSlotEvenWithoutAnEffect) {
    MakeCar();
    Steps(1);
    const size_t grounds = Orvik_Core::GroundMaterials()->frictions.size();
    ASSERT_GT(grounds, 1u);
    for (Orvik_WheelCollider* w : wheels) EXPECT_EQ(w->allWheelParticles.size(), grounds);
}

TEST_F(WheelModelTest, GroundEffectEmitsWhileSlippingAndFollowsTheWheelWhileItShows) {
    MakeCar();
    Steps(1);
    Orvik_WheelCollider& w = *wheels[0];
    const auto& grounds = Orvik_Core::GroundMaterials()->frictions;
    ASSERT_GE(grounds.size(), 2u);
    // Effects on grounds 0 and 1 (the shipped table names none); ground 1 starts out switched on.
    std::vector<engine::ParticleSystem*> ps;
    w.allWheelParticles.assign(grounds.size(), {});
    for (size_t i = 0; i < 2; ++i) {
        engine::SceneObject* o = engine::SceneObject::Create("Ground Effect");
        o->transform().setPosition({0, -50, 0});
        ps.push_back(o->AddComponent<engine::ParticleSystem>());
        ps[i]->emissionEnabled = i == 1;
        w.allWheelParticles[i] = ps[i];
    }
    w.GroundParticlesChanged(); // put in place, into the list the wheel made
    const Vector3 parked{0, -50, 0};
    auto at = [&](const Vector3& contact) { return contact + w.transform().up() * 0.05f; };
    auto near = [](const Vector3& a, const Vector3& b) { return (a - b).magnitude() < 1e-4f; };
    w.isGrounded = true;
    w.groundIndex = 1;
    const float slipping = grounds[1].slip + 0.1f;

    // Not slipping: both off, neither moves (nothing to show) - also on the calls after.
    w.wheelHit.point = {3, 0, 5};
    w.totalSlip = 0.0f;
    for (int i = 0; i < 3; ++i) {
        w.Particles();
        EXPECT_FALSE(ps[0]->emissionEnabled || ps[1]->emissionEnabled);
        EXPECT_TRUE(near(ps[0]->transform().position(), parked) &&
                    near(ps[1]->transform().position(), parked));
    }

    // Slipping on ground 1: its effect alone emits, from the contact.
    w.totalSlip = slipping;
    w.Particles();
    EXPECT_TRUE(ps[1]->emissionEnabled);
    EXPECT_FALSE(ps[0]->emissionEnabled);
    EXPECT_TRUE(near(ps[1]->transform().position(), at({3, 0, 5})));
    EXPECT_TRUE(near(ps[0]->transform().position(), parked));

    // Slip over, particles still showing: switched off, still following the wheel.
    ps[1]->Emit(3);
    w.totalSlip = 0.0f;
    w.wheelHit.point = {4, 0, 6};
    w.Particles();
    EXPECT_FALSE(ps[1]->emissionEnabled);
    EXPECT_TRUE(near(ps[1]->transform().position(), at({4, 0, 6})));

    // Gone quiet: left where it was while the wheel moves on, until it emits again, from the
    // contact of that step.
    ps[1]->Clear();
    w.Particles();
    w.wheelHit.point = {9, 0, 9};
    w.Particles();
    EXPECT_TRUE(near(ps[1]->transform().position(), at({4, 0, 6})));
    w.totalSlip = slipping;
    w.wheelHit.point = {10, 0, 10};
    w.Particles();
    EXPECT_TRUE(ps[1]->emissionEnabled);
    EXPECT_TRUE(near(ps[1]->transform().position(), at({10, 0, 10})));

    // A new list is looked at afresh, even while nothing slips.
    w.totalSlip = 0.0f;
    engine::SceneObject* o = engine::SceneObject::Create("New Effect");
    auto* fresh = o->AddComponent<engine::ParticleSystem>();
    fresh->emissionEnabled = true;
    w.allWheelParticles = {fresh};
    w.Particles();
    EXPECT_FALSE(fresh->emissionEnabled);
}

TEST_F(WheelModelTest, VisualWheelSpinStaysWithinOneTurn) {
    auto* car = MakeCar([](Orvik_CarControllerV4&) {});
    engine::SceneObject* model = engine::SceneObject::Create("Tyre");
    model->transform().SetParent(&car->transform(), false);
    model->transform().setLocalPosition({-0.8f, 0, 1.3f});
    wheels[0]->wheelModel = &model->transform();
    wheels[0]->camber = 3.0f;
    Steps(1);
    ASSERT_TRUE(wheels[0]->wheelModel);
    EXPECT_EQ(wheels[0]->wheelModel->sceneObject().name(), "Pivot_Tyre");
    EXPECT_EQ(model->transform().parent(), wheels[0]->wheelModel.get());

    wheels[0]->WheelCollider()->setRpm(12345.0f); // ~ 1481 degrees per frame
    float previous = wheels[0]->RotationValue;
    for (int i = 0; i < 50; ++i) {
        wheels[0]->WheelAlign();
        const float r = wheels[0]->RotationValue;
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 360.0f);
        if (i > 0) {
            EXPECT_NE(r, previous);
        }
        previous = r;
    }
    // Camber tilts the axle about the wheel's forward axis, whatever the spin.
    const Vector3 axle = wheels[0]->wheelModel->right();
    EXPECT_NEAR(std::asin(std::fabs(axle.y)) * 57.29578f, 3.0f, 0.05f);
}

TEST_F(WheelModelPhysicsTest, GroundKindComesFromTheMaterialUnderTheTyre) {
    Orvik_GroundMaterials* table = Orvik_Core::GroundMaterials();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->frictions.size(), 3u);
    ASSERT_TRUE(table->frictions[2].groundMaterial);

    engine::BoxCollider* ground = Ground();
    ground->setSharedMaterial(table->frictions[2].groundMaterial.asset);
    auto* car = MakeCar();
    Steps(25);
    ASSERT_NE(table->frictions[2].groundSound, table->frictions[0].groundSound);
    for (Orvik_WheelCollider* w : wheels) {
        EXPECT_TRUE(w->isGrounded);
        EXPECT_EQ(w->groundIndex, 2);
        // The sound of the ground under the tyre, step after step on the same ground.
        EXPECT_EQ(w->audioClip, table->frictions[2].groundSound);
        EXPECT_EQ(w->audioVolume, table->frictions[2].volume);
    }
    EXPECT_TRUE(car->isGrounded);

    // Lifted into the air: fallback ground, no slip, no effects.
    car->Rigid()->setPosition({0, 20, 0});
    car->Rigid()->setVelocity({0, 0, 0});
    Steps(2);
    for (Orvik_WheelCollider* w : wheels) {
        EXPECT_FALSE(w->isGrounded);
        EXPECT_EQ(w->groundIndex, 0);
        EXPECT_EQ(w->audioClip, table->frictions[0].groundSound);
        EXPECT_EQ(w->wheelSlipAmountForward, 0.0f);
        EXPECT_EQ(w->wheelSlipAmountSideways, 0.0f);
    }
    EXPECT_FALSE(car->isGrounded);
}

TEST_F(WheelModelPhysicsTest, TerrainGroundKindIsTheDominantLayerUnderTheWheel) {
    Orvik_GroundMaterials* table = Orvik_Core::GroundMaterials();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->frictions.size(), 4u);
    auto terrainMaterial = std::make_shared<engine::PhysicsMaterial>("Test Terrain");
    Orvik_GroundMaterials::TerrainFrictions entry;
    entry.groundMaterial.asset = terrainMaterial;
    entry.splatmapIndexes = {{1}, {3}, {99}}; // layer 0 grass, 1 gravel, 2 out of the table
    const auto saved = table->terrainFrictions;
    table->terrainFrictions.push_back(entry);

    // 100 × 100 m flat terrain centred on the origin, 2 × 2 texels: x < 0 layer 0, x >= 0 layer 1
    // on the near row, layer 2 on the far row's right half.
    auto data = std::make_shared<engine::TerrainData>();
    data->SetResolution(5, 5);
    data->setSize({100, 10, 100});
    data->SetAlphamapResolution(2, 2, 3);
    for (int y = 0; y < 2; ++y) {
        data->SetAlphamap(1, y, 0, 0.2f);
        data->SetAlphamap(1, y, y == 0 ? 1 : 2, 0.8f);
    }
    engine::SceneObject* t = engine::SceneObject::Create("Terrain");
    t->transform().setPosition({-50, 0, -50});
    auto* tc = t->AddComponent<engine::TerrainCollider>();
    tc->setTerrainData(data);
    tc->setSharedMaterial(terrainMaterial);

    struct Case {
        Vector3 at;
        int expected;
    } cases[] = {{{-20, 0.6f, -20}, 1}, {{20, 0.6f, -20}, 3}, {{20, 0.6f, 20}, 0}};
    for (const Case& c : cases) {
        auto* car = MakeCar({}, c.at);
        Steps(15);
        for (Orvik_WheelCollider* w : wheels) {
            EXPECT_TRUE(w->isGrounded);
            EXPECT_EQ(w->groundIndex, c.expected) << c.at.x << "," << c.at.z;
        }
        engine::Object::Destroy(&car->sceneObject());
        Steps(1);
    }
    // The layer-map coordinate of a point, before truncation.
    const Vector3 p = Orvik_WheelCollider::ConvertToSplatMapCoordinate(*tc, {0, 0, 25});
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 1.5f);
    table->terrainFrictions = saved;
}

TEST_F(WheelModelTest, SkidMarksChainWhileSlippingOnOneGround) {
    std::vector<int32_t> lastSeen;
    Orvik_WheelCollider::SetSkidmarkHandler(
        [&](const Vector3&, const Vector3&, float, float, int32_t last, int32_t) {
            lastSeen.push_back(last);
            return last + 1;
        });
    auto* car = MakeCar();
    SetSpeed(*car, 36.0f);
    Orvik_WheelCollider& w = *wheels[0];
    w.isGrounded = true;
    w.wheelHit.point = {5, 0, 5};
    w.wheelHit.normal = {0, 1, 0};
    w.totalSlip = 0.9f;
    w.SkidMarks();
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidmark, 1);
    w.groundIndex = 1; // another ground starts a new strip
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidGroundIndex, 1);
    EXPECT_EQ(lastSeen, (std::vector<int32_t>{-1, 0, -1}));
    w.totalSlip = 0.0f; // grip again: the strip ends
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidmark, -1);
    w.totalSlip = 0.9f;
    w.wheelHit.point = {0.5f, 0, 0.2f}; // beside the world's axes: marks as anywhere else
    w.SkidMarks();
    EXPECT_EQ(lastSeen.size(), 4u);
    w.isGrounded = false; // in the air: no hit point, no mark
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidmark, -1);
    EXPECT_EQ(lastSeen.size(), 4u);
}

TEST_F(WheelModelTest, AGroundMarkedToDeflateFlattensTheTyreOnce) {
    Orvik_GroundMaterials* table = Orvik_Core::GroundMaterials();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->frictions.size(), 2u);
    ASSERT_TRUE(table->frictions[1].groundMaterial);
    auto& spikes = table->frictions[1];
    const bool saved = spikes.deflate;
    spikes.deflate = true;

    MakeCar();
    engine::BoxCollider* strip = Ground();
    strip->setSharedMaterial(spikes.groundMaterial.asset);
    Orvik_WheelCollider& w = *wheels[1];
    w.isGrounded = true;
    w.wheelHit.point = {0.8f, 0, 1.3f};
    w.wheelHit.collider = strip;
    w.CheckDeflate();
    w.CheckDeflate();
    EXPECT_TRUE(w.deflated);
    EXPECT_NEAR(w.WheelCollider()->radius(), 0.272f, 1e-5f);
    EXPECT_FALSE(wheels[0]->deflated);
    spikes.deflate = saved;
}

} // namespace
