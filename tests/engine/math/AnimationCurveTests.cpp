/*
 * Pins down how a curve evaluates and how its key list may be edited. Expected values come from
 * cubic Hermite interpolation between time-sorted keys, with the end values held outside the
 * range. The editing tests run a sequence on one curve, so each index depends on the calls before
 * it. Rejected edits return -1 and must leave the keys as they were.
 */
#include "engine/math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(AnimationCurve, EvaluatesAtBetweenAndBeyondKeys) {
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 10);
    struct Row {
        float t, expected;
    };
    const Row lineRows[] = {{-1, 0}, {0, 0}, {0.5f, 2.5f}, {1, 5}, {2, 10}, {3, 10}};
    for (const Row& r : lineRows) EXPECT_NEAR(line.Evaluate(r.t), r.expected, 1e-5f) << "linear at " << r.t;

    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Flat end tangents give 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    const Row easeRows[] = {{0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}};
    for (const Row& r : easeRows) EXPECT_NEAR(ease.Evaluate(r.t), r.expected, 1e-5f) << "ease at " << r.t;

    // Tangents scale with the segment length: out slope 1 over a 2 s segment.
    const AnimationCurve bump{{0, 0, 0, 1}, {2, 0, 0, 0}};
    // Halfway along, the out-tangent weight is 0.125, and 0.125 * slope 1 * length 2 = 0.25.
    // Without the length factor it would be 0.125.
    EXPECT_NEAR(bump.Evaluate(1.0f), 0.25f, 1e-6f);

    const AnimationCurve unsorted{{2, 20, 0, 0}, {1, 10, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(unsorted.keys[0].time, 0.0f);
    EXPECT_NEAR(unsorted.Evaluate(1.0f), 10.0f, 1e-6f);
    EXPECT_NEAR(unsorted.Evaluate(1.5f), 15.0f, 1e-6f);
    EXPECT_NEAR(AnimationCurve::Constant(0, 5, 3).Evaluate(2.5f), 3.0f, 1e-6f);
}

TEST(AnimationCurve, DegenerateCurvesAndInputs) {
    EXPECT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
    const AnimationCurve one{{3, 7, 0, 0}};
    EXPECT_EQ(one.Evaluate(-10), 7.0f);
    EXPECT_EQ(one.Evaluate(10), 7.0f);
    const AnimationCurve line = AnimationCurve::Linear(0, 1, 1, 2);
    // NaN and infinity both yield the first key's value, 1. Infinity is not treated as a time past
    // the end, which would give 2.
    EXPECT_EQ(line.Evaluate(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(line.Evaluate(std::numeric_limits<float>::infinity()), 1.0f);
    // Two keys at the same time collapse into one, keeping times unique.
    EXPECT_EQ(AnimationCurve::Linear(1, 0, 1, 5).length(), 1);
    // An infinite tangent makes a step.
    const float inf = std::numeric_limits<float>::infinity();
    const AnimationCurve step{{0, 1, 0, inf}, {1, 2, inf, 0}};
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 2.0f);
}

TEST(AnimationCurve, AddKeyInsertsSortedWithSmoothedTangents) {
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_EQ(c.AddKey(1, 5), 1);
    // The slopes on either side are (5 - 0) / 1 = 5 and (4 - 5) / 1 = -1. Their mean, 2, becomes
    // both tangents.
    EXPECT_FLOAT_EQ(c[1].inTangent, 2.0f);
    EXPECT_FLOAT_EQ(c[1].outTangent, 2.0f);
    EXPECT_FLOAT_EQ(c[0].outTangent, 2.0f) << "neighbours keep their tangents";
    EXPECT_NEAR(c.Evaluate(1.0f), 5.0f, 1e-6f);
    EXPECT_EQ(c.AddKey(3, 1), 3);
    // A key added at either end gets a flat tangent, not the one-sided slope, which here would be
    // (1 - 4) / 1 = -3.
    EXPECT_EQ(c[3].inTangent, 0.0f);
    EXPECT_EQ(c.AddKey(-1, 1), 0);
    EXPECT_EQ(c[0].outTangent, 0.0f);
    EXPECT_EQ(c.AddKey(1, 9), -1) << "time already taken";
    EXPECT_EQ(c.AddKey(std::numeric_limits<float>::quiet_NaN(), 1), -1);
    EXPECT_EQ(c.AddKey(0.5f, std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(c.length(), 5);
    for (int i = 1; i < c.length(); ++i) EXPECT_LT(c[i - 1].time, c[i].time);
}

TEST(AnimationCurve, MoveAndRemoveKeepOrderAndRefuseBadRequests) {
    AnimationCurve c{{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}};
    // Moving time 0 to time 3 re-sorts the key to index 2, and the other two shift down by one.
    EXPECT_EQ(c.MoveKey(0, {3, 5, 0, 0}), 2);
    EXPECT_EQ(c[2].value, 5.0f);
    EXPECT_EQ(c[0].time, 1.0f);
    EXPECT_EQ(c.MoveKey(0, {2, 9, 0, 0}), -1) << "time taken by another key";
    EXPECT_EQ(c[0].value, 1.0f);
    EXPECT_EQ(c.MoveKey(0, {1, 7, 0, 0}), 0) << "moving onto its own time is fine";
    EXPECT_EQ(c.MoveKey(7, {9, 9, 0, 0}), -1);
    // With three keys the valid indices are 0 to 2, so both calls are ignored.
    c.RemoveKey(-1);
    c.RemoveKey(3);
    EXPECT_EQ(c.length(), 3);
    c.RemoveKey(1);
    EXPECT_EQ(c.length(), 2);
    EXPECT_EQ(c[1].time, 3.0f);
}

} // namespace
} // namespace engine
