/*
 * Checks how SetBehavior applies the selected preset from the shared settings to a vehicle. The
 * fixture installs one default preset and a controller on an inactive object; each test then sets
 * vehicle and preset fields, makes the call and compares. Some values are raised to a minimum,
 * some are clamped into a band and others are copied outright. With no preset selected, the
 * vehicle must stay exactly as it was.
 */
#include "engine/assets/ValueJson.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

namespace {

// A controller on an inactive object: its fields exist, its creation work does not run, so the
// test sees exactly what SetBehavior changes.
class SetBehaviorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings and cached references are static, so both are dropped before the fetch below.
        // Otherwise the test would start from settings that another test has changed.
        Orvik_Settings::ResetInstance();
        Orvik_Core::ResetStaticReferences();
        settings = Orvik_Core::Settings();
        ASSERT_NE(settings, nullptr);
        settings->behaviorTypes = {Orvik_Settings::BehaviorType{}};
        settings->behaviorSelectedIndex = 0;
        settings->overrideBehavior = true;
        engine::SceneObject* object = world.CreateObject("Vehicle");
        // Must come before AddComponent, because a component added to an active object would run
        // its creation work at once.
        object->SetActive(false);
        vehicle = object->AddComponent<Orvik_CarControllerV4>();
    }
    void TearDown() override {
        Orvik_Settings::ResetInstance();
        Orvik_Core::ResetStaticReferences();
    }
    // Refers into the settings vector, so the result must not be kept across a change to the size
    // of that list.
    Orvik_Settings::BehaviorType& preset() { return settings->behaviorTypes[0]; }
    // Writes the controller's reflected fields to JSON, which lets one comparison cover them
    // without naming each.
    engine::Json Snapshot() const {
        return engine::WriteFields(engine::TypeInfoOf<Orvik_CarControllerV4>(), vehicle);
    }
    engine::World world;
    Orvik_Settings* settings = nullptr;
    Orvik_CarControllerV4* vehicle = nullptr;
};

// The result is the larger of the two values: 500 against a minimum of 1000 becomes 1000, while
// 5000 stays. Front and rear get the same numbers but are checked apart, so mixing up one axle is
// caught.
TEST_F(SetBehaviorTest, AntiRollIsRaisedToThePresetMinimumButNeverLowered) {
    struct Case {
        float vehicleValue, presetMinimum, expected;
    } cases[] = {{500, 1000, 1000}, {5000, 1000, 5000}, {1000, 1000, 1000}, {20000, 2500, 20000}};
    for (const Case& c : cases) {
        vehicle->antiRollFrontHorizontal = c.vehicleValue;
        vehicle->antiRollRearHorizontal = c.vehicleValue;
        preset().antiRollFrontHorizontalMinimum = c.presetMinimum;
        preset().antiRollRearHorizontalMinimum = c.presetMinimum;
        vehicle->SetBehavior(vehicle);
        EXPECT_FLOAT_EQ(vehicle->antiRollFrontHorizontal, c.expected) << c.vehicleValue;
        EXPECT_FLOAT_EQ(vehicle->antiRollRearHorizontal, c.expected) << c.vehicleValue;
    }
}

// Covers values above, below and inside their bands: 3.0 falls to the upper limit 1, 5 rises to
// the lower limit 20, and 150 is left alone within 100 to 200.
TEST_F(SetBehaviorTest, TuningIsClampedIntoThePresetBandsAndFlagsAreCopied) {
    vehicle->steeringSensitivityFactor = 3.0f; // band 0.5..1
    vehicle->gearShiftingDelay = 0.35f;        // band 0..0.15
    vehicle->highspeedsteerAngle = 5.0f;       // band 20..40
    vehicle->highspeedsteerAngleAtspeed = 150; // band 100..200: kept
    vehicle->counterSteeringFactor = 0.0f;     // band 0.1..1
    vehicle->tractionHelperStrength = 0.5f;    // kept
    vehicle->counterSteerInput = 0.7f;
    // Starts with the three aids on while the preset has them off, so the test sees that false is
    // copied too.
    vehicle->ABS = vehicle->ESP = vehicle->TCS = true;
    preset().comAssister = Orvik_COMAssisterTypes::Medium;
    preset().limitSteering = false;
    preset().angularDrag = 0.42f;

    vehicle->SetBehavior(vehicle);
    // The test adds no body itself, and the drag below is read through this pointer.
    ASSERT_NE(vehicle->GetComponent<engine::RigidBody>(), nullptr);
    EXPECT_FLOAT_EQ(vehicle->GetComponent<engine::RigidBody>()->angularDrag(), 0.42f);
    EXPECT_FLOAT_EQ(vehicle->steeringSensitivityFactor, 1.0f);
    EXPECT_FLOAT_EQ(vehicle->gearShiftingDelay, 0.15f);
    EXPECT_FLOAT_EQ(vehicle->highspeedsteerAngle, 20.0f);
    EXPECT_FLOAT_EQ(vehicle->highspeedsteerAngleAtspeed, 150.0f);
    EXPECT_FLOAT_EQ(vehicle->counterSteeringFactor, 0.1f);
    EXPECT_FLOAT_EQ(vehicle->tractionHelperStrength, 0.5f);
    // The current counter steering input is cleared, not clamped: 0.7 becomes 0.
    EXPECT_EQ(vehicle->counterSteerInput, 0.0f);
    EXPECT_FALSE(vehicle->ABS || vehicle->ESP || vehicle->TCS);
    EXPECT_EQ(vehicle->COMAssister, Orvik_COMAssisterTypes::Medium);
    EXPECT_FALSE(vehicle->useSteeringLimiter);
}

TEST_F(SetBehaviorTest, SteerCurveIsTakenOnlyFromCurvePresets) {
    struct Case {
        Orvik_SteeringType type;
        bool takesPresetCurve;
    } cases[] = {{Orvik_SteeringType::Curve, true},
                 {Orvik_SteeringType::Simple, false},
                 {Orvik_SteeringType::Constant, false}};
    for (const Case& c : cases) {
        // Two keys starting at 33 stand against the preset's five starting at 40, so both length
        // and first value tell which curve is in place. It is set again for each case because a
        // Curve case overwrites it.
        vehicle->steerAngleCurve = engine::AnimationCurve{{0, 33}, {300, 3}};
        preset().steeringType = c.type;
        vehicle->SetBehavior(vehicle);
        EXPECT_EQ(vehicle->steeringType, c.type);
        EXPECT_EQ(vehicle->steerAngleCurve.length(), c.takesPresetCurve ? 5 : 2);
        EXPECT_FLOAT_EQ(vehicle->steerAngleCurve.Evaluate(0), c.takesPresetCurve ? 40.0f : 33.0f);
    }
}

TEST_F(SetBehaviorTest, WithoutASelectedPresetNothingChanges) {
    vehicle->antiRollFrontHorizontal = 10; // would be raised by any preset
    vehicle->counterSteerInput = 0.5f;
    // Taken after the two fields above are set, since those are the values that an unwanted preset
    // would alter.
    const engine::Json before = Snapshot();
    struct Case {
        bool overrideBehavior;
        int index;
    } cases[] = {{false, 0}, {true, -1}, {true, 1}};
    // The list holds one preset, so index 1 is the first past its end and -1 lies before it. Index
    // 0 is valid but must be ignored while overriding is off.
    for (const Case& c : cases) {
        settings->overrideBehavior = c.overrideBehavior;
        settings->behaviorSelectedIndex = c.index;
        vehicle->SetBehavior(vehicle);
        EXPECT_EQ(Snapshot(), before) << "override " << c.overrideBehavior << " index " << c.index;
    }
    vehicle->SetBehavior(nullptr); // no vehicle: a safe no-op
}

} // namespace
