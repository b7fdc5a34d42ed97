/*
 * Checks the rotation conventions of Quaternion and its behaviour at awkward inputs, mostly by
 * rotating axis vectors and looking at where they land. The first tests fix the direction of
 * positive turns and the Euler order, and later ones rely on both when they build expected values.
 * Rotations are compared with SameRotation where q and -q should count as equal, since both turn
 * vectors alike. Zero, infinite, parallel and opposite inputs have fixed results, chiefly
 * identity, which callers can depend on.
 */
#include "MathTestUtil.h"

#include <vector>

namespace engine {
namespace {

TEST(Quaternion, PositiveRotationsFollowTheLeftHandedConvention) {
    struct Row {
        Vector3 axis, input, expected;
    };
    // Two inputs per axis fix the sense of the turn: about up, forward goes to right and right
    // goes to back.
    const Row rows[] = {
        {Vector3::up(), Vector3::forward(), Vector3::right()},
        {Vector3::up(), Vector3::right(), Vector3::back()},
        {Vector3::right(), Vector3::forward(), Vector3::down()},
        {Vector3::right(), Vector3::up(), Vector3::forward()},
        {Vector3::forward(), Vector3::up(), Vector3::left()},
        {Vector3::forward(), Vector3::right(), Vector3::up()},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(VecNear(Quaternion::AngleAxis(90, r.axis) * r.input, r.expected))
            << "axis " << r.axis << " input " << r.input;
    }
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    EXPECT_TRUE(VecNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(VecNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down()));
    EXPECT_TRUE(VecNear(Quaternion::Euler(0, 0, 90) * Vector3::up(), Vector3::left()));
    // Orders that would give a different answer.
    EXPECT_TRUE(VecNear(Quaternion::Euler(90, 90, 0) * Vector3::forward(), Vector3::down()));
    // Z first turns up to left, then y turns left to forward. With y first, up would stay put and
    // end at left.
    EXPECT_TRUE(VecNear(Quaternion::Euler(0, 90, 90) * Vector3::up(), Vector3::forward()));
    EXPECT_TRUE(VecNear(Quaternion::Euler(90, 0, 90) * Vector3::up(), Vector3::left()));
    const Quaternion q = Quaternion::Euler(20, 30, 40);
    // A product applies its rightmost factor first, so z stands last and y first.
    const Quaternion composed = Quaternion::AngleAxis(30, Vector3::up()) *
                                Quaternion::AngleAxis(20, Vector3::right()) *
                                Quaternion::AngleAxis(40, Vector3::forward());
    EXPECT_TRUE(SameRotation(q, composed));
}

TEST(Quaternion, EulerAnglesRoundTripAtEdgeAngles) {
    // All 15 * 15 * 15 = 3375 triples are tried. They cover both poles, values just beside them,
    // negative angles and more than a full turn.
    const float angles[] = {0,  90,  180,    270,    359.9f,   -30,      -90,      -180,
                            45, 730, 89.99f, 90.01f, 269.995f, 89.9999f, 270.0001f};
    for (float ex : angles) {
        for (float ey : angles) {
            for (float ez : angles) {
                const Quaternion q = Quaternion::Euler(ex, ey, ez);
                const Vector3 e = q.eulerAngles();
                for (int i = 0; i < 3; ++i) {
                    // Angles come back in [0, 360). The upper bound matters because adding 360 to
                    // a tiny negative float can round to exactly 360.
                    ASSERT_GE(e[i], 0.0f);
                    ASSERT_LT(e[i], 360.0f);
                }
                // Rotations are compared, not angles, because different triples can describe the
                // same rotation.
                ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q, 2e-3f))
                    << ex << " " << ey << " " << ez << " -> " << e;
            }
        }
    }
}

TEST(Quaternion, EulerAnglesReturnTheSameAnglesAwayFromThePoles) {
    struct Row {
        Vector3 in, out;
    };
    // At the poles y and z turn about the same line, so just their combination survives: at x = 90
    // it is y - z = 30 - 20 = 10, at x = 270 it is y + z = 50. The returned z is then 0.
    const Row rows[] = {
        {{30, 40, 50}, {30, 40, 50}},
        {{10, 350, 359.9f}, {10, 350, 359.9f}},
        {{-30, -40, -50}, {330, 320, 310}},
        {{330, 200, 100}, {330, 200, 100}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, -0.0f, 0}, {0, 0, 0}},
        {{90, 30, 20}, {90, 10, 0}},
        {{270, 30, 20}, {270, 50, 0}}, // poles: z folds into y
        {{-90, 0, 0}, {270, 0, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(VecNear(Quaternion::Euler(r.in).eulerAngles(), r.out, 2e-3f)) << r.in;
    }
}

TEST(Quaternion, LookRotationAimsForwardAndKeepsUp) {
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-4, -1, 0.5f}, {0, 0.2f, 1}};
    for (const Vector3& d : dirs) {
        const Quaternion q = Quaternion::LookRotation(d);
        EXPECT_TRUE(VecNear(q * Vector3::forward(), d.normalized())) << d;
        const Vector3 up = q * Vector3::up();
        EXPECT_NEAR(Vector3::Dot(up, d.normalized()), 0.0f, 1e-5f);
        // Being perpendicular to forward leaves the roll open; a positive y with a level right
        // settles it. This holds because none of the directions is vertical.
        EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR((q * Vector3::right()).y, 0.0f, 1e-5f) << "right stays level";
    }
    EXPECT_TRUE(VecNear(Quaternion::LookRotation(Vector3::right()) * Vector3::right(), Vector3::back()));
    // A zero direction gives nothing to aim at, so the result is identity.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    // Forward along up: still aims forward.
    EXPECT_TRUE(VecNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up()));
    EXPECT_TRUE(VecNear(Quaternion::LookRotation({0, -3, 0}) * Vector3::forward(), Vector3::down()));
    // A custom up.
    EXPECT_TRUE(VecNear(Quaternion::LookRotation(Vector3::forward(), Vector3::right()) * Vector3::up(),
                        Vector3::right()));
}

TEST(Quaternion, FromToRotationIncludingOpposites) {
    struct Row {
        Vector3 from, to;
    };
    // Exact opposites have a zero cross product, so the turn axis must be found some other way.
    // The parallel pair of lengths 2 and 5 must give no turn, as length does not count.
    const Row rows[] = {{Vector3::forward(), Vector3::right()},
                        {Vector3::forward(), Vector3::back()},
                        {Vector3::up(), Vector3::down()},
                        {Vector3::right(), Vector3::left()},
                        {{1, 2, 3}, {-1, -2, -3}},
                        {{1, 2, 3}, {3, -2, 0.5f}},
                        {{0, 0, 2}, {0, 0, 5}},
                        {{1, 0, 0}, {-1, 1e-4f, 0}}, // nearly opposite: must not snap to a half turn
                        {{0, 1, 0}, {1e-5f, -1, 0}}};
    for (const Row& r : rows) {
        const Quaternion q = Quaternion::FromToRotation(r.from, r.to);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
        EXPECT_TRUE(VecNear(q * r.from.normalized(), r.to.normalized())) << r.from << " -> " << r.to;
        // The turn must be the shortest one. For the first nearly opposite pair the angle is 180 -
        // 0.0057 degrees, so a snapped half turn would miss the 0.001 tolerance.
        EXPECT_NEAR(Quaternion::Angle(q, Quaternion::identity()), Vector3::Angle(r.from, r.to), 1e-3f);
    }
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

TEST(Quaternion, SlerpTakesTheShortArcAndClamps) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(
        SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::AngleAxis(180, Vector3::up())));
    // negB is the same rotation as b, but its dot product with a is negative. Without a sign flip
    // the midpoint would lie 135 degrees from a instead of 45.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, negB, 0.5f)), 45.0f, 1e-3f);
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    // Equal endpoints have no arc between them, where the plain slerp formula would divide zero by
    // zero.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(b, b, 0.3f), b));
}

TEST(Quaternion, InverseUndoesAndAngleIsPrecise) {
    const Quaternion q = Quaternion::Euler(12, 250, -33);
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity()));
    const Vector3 v{1, -2, 3};
    EXPECT_TRUE(VecNear(Quaternion::Inverse(q) * (q * v), v));
    // At length 2 the conjugate alone would give a product with w = 4, so the inverse has to
    // divide by the squared length.
    const Quaternion scaled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
    const Quaternion i = scaled * Quaternion::Inverse(scaled);
    EXPECT_TRUE(VecNear({i.x, i.y, i.z}, Vector3::zero()));
    EXPECT_NEAR(i.w, 1.0f, 1e-5f);
    EXPECT_EQ(Quaternion::Inverse(Quaternion{0, 0, 0, 0}), Quaternion::identity());
    // The cosine of this half angle differs from 1 by about 4e-9, which a float cannot hold, so an
    // angle taken from acos of w would come out as 0.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::AngleAxis(0.01f, Vector3::up()), Quaternion::identity()), 0.01f,
                1e-4f);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion{-q.x, -q.y, -q.z, -q.w}), 0.0f, 1e-3f);
}

TEST(Quaternion, AngleAxisRoundTripsAndRotateTowardsStops) {
    float angle = 0;
    Vector3 axis;
    Quaternion::AngleAxis(73, {1, 2, 3}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 73.0f, 1e-3f);
    EXPECT_TRUE(VecNear(axis, Vector3{1, 2, 3}.normalized()));
    // Identity has no axis of its own; the angle is 0 and the axis is reported as right, so
    // callers still get a unit vector.
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3::right());
    EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity());

    const Quaternion to = Quaternion::AngleAxis(90, Vector3::up());
    // The step limit is in degrees here: 30 of the 90 are covered, while a limit of 200 stops at
    // the target without passing it.
    EXPECT_NEAR(
        Quaternion::Angle(Quaternion::identity(), Quaternion::RotateTowards(Quaternion::identity(), to, 30)),
        30.0f, 1e-3f);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::identity(), to, 200), to));
}

TEST(Quaternion, NormalizeGuardsDegenerateInput) {
    EXPECT_EQ(Quaternion::Normalize({0, 0, 0, 0}), Quaternion::identity());
    // Dividing by an infinite length would put NaN into the result, so identity is returned
    // instead.
    EXPECT_EQ(Quaternion::Normalize({kInfinity, 0, 0, 1}), Quaternion::identity());
    // Normalizing gives y = w = 0.707, a half angle of 45 degrees and so a turn of 90.
    EXPECT_TRUE(SameRotation(Quaternion{0, 2, 0, 2}.normalized(), Quaternion::AngleAxis(90, Vector3::up())));
    EXPECT_EQ((Quaternion{0, 0, 0, 0}).eulerAngles(), Vector3::zero());
}

} // namespace
} // namespace engine
