// Where colliders belong as bodies and colliders come, go and move between objects, and what that
// costs: a change to one object looks at that object's colliders, not at every collider in the
// world (a world of many vehicles, each starting its parts, grew quadratically otherwise).
#include "PhysicsFixture.h"

#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"

namespace physics_test {
namespace {

using Attachment = PhysicsFixture;

/// A 1,500 kg carrier with a 35 kg part below it, held by a locked joint as a vehicle's door is.
struct Carrier {
    RigidBody* body = nullptr;
    RigidBody* part = nullptr;
    BoxCollider* partBox = nullptr;
    ConfigurableJoint* joint = nullptr;
};

Carrier MakeCarrier(const Vector3& at) {
    Carrier c;
    SceneObject* o = SceneObject::Create("Carrier");
    o->transform().setPosition(at);
    o->AddComponent<BoxCollider>()->setSize({1.8f, 0.5f, 4.0f});
    c.body = o->AddComponent<RigidBody>();
    c.body->setMass(1500.0f);
    c.body->setUseGravity(false);
    SceneObject* p = SceneObject::Create("Part");
    p->transform().SetParent(&o->transform(), false);
    p->transform().setLocalPosition({-0.9f, 0, 0.5f});
    c.partBox = p->AddComponent<BoxCollider>();
    c.partBox->setSize({0.06f, 0.5f, 1.0f});
    c.part = p->AddComponent<RigidBody>();
    c.part->setMass(35.0f);
    c.joint = p->AddComponent<ConfigurableJoint>();
    c.joint->connectedBody = c.body;
    c.joint->xMotion = c.joint->yMotion = c.joint->zMotion = ConfigurableJointMotion::Locked;
    c.joint->angularXMotion = c.joint->angularYMotion = c.joint->angularZMotion =
        ConfigurableJointMotion::Locked;
    c.joint->Rebuild();
    return c;
}

TEST_F(Attachment, StartingOnePartOrAddingOneCarrierLooksAtItsOwnCollidersOnly) {
    Ground();
    std::vector<Carrier> carriers;
    for (int i = 0; i < 300; ++i)
        carriers.push_back(
            MakeCarrier({static_cast<float>(i % 20) * 6.0f, 2, static_cast<float>(i / 20) * 8.0f}));
    Steps(1);
    // What a part does as it starts: its collider off, its joint rebuilt on the carrier. The two
    // colliders of that carrier are looked at, a few times each; a world-wide poll would look at
    // all 600.
    uint64_t before = physics.collidersExamined();
    carriers[150].partBox->setEnabled(false);
    carriers[150].joint->connectedMassScale = 0.0f;
    carriers[150].joint->Rebuild();
    Steps(1);
    EXPECT_LE(physics.collidersExamined() - before, 8u);
    // A new carrier: its part's joint settles the new carrier's two colliders only. (The step after
    // it polls the world once, as something was re-parented.)
    before = physics.collidersExamined();
    MakeCarrier({0, 2, -20});
    EXPECT_LE(physics.collidersExamined() - before, 8u);
    Steps(1);
    // And the work was done: the part no longer collides, the new carrier's part does.
    // A ray along x that ends 1 cm short of the part's centre crosses its 6 cm thick box only.
    RaycastHit hit;
    for (int i : {149, 150, 151}) {
        const Vector3 partAt = carriers[static_cast<size_t>(i)].part->position();
        EXPECT_EQ(Physics::Raycast(partAt + Vector3{-1, 0, 0}, {1, 0, 0}, hit, 0.99f), i != 150) << i;
    }
    Carrier& added = carriers.emplace_back(MakeCarrier({0, 2, -40}));
    Steps(1);
    EXPECT_TRUE(Physics::Raycast(added.part->position() + Vector3{-1, 0, 0}, {1, 0, 0}, hit, 0.99f));
    EXPECT_EQ(hit.rigidbody.get(), added.part);
}

TEST_F(Attachment, AColliderMovedToAnotherBodyBecomesPartOfIt) {
    // Two 10 kg bodies 10 m apart; a 1 m box collider moves from the first body's object to the
    // second's (same scale, so only who its ancestors are changes).
    RigidBody* a = Box({0, 5, 0}, {1, 1, 1}, 10.0f, "A");
    RigidBody* b = Box({10, 5, 0}, {1, 1, 1}, 10.0f, "B");
    a->setUseGravity(false);
    b->setUseGravity(false);
    SceneObject* extra = SceneObject::Create("Extra");
    extra->transform().SetParent(&a->transform(), false);
    extra->transform().setLocalPosition({0, 0, 2});
    extra->AddComponent<BoxCollider>()->setSize({1, 1, 1});
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 2}, {0, -1, 0}, hit, 10.0f));
    EXPECT_EQ(hit.rigidbody.get(), a);
    // Equal volumes: the centre of mass sits half way between the two boxes, 1 m along z.
    EXPECT_NEAR(a->transform().InverseTransformPoint(a->worldCenterOfMass()).z, 1.0f, 1e-3f);

    extra->transform().SetParent(&b->transform(), false);
    Steps(1);
    ASSERT_TRUE(Physics::Raycast({10, 10, 2}, {0, -1, 0}, hit, 10.0f));
    EXPECT_EQ(hit.rigidbody.get(), b);
    EXPECT_FALSE(Physics::Raycast({0, 10, 2}, {0, -1, 0}, hit, 10.0f)) << "left behind on A";
    EXPECT_NEAR(a->transform().InverseTransformPoint(a->worldCenterOfMass()).z, 0.0f, 1e-3f);
    EXPECT_NEAR(b->transform().InverseTransformPoint(b->worldCenterOfMass()).z, 1.0f, 1e-3f);
}

} // namespace
} // namespace physics_test
