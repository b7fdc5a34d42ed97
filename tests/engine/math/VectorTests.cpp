/*
 * Checks the vector types and their free helpers against small hand-worked values. The cross
 * product and signed angles fix the handedness, and the remaining tests cover degenerate input,
 * clamping and stepping towards a target. Vector3 equality is itself approximate, so EXPECT_EQ on
 * a Vector3 allows a small difference.
 */
#include "MathTestUtil.h"

namespace engine {
namespace {

TEST(Vector3, CrossFollowsTheLeftHandedAxes) {
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
}

TEST(Vector3, NormalizedIsZeroForTinyVectors) {
    // A length of 1e-6 counts as no direction, so the result is zero and not (1, 0, 0).
    EXPECT_EQ((Vector3{1e-6f, 0, 0}.normalized()), Vector3::zero());
    EXPECT_TRUE(VecNear(Vector3{3, 0, 4}.normalized(), {0.6f, 0, 0.8f}));
    Vector3 v{0, -2, 0};
    v.Normalize();
    EXPECT_EQ(v, Vector3::down());
}

TEST(Vector3, EqualityIsApproximate) {
    EXPECT_TRUE((Vector3{1, 2, 3} == Vector3{1, 2, 3.000001f}));
    EXPECT_TRUE((Vector3{1, 2, 3} != Vector3{1, 2, 3.001f}));
}

TEST(Vector3, AnglesAreUnsignedOrSignedAboutAxis) {
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::back()), 180.0f, 1e-4f);
    // The cosine of 1e-4 radians rounds to 1 in a float, so an acos of the dot product would
    // return 0 here.
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1e-4f, 0}), 1e-4f * kRad2Deg, 1e-6f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0.0f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90.0f, 1e-4f);
}

TEST(Vector3, ProjectionReflectionAndClamp) {
    // The target's length must cancel out: the dot product 8 over the squared length 4 is 2, and 2
    // * (0, 2, 0) = (0, 4, 0).
    EXPECT_TRUE(VecNear(Vector3::Project({3, 4, 5}, {0, 2, 0}), {0, 4, 0}));
    EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::zero()), Vector3::zero());
    EXPECT_TRUE(VecNear(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::up()), {3, 0, 5}));
    EXPECT_TRUE(VecNear(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
    EXPECT_TRUE(VecNear(Vector3::ClampMagnitude({0, 0, 10}, 2), {0, 0, 2}));
    EXPECT_TRUE(VecNear(Vector3::ClampMagnitude({0, 0, 1}, 2), {0, 0, 1}));
    EXPECT_TRUE(VecNear(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4), {0, 0, 4}));
    EXPECT_TRUE(VecNear(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 40), {0, 0, 10}));
    // The factor is clamped to 1; unclamped, 1.5 would give (3, 6, 9).
    EXPECT_TRUE(VecNear(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {2, 4, 6}));
    EXPECT_TRUE(VecNear(Vector3::Scale({1, 2, 3}, {2, 3, 4}), {2, 6, 12}));
}

TEST(Vector3, RotateTowardsTurnsByTheGivenAngle) {
    // The angle limit is in radians, unlike Quaternion::RotateTowards. Length moves separately,
    // from 1 towards 3 by at most 1, hence 2.
    const Vector3 r =
        Vector3::RotateTowards(Vector3::forward(), Vector3::right() * 3.0f, 30.0f * kDeg2Rad, 1.0f);
    EXPECT_NEAR(Vector3::Angle(r, Vector3::forward()), 30.0f, 1e-3f);
    EXPECT_NEAR(r.magnitude(), 2.0f, 1e-5f);
    EXPECT_NEAR(
        Vector3::Angle(Vector3::Slerp(Vector3::forward(), Vector3::right(), 0.5f), Vector3::forward()), 45.0f,
        1e-3f);
}

TEST(Vector3, SmoothDampAlongAnAxisMatchesTheScalarForm) {
    // Each form keeps its own velocity, which a call updates and the next one reads, so any
    // difference would build up over the 30 steps.
    Vector3 vel{};
    float scalarVel = 0.0f;
    Vector3 pos{-2, 0, 0};
    float scalar = -2.0f;
    for (int i = 0; i < 30; ++i) {
        pos = Vector3::SmoothDamp(pos, {8, 0, 0}, vel, 0.4f, 5.0f, 0.05f);
        scalar = SmoothDamp(scalar, 8.0f, scalarVel, 0.4f, 5.0f, 0.05f);
        ASSERT_NEAR(pos.x, scalar, 1e-4f) << "step " << i;
        ASSERT_NEAR(vel.x, scalarVel, 1e-3f);
        ASSERT_EQ(pos.y, 0.0f);
    }
    // Overshoot is cut at the target.
    vel = {0, 0, 100};
    EXPECT_EQ(Vector3::SmoothDamp({0, 0, 0}, {0, 0, 1}, vel, 1.0f, 0.1f), (Vector3{0, 0, 1}));
    // The velocity is cleared as well, or the next step would carry on past the target.
    EXPECT_EQ(vel, Vector3::zero());
}

TEST(Vector2, BasicsAndConversions) {
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
    EXPECT_EQ(Vector2::Perpendicular(Vector2::right()), Vector2::up());
    EXPECT_EQ(ToVector3(Vector2{1, 2}, 3), (Vector3{1, 2, 3}));
    EXPECT_EQ(ToVector2(Vector3{1, 2, 3}), (Vector2{1, 2}));
    // This conversion drops y and puts z in the second component, giving (1, 3).
    EXPECT_EQ(ToVector2XZ(Vector3{1, 2, 3}), (Vector2{1, 3}));
    EXPECT_EQ(ToVector3(ToVector4(Vector3{1, 2, 3}, 1)), (Vector3{1, 2, 3}));
    // One infinite component is enough to make the whole vector not finite.
    EXPECT_FALSE(IsFinite(Vector3{0, kInfinity, 0}));
    EXPECT_TRUE(IsFinite(Vector2{1, 2}));
}

} // namespace
} // namespace engine
