// Queries against boxes, spheres and capsules of any size hit the true surface point.
#include "PhysicsFixture.h"

#include "engine/physics/Physics.h"

#include <cmath>
#include <string>
#include <vector>

namespace physics_test {

namespace {

constexpr float kPointTol = 1e-3f; // metres

struct Probe {
    Vector3 origin, dir;
    Vector3 target; ///< true hit point of a ray on the top face
    Vector3 normal; ///< true face normal
    float distance; ///< true ray distance
};

/// A ray toward a point on the box's top face, starting `height` above the face's plane and
/// leaning `lean` degrees from the face normal (about an axis in the face).
Probe Aim(const Vector3& centre, const Quaternion& rot, const Vector3& half, float height, float lean) {
    Probe p;
    const Vector3 local{0.3f * half.x, half.y, -0.2f * half.z};
    p.target = centre + rot * local;
    p.normal = rot * Vector3::up();
    const Vector3 tangent = rot * Vector3{1, 0, 1}.normalized();
    const double a = lean * 3.14159265358979 / 180.0;
    p.dir = (p.normal * static_cast<float>(-std::cos(a)) + tangent * static_cast<float>(std::sin(a)))
                .normalized();
    p.distance = static_cast<float>(height / std::cos(a));
    p.origin = p.target - p.dir * p.distance;
    return p;
}

} // namespace

class QueryPrecisionTest : public PhysicsFixture {
protected:
    /// A static box of side `side` (2 m thick, like the ground tiles; a cube when smaller) whose top face
    /// centre is at `top`.
    SceneObject* Slab(float side, const Vector3& top, const Quaternion& rot, Vector3& half) {
        half = {0.5f * side, 0.5f * std::min(side, 2.0f), 0.5f * side};
        SceneObject* g = SceneObject::Create("Slab");
        g->transform().SetPositionAndRotation(top - rot * Vector3{0, half.y, 0}, rot);
        g->AddComponent<BoxCollider>()->setSize(half * 2.0f);
        return g;
    }
};

TEST_F(QueryPrecisionTest, RaysHitBoxesOfAnySizeAtTheTrueSurfacePoint) {
    const float sides[] = {1.0f, 200.0f, 1200.0f, 4000.0f};
    const float heights[] = {0.1f, 0.37f, 1.0f, 50.0f, 500.0f};
    const float leans[] = {0.0f, 30.0f, 60.0f};
    struct Pose {
        Vector3 top;
        Quaternion rot;
        const char* name;
    };
    const Pose poses[] = {{{0, 0, 0}, Quaternion::identity(), ""},
                          {{600, 0, -600}, Quaternion::identity(), " (offset)"},
                          {{350, -12, -80}, Quaternion::Euler(4, 25, -3), " (tilted)"}};
    for (const Pose& pose : poses) {
        for (float side : sides) {
            Vector3 half;
            SceneObject* slab = Slab(side, pose.top, pose.rot, half);
            const Collider* box = slab->GetComponent<BoxCollider>();
            for (float height : heights) {
                for (float lean : leans) {
                    const Probe p = Aim(slab->transform().position(), pose.rot, half, height, lean);
                    const std::string what = "side " + std::to_string(side) + " height " +
                                             std::to_string(height) + " lean " + std::to_string(lean) +
                                             pose.name;
                    RaycastHit hit;
                    if (!Physics::Raycast(p.origin, p.dir, hit)) {
                        ADD_FAILURE() << "ray missed: " << what;
                        continue;
                    }
                    EXPECT_LT(Vector3::Distance(hit.point, p.target), kPointTol) << what;
                    EXPECT_NEAR(hit.distance, p.distance, kPointTol) << what;
                    EXPECT_GT(Vector3::Dot(hit.normal, p.normal), 0.9999f) << what;
                    EXPECT_EQ(hit.collider.get(), box) << what;

                    const auto all = Physics::RaycastAll(p.origin, p.dir, p.distance + 5.0f);
                    EXPECT_EQ(all.size(), 1u) << what;
                    if (!all.empty()) {
                        EXPECT_LT(Vector3::Distance(all[0].point, p.target), kPointTol) << what;
                    }

                    EXPECT_TRUE(Physics::Linecast(p.origin, p.target + p.dir * 0.01f, hit)) << what;
                    EXPECT_NEAR(hit.distance, p.distance, kPointTol) << what;
                    EXPECT_FALSE(Physics::Linecast(p.origin, p.target - p.dir * 0.01f)) << what;

                    // A sphere meets the face when its centre is `r` above the plane.
                    const float r = 0.08f;
                    const float travel = p.distance * (height - r) / height;
                    if (!Physics::SphereCast(p.origin, r, p.dir, hit)) {
                        ADD_FAILURE() << "sphere missed: " << what;
                        continue;
                    }
                    EXPECT_NEAR(hit.distance, travel, kPointTol) << what;
                    const Vector3 contact = p.origin + p.dir * travel - p.normal * r;
                    EXPECT_LT(Vector3::Distance(hit.point, contact), kPointTol) << what;
                    EXPECT_GT(Vector3::Dot(hit.normal, p.normal), 0.9999f) << what;
                }
            }
            SceneObject::Destroy(slab);
            world.Step(kDt);
        }
    }
}

TEST_F(QueryPrecisionTest, SphereCastsMeetEdgesAndCornersOfLargeBoxes) {
    Vector3 half;
    Slab(4000.0f, {0, 0, 0}, Quaternion::identity(), half);
    RaycastHit hit;
    // Past the edge at x = +2000 a sphere of 0.5 m moving down meets the edge, not the face.
    ASSERT_TRUE(Physics::SphereCast({2000.3f, 10, 0}, 0.5f, {0, -1, 0}, hit));
    const float drop = 10.0f - std::sqrt(0.25f - 0.09f); // centre ends 0.4 m above the edge
    EXPECT_NEAR(hit.distance, drop, kPointTol);
    EXPECT_LT(Vector3::Distance(hit.point, {2000, 0, 0}), kPointTol);
    EXPECT_NEAR(hit.normal.x, 0.6f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 0.8f, 1e-3f);
    // Diagonally past a corner.
    ASSERT_TRUE(Physics::SphereCast({2000.2f, 10, 2000.2f}, 0.5f, {0, -1, 0}, hit));
    const float cornerDrop = 10.0f - std::sqrt(0.25f - 0.08f);
    EXPECT_NEAR(hit.distance, cornerDrop, kPointTol);
    EXPECT_LT(Vector3::Distance(hit.point, {2000, 0, 2000}), kPointTol);
    // Clear of the corner.
    EXPECT_FALSE(Physics::SphereCast({2000.4f, 10, 2000.4f}, 0.5f, {0, -1, 0}, hit));
}

TEST_F(QueryPrecisionTest, SpheresAndCapsulesAreHitExactly) {
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().setPosition({0, 0, 0});
    ball->AddComponent<SphereCollider>()->setRadius(1500.0f);
    SceneObject* pill = SceneObject::Create("Pill");
    pill->transform().SetPositionAndRotation({5000, 0, 0}, Quaternion::Euler(0, 0, 90)); // lying along x
    auto* cap = pill->AddComponent<CapsuleCollider>();
    cap->setRadius(2.0f);
    cap->setHeight(600.0f);
    RaycastHit hit;
    for (float height : {0.1f, 0.37f, 50.0f}) {
        ASSERT_TRUE(Physics::Raycast({0, 1500 + height, 0}, {0, -1, 0}, hit)) << height;
        EXPECT_NEAR(hit.point.y, 1500.0f, kPointTol) << height;
        EXPECT_NEAR(hit.distance, height, kPointTol) << height;
        // Along a slant onto the sphere: the true point from the quadratic in double.
        const Vector3 o{900, 1300 + height, 100}, d = Vector3{-0.3f, -1, 0.2f}.normalized();
        const double b = Vector3::Dot(o, d), c = double(Vector3::Dot(o, o)) - 1500.0 * 1500.0;
        const float t = static_cast<float>(-b - std::sqrt(b * b - c));
        ASSERT_TRUE(Physics::Raycast(o, d, hit)) << height;
        EXPECT_NEAR(hit.distance, t, kPointTol) << height;
        EXPECT_NEAR(hit.point.magnitude(), 1500.0f, kPointTol) << height;
        // The capsule's side and its rounded end.
        ASSERT_TRUE(Physics::Raycast({5100, 2 + height, 0}, {0, -1, 0}, hit)) << height;
        EXPECT_NEAR(hit.point.y, 2.0f, kPointTol) << height;
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f) << height;
        ASSERT_TRUE(Physics::Raycast({5298 + 1.2f, 10, 0}, {0, -1, 0}, hit)) << height;
        EXPECT_NEAR(hit.point.y, 1.6f, kPointTol) << height; // sqrt(4 - 1.44)
    }
    // A sphere cast onto the big sphere meets it where the centres are r1 + r2 apart.
    ASSERT_TRUE(Physics::SphereCast({0, 1600, 0}, 1.0f, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 99.0f, kPointTol);
    EXPECT_NEAR(hit.point.y, 1500.0f, kPointTol);
}

TEST_F(QueryPrecisionTest, HitsOnABodyNameTheChildColliderAndTheBody) {
    RigidBody* body = Box({0, 10, 0});
    body->setIsKinematic(true);
    SceneObject* arm = SceneObject::Create("Arm");
    arm->transform().SetParent(&body->transform(), false);
    arm->transform().setLocalPosition({5, 0, 0});
    auto* armBox = arm->AddComponent<BoxCollider>();
    armBox->setSize({2, 2, 2});
    auto* ball = body->sceneObject().AddComponent<SphereCollider>();
    ball->setCenter({-5, 0, 0});
    ball->setRadius(1.0f);
    world.Step(kDt);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({5.5f, 20, 0.5f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider.get(), armBox);
    EXPECT_EQ(hit.rigidbody.get(), body);
    EXPECT_NEAR(hit.point.y, 11.0f, kPointTol);
    ASSERT_TRUE(Physics::SphereCast({-5, 20, 0}, 0.5f, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider.get(), ball);
    EXPECT_NEAR(hit.distance, 8.5f, kPointTol);
    EXPECT_NEAR(hit.point.y, 11.0f, kPointTol);
    const auto all = Physics::RaycastAll({-20, 10, 0}, {1, 0, 0});
    ASSERT_EQ(all.size(), 3u); // the ball, the body's own box, the arm
    EXPECT_EQ(all[0].collider.get(), ball);
    EXPECT_NEAR(all[0].distance, 14.0f, kPointTol);
    EXPECT_EQ(all[2].collider.get(), armBox);
    EXPECT_NEAR(all[2].distance, 24.0f, kPointTol);
}

// Rays and sweeps that start inside a shape do not report that shape: they find what lies
// beyond it (a probe from inside a car's body still sees the ground).
TEST_F(QueryPrecisionTest, QueriesStartingInsideAShapeIgnoreIt) {
    Vector3 half;
    Slab(1200.0f, {0, 0, 0}, Quaternion::identity(), half);
    SceneObject* crate = SceneObject::Create("Crate");
    crate->transform().setPosition({0, 5, 0});
    crate->AddComponent<BoxCollider>()->setSize({4, 4, 4});
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().setPosition({30, 5, 0});
    ball->AddComponent<SphereCollider>()->setRadius(2.0f);
    RaycastHit hit;
    for (float x : {0.0f, 30.0f}) {
        ASSERT_TRUE(Physics::Raycast({x, 5, 0}, {0, -1, 0}, hit)) << x;
        EXPECT_NEAR(hit.distance, 5.0f, kPointTol) << x;
        EXPECT_EQ(Physics::RaycastAll({x, 5, 0}, {0, -1, 0}).size(), 1u) << x;
        ASSERT_TRUE(Physics::SphereCast({x, 5, 0}, 0.5f, {0, -1, 0}, hit)) << x;
        EXPECT_NEAR(hit.distance, 4.5f, kPointTol) << x;
    }
    // A query that ends before leaving the shape it starts in finds nothing.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 1.5f));
    EXPECT_FALSE(Physics::Linecast({0, -0.05f, 0}, {0, -1.5f, 0}));
    EXPECT_FALSE(Physics::SphereCast({30, 5, 0}, 0.5f, {1, 0, 0}, hit, 1.0f));
}

} // namespace physics_test
