// The damage record: impulse scaling, dents and their limit, how dents and repairs reach the
// meshes in the two modes, the dent direction under a turned holder, wheels knocked out of
// line and off, and repair.
#include "DamageFixture.h"

#include <cmath>
#include <random>

namespace {

using engine::Vector3;
using Mode = Orvik_Damage::DeformationMode;

// Largest distance between vertices of equal index. Entries beyond the shorter list are not
// compared and two empty lists give 0, so callers that need a real dent also assert a lower bound.
float MaxOffset(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
    float m = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, (a[i] - b[i]).magnitude());
    return m;
}

TEST_F(DamageTest, ImpulseIsScaledByTheOtherBodysMassAndCapped) {
    auto* car = MakeCar();
    engine::SceneObject* o = engine::SceneObject::Create("Other");
    auto* other = o->AddComponent<engine::RigidBody>();
    other->setMass(2000.0f);
    // An impulse of 10000 counts as 1 before the mass factor, so 400000 would be 40 without the
    // cap. The NaN case expects 0, which keeps an invalid impulse out of the vertex positions.
    struct Case {
        float impulse;
        bool againstBody;
        float expected;
    } cases[] = {
        {20000, true, 4.0f},    // 2 × (2000 / 1000)
        {20000, false, 2.0f},   // a static wall: no mass factor
        {4000, false, 0.0f},    // 0.4 is below the 0.5 threshold
        {5000, false, 0.5f},    // at the threshold: counts
        {400000, false, 10.0f}, // cut to 10
        {NAN, false, 0.0f},
    };
    for (const Case& c : cases) {
        engine::Collision hit;
        hit.impulse = {0, 0, c.impulse};
        // Left unset for a wall: the missing rigid body is what tells the two kinds of hit apart.
        if (c.againstBody) hit.rigidbody = other;
        EXPECT_FLOAT_EQ(car->damage.ScaledImpulse(hit), c.expected) << c.impulse;
    }
}

TEST_F(DamageTest, RepairBeforeAnyHitDoesNothingAndAHitInitializesTheRecord) {
    auto* car = MakeCar();
    EXPECT_FALSE(car->damage.initialized);
    car->Repair();
    Frames(2);
    EXPECT_FALSE(car->damage.initialized);
    EXPECT_TRUE(car->damage.repairNow); // kept: nothing ran it
    // Compared with a freshly built box, because an uninitialized record holds no original
    // vertices to compare with.
    EXPECT_EQ(body->sharedMesh()->vertices(), engine::Primitives::Box({1.8f, 0.6f, 4.4f}, 16)->vertices());
}

TEST_F(DamageTest, MaximumDamageBoundsEveryVertexHoweverManyHits) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    // Leaves the mesh as the only thing the hits can move, so no wheel comes off during the sixty
    // hits.
    d.wheelDamage = false;
    // The fixed seed repeats the same hit points on each run, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 60; ++i) {
        // Points inside the box in car space: x within ±0.9, y from 0.3 to 0.9, z within ±2.2.
        // Neighbouring hits overlap, which is what could add up past the limit.
        const Vector3 hit{0.9f * u(rng), 0.6f + 0.3f * u(rng), 2.2f * u(rng)};
        d.OnCollisionWithRay(car->transform().TransformPoint(hit), 10.0f);
        Frames(1);
    }
    ASSERT_EQ(d.workingMeshVerts.size(), 1u);
    const float worst = MaxOffset(d.workingMeshVerts[0], d.originalMeshData[0].meshVerts);
    EXPECT_GT(worst, 0.3f) << "sixty full-strength hits must dent";
    EXPECT_LE(worst, d.maximumDamage + 1e-5f);
    // The target vertices are checked as well as the displayed ones, since a target beyond the
    // limit would pull the mesh there later.
    EXPECT_LE(MaxOffset(d.damagedMeshData[0].meshVerts, d.originalMeshData[0].meshVerts),
              d.maximumDamage + 1e-5f);
    EXPECT_LE(d.MaxVertexDisplacement(), d.maximumDamage + 1e-5f);
}

TEST_F(DamageTest, DentDepthFollowsImpulseAndFallsOffWithDistance) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    d.maximumDamage = 0.0f; // no limit
    const Vector3 front = car->transform().TransformPoint({0, 0.6f, 2.2f});
    d.OnCollisionWithRay(front, 2.0f);
    Frames(1);
    // The vertex at the hit moves by I × multiplier / 10 = 0.2 m along the hit's direction.
    const auto& o = d.originalMeshData[0].meshVerts;
    const auto& w = d.workingMeshVerts[0];
    // Searches for the vertex nearest the hit. With 16 segments per side each face has a vertex
    // exactly in its middle, so the distance is 0 and the falloff takes nothing from the expected
    // 0.2 m.
    size_t centre = 0;
    for (size_t k = 0; k < o.size(); ++k)
        if ((o[k] - Vector3{0, 0, 2.2f}).sqrMagnitude() < (o[centre] - Vector3{0, 0, 2.2f}).sqrMagnitude())
            centre = k;
    EXPECT_NEAR((w[centre] - o[centre]).magnitude(), 0.2f, 1e-4f);
    EXPECT_LT(w[centre].z, o[centre].z);
    // The falloff is linear: a vertex at half of damageRadius moves 0.1 m, and one beyond the
    // radius must not move at all, hence the exact comparison.
    for (size_t k = 0; k < o.size(); ++k) {
        const float r = (o[k] - Vector3{0, 0, 2.2f}).magnitude();
        const float moved = (w[k] - o[k]).magnitude();
        if (r > d.damageRadius)
            EXPECT_EQ(moved, 0.0f);
        else
            EXPECT_NEAR(moved, 0.2f * (1.0f - r / d.damageRadius), 1e-4f);
    }
}

TEST_F(DamageTest, FastDentsInOneFrameAccurateEasesInOverASecond) {
    for (Mode mode : {Mode::Fast, Mode::Accurate}) {
        // A new car per mode, so the second mode starts from an undented mesh; body now refers to
        // this car.
        auto* car = MakeCar();
        Orvik_Damage& d = car->damage;
        d.Initialize(*car);
        d.deformationMode = mode;
        d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, 2.2f}), 3.0f);
        // A reference into the record, not a copy. It holds the final dented shape, which the hit
        // writes at once, before any frame has run.
        const auto& target = d.damagedMeshData[0].meshVerts;
        const float depth = MaxOffset(target, d.originalMeshData[0].meshVerts);
        Frames(1);
        const float left = MaxOffset(d.workingMeshVerts[0], target);
        if (mode == Mode::Fast) {
            EXPECT_EQ(left, 0.0f);
            EXPECT_FALSE(d.deformingNow);
            EXPECT_EQ(body->sharedMesh()->vertices(), target);
            continue;
        }
        EXPECT_NEAR(left, depth * 0.9f, 1e-4f); // one 20 ms frame covers dt × 5 = 10 %
        EXPECT_TRUE(d.deformingNow);
        // Starts at 1 for the frame already run above. The limit of 200 in the loop ends the test
        // with a failure if the easing never stops.
        int frames = 1;
        while (d.deformingNow && frames < 200) {
            Frames(1);
            ++frames;
        }
        // Eased while the time spent stays within one second: 51 frames of 20 ms.
        EXPECT_EQ(frames, 51);
        // Easing stops on time, not on arrival: 0.9 to the 51st power is about 0.0046, so a 0.3 m
        // dent ends roughly 1.4 mm short of its target.
        EXPECT_NEAR(MaxOffset(d.workingMeshVerts[0], target), depth * std::pow(0.9f, 51.0f), 1e-4f);
        EXPECT_EQ(body->sharedMesh()->vertices(), d.workingMeshVerts[0]);
    }
}

TEST_F(DamageTest, ALongFrameReachesTheDentAndTheRepairWithoutOvershooting) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    d.deformationMode = Mode::Accurate;
    d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, 2.2f}), 3.0f);
    Frames(1, 0.5f); // dt × 5 = 2.5 would carry each vertex past its target
    EXPECT_LT(MaxOffset(d.workingMeshVerts[0], d.damagedMeshData[0].meshVerts), 1e-6f);
    // Half a second does not use up the one second of easing, so the flag is cleared by hand and
    // only the repair moves vertices in the next frame.
    d.deformingNow = false;
    car->Repair();
    Frames(1, 0.5f);
    EXPECT_LT(MaxOffset(d.workingMeshVerts[0], d.originalMeshData[0].meshVerts), 1e-6f);
    EXPECT_FALSE(d.repairNow);
}

TEST_F(DamageTest, RepairReturnsEveryVertexAndWheelWithinAMillimetre) {
    for (Mode mode : {Mode::Fast, Mode::Accurate}) {
        auto* car = MakeCar();
        Orvik_Damage& d = car->damage;
        d.Initialize(*car);
        d.deformationMode = mode;
        // The nose, the side beside the front left wheel, and the right rear. The second is what
        // knocks wheels[0] out of place.
        for (const Vector3& hit :
             {Vector3{0, 0.6f, 2.2f}, Vector3{-0.9f, 0.4f, 1.2f}, Vector3{0.9f, 0.8f, -2.0f}}) {
            d.OnCollisionWithRay(car->transform().TransformPoint(hit), 4.0f);
            // More than the 51 frames that Accurate easing takes, so each dent is complete before
            // the next hit.
            Frames(60);
        }
        // Without a visible dent and a displaced wheel, the checks after the repair would pass on
        // an untouched car.
        ASSERT_GT(d.MaxVertexDisplacement(), 0.1f);
        const Vector3 knocked = wheels[0]->transform().localPosition();
        ASSERT_GT((knocked - d.originalWheelData[0].wheelPosition).magnitude(), 0.05f);

        car->Repair();
        int frames = 0;
        while (d.repairNow && frames < 500) {
            Frames(1);
            ++frames;
        }
        EXPECT_FALSE(d.repairNow);
        if (mode == Mode::Fast) {
            EXPECT_EQ(frames, 1);
        } else {
            // 10 % of the way per 20 ms frame: from at most 0.5 m to within 2 mm takes
            // ln(0.004) / ln(0.9) ≈ 52 frames.
            EXPECT_GT(frames, 25);
            EXPECT_LE(frames, 53);
        }
        EXPECT_LE(d.MaxVertexDisplacement(), 0.001f);
        // The displayed mesh is checked separately from the record, because a repaired record that
        // was not written back would still look dented.
        EXPECT_LE(MaxOffset(body->sharedMesh()->vertices(), d.originalMeshData[0].meshVerts), 0.001f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_LE(
                (wheels[i]->transform().localPosition() - d.originalWheelData[i].wheelPosition).magnitude(),
                0.001f);
    }
}

TEST_F(DamageTest, AHitInterruptsARunningRepair) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    d.deformationMode = Mode::Accurate;
    d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, 2.2f}), 4.0f);
    Frames(60);
    car->Repair();
    // Three frames leave about 0.9 cubed, or 73 %, of the dent, so the repair is certainly still
    // under way when the next hit arrives.
    Frames(3);
    EXPECT_TRUE(d.repairNow);
    d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, -2.2f}), 4.0f);
    // No frame runs between the hit and these checks, so the hit itself has to cancel the repair.
    EXPECT_FALSE(d.repairNow);
    EXPECT_TRUE(d.deformingNow);
}

TEST_F(DamageTest, DentsPushTowardTheVehicleCentreThroughATurnedAndScaledHolder) {
    auto* car = MakeCar();
    // The same body shape, authored in a holder turned a quarter turn about y and scaled 2× along
    // its own x (the vehicle's z): its mesh spans ±1.1 along x and ±0.9 along z.
    body->transform().setLocalRotation(engine::Quaternion::Euler(0, 90, 0));
    body->transform().setLocalScale({2, 1, 1});
    // Must be swapped in before Initialize, which records the original vertices. With the holder's
    // 2× scale, ±1.1 becomes the usual ±2.2 m along the car.
    body->setSharedMesh(engine::Primitives::Box({2.2f, 0.6f, 1.8f}, 16));
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    d.wheelDamage = false;
    const Vector3 hit = car->transform().TransformPoint({0, 0.6f, 2.2f}); // the middle of the nose
    d.OnCollisionWithRay(hit, 3.0f);
    Frames(1);
    const engine::Transform& ht = body->transform();
    const auto& o = d.originalMeshData[0].meshVerts;
    const auto& w = d.workingMeshVerts[0];
    float deepest = 0.0f;
    for (size_t k = 0; k < o.size(); ++k) {
        // Vertices are stored in the holder's space; TransformVector applies its turn and scale,
        // so a local move of 0.1 along x counts as 0.2 m.
        const Vector3 moved = ht.TransformVector(w[k] - o[k]); // world metres
        // Vertices outside the dent do not move and would fail the strict z test below.
        if (moved.magnitude() < 1e-6f) continue;
        // Straight back along the vehicle's axis, never sideways.
        EXPECT_LT(moved.z, 0.0f);
        EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
        deepest = std::max(deepest, moved.magnitude());
    }
    EXPECT_GT(deepest, 0.1f);
}

TEST_F(DamageTest, WheelMeshesAreNotDeformedAndTheBodyIsACopy) {
    auto* car = MakeCar();
    // Holding the pointer keeps the original mesh alive, so both its identity and its vertices can
    // be checked after the dent.
    const std::shared_ptr<engine::Mesh> shared = body->sharedMesh();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    // The car has five mesh filters, the body and four wheel models; only the body may be listed.
    ASSERT_EQ(d.GetMeshes().size(), 1u);
    EXPECT_EQ(d.GetMeshes()[0].get(), body);
    EXPECT_EQ(d.GetWheels().size(), 4u);
    d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, 2.2f}), 3.0f);
    Frames(1);
    EXPECT_NE(body->sharedMesh(), shared) << "dents go to the vehicle's own copy";
    EXPECT_EQ(d.instancedMeshes.size(), 1u);
    EXPECT_EQ(shared->vertices(), d.originalMeshData[0].meshVerts);
}

TEST_F(DamageTest, AWheelPushedPastTheLimitComesOffAndESPStaysBrokenUntilRepair) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    const Vector3 atWheel = car->transform().TransformPoint({-1.0f, 0.35f, 1.4f}); // beside the front left
    // Each full hit moves the wheel by 10 / 30 m (less the falloff): the second goes past 0.5 m.
    d.OnCollisionWithRay(atWheel, 10.0f);
    Frames(1);
    EXPECT_TRUE(wheels[0]->sceneObject().activeSelf());
    EXPECT_FALSE(car->ESPBroken);
    // Aimed from where the first hit left the wheel, so the distance is 0.2 m again and the
    // falloff stays as small as before.
    d.OnCollisionWithRay(wheels[0]->transform().position() + Vector3{-0.2f, 0, 0}, 10.0f);
    Frames(1);
    EXPECT_FALSE(wheels[0]->sceneObject().activeSelf());
    EXPECT_FALSE(wheels[0]->wheelModel->sceneObject().activeSelf()) << "the wheel left the car";
    EXPECT_TRUE(car->ESPBroken);
    engine::SceneObject* loose = nullptr;
    // The loose wheel is recognised by its mass alone. The car weighs 1500 kg and this test adds
    // no door, so nothing else here matches 20 kg.
    for (engine::RigidBody* rb : world.FindObjectsOfType<engine::RigidBody>())
        if (rb->mass() == 20.0f) loose = &rb->sceneObject();
    ASSERT_NE(loose, nullptr) << "a loose copy with a 20 kg body";
    EXPECT_EQ(loose->transform().parent(), nullptr);
    EXPECT_NE(loose->GetComponentInChildren<engine::Collider>(), nullptr);

    Frames(30);
    EXPECT_TRUE(car->ESPBroken) << "broken until repaired";
    car->Repair();
    // One frame is enough because the default mode is not eased; the wheel must be back in place
    // as well as switched on.
    Frames(1);
    EXPECT_FALSE(car->ESPBroken);
    EXPECT_TRUE(wheels[0]->sceneObject().activeSelf());
    EXPECT_TRUE(wheels[0]->wheelModel->sceneObject().activeSelf());
    EXPECT_LE((wheels[0]->transform().localPosition() - d.originalWheelData[0].wheelPosition).magnitude(),
              1e-6f);
}

TEST_F(DamageTest, CleanupReleasesEverythingAndLeavesTheRecordUninitialized) {
    auto* car = MakeCar();
    Orvik_Damage& d = car->damage;
    d.Initialize(*car);
    d.OnCollisionWithRay(car->transform().TransformPoint({0, 0.6f, 2.2f}), 3.0f);
    Frames(1);
    d.Cleanup();
    EXPECT_FALSE(d.initialized);
    EXPECT_FALSE(d.carController);
    EXPECT_TRUE(d.octrees.empty() && d.meshFilters.empty() && d.workingMeshVerts.empty() && d.wheels.empty());
    // The flags return to the settled state, with nothing pending, so that a later frame has no
    // work to start on the emptied lists.
    EXPECT_TRUE(d.repaired && d.deformed && !d.repairNow && !d.deformingNow);
    Frames(2); // the per-frame steps stay quiet
}

} // namespace
