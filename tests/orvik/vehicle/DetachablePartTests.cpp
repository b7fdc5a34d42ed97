// Detachable body parts: strength and the attached / loose / broken-off states, the joint held
// as authored, breaking off and the delayed switch-off, and repair.
#include "DamageFixture.h"
#include "orvik/foundation/Orvik_Inputs.h"

#include <cmath>

namespace {

using engine::ConfigurableJointMotion;
using engine::Vector3;

TEST_F(DamagePhysicsTest, APartStartsLockedOnAJointThatDoesNotPushTheVehicle) {
    auto* car = MakeCar();
    Orvik_DetachablePart* door = AddDoor(*car);
    StaticBox({0, -1, 0}, {50, 2, 50});
    Frames(2);
    engine::ConfigurableJoint* joint = door->Joint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->connectedMassScale, 0.0f);
    EXPECT_EQ(joint->angularXMotion, ConfigurableJointMotion::Locked);
    EXPECT_EQ(door->jointProperties.jointMotionAngularX, ConfigurableJointMotion::Limited);
    EXPECT_EQ(door->jointProperties.orgParent.get(), &car->transform());
    EXPECT_FALSE(door->partCollider->enabled()) << "no collisions of its own while on the car";
    EXPECT_EQ(door->orgStrength, 100.0f);
}

TEST_F(DamageTest, StrengthThresholdsLoosenAndBreakAsAuthored) {
    struct Case {
        std::vector<float> hits;
        bool breakable;
        float strength;
        bool loose, broken;
    } cases[] = {
        {{3.5f}, true, 65.0f, true, false},      // 65 ≤ 65: loose
        {{3.4f}, true, 66.0f, false, false},     //
        {{6.0f, 3.9f}, true, 1.0f, true, false}, // 9.9 in all: loose, not yet off
        {{6.0f, 4.0f}, true, 0.0f, false, true}, // 10 reaches the detach point
        {{30.0f}, false, 0.0f, true, false},     // unbreakable: stays loose at 0
    };
    for (const Case& c : cases) {
        auto* car = MakeCar();
        Orvik_DetachablePart* door = AddDoor(*car);
        door->isBreakable = c.breakable;
        Frames(1);
        for (float h : c.hits) door->OnCollision(h);
        EXPECT_FLOAT_EQ(door->strength, c.strength);
        EXPECT_EQ(door->IsLoose(), c.loose);
        EXPECT_EQ(door->broken, c.broken);
        if (c.loose) {
            EXPECT_EQ(door->Joint()->angularXMotion, ConfigurableJointMotion::Limited) << "authored freedom";
        }
        if (!c.loose && !c.broken) {
            EXPECT_EQ(door->Joint()->angularXMotion, ConfigurableJointMotion::Locked);
        }
    }
}

TEST_F(DamagePhysicsTest, ADoorHitAboveItsStrengthBreaksOffFallsAndComesBackOnRepair) {
    auto* car = MakeCar({}, {0, 0.2f, 0});
    Orvik_DetachablePart* door = AddDoor(*car);
    StaticBox({0, -1, 0}, {50, 2, 50});
    Frames(100); // settled on its wheels
    const engine::ConfigurableJoint* joint = door->Joint();
    const Vector3 hingeOnCar =
        car->transform().InverseTransformPoint(door->transform().TransformPoint(joint->anchor));

    // A side hit on the door: 10 × 10 = 100 strength, all of it.
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    ASSERT_EQ(d.GetParts().size(), 1u);
    d.OnCollisionWithRay(door->transform().position(), 10.0f);
    EXPECT_TRUE(door->broken);
    EXPECT_EQ(door->strength, 0.0f);
    EXPECT_EQ(door->transform().parent(), nullptr) << "a free body at the scene root";
    EXPECT_TRUE(door->partCollider->enabled());
    const float y0 = door->transform().position().y;
    Frames(25);
    EXPECT_EQ(door->Joint(), nullptr);
    EXPECT_LT(door->transform().position().y, y0 - 0.1f) << "it falls away";
    door->OnCollision(5.0f);
    EXPECT_EQ(door->strength, 0.0f) << "a broken-off part ignores hits";

    Frames(250); // past the 5 s switch-off
    EXPECT_FALSE(door->sceneObject().activeSelf());

    car->Repair();
    Frames(1);
    EXPECT_TRUE(door->sceneObject().activeSelf());
    EXPECT_FALSE(door->broken);
    EXPECT_EQ(door->strength, 100.0f);
    EXPECT_EQ(door->transform().parent(), &car->transform());
    EXPECT_LT((door->transform().localPosition() - door->jointProperties.orgLocalPosition).magnitude(),
              1e-4f);
    ASSERT_NE(door->Joint(), nullptr);
    EXPECT_EQ(door->Joint()->angularXMotion, ConfigurableJointMotion::Limited)
        << "the rebuilt joint as authored";
    EXPECT_EQ(door->Joint()->connectedBody.get(), car->Rigid());
    Frames(50);
    // It may swing on its hinge as authored, but the hinge stays where it was on the car.
    const Vector3 hingeNow =
        car->transform().InverseTransformPoint(door->transform().TransformPoint(door->Joint()->anchor));
    EXPECT_LT((hingeNow - hingeOnCar).magnitude(), 0.01f);
}

TEST_F(DamagePhysicsTest, AWholePartRidesExactlyWithItsCarThroughADriveAndStillLoosensBreaksAndRepairs) {
    auto* car = MakeCar({}, {0, 0.2f, 0});
    Orvik_DetachablePart* door = AddDoor(*car);
    StaticBox({0, -1, 0}, {400, 2, 400});
    auto inputs = std::make_shared<Orvik_Inputs>();
    car->OverrideInputs(inputs);
    Frames(50);
    engine::RigidBody* part = door->Rigid();
    // Where the part's physics body is on the car (the car's physics pose), against where it was
    // locked on, and its speed against the car's material there.
    auto onCar = [&] {
        const engine::RigidBody& c = *car->Rigid();
        return engine::Quaternion::Inverse(c.rotation()) * (part->position() - c.position());
    };
    Vector3 lockedAt = onCar();
    auto offCar = [&] { return (onCar() - lockedAt).magnitude(); };
    auto slip = [&] {
        return (part->velocity() - car->Rigid()->GetPointVelocity(part->worldCenterOfMass())).magnitude();
    };
    auto drive = [&](int frames, float& worstPose, float& worstSpeed) {
        worstPose = worstSpeed = 0.0f;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            worstPose = std::max(worstPose, offCar());
            worstSpeed = std::max(worstSpeed, slip());
        }
    };
    inputs->throttleInput = 1.0f;
    inputs->steerInput = 0.5f;
    float pose = 0, speed = 0;
    drive(150, pose, speed); // 3 s of a full-throttle turn
    EXPECT_GT(car->speed, 30.0f);
    EXPECT_LT(pose, 1e-4f) << "whole, it is part of the car";
    EXPECT_LT(speed, 1e-3f);

    door->OnCollision(4.0f); // loose: its hinge swings as authored
    ASSERT_TRUE(door->IsLoose());
    const engine::ConfigurableJoint* joint = door->Joint();
    const Vector3 hingeOnCar =
        car->transform().InverseTransformPoint(part->transform().TransformPoint(joint->anchor));
    float swing = 0;
    for (int i = 0; i < 50; ++i) {
        Frames(1);
        swing = std::max(swing, engine::Quaternion::Angle(part->transform().localRotation(),
                                                          door->jointProperties.orgLocalRotation));
        const Vector3 hinge =
            car->transform().InverseTransformPoint(part->transform().TransformPoint(joint->anchor));
        ASSERT_LT((hinge - hingeOnCar).magnitude(), 0.02f) << "the hinge stays on the car";
    }
    EXPECT_GT(swing, 1.0f) << "the loose door moves on its hinge in the turn";

    door->OnRepair(); // locked on again, where it was authored
    Frames(1);
    lockedAt = onCar();
    drive(50, pose, speed);
    EXPECT_LT(pose, 1e-4f);
    EXPECT_LT(speed, 1e-3f);

    door->OnCollision(10.0f); // torn off at speed
    ASSERT_TRUE(door->broken);
    const Vector3 v0 = car->Rigid()->GetPointVelocity(part->worldCenterOfMass());
    Frames(1);
    EXPECT_LT((part->velocity() - v0).magnitude(), 0.5f) << "it leaves at the car's speed there";
    inputs->throttleInput = 0.0f;
    Frames(25);
    EXPECT_TRUE(door->partCollider->enabled());
    EXPECT_GT(offCar(), 0.3f) << "a free body, no longer on the car";
}

TEST_F(DamagePhysicsTest, ARepairInsideTheSwitchOffDelayKeepsThePartOn) {
    auto* car = MakeCar({}, {0, 0.2f, 0});
    Orvik_DetachablePart* door = AddDoor(*car);
    StaticBox({0, -1, 0}, {50, 2, 50});
    Frames(5);
    door->OnCollision(10.0f);
    ASSERT_TRUE(door->broken);
    Frames(100); // 2 s of the 5
    door->OnRepair();
    Frames(200); // past the moment the switch-off was due
    EXPECT_TRUE(door->sceneObject().activeSelf());
    EXPECT_FALSE(door->broken);
}

TEST_F(DamagePhysicsTest, LooseTorqueGrowsWithForwardSpeedAndReversesBackwards) {
    // A weightless loose hood gliding at a set forward speed, free to move and to turn about its
    // own x axis (the hinge): the torque of one frame spins it in the next.
    auto hingeSpin = [&](float forward, float x) {
        engine::SceneObject* o = engine::SceneObject::Create("Hood");
        o->SetActive(false);
        o->transform().setPosition({x, 5, 0});
        auto* rb = o->AddComponent<engine::RigidBody>();
        rb->setMass(20.0f);
        rb->setUseGravity(false);
        o->AddComponent<engine::BoxCollider>()->setSize({1.4f, 0.04f, 1.2f});
        auto* joint = o->AddComponent<engine::ConfigurableJoint>();
        joint->angularYMotion = joint->angularZMotion = ConfigurableJointMotion::Locked;
        auto* part = o->AddComponent<Orvik_DetachablePart>();
        part->lockAtStart = false;
        part->addTorqueAfterLoose = {10, 0, 0};
        o->SetActive(true);
        Frames(1);
        part->OnCollision(4.0f); // loose: the joint's authored (free) motions
        EXPECT_TRUE(part->IsLoose());
        rb->setVelocity({0, 0, forward});
        Frames(2);
        return o->transform().InverseTransformDirection(rb->angularVelocity()).x;
    };
    const float still = hingeSpin(0.0f, 0);
    const float slow = hingeSpin(5.0f, 20);
    const float fast = hingeSpin(10.0f, 40);
    const float back = hingeSpin(-10.0f, 60);
    EXPECT_NEAR(still, 0.0f, 1e-4f);
    EXPECT_GT(slow, 1e-2f);
    EXPECT_NEAR(fast, 2.0f * slow, 0.1f * slow) << "torque = addTorqueAfterLoose × forward speed";
    EXPECT_NEAR(back, -fast, 0.1f * fast);
}

} // namespace
