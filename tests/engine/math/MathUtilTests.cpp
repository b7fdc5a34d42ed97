/*
 * Fixes the numeric contract of the scalar math helpers, edge cases included. Most tests run
 * tables of inputs and expected results covering clamping, angle wrapping, rounding and
 * interpolation. The SmoothDamp tests check the same integrator from several sides: hand-computed
 * steps, a closed formula, overshoot and long-run convergence. Its velocity is an in-out argument
 * that the caller keeps between steps.
 */
#include "engine/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace engine {
namespace {

TEST(MathUtil, ClampPicksLoThenHiAndMixedTypesBecomeFloat) {
    EXPECT_EQ(Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(Clamp(7, 0, 3), 3);
    EXPECT_EQ(Clamp(-7, 0, 3), 0);
    // Reversed range: below lo yields lo, otherwise above hi yields hi.
    EXPECT_EQ(Clamp(-5.0f, 10.0f, 0.0f), 10.0f);
    // The low bound is tested first, so 5 yields 10 although it also exceeds the high bound of 0.
    EXPECT_EQ(Clamp(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(Clamp(15.0f, 10.0f, 0.0f), 0.0f);
    // The value check below would pass even if 1.5 were cut to the integer 1, so the result type
    // has to be asserted separately.
    static_assert(std::is_same_v<decltype(Clamp(1.5f, 0, 1)), float>);
    static_assert(std::is_same_v<decltype(Clamp(short(4), 0, 3)), int>);
    EXPECT_EQ(Clamp(1.5f, 0, 1), 1.0f);
    EXPECT_EQ(Clamp01(-0.1f), 0.0f);
}

TEST(MathUtil, LerpClampsAndInverseLerpHandlesEqualEnds) {
    EXPECT_FLOAT_EQ(Lerp(2, 4, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(Lerp(2, 4, 2.0f), 4.0f);
    EXPECT_FLOAT_EQ(Lerp(2, 4, -1.0f), 2.0f);
    EXPECT_FLOAT_EQ(LerpUnclamped(2, 4, 2.0f), 6.0f);
    EXPECT_FLOAT_EQ(InverseLerp(2, 4, 3), 0.5f);
    EXPECT_FLOAT_EQ(InverseLerp(2, 4, 9), 1.0f);
    // Descending ends work too: (3.5 - 4) / (2 - 4) = 0.25.
    EXPECT_FLOAT_EQ(InverseLerp(4, 2, 3.5f), 0.25f);
    // Equal ends would divide by zero, so the result is defined as 0.
    EXPECT_EQ(InverseLerp(3, 3, 3), 0.0f);
}

TEST(MathUtil, SignTreatsZeroAsPositive) {
    EXPECT_EQ(Sign(0.0f), 1.0f);
    // Negative zero compares equal to zero, so its sign bit must not matter.
    EXPECT_EQ(Sign(-0.0f), 1.0f);
    EXPECT_EQ(Sign(2.0f), 1.0f);
    EXPECT_EQ(Sign(-1e-30f), -1.0f);
}

TEST(MathUtil, ApproximatelyIsRelativeWithATinyFloor) {
    EXPECT_TRUE(Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Approximately(1.0f, 1.00001f));
    // The allowed gap grows with the operands: 0.5 at a million is 5e-7 relative and passes, while
    // 2 is 2e-6 and fails.
    EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Approximately(1e6f, 1e6f + 2.0f));
    // Relative to 1e-40 this gap is the whole value, so only the absolute floor can accept it.
    EXPECT_TRUE(Approximately(0.0f, 1e-40f));
    EXPECT_FALSE(Approximately(0.0f, 1e-30f));
}

TEST(MathUtil, DeltaAngleIsShortestWithinMinus180To180) {
    struct Row {
        float current, target, expected;
    };
    // The result lies above -180 and up to 180 inclusive, so a half turn in either direction
    // reports +180. For -400 to 400 the raw difference is 800, and 800 - 720 = 80. At 180.5 the
    // shorter way flips to -179.5.
    const Row rows[] = {{0, 90, 90},         {0, 270, -90},       {350, 10, 20},   {10, 350, -20},
                        {0, 180, 180},       {180, 0, 180},       {0, -180, 180},  {720, 0, 0},
                        {0, 540, 180},       {-10, 10, 20},       {-400, 400, 80}, {90, 90, 0},
                        {0, 179.5f, 179.5f}, {0, 180.5f, -179.5f}};
    for (const Row& r : rows) {
        EXPECT_NEAR(DeltaAngle(r.current, r.target), r.expected, 1e-4f) << r.current << " -> " << r.target;
    }
}

TEST(MathUtil, RepeatAndPingPongWrap) {
    struct Row {
        float t, length, repeat, pingPong;
    };
    // Repeat has period length, PingPong twice that. For t = -0.5 and length 2, Repeat gives 2 -
    // 0.5 = 1.5, while PingPong wraps to 3.5 in a period of 4 and folds back to 4 - 3.5 = 0.5. At
    // t = 2 Repeat restarts at 0 as PingPong peaks at 2.
    const Row rows[] = {{0, 2, 0, 0},  {1, 2, 1, 1},           {2, 2, 0, 2},
                        {3, 2, 1, 1},  {4, 2, 0, 0},           {5, 2, 1, 1},
                        {-1, 2, 1, 1}, {-0.5f, 2, 1.5f, 0.5f}, {7.5f, 2.5f, 0, 2.5f}};
    for (const Row& r : rows) {
        EXPECT_NEAR(Repeat(r.t, r.length), r.repeat, 1e-5f) << "Repeat " << r.t << " " << r.length;
        EXPECT_NEAR(PingPong(r.t, r.length), r.pingPong, 1e-5f) << "PingPong " << r.t << " " << r.length;
    }
    // A zero length, NaN or infinity has no meaningful remainder, so each returns 0 instead of
    // NaN.
    EXPECT_EQ(Repeat(3, 0), 0.0f);
    EXPECT_EQ(Repeat(std::numeric_limits<float>::quiet_NaN(), 1), 0.0f);
    EXPECT_EQ(Repeat(kInfinity, 1), 0.0f);
}

TEST(MathUtil, RoundHalfEvenSendsHalvesToEven) {
    struct Row {
        float v, expected;
    };
    // Ties go to the even neighbour: 2.5 drops to 2 but 3.5 rises to 4. 8388607.5 is the largest
    // float with a fractional half, as floats from 2^23 upwards are whole numbers.
    const Row rows[] = {{0.5f, 0},
                        {1.5f, 2},
                        {2.5f, 2},
                        {3.5f, 4},
                        {-0.5f, 0},
                        {-1.5f, -2},
                        {-2.5f, -2},
                        {2.4f, 2},
                        {2.6f, 3},
                        {-2.6f, -3},
                        {8388607.5f, 8388608},
                        {7, 7}};
    for (const Row& r : rows) {
        EXPECT_EQ(RoundHalfEven(r.v), r.expected) << r.v;
        EXPECT_EQ(RoundToInt(r.v), static_cast<int>(r.expected)) << r.v;
    }
    // Converting NaN or an out-of-range float to int is undefined in C++, so these cases need
    // defined results: 0 for NaN, the nearest int limit otherwise.
    EXPECT_EQ(RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(RoundToInt(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundToInt(-1e20f), std::numeric_limits<int>::min());
}

TEST(MathUtil, MoveTowardsNeverPassesTarget) {
    EXPECT_FLOAT_EQ(MoveTowards(0, 10, 3), 3.0f);
    EXPECT_FLOAT_EQ(MoveTowards(0, 10, 30), 10.0f);
    EXPECT_FLOAT_EQ(MoveTowards(0, -10, 3), -3.0f);
    // The short way from 350 to 10 is +20, so a step of 5 gives 355. A step larger than the gap
    // returns the target as passed, 10 rather than 370.
    EXPECT_FLOAT_EQ(MoveTowardsAngle(350, 10, 5), 355.0f);
    EXPECT_FLOAT_EQ(MoveTowardsAngle(350, 10, 50), 10.0f);
    // Interpolated angles are not wrapped back: 350 + 0.5 * 20 stays 360 instead of becoming 0.
    EXPECT_FLOAT_EQ(LerpAngle(350, 10, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(LerpAngle(10, 350, 0.25f), 5.0f);
}

// Rows computed by hand from the integrator's formula (Python, double precision).
TEST(MathUtil, SmoothDampMatchesHandComputedSteps) {
    struct Row {
        float current, target, velocity, smoothTime, maxSpeed, dt;
        float expected, expectedVelocity;
    };
    // For a start at rest, x = 2 / smoothTime * dt and k = 1 / (1 + x + 0.48x^2 + 0.235x^3). In
    // the third row x = 10, so k = 1 / (1 + 10 + 48 + 235) and the result is 1 - 11/294 =
    // 0.962585. The speed-limited row pulls as if the target were 10 away, hence the same speed as
    // the second row with the opposite sign.
    const Row rows[] = {
        {0, 10, 0, 0.3f, kInfinity, 0.02f, 0.079570919f, 7.7807287f},
        {5, -5, 0, 1.0f, kInfinity, 0.1f, 4.8273659f, -3.2757886f},
        {0, 1, 0, 0.1f, kInfinity, 0.5f, 0.96258503f, 0.68027211f}, // x = 10: k = 1/294
        {2, 3, 1.5f, 0.5f, kInfinity, 1.0f / 60.0f, 2.0254502f, 1.5592797f},
        {0, 100, 0, 1.0f, 10.0f, 0.1f, 0.17263406f, 3.2757886f},    // pull limited to 10 * 1
        {0, 10, 0, 0.0f, kInfinity, 0.02f, 9.9997347f, 5.2919849f}, // smoothTime floored at 1e-4
    };
    for (const Row& r : rows) {
        // SmoothDamp writes the new velocity back, so each row needs its own copy.
        float v = r.velocity;
        const float out = SmoothDamp(r.current, r.target, v, r.smoothTime, r.maxSpeed, r.dt);
        // The tolerance is absolute for expected values up to 1 and relative above that.
        EXPECT_NEAR(out, r.expected, 2e-5f * std::fmax(1.0f, std::fabs(r.expected)))
            << r.current << " -> " << r.target << " T=" << r.smoothTime << " dt=" << r.dt;
        EXPECT_NEAR(v, r.expectedVelocity, 2e-4f * std::fmax(1.0f, std::fabs(r.expectedVelocity)));
    }
}

TEST(MathUtil, SmoothDampFromRestFollowsClosedForm) {
    // With zero velocity: result = target + (current - target)(1 + x)k.
    const float dts[] = {0.01f, 0.02f, 0.1f, 0.3f};
    const float times[] = {0.05f, 0.2f, 1.0f};
    for (float dt : dts) {
        for (float T : times) {
            // The products run from x = 0.02 (dt 0.01, T 1) to x = 12 (dt 0.3, T 0.05), covering
            // both fine and very coarse steps.
            const double x = 2.0 / T * dt;
            const double k = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
            float v = 0.0f;
            const float out = SmoothDamp(-4.0f, 6.0f, v, T, dt);
            EXPECT_NEAR(out, 6.0 + (-10.0) * (1.0 + x) * k, 1e-4) << "dt=" << dt << " T=" << T;
        }
    }
}

TEST(MathUtil, SmoothDampClampsOvershootAndStopsVelocity) {
    float v = 100.0f;
    // Unclamped, this step would land near 8.2: (100 - 2) * 0.1 = 9.8 of carried motion far
    // outweighs the remaining distance of 1. It must stop on the target and drop the velocity, or
    // the next step would shoot past.
    EXPECT_EQ(SmoothDamp(0.0f, 1.0f, v, 1.0f, 0.1f), 1.0f);
    EXPECT_EQ(v, 0.0f);
    v = -100.0f;
    // The mirrored case shows that overshoot is judged by the direction of travel, not just by
    // exceeding the target.
    EXPECT_EQ(SmoothDamp(0.0f, -1.0f, v, 1.0f, 0.1f), -1.0f);
    EXPECT_EQ(v, 0.0f);
    v = 0.0f;
    EXPECT_EQ(SmoothDamp(3.0f, 3.0f, v, 0.2f, 0.1f), 3.0f);
    EXPECT_EQ(v, 0.0f);
    // No time passing changes nothing.
    v = 2.0f;
    EXPECT_EQ(SmoothDamp(1.0f, 5.0f, v, 0.3f, 0.0f), 1.0f);
    EXPECT_EQ(v, 2.0f);
}

TEST(MathUtil, SmoothDampConvergesWithoutOvershoot) {
    float x = 0.0f, v = 0.0f;
    // The 200 steps cover 4 seconds, or 16 smoothing times, with v carried from one call to the
    // next. The assertion inside the loop ends the test at the first overshoot.
    for (int i = 0; i < 200; ++i) {
        x = SmoothDamp(x, 10.0f, v, 0.25f, 0.02f);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
}

TEST(MathUtil, SmoothDampAngleTakesTheShortWay) {
    float v = 0.0f;
    const float out = SmoothDampAngle(350.0f, 10.0f, v, 0.3f, 0.1f);
    // The short way is +20 degrees through 360, so the value rises. Plain SmoothDamp would head
    // down towards 10 with a negative velocity.
    EXPECT_GT(out, 350.0f);
    EXPECT_GT(v, 0.0f);
}

} // namespace
} // namespace engine
