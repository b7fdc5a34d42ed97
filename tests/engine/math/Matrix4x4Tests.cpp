/*
 * Checks the conventions of Matrix4x4 by pushing known points through its matrices and comparing
 * the results with hand-worked values. Storage order comes first, then scale-rotate-translate
 * composition, inversion, projection into a -1 to 1 depth range, and view matrices. Matrices are
 * compared through MatNear and points through VecNear, with tolerances for rounding. Each test
 * builds its own matrices, so the tests share no state and can run in any order.
 */
#include "MathTestUtil.h"

namespace engine {
namespace {

::testing::AssertionResult MatNear(const Matrix4x4& a, const Matrix4x4& b, float tol) {
    for (int i = 0; i < 16; ++i) {
        // The test is written as a negated <= so that a NaN element fails: any comparison with NaN
        // is false, and a plain > would let it pass.
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

TEST(Matrix4x4, StorageIsColumnMajor) {
    const Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    EXPECT_EQ(t(0, 3), 1.0f);
    // An element's index is column * 4 + row, so row 0 of column 3 is m[12] and row 2 is m[14].
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_EQ(t.GetColumn(3), (Vector4{1, 2, 3, 1}));
    EXPECT_EQ(t.transpose().GetRow(3), (Vector4{1, 2, 3, 1}));
    Matrix4x4 s = Matrix4x4::identity();
    s.SetColumn(1, {5, 6, 7, 8});
    EXPECT_EQ(s(2, 1), 7.0f);
    EXPECT_TRUE(Matrix4x4::identity().isIdentity());
}

TEST(Matrix4x4, TrsMovesPointsScaleThenRotateThenTranslate) {
    const Vector3 pos{1, 2, 3};
    const Quaternion rot = Quaternion::Euler(10, 90, 0);
    const Vector3 scale{2, 3, 0.5f};
    const Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    // Worked by hand: forward (0, 0, 1) scales to (0, 0, 2), the quarter turn about up takes it to
    // (2, 0, 0), and adding pos gives (3, 2, 3).
    EXPECT_TRUE(VecNear(Matrix4x4::TRS(pos, Quaternion::AngleAxis(90, Vector3::up()), Vector3::one() * 2.0f)
                            .MultiplyPoint(Vector3::forward()),
                        {3, 2, 3}));
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-2, 5, 1}, {0.5f, -0.5f, 9}};
    for (const Vector3& p : points) {
        const Vector3 expected = rot * Vector3::Scale(scale, p) + pos;
        EXPECT_TRUE(VecNear(m.MultiplyPoint(p), expected, 1e-4f)) << p;
        EXPECT_TRUE(VecNear(m.MultiplyPoint3x4(p), expected, 1e-4f)) << p;
        // A vector is a direction, so the translation must not be added to it.
        EXPECT_TRUE(VecNear(m.MultiplyVector(p), rot * Vector3::Scale(scale, p), 1e-4f)) << p;
    }
    EXPECT_TRUE(
        MatNear(m, Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale), 1e-5f));
    EXPECT_TRUE(VecNear(m.GetPosition(), pos));
    EXPECT_TRUE(VecNear(m.lossyScale(), scale, 1e-5f));
    EXPECT_TRUE(SameRotation(m.rotation(), rot));
    // The determinant is the product of the scales, 2 * 3 * 0.5 = 3; rotation and translation do
    // not change it.
    EXPECT_NEAR(m.determinant(), 3.0f, 1e-4f);
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentity) {
    // The perspective case has a bottom row other than 0, 0, 0, 1, so an inverse that handled just
    // affine matrices would fail here.
    const Matrix4x4 cases[] = {
        Matrix4x4::TRS({4, -1, 7}, Quaternion::Euler(33, 120, -15), {2, 0.5f, 3}),
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000.0f),
        Matrix4x4::Ortho(-4, 6, -2, 3, 0.1f, 50),
        Matrix4x4::LookAtView({3, 2, -5}, {0, 1, 0}),
    };
    for (const Matrix4x4& m : cases) {
        EXPECT_TRUE(MatNear(m.inverse() * m, Matrix4x4::identity(), 1e-4f));
        EXPECT_TRUE(MatNear(m * m.inverse(), Matrix4x4::identity(), 1e-4f));
    }
    // A zero y scale flattens space and cannot be undone: TryInverse reports false, out still
    // holds identity, and inverse() gives the zero matrix.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    Matrix4x4 out = Matrix4x4::identity();
    EXPECT_FALSE(singular.TryInverse(out));
    EXPECT_TRUE(out.isIdentity());
    EXPECT_EQ(singular.inverse(), Matrix4x4::zero());
    Matrix4x4 bad = Matrix4x4::identity();
    bad.m[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bad.inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToMinusOneAndOne) {
    const float n = 0.3f, f = 500.0f;
    const Matrix4x4 p = Matrix4x4::Perspective(60, 2.0f, n, f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -n}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -f}).z, 1.0f, 1e-4f);
    // The top edge of the view at depth d sits at y = d tan(30 deg).
    const float d = 10.0f;
    EXPECT_NEAR(p.MultiplyPoint({0, d * std::tan(30 * kDeg2Rad), -d}).y, 1.0f, 1e-5f);
    // Aspect 2 doubles the half width: at depth 10 the half height is about 5.77, so the right
    // edge sits at x = 11.55.
    EXPECT_NEAR(p.MultiplyPoint({2 * d * std::tan(30 * kDeg2Rad), 0, -d}).x, 1.0f, 1e-5f);

    // The bounds are off centre, so the two opposite corners check the offset as well as the
    // scale: x = -4 goes to -1 and x = 6 to 1.
    const Matrix4x4 o = Matrix4x4::Ortho(-4, 6, -2, 3, 0.5f, 50);
    EXPECT_TRUE(VecNear(o.MultiplyPoint({-4, -2, -0.5f}), {-1, -1, -1}));
    EXPECT_TRUE(VecNear(o.MultiplyPoint({6, 3, -50}), {1, 1, 1}));
}

TEST(Matrix4x4, ViewFlipsZSoTheCameraLooksDownGlMinusZ) {
    // Camera in the world looking along world +x; its right is world -z.
    const Vector3 eye{5, 1, 2};
    const Matrix4x4 view = Matrix4x4::LookAtView(eye, eye + Vector3::right());
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye), Vector3::zero(), 1e-5f));
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + Vector3::right() * 4.0f), {0, 0, -4}, 1e-5f));
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + Vector3::back()), {1, 0, 0}, 1e-5f));
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + Vector3::up()), {0, 1, 0}, 1e-5f));
    const Matrix4x4 vp = Matrix4x4::Perspective(60, 1.0f, 0.3f, 100.0f) * view;
    const Vector3 ndc = vp.MultiplyPoint(eye + Vector3::right() * 10.0f + Vector3::back() + Vector3::up());
    EXPECT_GT(ndc.x, 0.0f) << "camera's right shows on the screen's right";
    EXPECT_GT(ndc.y, 0.0f);
    EXPECT_NEAR(vp.MultiplyPoint(eye + Vector3::right() * 0.3f).z, -1.0f, 1e-4f);
    EXPECT_TRUE(MatNear(Matrix4x4::ViewMatrix(eye, Quaternion::Euler(0, 90, 0)), view, 1e-5f));
    // The inverse of the camera's own transform leaves forward on +z; the z flip stands on the
    // left because it must be applied last.
    EXPECT_TRUE(MatNear(view,
                        Matrix4x4::Scale({1, 1, -1}) *
                            Matrix4x4::TRS(eye, Quaternion::Euler(0, 90, 0), Vector3::one()).inverse(),
                        1e-5f));
}

TEST(Matrix4x4, MultiplyPointDividesByW) {
    Matrix4x4 m = Matrix4x4::identity();
    m(3, 3) = 2.0f;
    // The bottom row gives w = 2, so MultiplyPoint halves the result. MultiplyPoint3x4 skips that
    // row, and the Vector4 product returns w undivided.
    EXPECT_TRUE(VecNear(m.MultiplyPoint({2, 4, 6}), {1, 2, 3}));
    EXPECT_TRUE(VecNear(m.MultiplyPoint3x4({2, 4, 6}), {2, 4, 6}));
    EXPECT_EQ((m * Vector4{2, 4, 6, 1}), (Vector4{2, 4, 6, 2}));
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f, 1e-5f);
}

} // namespace
} // namespace engine
