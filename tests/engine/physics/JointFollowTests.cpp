// A joint with connected mass scale 0 on a moving, turning connected body: the jointed body is
// carried along at the connected body's speed without pushing it back.
#include "PhysicsFixture.h"

#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"

#include <functional>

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

// A held part with its collider off: kinematic, shapeless and carried by the body above it, so it
// takes no part in the step. Whatever reads it between steps sees the carrier's motion where it is,
// and once let go it leaves at that velocity (then only gravity acts: g dt per step).
TEST_F(JointFollow, AShapelessCarriedBodyReadsTheCarriersMotionWhereItIsAndLeavesWithIt) {
    struct Case {
        Vector3 velocity;
        Vector3 spin; ///< rad/s
    } cases[] = {
        {{0, 0, 14}, {}},           // 50 km/h straight on
        {{0, 0, 14}, {0, 0.7f, 0}}, // turning
        {{3, 0, -8}, {0.2f, 0, 0.4f}},
    };
    float x = 0;
    for (const Case& c : cases) {
        RigidBody* carrier = Box({x, 5, 0}, {1.8f, 0.5f, 4.0f}, 1500.0f, "Carrier");
        carrier->setUseGravity(false);
        carrier->setDrag(0.0f);
        SceneObject* held = SceneObject::Create("Held");
        held->transform().SetParent(&carrier->transform(), false);
        held->transform().setLocalPosition({-0.9f, 0.2f, 1.1f});
        RigidBody* part = held->AddComponent<RigidBody>();
        part->setMass(35.0f);
        part->setDrag(0.0f);
        part->setIsKinematic(true);
        carrier->setVelocity(c.velocity);
        carrier->setAngularVelocity(c.spin);
        Seconds(1.0f);
        const Vector3 at = carrier->transform().TransformPoint({-0.9f, 0.2f, 1.1f});
        EXPECT_LT((part->position() - at).magnitude(), 1e-4f) << x;
        EXPECT_LT((part->worldCenterOfMass() - at).magnitude(), 1e-3f) << x;
        const Vector3 carried = carrier->GetPointVelocity(part->worldCenterOfMass());
        EXPECT_LT((part->velocity() - carried).magnitude(), 1e-3f) << x;
        EXPECT_LT((part->angularVelocity() - carrier->angularVelocity()).magnitude(), 1e-4f) << x;
        part->setIsKinematic(false);
        Steps(1);
        const Vector3 change = part->velocity() - carried;
        EXPECT_NEAR(change.y, -kG * kDt, 0.01f) << x;
        EXPECT_LT(Vector3(change.x, 0, change.z).magnitude(), 0.01f) << x;
        x += 20.0f;
    }
}

// A welded part: a 35 kg body with its collider off, held to a 1.5 t carrier by a joint with all
// six motions locked, connected mass scale 0 and no break limit. Its only possible motion is the
// carrier's, so it must ride with it exactly (not a step behind, not sagging under its weight) and
// never pull on it; any change that ends the weld lets it go at the speed it had as part of the
// carrier, after which it is an ordinary body again.
struct Welded {
    RigidBody* carrier = nullptr;
    RigidBody* part = nullptr;
    BoxCollider* collider = nullptr;
    ConfigurableJoint* joint = nullptr;
};

class Weld : public PhysicsFixture {
protected:
    Welded Make(float x) {
        Welded w;
        w.carrier = Box({x, 5, 0}, {1.8f, 0.5f, 4.0f}, 1500.0f, "Carrier");
        w.carrier->setUseGravity(false);
        w.carrier->setDrag(0.0f);
        w.part = Box({x - 1.0f, 5.2f, 0.6f}, {0.06f, 0.5f, 1.0f}, 35.0f, "Part");
        w.part->setDrag(0.0f);
        w.collider = w.part->GetComponent<BoxCollider>();
        w.collider->setEnabled(false);
        w.joint = w.part->sceneObject().AddComponent<ConfigurableJoint>();
        w.joint->xMotion = w.joint->yMotion = w.joint->zMotion = ConfigurableJointMotion::Locked;
        w.joint->angularXMotion = w.joint->angularYMotion = w.joint->angularZMotion =
            ConfigurableJointMotion::Locked;
        w.joint->anchor = {0, 0, 0.5f}; // the front edge: a hinge about x once loosened
        w.joint->connectedBody = w.carrier;
        w.joint->connectedMassScale = 0.0f;
        w.joint->Rebuild();
        Steps(1);
        return w;
    }
    static Vector3 OnCarrier(const Welded& w) {
        return w.carrier->transform().InverseTransformPoint(w.part->position());
    }
    static float TurnOnCarrier(const Welded& w, const Quaternion& start) {
        return Quaternion::Angle(Quaternion::Inverse(w.carrier->rotation()) * w.part->rotation(), start);
    }
};

TEST_F(Weld, AWeldedPartRidesExactlyWithItsCarrierThroughADrive) {
    Welded w = Make(0);
    const Vector3 local = OnCarrier(w);
    const Quaternion turn = Quaternion::Inverse(w.carrier->rotation()) * w.part->rotation();
    // Two seconds of driving: accelerating to 20 m/s, turning at up to 0.6 rad/s, a bump upward.
    for (int i = 0; i < 100; ++i) {
        const float t = i * kDt;
        w.carrier->setVelocity(w.carrier->rotation() * Vector3{0, t < 1.0f ? 0.5f : 0.0f, 10.0f * t});
        w.carrier->setAngularVelocity({0, 0.3f * t, 0});
        Steps(1);
        ASSERT_LT((OnCarrier(w) - local).magnitude(), 1e-4f) << "step " << i;
        ASSERT_LT(TurnOnCarrier(w, turn), 0.01f) << "step " << i;
        ASSERT_LT((w.part->velocity() - w.carrier->GetPointVelocity(w.part->worldCenterOfMass())).magnitude(),
                  1e-3f)
            << "step " << i;
        ASSERT_LT((w.part->angularVelocity() - w.carrier->angularVelocity()).magnitude(), 1e-4f);
    }
    EXPECT_NEAR(w.carrier->velocity().y, 0.0f, 1e-4f) << "its 35 kg never pull the carrier down";
    // The transform shows the same pose (what renderers and behaviours read).
    EXPECT_LT((w.part->transform().position() - w.part->position()).magnitude(), 1e-5f);
    // Its collider is off, so nothing finds it.
    EXPECT_FALSE(Physics::Raycast(w.part->position() + Vector3{0, 3, 0}, Vector3::down(), 2.9f));
}

TEST_F(Weld, EndingTheWeldLetsThePartGoAtItsSpeedOnTheCarrierAsAnOrdinaryBody) {
    struct Case {
        const char* name;
        std::function<void(Welded&)> end;
        /// What the ordinary body does in the following second (the carrier at 14 m/s, no spin).
        std::function<void(Welded&, const Vector3& local, const Quaternion& turn)> check;
    } cases[] = {
        {"a motion loosened",
         [](Welded& w) {
             w.joint->angularXMotion = ConfigurableJointMotion::Free;
             w.joint->Rebuild();
         },
         [](Welded& w, const Vector3&, const Quaternion& turn) {
             EXPECT_GT(TurnOnCarrier(w, turn), 10.0f) << "it swings down about its front edge";
             const Vector3 hinge = w.part->transform().TransformPoint(w.joint->anchor);
             EXPECT_LT((w.carrier->transform().InverseTransformPoint(hinge) -
                        w.carrier->transform().InverseTransformPoint(
                            w.carrier->transform().TransformPoint(w.joint->connectedAnchor)))
                           .magnitude(),
                       0.02f);
         }},
        {"the joint destroyed", [](Welded& w) { Object::DestroyImmediate(w.joint); },
         [](Welded& w, const Vector3& local, const Quaternion&) {
             EXPECT_NEAR(local.y - OnCarrier(w).y, 0.5f * kG * 1.0f, 0.05f * kG) << "a free fall, g t^2 / 2";
             EXPECT_NEAR(OnCarrier(w).z, local.z, 0.01f) << "keeping the carrier's 14 m/s";
         }},
        {"its collider switched on", [](Welded& w) { w.collider->setEnabled(true); },
         [](Welded& w, const Vector3& local, const Quaternion&) {
             EXPECT_LT((OnCarrier(w) - local).magnitude(), 0.02f) << "held by the solved joint";
             EXPECT_TRUE(Physics::Raycast(w.part->position() + Vector3{0, 3, 0}, Vector3::down(), 2.9f))
                 << "and it can be hit";
         }},
        {"the connected mass scale raised",
         [](Welded& w) {
             w.joint->connectedMassScale = 1.0f;
             w.joint->Rebuild();
         },
         [](Welded& w, const Vector3&, const Quaternion&) {
             // The carrier now carries the part's weight: a = 35 / 1535 × g downward.
             EXPECT_NEAR(w.carrier->velocity().y, -35.0f / 1535.0f * kG, 0.05f);
         }},
        {"a break force set",
         [](Welded& w) {
             w.joint->breakForce = 1e6f;
             w.joint->Rebuild();
         },
         [](Welded& w, const Vector3& local, const Quaternion&) {
             EXPECT_NEAR(w.joint->currentForce().magnitude(), 35.0f * kG, 0.1f * 35.0f * kG)
                 << "the joint holds its weight";
             EXPECT_LT((OnCarrier(w) - local).magnitude(), 0.02f);
         }},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Welded w = Make(x);
        x += 20.0f;
        w.carrier->setVelocity({0, 0, 14});
        Steps(5);
        const Vector3 local = OnCarrier(w);
        const Quaternion turn = Quaternion::Inverse(w.carrier->rotation()) * w.part->rotation();
        c.end(w);
        Steps(1);
        // Let go at 14 m/s, not from rest (that would lag 0.28 m in the step).
        EXPECT_LT((OnCarrier(w) - local).magnitude(), 0.01f);
        Steps(49);
        c.check(w, local, turn);
    }
}

} // namespace
} // namespace physics_test
