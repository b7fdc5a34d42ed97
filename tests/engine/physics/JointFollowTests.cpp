// A joint with connected mass scale 0 on a moving, turning connected body: the jointed body is
// carried along at the connected body's speed without pushing it back.
#include "PhysicsFixture.h"

#include "engine/physics/Joints.h"

namespace physics_test {
namespace {

using JointFollow = PhysicsFixture;

TEST_F(JointFollow, ConnectedMassScaleZeroCarriesTheBodyAlongAtSpeedWithoutDraggingTheCarrier) {
    struct Case {
        Vector3 velocity;
        Vector3 spin; ///< rad/s
    } cases[] = {
        {{0, 0, 14}, {}},           // 50 km/h straight on
        {{0, 0, -14}, {}},          // backwards
        {{0, 0, 14}, {0, 0.5f, 0}}, // turning
    };
    float x = 0;
    for (const Case& c : cases) {
        RigidBody* carrier = Box({x, 5, 0}, {1.8f, 0.5f, 4.0f}, 1500.0f, "Carrier");
        carrier->setUseGravity(false);
        carrier->setDrag(0.0f);
        RigidBody* part = Box({x - 1.0f, 5, 0.5f}, {0.06f, 0.5f, 1.0f}, 35.0f, "Part");
        auto* j = part->sceneObject().AddComponent<FixedJoint>();
        j->connectedBody = carrier;
        j->connectedMassScale = 0.0f;
        j->Rebuild();
        Steps(1);
        const Vector3 local = carrier->transform().InverseTransformPoint(part->position());
        carrier->setVelocity(c.velocity);
        carrier->setAngularVelocity(c.spin);
        Seconds(1.0f);
        // Held where it was on the carrier (a 14 m/s lag of one step would be 0.28 m).
        EXPECT_LT((carrier->transform().InverseTransformPoint(part->position()) - local).magnitude(), 0.02f)
            << c.velocity.z << " m/s, " << c.spin.y << " rad/s";
        // The carrier keeps its motion: the part's weight and inertia do not act on it.
        EXPECT_NEAR(carrier->velocity().z, c.velocity.z, 0.01f + 0.1f * std::fabs(c.spin.y));
        EXPECT_NEAR(carrier->angularVelocity().y, c.spin.y, 1e-3f);
        x += 20.0f;
    }
}

TEST_F(JointFollow, AKinematicBodyUnderAMovingBodyIsCarriedExactlyWithIt) {
    RigidBody* carrier = Box({0, 5, 0}, {1.8f, 0.5f, 4.0f}, 1500.0f, "Carrier");
    carrier->setUseGravity(false);
    RigidBody* rider = Box({0, 0, 0}, {0.5f, 0.1f, 0.5f}, 10.0f, "Rider");
    rider->transform().SetParent(&carrier->transform(), false);
    rider->transform().setLocalPosition({0.3f, 0.4f, 1.2f});
    rider->setIsKinematic(true);
    carrier->setVelocity({0, 0, 14});
    carrier->setAngularVelocity({0, 0.7f, 0});
    Seconds(1.0f);
    EXPECT_NEAR((rider->transform().localPosition() - Vector3{0.3f, 0.4f, 1.2f}).magnitude(), 0.0f, 1e-4f);
    // The physics pose agrees with the transform (what queries and contacts see).
    EXPECT_NEAR((rider->position() - carrier->transform().TransformPoint({0.3f, 0.4f, 1.2f})).magnitude(),
                0.0f, 1e-3f);
}

} // namespace
} // namespace physics_test
