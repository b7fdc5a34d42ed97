/*
 * Checks the plain data behind the settings: defaults of a new behavior preset, a zeroed input
 * record, the lookup of the selected preset and cloning. The lookup yields a pointer into the
 * settings' own list, or null when nothing is selected. Cloning must give a separate object whose
 * presets and curves can be edited without touching the source.
 */
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <gtest/gtest.h>

namespace {

// These defaults are what a vehicle receives from an untouched preset, so changing one changes how
// such vehicles handle.
TEST(BehaviorTypeTest, NewPresetHasTheDefaultBandsAndFiveKeySteeringCurve) {
    const Orvik_Settings::BehaviorType preset;
    EXPECT_EQ(preset.behaviorName, "New Behavior");
    EXPECT_TRUE(preset.steeringHelper && preset.tractionHelper && preset.counterSteering &&
                preset.limitSteering && preset.steeringSensitivity);
    EXPECT_FALSE(preset.angularDragHelper || preset.ABS || preset.ESP || preset.TCS ||
                 preset.applyExternalWheelFrictions || preset.applyRelativeTorque);
    EXPECT_EQ(preset.steeringType, Orvik_SteeringType::Curve);
    EXPECT_EQ(preset.comAssister, Orvik_COMAssisterTypes::Off);
    EXPECT_FLOAT_EQ(preset.antiRollFrontHorizontalMinimum, 1000.0f);
    EXPECT_FLOAT_EQ(preset.gearShiftingDelayMaximum, 0.15f);
    EXPECT_FLOAT_EQ(preset.sidewaysAsymptoteValue, 0.75f);

    // Pairs of time and value. The curve is evaluated at each key, which must give that key's
    // value back exactly, and the time is checked as well.
    const float keys[][2] = {{0, 40}, {50, 20}, {100, 11}, {150, 6}, {200, 5}};
    ASSERT_EQ(preset.steeringCurve.length(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(preset.steeringCurve[i].time, keys[i][0]);
        EXPECT_FLOAT_EQ(preset.steeringCurve.Evaluate(keys[i][0]), keys[i][1]);
    }
    // Falls between its keys (no overshoot past the neighbours on this monotone curve).
    const float mid = preset.steeringCurve.Evaluate(75.0f);
    // Time 75 lies between the keys at 50 and 100, so the result must stay strictly between their
    // values, 20 and 11.
    EXPECT_LT(mid, 20.0f);
    EXPECT_GT(mid, 11.0f);
}

TEST(InputsTest, FreshRecordIsAllZero) {
    const Orvik_Inputs in;
    EXPECT_EQ(in.throttleInput + in.brakeInput + in.steerInput + in.clutchInput + in.handbrakeInput +
                  in.boostInput + in.orbitX + in.orbitY,
              0.0f);
    EXPECT_EQ(in.gearInput, 0);
    EXPECT_EQ(in.scroll.x, 0.0f);
    EXPECT_EQ(in.scroll.y, 0.0f);
}

// Tries both ends of the range: with three presets index 2 is the last valid one, and 3 and -1
// give null. An empty list gives null even for index 0. The largest int guards against a check
// that adds to the index and overflows.
TEST(SettingsTest, SelectedPresetOnlyWhenOverridingAndIndexInRange) {
    struct Case {
        bool overrideBehavior;
        int index;
        int presets;
        int expected; // -1: no preset
    } cases[] = {
        {true, 0, 3, 0},   {true, 2, 3, 2},  {true, 3, 3, -1},          {true, -1, 3, -1},
        {false, 1, 3, -1}, {true, 0, 0, -1}, {true, 2147483647, 3, -1},
    };
    for (const Case& c : cases) {
        Orvik_Settings s;
        s.behaviorTypes.resize(static_cast<size_t>(c.presets));
        s.overrideBehavior = c.overrideBehavior;
        s.behaviorSelectedIndex = c.index;
        const Orvik_Settings::BehaviorType* selected = s.selectedBehaviorType();
        if (c.expected < 0)
            EXPECT_EQ(selected, nullptr) << "override " << c.overrideBehavior << " index " << c.index;
        else
            EXPECT_EQ(selected, &s.behaviorTypes[static_cast<size_t>(c.expected)]);
    }
}

TEST(SettingsTest, CloneCopiesEveryFieldAndStaysIndependent) {
    Orvik_Settings original;
    // Every value set here differs from a fresh object's state, so a field that Clone skipped
    // would show up. The added key makes the second curve six keys long instead of five.
    original.behaviorTypes.resize(2);
    original.behaviorTypes[1].behaviorName = "Drift";
    original.behaviorTypes[1].steeringCurve.AddKey(300.0f, 2.0f);
    original.maxBrakeSoundVolume = 0.05f;
    original.mobileController = Orvik_Settings::MobileController::Joystick;
    original.foldTagsAndLayers = true;

    auto copy = original.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->behaviorTypes.size(), 2u);
    EXPECT_EQ(copy->behaviorTypes[1].behaviorName, "Drift");
    EXPECT_EQ(copy->behaviorTypes[1].steeringCurve.length(), 6);
    EXPECT_FLOAT_EQ(copy->maxBrakeSoundVolume, 0.05f);
    EXPECT_EQ(copy->mobileController, Orvik_Settings::MobileController::Joystick);
    EXPECT_TRUE(copy->foldTagsAndLayers);

    // Changes one plain field and one inside the preset list, because a list shared between the
    // two objects would pass the first check and fail the second.
    copy->behaviorSelectedIndex = 1;
    copy->behaviorTypes[1].behaviorName = "Changed";
    EXPECT_EQ(original.behaviorSelectedIndex, 0);
    EXPECT_EQ(original.behaviorTypes[1].behaviorName, "Drift");
}

} // namespace
