// Input processing, engine speed, drive torque, clutch, gearbox and gear changes, nitrous, fuel
// and heat of the vehicle controller.
#include "VehicleTestFixture.h"

#include <cmath>

namespace {

TEST_F(VehicleTest, PedalsSwapInReverseOnlyInFullAutomatic) {
    struct Case {
        bool automatic, semi;
        int direction;
        float throttle, brake;
    } cases[] = {
        {true, false, 1, 0.7f, 0.2f},
        {true, false, -1, 0.2f, 0.7f}, // swapped
        {true, true, -1, 0.7f, 0.2f},
        {false, false, -1, 0.7f, 0.2f},
    };
    // Inputs are read from player in this test. The two pedals get different values below, so a
    // swap shows up in both results.
    UsePlayerInputs();
    for (const Case& c : cases) {
        auto* car = MakeVehicle();
        car->automaticGear = c.automatic;
        car->semiAutomaticGear = c.semi;
        car->direction = c.direction;
        player->throttleInput = 0.7f;
        player->brakeInput = 0.2f;
        car->Inputs();
        EXPECT_FLOAT_EQ(car->throttleInput, c.throttle) << "automatic " << c.automatic << " semi " << c.semi;
        EXPECT_FLOAT_EQ(car->brakeInput, c.brake) << "automatic " << c.automatic << " semi " << c.semi;
        // Destroyed at once rather than at the end of a frame, so that each case runs with a
        // single car in the world.
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(VehicleTest, ParkedVehicleHoldsTheHandbrakeAndExternalDriverKeepsItsInputs) {
    UsePlayerInputs();
    player->throttleInput = 1.0f;
    player->steerInput = 1.0f;
    auto* car = MakeVehicle();

    // The player still holds full throttle and full steering here, so the zeros below show that a
    // parked car ignores them.
    car->canControl = false;
    car->Inputs();
    EXPECT_EQ(car->throttleInput, 0.0f);
    EXPECT_EQ(car->steerInput, 0.0f);
    EXPECT_EQ(car->handbrakeInput, 1.0f);

    // An external driver writes the processed values itself; only the common limits apply.
    car->canControl = true;
    car->externalController = true;
    car->throttleInput = 0.4f;
    car->handbrakeInput = 0.0f;
    // Out of range on purpose: an external driver's steering is still clamped to ±1, while its
    // throttle of 0.4 passes unchanged although the player asks for 1.
    car->steerInput = -3.0f;
    car->Inputs();
    EXPECT_FLOAT_EQ(car->throttleInput, 0.4f);
    EXPECT_FLOAT_EQ(car->steerInput, -1.0f);

    // ... unless an override record is told to drive it.
    auto override = std::make_shared<Orvik_Inputs>();
    override->throttleInput = 0.9f;
    car->OverrideInputs(override, true);
    car->Inputs();
    EXPECT_FLOAT_EQ(car->throttleInput, 0.9f);
    // Passing true also ends the external control that was switched on above, so one call hands
    // the car back to the normal inputs.
    car->DisableOverrideInputs(true);
    EXPECT_FALSE(car->externalController);
    EXPECT_FALSE(car->overrideInputs);
}

TEST_F(VehicleTest, EngineIdlesOnlyBelowFifteenKmh) {
    struct Case {
        // The limit itself is outside the idle range: 14.9 still idles at 800, 15.0 lets the
        // engine run down to 0.
        float speed, expectedRPM;
    } cases[] = {{0.0f, 800.0f}, {10.0f, 800.0f}, {14.9f, 800.0f}, {15.0f, 0.0f}, {40.0f, 0.0f}};
    for (const Case& c : cases) {
        auto* car = MakeVehicle();
        car->InitGears();
        car->speed = c.speed;
        car->clutchInput = 1.0f; // disengaged: the wheels do not drag the engine
        car->throttleInput = 0.0f;
        // The engine approaches its target gradually, so it gets 300 calls to settle before the 1
        // rpm tolerance applies. No world step runs, which keeps the speed set above.
        for (int i = 0; i < 300; ++i) car->Engine();
        EXPECT_NEAR(car->engineRPM, c.expectedRPM, 1.0f) << "speed " << c.speed;
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(VehicleTest, EngineSpeedStaysWithinRedLinePlusMargin) {
    auto* car = MakeVehicle({}, 2);
    car->InitGears();
    for (auto& w : car->AllWheelColliders()) w->WheelCollider()->setRpm(1e6f);
    car->poweredWheels = 2;
    car->clutchInput = 0.0f; // engaged: the wheels pull the engine far past the red line
    car->finalRatio = 1000.0f;
    for (int i = 0; i < 100; ++i) {
        car->Engine();
        // Checked after each call, not just at the end, so that a single overshoot on the way up
        // is caught too.
        ASSERT_LE(car->engineRPMRaw, car->maxEngineRPM + 500.0f);
        ASSERT_GE(car->engineRPMRaw, 0.0f);
    }
    // The red line of 7000 plus the 500 margin. Ending exactly there shows that the limit was
    // holding the engine back.
    EXPECT_NEAR(car->engineRPMRaw, 7500.0f, 1.0f);
}

TEST_F(VehicleTest, OverrideRPMFreezesTheEngineModel) {
    auto* car = MakeVehicle();
    car->InitGears();
    car->OverrideRPM(5000.0f);
    // With the clutch out and no throttle the engine would fall towards idle, so an unchanged 5000
    // proves that the override holds it.
    car->clutchInput = 1.0f;
    for (int i = 0; i < 50; ++i) car->Engine();
    EXPECT_EQ(car->engineRPM, 5000.0f);
    EXPECT_EQ(car->engineRPMRaw, 5000.0f);
    car->DisableOverrideRPM();
    car->Engine();
    EXPECT_LT(car->engineRPMRaw, 5000.0f) << "free again, heading for idle";
}

TEST_F(VehicleTest, DriveTorqueFollowsClutchGearDirectionAndBoost) {
    auto* car = MakeVehicle();
    car->InitGears();
    car->ReCreateEngineTorqueCurve();
    car->engineRPM = 5500.0f; // 300 N·m
    car->poweredWheels = 2;
    // Engine torque times the gear and final ratios, shared by two powered wheels: 300 × 3.23 ×
    // 4.35 / 2 ≈ 2107.6 N·m for each.
    const float base = 300.0f * 3.23f * 4.35f / 2.0f;
    struct Case {
        float throttle, clutch, boost;
        int direction;
        float expected;
    } cases[] = {
        {1, 0, 0, 1, base},   {0.5f, 0, 0, 1, base / 2}, {1, 0, 1, 1, 2 * base}, // full nitrous doubles
        {1, 0, 0, -1, -base}, {1, 0, 0, 0, 0},           {1, 1, 0, 1, 0},        // neutral, disengaged
    };
    // One car serves all cases because each case sets all four inputs again. Throttle scales the
    // result, direction gives its sign or cancels it, and a fully disengaged clutch cancels it
    // too.
    for (const Case& c : cases) {
        car->throttleInput = c.throttle;
        car->clutchInput = c.clutch;
        car->boostInput = c.boost;
        car->direction = c.direction;
        EXPECT_NEAR(car->DriveTorque(1.0f), c.expected, 0.01f);
    }
}

TEST_F(VehicleTest, ClutchDisengagesAtStandstillInFirstGear) {
    auto* car = MakeVehicle();
    car->InitGears();
    car->speed = 0.0f;
    car->launched = 0.0f;
    car->clutchInput = 0.0f;
    // The clutch moves over several calls; a hundred are enough to bring it from fully engaged to
    // fully out.
    for (int i = 0; i < 100; ++i) car->AutomaticClutch();
    EXPECT_FLOAT_EQ(car->clutchInput, 1.0f);
    car->NGear = true;
    // At 50 km/h standing still is no longer a reason to disengage, so only neutral can explain
    // the 1 that follows.
    car->speed = 50.0f;
    car->AutomaticClutch();
    EXPECT_FLOAT_EQ(car->clutchInput, 1.0f) << "neutral holds it out";
}

TEST_F(VehicleTest, GearChangeTakesTheShiftingDelayWithTheThrottleCut) {
    UsePlayerInputs();
    player->throttleInput = 1.0f;
    auto* car = MakeVehicle({}, 4);
    // The gears are created during this first step; the check that follows confirms six of them
    // before a change is tried.
    world.Step(0.02f);
    ASSERT_EQ(car->gears.size(), 6u);
    SetSpeed(*car, 35.0f); // past first gear's target (30)
    // Holds the engine at high revs for the whole change, so the upshift condition does not depend
    // on how the engine model would respond.
    car->OverrideRPM(6600.0f);

    float changing = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        world.Step(0.01f);
        if (!car->changingGear) {
            // The change may not have begun in the first frame, so only a later frame without a
            // change means that it is over.
            if (frame == 0) continue;
            break;
        }
        changing += 0.01f;
        EXPECT_EQ(car->throttleInput, 0.0f) << "throttle held at 0 during the change";
    }
    EXPECT_EQ(car->currentGear, 1);
    // The time is counted in whole 10 ms frames, so the tolerance allows about two frames of
    // rounding at the ends.
    EXPECT_NEAR(changing, car->gearShiftingDelay, 0.025f);
    world.Step(0.01f);
    EXPECT_GT(car->throttleInput, 0.0f);
}

TEST_F(VehicleTest, HoldingTheBrakeAtStandstillEngagesReverse) {
    UsePlayerInputs();
    auto* car = MakeVehicle({}, 4);
    world.Step(0.02f);
    player->brakeInput = 1.0f;
    world.Step(0.02f);
    EXPECT_TRUE(car->changingGear);
    // Long enough to outlast the shifting delay. Reverse is expressed by direction alone, so
    // currentGear stays at 0.
    Run(0.4f);
    EXPECT_EQ(car->direction, -1);
    EXPECT_EQ(car->currentGear, 0);

    // The brake pedal now drives, the accelerator brakes.
    player->brakeInput = 0.8f;
    world.Step(0.02f);
    EXPECT_FLOAT_EQ(car->throttleInput, 0.8f);
    EXPECT_FLOAT_EQ(car->brakeInput, 0.0f);
    EXPECT_EQ(car->direction, -1);

    // Letting go returns to first gear.
    player->brakeInput = 0.0f;
    Run(0.5f);
    EXPECT_EQ(car->direction, 1);
}

TEST_F(VehicleTest, ShiftCommandsCrossBetweenFirstAndReverse) {
    auto* car = MakeVehicle({}, 4);
    car->automaticGear = false; // driver shifts; nothing else changes gear
    world.Step(0.02f);
    // The steps build on each other and must stay in this order. From reverse, shifting up leads
    // to first gear, index 0 with direction 1, and not to index 1.
    struct Step {
        void (Orvik_CarControllerV4::*shift)();
        int gear, direction;
    } steps[] = {
        {&Orvik_CarControllerV4::GearShiftUp, 1, 1},
        {&Orvik_CarControllerV4::GearShiftDown, 0, 1},
        {&Orvik_CarControllerV4::GearShiftDown, 0, -1},
        {&Orvik_CarControllerV4::GearShiftUp, 0, 1},
    };
    for (const Step& s : steps) {
        (car->*s.shift)();
        Run(0.4f);
        EXPECT_EQ(car->currentGear, s.gear);
        EXPECT_EQ(car->direction, s.direction);
    }
    car->GearShiftTo(5);
    Run(0.4f);
    EXPECT_EQ(car->currentGear, 5);
    car->GearShiftTo(6); // out of range: ignored
    // Index 5 is the last of six gears. Neither this call nor the one before may start a change,
    // which is why the flag is checked without running a frame.
    car->GearShiftUp();  // already in top gear
    EXPECT_FALSE(car->changingGear);

    car->NGear = true;
    car->GearShiftTo(2);
    Run(0.4f);
    EXPECT_EQ(car->direction, 0) << "a change completed in neutral";
}

TEST_F(VehicleTest, NitrousNeedsEnoughLeftAndTheThrottleDown) {
    // Exactly 5 units still give boost and 4.9 do not; a throttle of 0.7 is not far enough down,
    // however full the bottle is.
    struct Case {
        bool useNOS;
        float nos, throttle, expectedBoost;
    } cases[] = {
        {true, 100, 1.0f, 1.0f}, {true, 5, 1.0f, 1.0f},    {true, 4.9f, 1.0f, 0.0f},
        {true, 100, 0.7f, 0.0f}, {false, 100, 1.0f, 0.0f},
    };
    UsePlayerInputs();
    for (const Case& c : cases) {
        auto* car = MakeVehicle();
        car->useNOS = c.useNOS;
        car->NoS = c.nos;
        player->throttleInput = c.throttle;
        player->boostInput = 1.0f;
        car->Inputs();
        EXPECT_FLOAT_EQ(car->boostInput, c.expectedBoost) << "NoS " << c.nos << " throttle " << c.throttle;
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(VehicleTest, NitrousDrainsAndRefillsOnlyAfterThreeIdleSeconds) {
    auto* car = MakeVehicle();
    car->useNOS = true;
    car->boostInput = car->throttleInput = 1.0f;
    for (int i = 0; i < 50; ++i) car->NOS(); // 1 s of 0.02 s steps
    EXPECT_NEAR(car->NoS, 75.0f, 1e-3f);
    // The idle timer is held at 0 while nitrous is in use, so the three seconds count from the
    // moment the boost ends.
    EXPECT_EQ(car->NoSRegenerateTime, 0.0f);

    car->boostInput = 0.0f;
    for (int i = 0; i < 150; ++i) car->NOS(); // 3 s: nothing back yet
    EXPECT_NEAR(car->NoS, 75.0f, 1e-3f);
    for (int i = 0; i < 50; ++i) car->NOS(); // 1 s at two thirds of the consumption
    // 25 units a second divided by 1.5 is about 16.7, giving 91.7. One 0.02 s step refills about
    // 0.33, so the tolerance of 0.4 lets the refill start one step early or late.
    EXPECT_NEAR(car->NoS, 75.0f + 25.0f / 1.5f, 0.4f);
}

TEST_F(VehicleTest, HeatAndFuelStayInTheirRanges) {
    auto* car = MakeVehicle();
    car->engineRPM = 1e6f;
    // Enough calls to reach the upper limit at an extreme engine speed; the cooling loop below
    // needs far more to come down to the lower one.
    for (int i = 0; i < 1000; ++i) car->EngineHeat();
    EXPECT_FLOAT_EQ(car->engineHeat, 120.0f);
    car->engineRPM = 0.0f;
    for (int i = 0; i < 100000; ++i) car->EngineHeat();
    EXPECT_FLOAT_EQ(car->engineHeat, 15.0f);

    car->fuelTank = 500.0f; // more than the tank holds
    car->Fuel();
    EXPECT_LE(car->fuelTank, car->fuelTankCapacity);

    // Less fuel than one call burns at this rate, so the tank must stop at 0 and not go negative.
    car->fuelTank = 0.01f;
    car->fuelConsumptionRate = 10.0f;
    car->engineRPM = 7000.0f;
    car->Fuel();
    EXPECT_EQ(car->fuelTank, 0.0f);
    EXPECT_EQ(car->fuelInput, 0.0f);
    // Fuel only empties the tank and zeroes fuelInput; the stopped engine and closed throttle are
    // checked after Inputs has run on that state.
    car->Inputs();
    EXPECT_FALSE(car->engineRunning) << "an empty tank stops the engine";
    EXPECT_EQ(car->throttleInput, 0.0f);
}

TEST_F(VehicleTest, RevLimiterCutsThrottleAtTheRedLine) {
    UsePlayerInputs();
    player->throttleInput = 1.0f;
    auto* car = MakeVehicle();
    // 98.5 % of 7000 is 6895, so the limiter has to act slightly before the red line itself.
    car->engineRPM = 7000.0f * 0.985f;
    car->RevLimiter();
    EXPECT_TRUE(car->cutGas);
    // RevLimiter only sets the flag; the throttle drops to 0 when Inputs applies it, although the
    // player still asks for 1.
    car->Inputs();
    EXPECT_EQ(car->throttleInput, 0.0f);
    car->engineRPM = 6000.0f;
    car->RevLimiter();
    EXPECT_FALSE(car->cutGas);
}

} // namespace
