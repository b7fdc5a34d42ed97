// Placement in the hierarchy: parenting, local and world values, conversions, motion, Euler angles.
#include "engine/core/Core.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Default tolerance. Checks that pass through several scaled and turned levels use 1e-3 instead,
// because rounding adds up along the chain.
constexpr float kTol = 1e-4f;

void ExpectNear(const Vector3& a, const Vector3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
    // Compared by angle and not by component, because q and -q describe the same rotation.
    EXPECT_LT(Quaternion::Angle(a, b), 0.01f);
}

// A chain of three in which each level is turned and the upper two are scaled, the middle one
// unevenly. The world is declared first because members are built in that order and the objects
// need a current world.
struct Hierarchy : ::testing::Test {
    World world;
    SceneObject* root = SceneObject::Create("root");
    SceneObject* mid = SceneObject::Create("mid");
    SceneObject* leaf = SceneObject::Create("leaf");
    Hierarchy() {
        root->transform().setLocalPosition({1, 2, 3});
        root->transform().setLocalRotation(Quaternion::Euler(10, 40, -20));
        root->transform().setLocalScale({2, 2, 2});
        // Parented before the local values are set, so those values are relative to the parent
        // from the start.
        mid->transform().SetParent(&root->transform(), false);
        mid->transform().setLocalPosition({0, 1, 0});
        mid->transform().setLocalRotation(Quaternion::Euler(0, 90, 0));
        mid->transform().setLocalScale({1, 3, 0.5f});
        leaf->transform().SetParent(&mid->transform(), false);
        leaf->transform().setLocalPosition({0.5f, -1, 2});
        leaf->transform().setLocalRotation(Quaternion::Euler(30, 0, 15));
    }
};

TEST_F(Hierarchy, PointsAndVectorsRoundTripAndMatchTheMatrix) {
    Transform& t = leaf->transform();
    const Matrix4x4 m = t.localToWorldMatrix();
    const Matrix4x4 inv = t.worldToLocalMatrix();
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{-4, 0.5f, 7}}) {
        // The step-by-step conversion and the matrix are two routes to the same point and have to
        // agree.
        ExpectNear(t.TransformPoint(p), m.MultiplyPoint3x4(p), 1e-3f);
        ExpectNear(t.InverseTransformPoint(t.TransformPoint(p)), p, 1e-3f);
        // Here p is taken as a world point, which checks the inverse matrix on its own and not
        // just as part of a round trip.
        ExpectNear(t.InverseTransformPoint(p), inv.MultiplyPoint3x4(p), 1e-3f);
        ExpectNear(t.TransformVector(p), m.MultiplyVector(p), 1e-3f);
        ExpectNear(t.InverseTransformVector(t.TransformVector(p)), p, 1e-3f);
        ExpectNear(t.InverseTransformDirection(t.TransformDirection(p)), p, 1e-3f);
        // Rotation alone is applied, so the length survives although the parents scale by 2 and by
        // (1, 3, 0.5).
        EXPECT_NEAR(t.TransformDirection(p).magnitude(), p.magnitude(), 1e-3f) << "directions ignore scale";
    }
    ExpectNear(t.position(), m.GetPosition(), 1e-3f);
}

TEST_F(Hierarchy, ReparentKeepsWorldPlacementOrLocalValues) {
    Transform& t = leaf->transform();
    const Vector3 worldPos = t.position();
    const Quaternion worldRot = t.rotation();
    t.SetParent(&root->transform(), true);
    ExpectNear(t.position(), worldPos, 1e-3f);
    ExpectSameRotation(t.rotation(), worldRot);

    t.SetParent(nullptr, true);
    ExpectNear(t.position(), worldPos, 1e-3f);
    ExpectSameRotation(t.rotation(), worldRot);
    // Without a parent, local and world position are the same thing.
    ExpectNear(t.localPosition(), worldPos, 1e-3f);

    const Vector3 local = t.localPosition();
    // With false the local numbers stay and the world placement changes: the old position is now
    // read in the space of mid.
    t.SetParent(&mid->transform(), false);
    ExpectNear(t.localPosition(), local);
    ExpectNear(t.position(), mid->transform().TransformPoint(local), 1e-3f);
}

TEST_F(Hierarchy, LossyScaleOfUniformAndAxisAlignedChains) {
    ExpectNear(root->transform().lossyScale(), {2, 2, 2});
    // The root scales evenly, so the turn of mid does not matter: 2 * (1, 3, 0.5) = (2, 6, 1).
    ExpectNear(mid->transform().lossyScale(), {2, 6, 1});
    const Vector3 before = leaf->transform().lossyScale();
    // Detaching while keeping the world placement has to move the combined scale of the chain into
    // the local scale.
    leaf->transform().SetParent(nullptr, true);
    ExpectNear(leaf->transform().localScale(), before, 1e-3f);
}

TEST_F(Hierarchy, ParentingUnderOwnDescendantIsRefused) {
    LogCapture log;
    // Accepting this would close a loop, and walks up the parents would not end. The call leaves
    // the hierarchy as it was and logs one message.
    root->transform().SetParent(&leaf->transform());
    EXPECT_EQ(root->transform().parent(), nullptr);
    EXPECT_EQ(log.count("descendant"), 1);
    EXPECT_TRUE(leaf->transform().IsChildOf(root->transform()));
    EXPECT_EQ(leaf->transform().root(), &root->transform());
}

TEST_F(Hierarchy, SettingWorldValuesUnderAParent) {
    Transform& t = leaf->transform();
    // The value must be converted through the turned and scaled parents to a local one; stored as
    // it is, it would read back elsewhere.
    t.setPosition({5, -2, 9});
    ExpectNear(t.position(), {5, -2, 9}, 1e-3f);
    const Quaternion q = Quaternion::Euler(12, 200, 33);
    t.setRotation(q);
    ExpectSameRotation(t.rotation(), q);
}

TEST_F(Hierarchy, ChangeFlagsAndVersion) {
    leaf->transform().setHasChanged(false);
    const uint32_t v = leaf->transform().version();
    // Moving the root has to flag the whole subtree, not just its direct child.
    root->transform().Translate({1, 0, 0});
    EXPECT_TRUE(leaf->transform().hasChanged()) << "an ancestor moved";
    EXPECT_TRUE(mid->transform().hasChanged());
    // Cleared again below an unread, untouched middle: the next move still reaches it.
    leaf->transform().setHasChanged(false);
    // The flag of mid is still set from the first move. A walk that stopped at transforms already
    // flagged would miss the leaf, whose flag was cleared again.
    root->transform().Translate({1, 0, 0});
    root->transform().Translate({1, 0, 0});
    EXPECT_TRUE(leaf->transform().hasChanged());
    EXPECT_EQ(leaf->transform().version(), v) << "version counts own changes only";
    // Differs from the current local position, so it is a real change of the transform's own
    // values and raises the version.
    leaf->transform().setLocalPosition({0, 0, 0});
    EXPECT_GT(leaf->transform().version(), v);
}

TEST(TransformRules, SiblingOrderAndDetach) {
    World world;
    auto* p = SceneObject::Create("p");
    auto* a = SceneObject::Create("a");
    auto* b = SceneObject::Create("b");
    a->transform().SetParent(&p->transform());
    b->transform().SetParent(&p->transform());
    EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
    // Moves b from index 1 to 0, which pushes a back by one.
    b->transform().SetSiblingIndex(0);
    EXPECT_EQ(p->transform().GetChild(0), &b->transform());
    // An index past the last child gives null instead of failing.
    EXPECT_EQ(p->transform().GetChild(5), nullptr);
    p->transform().DetachChildren();
    EXPECT_EQ(p->transform().childCount(), 0);
    // The detached children become roots of the scene: p, a and b make three.
    EXPECT_EQ(world.activeScene().rootObjects().size(), 3u);
}

TEST(TransformRules, ParentingUnderInactiveParentDeactivates) {
    World world;
    auto* p = SceneObject::Create("p");
    auto* c = SceneObject::Create("c");
    p->SetActive(false);
    c->transform().SetParent(&p->transform());
    // The object keeps its own flag and is inactive just because of its parent. That is why
    // leaving the parent is enough to make it active again, with no call to SetActive.
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    c->transform().SetParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
}

TEST(TransformRules, NonFiniteValuesAreRefused) {
    World world;
    Transform& t = SceneObject::Create("a")->transform();
    t.setLocalPosition({1, 2, 3});
    // Starts after the valid write, so it holds messages from the refused ones alone.
    LogCapture log;
    const float nan = std::nanf("");
    t.setLocalPosition({nan, 0, 0});
    // Refused as a whole: the finite components are not taken over either.
    t.setPosition({0, kInfinity, 0});
    t.setLocalRotation({nan, 0, 0, 1});
    t.setLocalScale({nan, 1, 1});
    ExpectNear(t.localPosition(), {1, 2, 3});
    // Rotation and scale had no valid write before, so they must still hold their defaults.
    ExpectSameRotation(t.localRotation(), Quaternion::identity());
    ExpectNear(t.localScale(), {1, 1, 1});
    // Four writes were refused but one message is logged, which keeps a value that is bad on each
    // frame from flooding the log.
    EXPECT_EQ(log.count("Non-finite"), 1) << "reported once per transform";
}

TEST(TransformMotion, AxesFollowRotation) {
    World world;
    Transform& t = SceneObject::Create("a")->transform();
    // A yaw of 90 degrees carries +z onto +x and +x onto -z; up is the axis and stays.
    t.setEulerAngles({0, 90, 0});
    ExpectNear(t.forward(), {1, 0, 0});
    ExpectNear(t.right(), {0, 0, -1});
    ExpectNear(t.up(), {0, 1, 0});
    t.setEulerAngles({90, 0, 0});
    ExpectNear(t.forward(), {0, -1, 0}); // pitch down
}

TEST(TransformMotion, TranslateRotateAndRotateAround) {
    World world;
    Transform& t = SceneObject::Create("a")->transform();
    t.setEulerAngles({0, 90, 0});
    t.Translate({0, 0, 2});
    ExpectNear(t.position(), {2, 0, 0}); // self space: along its forward
    // In world space the turn is ignored, so the 2 goes to z and is added to the earlier move.
    t.Translate({0, 0, 2}, Space::World);
    ExpectNear(t.position(), {2, 0, 2});

    t.setPosition({1, 0, 0});
    t.setRotation(Quaternion::identity());
    // Both the position and the facing turn: (1, 0, 0) is carried round to (0, 0, -1), and forward
    // goes from +z to +x.
    t.RotateAround({0, 0, 0}, Vector3::up(), 90);
    ExpectNear(t.position(), {0, 0, -1});
    ExpectNear(t.forward(), {1, 0, 0});

    t.setRotation(Quaternion::Euler(0, 0, 90));
    // A turn about world axes is multiplied on the left of the current rotation, one about the
    // transform's own axes on the right. The starting roll of 90 degrees makes the two results
    // differ.
    t.Rotate({0, 90, 0}, Space::World);
    ExpectSameRotation(t.rotation(), Quaternion::Euler(0, 90, 0) * Quaternion::Euler(0, 0, 90));
    t.setRotation(Quaternion::Euler(0, 0, 90));
    t.Rotate(Vector3::up(), 90, Space::Self);
    ExpectSameRotation(t.rotation(), Quaternion::Euler(0, 0, 90) * Quaternion::Euler(0, 90, 0));
}

TEST(TransformMotion, LookAtPointsForwardAtTarget) {
    World world;
    Transform& t = SceneObject::Create("a")->transform();
    t.setPosition({1, 1, 1});
    // The offset from (1, 1, 1) is (3, 4, 0), so forward becomes (0.6, 0.8, 0).
    t.LookAt(Vector3{4, 5, 1});
    ExpectNear(t.forward(), Vector3{3, 4, 0}.normalized());
    EXPECT_NEAR(Vector3::Dot(t.right(), Vector3::up()), 0.0f, 1e-4f) << "right stays horizontal";
    const Quaternion before = t.rotation();
    t.LookAt(t.position()); // no direction: unchanged
    ExpectSameRotation(t.rotation(), before);
}

class EulerRoundTrip : public ::testing::TestWithParam<Vector3> {};

TEST_P(EulerRoundTrip, ReadsBackInRangeAndRebuildsTheRotation) {
    World world;
    auto* p = SceneObject::Create("parent");
    p->transform().setEulerAngles({0, 30, 0});
    Transform& t = SceneObject::Create("a")->transform();
    t.SetParent(&p->transform());
    const Vector3 e = GetParam();
    // Sets world angles under a parent turned by 30 degrees, so the stored local rotation differs
    // from what is asked for and read back.
    t.setEulerAngles(e);
    const Vector3 back = t.eulerAngles();
    // Each angle is reported in [0, 360), so an input of -10 cannot come back as the same number.
    for (float v : {back.x, back.y, back.z}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 360.0f);
    }
    // Compares rotations, not angles: several angle triples describe one rotation, and at a pitch
    // of 90 degrees yaw and roll turn about the same axis, so the split between them is arbitrary.
    ExpectSameRotation(Quaternion::Euler(back), Quaternion::Euler(e));
    t.setLocalEulerAngles(e);
    ExpectSameRotation(Quaternion::Euler(t.localEulerAngles()), Quaternion::Euler(e));
}

// Covers values just below a full turn, a pitch close to and exactly at 90 degrees, a pitch of
// 270, and inputs beyond one turn in both directions.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(Vector3{0, 0, 0}, Vector3{10, 20, 30}, Vector3{-10, -20, -30},
                                           Vector3{0, 359.5f, 0}, Vector3{89.9f, 45, 0}, Vector3{90, 45, 10},
                                           Vector3{270, 0, 0}, Vector3{180, 180, 180},
                                           Vector3{720, -450, 30}));

} // namespace
} // namespace engine
