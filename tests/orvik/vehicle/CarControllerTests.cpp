// The vehicle controller's creation, gears and top speed, command handling, spawn announcement,
// engine start, auto reset and steering-wheel visual.
#include "VehicleTestFixture.h"

#include "engine/assets/Reflection.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "orvik/vehicle/Orvik_GetBounds.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using IO = Orvik_CarControllerV4::IndicatorsOn;

// Registration comes first because the component is then looked up by its type name. The first and
// last entries pin both ends of the field table, and writing through a looked-up entry proves that
// it points at the live member and not at a copy.
TEST_F(VehicleTest, FieldsAreAddressableByNameInDeclarationOrder) {
    Orvik_RegisterVehicleTypes();
    const engine::TypeInfo* info = engine::FindComponentType("Orvik_CarControllerV4");
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->fields.empty());
    EXPECT_EQ(info->fields.front().name, "canControl");
    EXPECT_EQ(info->fields.back().name, "attachedTrailer");
    // Spot checks of order across the table.
    auto index = [&](const char* name) {
        for (size_t i = 0; i < info->fields.size(); ++i)
            if (info->fields[i].name == name) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(index("steerAngleCurve"), index("steerAngle"));
    EXPECT_LT(index("gears"), index("totalGears"));
    EXPECT_LT(index("NoS"), index("useTurbo"));

    auto* car = MakeVehicle();
    // The entry finds the member from the object's address, which fromComponent derives from the
    // component pointer. The write of 0.5 must therefore show up in the C++ member itself.
    const engine::FieldInfo* f = info->find("gearShiftingDelay");
    ASSERT_NE(f, nullptr);
    *static_cast<float*>(f->in(info->fromComponent(car))) = 0.5f;
    EXPECT_EQ(car->gearShiftingDelay, 0.5f);
}

TEST_F(VehicleTest, CreationClampsEngineInertiaAndShiftThreshold) {
    struct Case {
        float inertia, expectedInertia, threshold, expectedThreshold;
    } cases[] = {
        {0.5f, 0.15f, 0.1f, 0.25f}, // above 0.4 falls back to 0.15, not to 0.4
        {0.01f, 0.02f, 1.5f, 1.0f}, //
        {0.3f, 0.3f, 0.6f, 0.6f},   // inside both ranges: kept
        {NAN, 0.15f, NAN, 0.75f},   // garbage never survives creation
    };
    for (const Case& c : cases) {
        auto* car = MakeVehicle([&](Orvik_CarControllerV4& v) {
            v.engineInertia = c.inertia;
            v.gearShiftingThreshold = c.threshold;
        });
        EXPECT_FLOAT_EQ(car->engineInertia, c.expectedInertia) << "inertia " << c.inertia;
        EXPECT_FLOAT_EQ(car->gearShiftingThreshold, c.expectedThreshold) << "threshold " << c.threshold;
    }
}

// InitGears first spreads a top speed of 240 evenly over six gears, 40 km/h apart, and puts each
// upshift target at three quarters of its gear's top speed, for example 0.75 x 160 = 120.
// CalculateMaxSpeed then replaces the top speeds with ones worked out from the drivetrain and
// leaves the targets as they were.
TEST_F(VehicleTest, SixGearsBeforeAndAfterTheFirstTopSpeedCalculation) {
    auto* car = MakeVehicle({}, 4, 0.34f);
    car->InitGears();
    ASSERT_EQ(car->gears.size(), 6u);
    const int top[] = {40, 80, 120, 160, 200, 240};
    const int target[] = {30, 60, 90, 120, 150, 180};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(car->gears[i].maxSpeed, top[i]) << "gear " << i;
        EXPECT_EQ(car->gears[i].targetSpeedForNextGear, target[i]) << "gear " << i;
    }

    car->CalculateMaxSpeed();
    EXPECT_NEAR(car->maxspeed, 326.8f, 0.1f);
    // Gear top speeds are whole numbers with the fraction dropped, so the last gear holds 326
    // although the vehicle's top speed is about 326.8.
    const int computed[] = {63, 111, 167, 225, 277, 326};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(car->gears[i].maxSpeed, computed[i]) << "gear " << i;
        EXPECT_EQ(car->gears[i].targetSpeedForNextGear, target[i]) << "targets are left alone";
    }
}

TEST_F(VehicleTest, TopSpeedFollowsEveryChangeOfWhatItIsComputedFrom) {
    // A vehicle that computed its top speed once, then had one thing changed, must agree with a
    // fresh vehicle that only ever saw the changed tuning.
    using Change = std::function<void(Orvik_CarControllerV4&)>;
    // Both vehicles are built alike, so the front of the wheel list is the matching wheel on each
    // of them and a change made through it is the same change.
    auto firstWheel = [](Orvik_CarControllerV4& v) { return v.AllWheelColliders().front().get(); };
    struct Case {
        const char* what;
        Change change;
    } cases[] = {
        {"a powered wheel's radius", [&](auto& v) { firstWheel(v)->WheelCollider()->setRadius(0.41f); }},
        {"a wheel stops being powered", [&](auto& v) { firstWheel(v)->canPower = false; }},
        {"a powered wheel disabled", [&](auto& v) { firstWheel(v)->setEnabled(false); }},
        {"final ratio", [](auto& v) { v.finalRatio = 4.1f; }},
        {"red line", [](auto& v) { v.maxEngineRPM = 6100.0f; }},
        {"top gear ratio", [](auto& v) { v.gears.back().maxRatio = 0.7f; }},
        {"a lower gear ratio", [](auto& v) { v.gears[1].maxRatio = 2.5f; }},
        {"top speed overwritten", [](auto& v) { v.maxspeed = 99.0f; }},
        {"a gear's top speed overwritten", [](auto& v) { v.gears[2].maxSpeed = 7; }},
        {"gears rebuilt with fewer",
         [](auto& v) {
             v.totalGears = 4;
             v.InitGears();
         }},
    };
    for (const Case& c : cases) {
        auto* used = MakeVehicle({}, 4, 0.34f);
        used->InitGears();
        used->CalculateMaxSpeed();
        // The second call runs with nothing changed, so a result kept from the first call may be
        // reused here. The call after the change must then notice that this result is out of date.
        used->CalculateMaxSpeed();
        c.change(*used);
        used->CalculateMaxSpeed();

        auto* fresh = MakeVehicle({}, 4, 0.34f);
        fresh->InitGears();
        // The change comes after InitGears here too, because several cases edit entries of the
        // gear table, which has to exist by then and would be overwritten by a later rebuild.
        c.change(*fresh);
        fresh->CalculateMaxSpeed();

        // The comparison is exact. Both vehicles should run the same arithmetic on the same
        // inputs, so even a small difference would mean that something from before the change is
        // still in use.
        EXPECT_EQ(used->maxspeed, fresh->maxspeed) << c.what;
        ASSERT_EQ(used->gears.size(), fresh->gears.size()) << c.what;
        for (size_t i = 0; i < used->gears.size(); ++i)
            EXPECT_EQ(used->gears[i].maxSpeed, fresh->gears[i].maxSpeed) << c.what << ", gear " << i;
    }
}

// The gear count is held between 1 and 8: 0 and -4 give one gear, 9 and 1000 give eight. A zero or
// NaN final ratio and a NaN or huge top speed must still leave positive gear ratios and finite
// engine speed and drive torque once the physics has run on them.
TEST_F(VehicleTest, GearTablesStaySaneForAbsurdTuning) {
    struct Case {
        int totalGears;
        float finalRatio, maxspeed;
        size_t expectedGears;
    } cases[] = {
        {0, 3.23f, 240, 1}, {-4, 3.23f, 240, 1}, {9, 3.23f, 240, 8}, {1000, 3.23f, 240, 8},
        {6, 0.0f, 240, 6},  {6, NAN, 240, 6},    {6, 3.23f, NAN, 6}, {6, 3.23f, 1e30f, 6},
    };
    for (const Case& c : cases) {
        auto* car = MakeVehicle(
            [&](Orvik_CarControllerV4& v) {
                v.totalGears = c.totalGears;
                v.finalRatio = c.finalRatio;
                v.maxspeed = c.maxspeed;
                // This index lies beyond even the largest table of eight gears, so InitGears has
                // to pull it back into range before anything reads gears[currentGear].
                v.currentGear = 42;
            },
            2);
        car->InitGears();
        ASSERT_EQ(car->gears.size(), c.expectedGears) << "totalGears " << c.totalGears;
        EXPECT_GE(car->currentGear, 0);
        EXPECT_LT(car->currentGear, static_cast<int>(car->gears.size()));
        for (auto& g : car->gears) EXPECT_GT(g.maxRatio, 0.0f);
        Run(0.1f); // physics steps: top speed, engine and gearbox on these tables
        EXPECT_TRUE(std::isfinite(car->engineRPM) && std::isfinite(car->engineRPMRaw));
        EXPECT_TRUE(std::isfinite(car->DriveTorque(1.0f)));
        EXPECT_LT(car->currentGear, static_cast<int>(car->gears.size()));
    }
}

// The generated curve has three keys: 150 at 800 rpm, the peak of 300 at 5500 and 200 at 7000. The
// call also stores the red line in oldMaxEngineRPM. Doubling maxEngineTorque to 600 must lift the
// peak to 600 within one physics step, without a direct call to rebuild the curve.
TEST_F(VehicleTest, TorqueCurvePeaksAtTheAuthoredRPM) {
    auto* car = MakeVehicle();
    car->ReCreateEngineTorqueCurve();
    ASSERT_EQ(car->engineTorqueCurve.length(), 3);
    EXPECT_FLOAT_EQ(car->engineTorqueCurve.Evaluate(800), 150.0f);
    EXPECT_FLOAT_EQ(car->engineTorqueCurve.Evaluate(5500), 300.0f);
    EXPECT_FLOAT_EQ(car->engineTorqueCurve.Evaluate(7000), 200.0f);
    EXPECT_FLOAT_EQ(car->oldMaxEngineRPM, 7000.0f);

    // The physics step rebuilds it when an engine value changes.
    car->maxEngineTorque = 600.0f;
    Run(0.02f);
    EXPECT_FLOAT_EQ(car->engineTorqueCurve.Evaluate(5500), 600.0f);
}

// The authored curve is flat at 100, while a generated one gives 150 at 800 rpm, so a single
// reading tells which curve is in use. An empty curve is filled even with auto-generation off, and
// a stored one survives even with it on.
TEST_F(VehicleTest, VehicleWithoutAStoredTorqueCurveGetsOneAndDrives) {
    // Content that names the engine values but stores no curve; an authored curve is kept.
    const engine::AnimationCurve authored{{800.0f, 100.0f, 0.0f, 0.0f}, {7000.0f, 100.0f, 0.0f, 0.0f}};
    struct Case {
        const char* name;
        bool autoGenerate;
        bool storeCurve;
        float torqueAt800; // N·m the curve gives at idle after the first steps
    };
    const Case cases[] = {
        {"empty, auto-generated", true, false, 150.0f},
        {"empty, auto-generation off", false, false, 150.0f},
        {"authored curve", true, true, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* car = MakeVehicle(
            [&](Orvik_CarControllerV4& v) {
                v.engineTorqueCurve = c.storeCurve ? authored : engine::AnimationCurve{};
                v.autoGenerateEngineRPMCurve = c.autoGenerate;
                v.automaticClutch = false; // clutch engaged from rest: the drive torque shows at once
            },
            2);
        // The override supplies full throttle in place of player input. The later check of
        // throttleInput confirms that it arrived, so a low drive torque could not be blamed on a
        // missing command.
        auto full = std::make_shared<Orvik_Inputs>();
        full->throttleInput = 1.0f;
        car->OverrideInputs(full);
        Run(0.1f);
        ASSERT_GT(car->engineTorqueCurve.length(), 0);
        EXPECT_NEAR(car->engineTorqueCurve.Evaluate(800.0f), c.torqueAt800, 1e-3f);
        EXPECT_FLOAT_EQ(car->throttleInput, 1.0f);
        EXPECT_GT(car->DriveTorque(1.0f), 100.0f) << "full throttle in first gear drives the wheels";
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

// Enabling a vehicle only queues the announcement, and the frame has to finish before listeners
// hear it. The total of two at the end is one for the spawn and one for the player's re-enabling;
// the externally driven vehicle adds none either time.
TEST_F(VehicleTest, SpawnIsAnnouncedAtTheEndOfTheFrameUnlessExternallyDriven) {
    std::vector<Orvik_CarControllerV4*> spawned;
    const auto token =
        Orvik_Events::OnOrvikPlayerSpawned.Connect([&](Orvik_CarControllerV4* v) { spawned.push_back(v); });

    auto* player = MakeVehicle();
    auto* remote = MakeVehicle([](Orvik_CarControllerV4& v) { v.externalController = true; });
    EXPECT_TRUE(spawned.empty()) << "not before the frame ends";
    world.Step(0.02f);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0], player);

    // Re-enabling announces again; the external one never does.
    player->setEnabled(false);
    player->setEnabled(true);
    remote->setEnabled(false);
    remote->setEnabled(true);
    world.Step(0.02f);
    EXPECT_EQ(spawned.size(), 2u);
    // The event outlives this test and the handler refers to the local vector, so a connection
    // left in place would write to a dead object when a later test spawns a vehicle.
    Orvik_Events::OnOrvikPlayerSpawned.Disconnect(token);
}

TEST_F(VehicleTest, DestructionIsAnnounced) {
    std::vector<Orvik_CarControllerV4*> destroyed;
    const auto token = Orvik_Events::OnOrvikPlayerDestroyed.Connect(
        [&](Orvik_CarControllerV4* v) { destroyed.push_back(v); });
    auto* car = MakeVehicle();
    // Destroy takes effect during the following step, unlike DestroyImmediate, so the announcement
    // is checked after stepping. The pointer is only compared and not followed, because the
    // vehicle is gone by then.
    engine::Object::Destroy(&car->sceneObject());
    world.Step(0.02f);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], car);
    Orvik_Events::OnOrvikPlayerDestroyed.Disconnect(token);
}

// Repeating a command switches its indicator off, and a different command replaces the current
// one. Hazard does not remember what it replaced: right, hazard, hazard ends at Off and not back
// at Right.
TEST_F(VehicleTest, IndicatorCommandsToggle) {
    struct Case {
        std::vector<void (*)()> commands;
        IO expected;
    } cases[] = {
        {{&Orvik_Events::Event_OnIndicatorLeft}, IO::Left},
        {{&Orvik_Events::Event_OnIndicatorLeft, &Orvik_Events::Event_OnIndicatorLeft}, IO::Off},
        {{&Orvik_Events::Event_OnIndicatorLeft, &Orvik_Events::Event_OnIndicatorRight}, IO::Right},
        {{&Orvik_Events::Event_OnIndicatorHazard, &Orvik_Events::Event_OnIndicatorLeft}, IO::Left},
        {{&Orvik_Events::Event_OnIndicatorRight, &Orvik_Events::Event_OnIndicatorHazard,
          &Orvik_Events::Event_OnIndicatorHazard},
         IO::Off},
    };
    auto* car = MakeVehicle();
    for (const Case& c : cases) {
        car->indicatorsOn = IO::Off;
        for (auto command : c.commands) command();
        EXPECT_EQ(car->indicatorsOn, c.expected) << c.commands.size() << " commands";
    }
}

// A command acts only when canControl is true and externalController is false, and the four rows
// cover each combination of the two.
TEST_F(VehicleTest, DriverCommandsReachOnlyAControllableLocallyDrivenVehicle) {
    struct Gate {
        bool canControl, external, acts;
    } gates[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const Gate& g : gates) {
        auto* car = MakeVehicle([&](Orvik_CarControllerV4& v) {
            v.canControl = g.canControl;
            v.externalController = g.external;
        });
        world.Step(0.02f); // gears exist
        // Both flags are written again after the first step, so the gate under test holds whatever
        // start-up did to them.
        car->canControl = g.canControl;
        car->externalController = g.external;
        Orvik_Events::Event_OnLowBeamHeadlights();
        Orvik_Events::Event_OnHighBeamHeadlights();
        Orvik_Events::Event_OnInteriorlights();
        Orvik_Events::Event_OnIndicatorHazard();
        Orvik_Events::Event_OnNGear(true);
        // No step runs between this command and the checks, so an accepted shift is still in
        // progress and changingGear shows it.
        Orvik_Events::Event_OnGearShiftUp();
        Orvik_Events::Event_OnStartStopEngine(); // running -> stopped
        EXPECT_EQ(car->lowBeamHeadLightsOn, g.acts);
        EXPECT_EQ(car->highBeamHeadLightsOn, g.acts);
        EXPECT_EQ(car->interiorLightsOn, g.acts);
        EXPECT_EQ(car->indicatorsOn, g.acts ? IO::All : IO::Off);
        EXPECT_EQ(car->NGear, g.acts);
        EXPECT_EQ(car->changingGear, g.acts);
        EXPECT_EQ(car->engineRunning, !g.acts);
        // Commands are broadcast without naming a vehicle, so each case removes its car at once
        // and the next one has a single listener.
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

// A command sent while the vehicle is disabled is lost and not saved up. After re-enabling, one
// fresh command is enough to turn the low beam on.
TEST_F(VehicleTest, DisabledVehicleHearsNoCommands) {
    auto* car = MakeVehicle();
    car->setEnabled(false);
    Orvik_Events::Event_OnLowBeamHeadlights();
    EXPECT_FALSE(car->lowBeamHeadLightsOn);
    car->setEnabled(true);
    Orvik_Events::Event_OnLowBeamHeadlights();
    EXPECT_TRUE(car->lowBeamHeadLightsOn);
}

// The two runs bracket the one-second crank, with the engine still off at 0.9 s and on by 1.1 s.
// Fuel follows the engine state, 1 when running and 0 when stopped. Passing true skips the crank,
// so the engine runs before any step is taken.
TEST_F(VehicleTest, EngineStartsAfterOneSecondOrAtOnce) {
    auto* car = MakeVehicle([](Orvik_CarControllerV4& v) { v.RunEngineAtAwake = false; });
    EXPECT_FALSE(car->engineRunning);
    EXPECT_EQ(car->fuelInput, 0.0f);

    car->StartEngine();
    Run(0.9f);
    EXPECT_FALSE(car->engineRunning) << "still cranking at 0.9 s";
    Run(0.2f);
    EXPECT_TRUE(car->engineRunning);
    EXPECT_EQ(car->fuelInput, 1.0f);

    car->KillEngine();
    EXPECT_FALSE(car->engineRunning);
    EXPECT_EQ(car->fuelInput, 0.0f);
    car->StartEngine(true);
    EXPECT_TRUE(car->engineRunning);
    EXPECT_EQ(car->fuelInput, 1.0f);

    // Starting a running engine starts nothing.
    const size_t before = world.runningRoutineCount();
    car->StartEngine();
    EXPECT_EQ(world.runningRoutineCount(), before);
}

// The vehicle must stay overturned for three seconds, which the checks at 2.9 s and 3.1 s bracket.
// A reset lifts it by 3 m, from 1 to 4, levels pitch and roll and keeps the heading of 45 degrees.
// A roll of 330 is a lean of only 30 degrees the other way, so it must not count as overturned.
TEST_F(VehicleTest, UpturnedVehicleIsResetAfterThreeSeconds) {
    Orvik_Settings* settings = Orvik_Core::Settings();
    if (!settings) GTEST_SKIP() << "no settings content";
    const bool saved = settings->autoReset;
    settings->autoReset = true;

    struct Case {
        float roll;
        bool resets;
    } cases[] = {{90.0f, true}, {200.0f, true}, {30.0f, false}, {330.0f, false}};
    for (const Case& c : cases) {
        auto* car = MakeVehicle();
        car->transform().SetPositionAndRotation({5, 1, 5}, engine::Quaternion::Euler(0, 45, c.roll));
        Run(2.9f);
        EXPECT_FLOAT_EQ(car->transform().position().y, 1.0f) << "roll " << c.roll << ": not before 3 s";
        Run(0.2f);
        const engine::Vector3 euler = car->transform().eulerAngles();
        if (c.resets) {
            EXPECT_NEAR(car->transform().position().y, 4.0f, 1e-4f) << "roll " << c.roll;
            EXPECT_NEAR(euler.y, 45.0f, 1e-3f);
            // Angles are compared by their shortest difference, because a level vehicle may read
            // as just under 360 degrees instead of 0.
            EXPECT_NEAR(engine::DeltaAngle(euler.z, 0.0f), 0.0f, 1e-3f);
            EXPECT_NEAR(engine::DeltaAngle(euler.x, 0.0f), 0.0f, 1e-3f);
            EXPECT_EQ(car->resetTime, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(car->transform().position().y, 1.0f) << "roll " << c.roll;
            EXPECT_EQ(car->resetTime, 0.0f);
        }
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
    // The settings object is shared beyond this test, so the earlier value is put back.
    settings->autoReset = saved;
}

TEST_F(VehicleTest, SteeringWheelTurnsAboutItsCapturedRestRotation) {
    engine::SceneObject* wheel = engine::SceneObject::Create("Steering Wheel");
    auto* car = MakeVehicle([&](Orvik_CarControllerV4& v) { v.SteeringWheel = &wheel->transform(); });
    wheel->transform().SetParent(&car->transform(), false);

    // An identity rest rotation is captured once; it must not follow the wheel as it turns.
    world.Step(0.02f); // frame time 0.02 for the direct calls below
    car->steerAngle = 10.0f;
    // The wheel eases towards its target over repeated calls, so it gets 200 of them to settle.
    // The target is 11 x 0.5 x 10 = 55 degrees from rest.
    for (int i = 0; i < 200; ++i) {
        car->steerInput = 0.5f;
        car->OtherVisuals();
    }
    EXPECT_EQ(car->orgSteeringWheelRot, engine::Quaternion::identity());
    const float turned =
        engine::Quaternion::Angle(engine::Quaternion::identity(), wheel->transform().localRotation());
    EXPECT_NEAR(turned, 11.0f * 0.5f * 10.0f, 0.5f) << "settles at multiplier x input x angle";
}

// The model is placed in the parent's local space, so the position given holds even when the
// vehicle is already turned. Its 0.34 m radius is what the collider built from it must reproduce.
engine::Transform* AddWheelModel(engine::Transform& parent, const char* name, const engine::Vector3& at) {
    engine::SceneObject* model = engine::SceneObject::Create(name);
    model->transform().SetParent(&parent, false);
    model->transform().setLocalPosition(at);
    model->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Primitives::Wheel(0.34f, 0.25f));
    model->AddComponent<engine::MeshRenderer>();
    return &model->transform();
}

TEST_F(VehicleTest, WheelCollidersAreBuiltFromTheFourWheelModels) {
    auto* car = MakeVehicle();
    // With the vehicle turned by 30 degrees, its own axes differ from the world's, so a collider
    // placed along the wrong axes would miss its model.
    car->transform().setRotation(engine::Quaternion::Euler(0, 30, 0));
    const engine::Vector3 at[] = {
        {-0.8f, 0.34f, 1.3f}, {0.8f, 0.34f, 1.3f}, {-0.8f, 0.34f, -1.3f}, {0.8f, 0.34f, -1.3f}};
    car->FrontLeftWheelTransform = AddWheelModel(car->transform(), "FL", at[0]);
    car->FrontRightWheelTransform = AddWheelModel(car->transform(), "FR", at[1]);
    car->RearLeftWheelTransform = AddWheelModel(car->transform(), "RL", at[2]);

    car->CreateWheelColliders(); // a model is missing: nothing happens
    EXPECT_EQ(car->transform().Find("Wheel Colliders"), nullptr);
    EXPECT_FALSE(car->FrontLeftWheelCollider);

    car->RearRightWheelTransform = AddWheelModel(car->transform(), "RR", at[3]);
    car->CreateWheelColliders();
    ASSERT_NE(car->transform().Find("Wheel Colliders"), nullptr);
    const engine::Ref<Orvik_WheelCollider> wheels[] = {
        car->FrontLeftWheelCollider, car->FrontRightWheelCollider, car->RearLeftWheelCollider,
        car->RearRightWheelCollider};
    const char* names[] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(wheels[i]) << names[i];
        EXPECT_EQ(wheels[i]->sceneObject().name(), names[i]);
        const engine::Vector3 local =
            car->transform().InverseTransformPoint(wheels[i]->transform().position());
        EXPECT_NEAR((local - at[i]).magnitude(), 0.0f, 1e-3f) << names[i] << " sits at its model's centre";
        engine::WheelCollider* wc = wheels[i]->WheelCollider();
        EXPECT_NEAR(wc->radius(), 0.34f, 0.01f);
        EXPECT_FLOAT_EQ(wc->mass(), 40.0f);
        EXPECT_FLOAT_EQ(wc->suspensionSpring().targetPosition, 0.5f);
    }
    EXPECT_NEAR(engine::Quaternion::Angle(car->transform().rotation(), engine::Quaternion::Euler(0, 30, 0)),
                0.0f, 1e-3f)
        << "the vehicle's rotation is restored";
}

// Running the set-up twice must not add a second COM child. The steering curve gives 40 degrees at
// 0 and falls to 10 at 120.
TEST_F(VehicleTest, NewVehicleSetUpIsRepeatable) {
    auto* car = MakeVehicle();
    car->SetUpNewVehicle();
    car->SetUpNewVehicle();
    int coms = 0;
    for (engine::Transform* child : car->transform().children()) coms += child->sceneObject().name() == "COM";
    EXPECT_EQ(coms, 1);
    ASSERT_TRUE(car->COM);
    EXPECT_EQ(car->COM->localPosition(), engine::Vector3::zero());
    EXPECT_EQ(car->engineTorqueCurve.length(), 3);
    EXPECT_EQ(car->steerAngleCurve.length(), 3);
    EXPECT_NEAR(car->steerAngleCurve.Evaluate(0), 40.0f, 1e-4f);
    EXPECT_NEAR(car->steerAngleCurve.Evaluate(120), 10.0f, 1e-4f);
}

TEST_F(VehicleTest, BoundsOfNothingIsAZeroBoxAtTheOrigin) {
    engine::SceneObject* empty = engine::SceneObject::Create("Empty");
    // The object stands away from the origin, so a zero centre shows that its own position is not
    // used when there is nothing to measure.
    empty->transform().setPosition({3, 4, 5});
    const engine::Bounds b = Orvik_GetBounds::GetBounds(empty->transform());
    EXPECT_EQ(b.center, engine::Vector3::zero());
    EXPECT_EQ(b.extents, engine::Vector3::zero());
    EXPECT_EQ(Orvik_GetBounds::MaxBoundsExtent(empty->transform()), 0.0f);
    EXPECT_EQ(Orvik_GetBounds::GetBiggestMesh(empty->transform()), nullptr);
}

} // namespace
