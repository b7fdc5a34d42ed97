/*
 * Builds small scenes and checks what the physics engine reports and does in them: contact and
 * trigger callbacks, ray and overlap queries, terrain, joints and the character controller. Tests
 * about motion or callbacks set up their bodies, advance the world with Steps or Seconds, then
 * read back positions and recorded events; the tests of triggers in queries, the ray fan and
 * terrain query without stepping. Recorder and BreakListener sit on the objects under test and
 * store what they are told, so that it can be counted once the steps are over. Joint settings are
 * plain fields, and each test calls Rebuild after writing them and before the next step.
 */
#include "PhysicsFixture.h"

#include "engine/physics/CharacterController.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/physics/TerrainData.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace physics_test {

// Logs callbacks by name in order of arrival. impulse and other hold only the latest begin or
// enter and are not cleared by an end or exit. Stay callbacks are not overridden, so a contact
// that lasts adds nothing to the log.
struct Recorder : Behaviour {
    std::vector<std::string> events;
    Vector3 impulse{};
    Ref<Collider> other;
    void OnContactBegin(const Collision& c) override {
        events.push_back("begin");
        impulse = c.impulse;
        other = c.collider;
    }
    void OnContactEnd(const Collision&) override { events.push_back("end"); }
    void OnTriggerEnter(Collider& c) override {
        events.push_back("enter");
        other = &c;
    }
    void OnTriggerExit(Collider&) override { events.push_back("exit"); }
    // The cast gives an int, so the result compares with plain literals in EXPECT_EQ without
    // mixing signed and unsigned.
    int count(const std::string& e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }
};

using ContactTest = PhysicsFixture;

TEST_F(ContactTest, ContactBeginsOnceWithImpulseAndEndsWhenLifted) {
    SceneObject* ground = Ground();
    // Starts above the ground, so the contact has to begin during the run. The rest of the second
    // it lies there, which would raise the count if a lasting contact were reported as a new one.
    RigidBody* b = Box({0, 1.0f, 0});
    auto* rec = b->sceneObject().AddComponent<Recorder>();
    auto* groundRec = ground->AddComponent<Recorder>();
    Seconds(1.0f);
    EXPECT_EQ(rec->count("begin"), 1);
    EXPECT_EQ(groundRec->count("begin"), 1);
    EXPECT_GT(rec->impulse.y, 0.0f); // the ground pushed the box up
    EXPECT_EQ(rec->other.get(), ground->GetComponent<BoxCollider>());
    // Lifts the box by its transform, with no force or velocity, so the ends must come from the
    // step noticing that the pair has parted. Both objects get their own end.
    b->transform().setPosition({0, 10, 0});
    Steps(2);
    EXPECT_EQ(rec->count("end"), 1);
    EXPECT_EQ(groundRec->count("end"), 1);
}

TEST_F(ContactTest, TriggersReportEnterAndExitAndPushNothing) {
    SceneObject* zone = SceneObject::Create("Zone");
    // The zone spans y 4 to 6. The 1 m box starts at 8, touches it after falling 1.5 m and is out
    // again after 4.5 m, just under a second into the two-second run, so both enter and exit fall
    // inside it.
    zone->transform().setPosition({0, 5, 0});
    auto* box = zone->AddComponent<BoxCollider>();
    box->setSize({4, 2, 4});
    box->setIsTrigger(true);
    auto* zoneRec = zone->AddComponent<Recorder>();
    RigidBody* b = Box({0, 8, 0});
    auto* rec = b->sceneObject().AddComponent<Recorder>();
    Seconds(2.0f);
    EXPECT_EQ(zoneRec->count("enter"), 1);
    EXPECT_EQ(zoneRec->count("exit"), 1);
    EXPECT_EQ(rec->count("enter"), 1);
    // The box's own collider is solid, yet overlapping a trigger must reach it as an enter and
    // never as a contact.
    EXPECT_EQ(rec->count("begin"), 0);
    EXPECT_LT(b->position().y, 2.0f); // fell straight through
}

TEST_F(ContactTest, ATriggerRidingABodyMeetsOtherTriggersButTwoFixedZonesNeverDo) {
    // A falling body carries a trigger through a fixed trigger zone: both report each other. Two
    // fixed zones that overlap report nothing.
    auto zone = [](const Vector3& at) {
        SceneObject* z = SceneObject::Create("Zone");
        z->transform().setPosition(at);
        auto* box = z->AddComponent<BoxCollider>();
        box->setSize({4, 2, 4});
        box->setIsTrigger(true);
        return z->AddComponent<Recorder>();
    };
    // Zone A covers x -2 to 2 and zone B x -1 to 3, so they overlap from the start. An enter
    // between the two would raise A's count to 2 and B's to 3 below.
    Recorder* fixedA = zone({0, 5, 0});
    Recorder* fixedB = zone({1, 5, 0});
    RigidBody* b = Box({0, 8, 0});
    SceneObject* rider = SceneObject::Create("Coupling");
    // The rider has no RigidBody of its own: being a child of the falling body is what makes its
    // trigger a moving one.
    rider->transform().SetParent(&b->transform(), false);
    auto* riderBox = rider->AddComponent<BoxCollider>();
    riderBox->setSize({0.5f, 0.5f, 0.5f});
    // With a half width of 0.25 the rider covers x 2.75 to 3.25: over B's edge at 3, but clear of
    // A's at 2.
    riderBox->setCenter({3, 0, 0}); // beside the body, so only the rider crosses zone B's edge
    riderBox->setIsTrigger(true);
    auto* riderRec = rider->AddComponent<Recorder>();
    Seconds(2.0f);
    EXPECT_GE(riderRec->count("enter"), 1);
    EXPECT_EQ(fixedB->count("enter"), 2); // the body and the rider
    EXPECT_EQ(fixedA->count("enter"), 1); // the body only: the rider passes beside it
    // A's recorder keeps the last collider that entered, so this also shows that the one enter
    // came from the body's own box and not from the rider.
    EXPECT_EQ(fixedA->other.get(), b->GetComponent<BoxCollider>());
}

TEST_F(ContactTest, LayerMatrixAndMasksFilterCollisionsAndQueries) {
    Ground();
    RigidBody* b = Box({0, 2, 0});
    b->sceneObject().setLayer(8);
    physics.IgnoreLayerCollision(0, 8);
    Seconds(1.5f);
    EXPECT_LT(b->position().y, -1.0f); // passed through the ground
    // Lifts the ignore again, so what follows depends on the masks given to the queries and not on
    // the layer matrix.
    physics.IgnoreLayerCollision(0, 8, false);

    SceneObject* wall = SceneObject::Create("Wall");
    wall->setLayer(9);
    // At y 20 the wall is far from the ground and the fallen box. It is 1 m deep, so its near face
    // is at z 4.5, the distance the ray must report.
    wall->transform().setPosition({0, 20, 5});
    wall->AddComponent<BoxCollider>();
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 20, 0}, {0, 0, 1}, hit, 100.0f));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.collider.get(), wall->GetComponent<BoxCollider>());
    // Every layer but 9, the wall's own. The next two calls miss for other reasons: a 4 m reach
    // ends short of the face at 4.5, and a zero direction counts as a miss.
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 0, 1}, hit, 100.0f, LayerMask(~(1u << 9))));
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 0, 1}, hit, 4.0f));
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 0, 0}, hit, 100.0f));
    EXPECT_TRUE(Physics::Linecast({0, 20, 0}, {0, 20, 10}));
    EXPECT_TRUE(Physics::SphereCast({0, 20, 0}, 0.5f, {0, 0, 1}, hit, 100.0f));
    // The cast reports how far the sphere's centre travels: 4.5 to the face less the 0.5 radius.
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    // The sphere reaches z 4.6, only 0.1 m into the wall, so the single result comes from a real
    // but shallow overlap.
    auto found = Physics::OverlapSphere({0, 20, 4}, 0.6f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], wall->GetComponent<BoxCollider>());
    EXPECT_TRUE(Physics::OverlapSphere({0, 20, 4}, 0.6f, LayerMask(1u << 3)).empty());
}

TEST_F(ContactTest, QueriesChooseWhetherToHitTriggers) {
    SceneObject* zone = SceneObject::Create("Zone");
    zone->transform().setPosition({0, 0, 5});
    zone->AddComponent<BoxCollider>()->setIsTrigger(true);
    SceneObject* wall = SceneObject::Create("Wall");
    wall->transform().setPosition({0, 0, 10});
    wall->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({}, {0, 0, 1}, hit, 100.0f, LayerMask::Everything(),
                                 QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({}, {0, 0, 1}, hit, 100.0f, LayerMask::Everything(),
                                 QueryTriggerInteraction::Collide));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // The world's own setting decides when a query names no trigger interaction. With it off, the
    // ray goes through the zone to the wall's face at 9.5.
    physics.queriesHitTriggers = false;
    ASSERT_TRUE(Physics::Raycast({}, {0, 0, 1}, hit, 100.0f));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    auto all =
        Physics::RaycastAll({}, {0, 0, 1}, 100.0f, LayerMask::Everything(), QueryTriggerInteraction::Collide);
    ASSERT_EQ(all.size(), 2u);
    // RaycastAll must return its hits nearest first, here the zone before the wall.
    EXPECT_LT(all[0].distance, all[1].distance);
}

TEST_F(ContactTest, ARayFanFindsWhatEachRayFindsAloneAndCanSkipTheSync) {
    // Round the origin: a wall ahead (its face 5.5 m off, 6 m wide: met by the rays within 28.6
    // degrees of +z), a ball of 1 m at 63 degrees, 4.5 m off (within 13 degrees of that), a
    // body's 1 m box at -45 degrees, a trigger just ahead of the wall, a box on a masked layer
    // behind. 24 rays every 15 degrees, more than one walk takes, and one of zero length among them.
    SceneObject* wall = SceneObject::Create("Wall");
    wall->transform().setPosition({0, 0, 6});
    wall->AddComponent<BoxCollider>()->setSize({6, 2, 1});
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().setPosition({4, 0, 2});
    ball->AddComponent<SphereCollider>()->setRadius(1.0f);
    RigidBody* body = Box({-3, 0, 3}, {1, 2, 1});
    body->setIsKinematic(true);
    SceneObject* zone = SceneObject::Create("Zone");
    zone->transform().setPosition({0, 0, 3});
    zone->AddComponent<BoxCollider>()->setIsTrigger(true);
    SceneObject* hidden = SceneObject::Create("Hidden");
    hidden->setLayer(9);
    hidden->transform().setPosition({-2, 0, -3});
    hidden->AddComponent<BoxCollider>();
    // Leaves out layer 9. Without the mask the ray at -150 degrees would meet the hidden box and
    // the count of 6 below would be too high.
    const LayerMask mask(~(1u << 9));
    std::vector<Vector3> dirs;
    for (int a = -180; a < 180; a += 15)
        dirs.push_back(Quaternion::Euler(0, static_cast<float>(a), 0) * Vector3{0, 0, 1});
    // Directions start at -180 degrees in steps of 15, so 0 degrees is index 12. The zero vector
    // inserted at index 3 shifts it by one, hence ahead + 1 below.
    const size_t ahead = 12; // the ray along +z
    dirs.insert(dirs.begin() + 3, Vector3::zero());
    const int n = static_cast<int>(dirs.size());
    for (QueryTriggerInteraction q : {QueryTriggerInteraction::Ignore, QueryTriggerInteraction::Collide}) {
        std::vector<RaycastHit> hits(dirs.size());
        // A plain bool array, because std::vector<bool> packs its elements and cannot hand out the
        // bool pointer the fan writes through.
        std::unique_ptr<bool[]> found(new bool[dirs.size()]);
        const int count = Physics::RaycastFan({}, dirs.data(), n, 8.0f, hits.data(), found.get(), mask, q);
        int alone = 0;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            RaycastHit one;
            const bool hit = Physics::Raycast({}, dirs[static_cast<size_t>(i)], one, 8.0f, mask, q);
            alone += hit;
            // Stops at the first disagreement; the hit details are compared only for rays that
            // hit.
            ASSERT_EQ(found[i], hit);
            if (!hit) continue;
            EXPECT_EQ(hits[static_cast<size_t>(i)].collider.get(), one.collider.get());
            EXPECT_FLOAT_EQ(hits[static_cast<size_t>(i)].distance, one.distance);
            EXPECT_EQ(hits[static_cast<size_t>(i)].rigidbody.get(), one.rigidbody.get());
        }
        EXPECT_EQ(count, alone);
        // The total is the same in both modes: the trigger is only wide enough to catch the ray
        // along +z, which would otherwise have met the wall, so one hit replaces another.
        EXPECT_EQ(count, 6) << "three on the wall (or the trigger), two on the ball, one on the body";
        ASSERT_TRUE(found[ahead + 1]);
        EXPECT_EQ(hits[ahead + 1].collider->sceneObject().name(),
                  q == QueryTriggerInteraction::Collide ? "Zone" : "Wall");
    }
    // Without the sync the fan meets the body where the physics world last had it; a query that
    // syncs (as the step does) finds it gone from there.
    body->transform().setPosition({-3, 0, 30});
    const Vector3 left = Vector3{-1, 0, 1}.normalized();
    RaycastHit hit;
    bool found = false;
    // This call has to come before the syncing one, which moves the body to z 30 in the physics
    // world and leaves nothing within 8 m for the ray to meet.
    EXPECT_EQ(
        Physics::RaycastFan({}, &left, 1, 8.0f, &hit, &found, mask, QueryTriggerInteraction::Ignore, false),
        1);
    EXPECT_EQ(hit.rigidbody.get(), body);
    EXPECT_EQ(Physics::RaycastFan({}, &left, 1, 8.0f, &hit, &found, mask, QueryTriggerInteraction::Ignore),
              0);
    // A miss must write false into the flag, not leave the value from the call before.
    EXPECT_FALSE(found);
}

TEST_F(ContactTest, TerrainHeightsCollideAndLayerWeightsReadByPosition) {
    auto data = std::make_shared<TerrainData>();
    // 33 samples make 32 cells across 64 m, so they lie 2 m apart.
    ASSERT_TRUE(data->SetResolution(33, 33));
    data->setSize({64, 10, 64});
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            data->SetHeightSample(x, z, static_cast<float>(x) / 32.0f * 0.5f); // ramp to 5 m
    data->SetAlphamapResolution(4, 4, 2);
    // Only this one texel, at the high x and low z corner, favours layer 1. The lookups below use
    // (30, -30) to land on it and (-30, -30) to land on an untouched one, where layer 0 must win.
    data->SetAlphamap(3, 0, 0, 0.2f);
    data->SetAlphamap(3, 0, 1, 0.8f);
    SceneObject* t = SceneObject::Create("Terrain");
    // Puts the terrain's corner at -32, so world x 0 is 32 m along: sample 16, height 0.25 of 10
    // m, or 2.5 m. World x 16 is sample 24, or 3.75 m.
    t->transform().setPosition({-32, 0, -32});
    t->AddComponent<TerrainCollider>()->setTerrainData(data);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 50, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 2.5f, 0.01f); // half way along the ramp
    ASSERT_TRUE(Physics::Raycast({16, 50, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 3.75f, 0.01f);
    // Takes positions measured from the terrain's corner, so 48 here is the same spot as world x
    // 16 in the ray above.
    EXPECT_NEAR(data->GetInterpolatedHeight(48, 32), 3.75f, 1e-4f);
    const Vector3 corner = t->transform().position();
    EXPECT_EQ(data->GetDominantLayer(corner, {30, 0, -30}), 1);
    EXPECT_EQ(data->GetDominantLayer(corner, {-30, 0, -30}), 0);
    EXPECT_EQ(data->GetLayerWeights(corner, {30, 0, -30}), (std::vector<float>{0.2f, 0.8f}));
    EXPECT_EQ(data->GetDominantLayer(corner, {1e9f, 0, -1e9f}), 1); // clamped onto the map
}

TEST_F(ContactTest, HingeMotorTurnsTheBodyPositivelyAboutItsAxis) {
    RigidBody* door = Box({0, 5, 0}, {1, 2, 0.1f});
    door->setUseGravity(false);
    auto* hinge = door->sceneObject().AddComponent<HingeJoint>();
    hinge->axis = {0, 1, 0};
    // The door is 1 m wide, so this is the middle of its left edge, at (-0.5, 5, 0) in the world.
    // With no connected body that point must stay put while the door turns.
    hinge->anchor = {-0.5f, 0, 0};
    hinge->useMotor = true;
    hinge->motor = {90.0f, 1000.0f, false};
    hinge->Rebuild();
    Seconds(0.5f);
    // +90°/s about +y for 0.5 s: about 45°, the door's forward turning toward +x; the anchor holds.
    EXPECT_NEAR(hinge->angle(), 45.0f, 3.0f);
    // The motor speed and angle() are in degrees, the body's angular velocity in radians: 90
    // degrees per second is pi / 2.
    EXPECT_NEAR(door->angularVelocity().y, kPi / 2, 0.05f);
    EXPECT_NEAR(Vector3::Distance(door->transform().TransformPoint({-0.5f, 0, 0}), {-0.5f, 5, 0}), 0.0f,
                0.01f);
}

TEST_F(ContactTest, HingeLimitsStopTheSwingAndTheSpringPullsToItsTarget) {
    RigidBody* door = Box({0, 5, 0}, {1, 2, 0.1f});
    door->setUseGravity(false);
    auto* hinge = door->sceneObject().AddComponent<HingeJoint>();
    hinge->axis = {0, 1, 0};
    hinge->useLimits = true;
    hinge->limits = {-20.0f, 20.0f, 0.0f};
    hinge->Rebuild();
    // 3 rad/s is about 172 degrees per second, enough to reach the 20 degree limit in roughly 0.12
    // s. The bounds then allow a slight overshoot but no large rebound.
    door->setAngularVelocity({0, 3, 0});
    Seconds(1.0f);
    EXPECT_LT(hinge->angle(), 21.0f);
    EXPECT_GT(hinge->angle(), 15.0f);
    // The spring's target of -30 lies outside the old limits of 20 degrees either way, so they
    // have to go before it can get there.
    hinge->useLimits = false;
    hinge->useSpring = true;
    hinge->spring = {50.0f, 5.0f, -30.0f};
    hinge->Rebuild();
    Seconds(3.0f);
    EXPECT_NEAR(hinge->angle(), -30.0f, 2.0f);
}

TEST_F(ContactTest, ConfigurableJointLocksAndFreesMotions) {
    // x free, everything else locked: gravity along -y is held, a push along x slides.
    RigidBody* b = Box({0, 5, 0});
    auto* j = b->sceneObject().AddComponent<ConfigurableJoint>();
    j->xMotion = ConfigurableJointMotion::Free;
    j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    j->Rebuild();
    // No force acts along x, so 2 m/s for one second gives the 2 m expected below.
    b->setVelocity({2, 0, 0});
    Seconds(1.0f);
    EXPECT_NEAR(b->position().y, 5.0f, 0.01f);
    EXPECT_NEAR(b->position().x, 2.0f, 0.05f);
    // A limited linear motion stops at its limit.
    RigidBody* c = Box({10, 5, 0});
    auto* k = c->sceneObject().AddComponent<ConfigurableJoint>();
    k->xMotion = k->zMotion = ConfigurableJointMotion::Locked;
    k->yMotion = ConfigurableJointMotion::Limited;
    // Half a metre either way from the starting height. Free fall would cover about 4.9 m in the
    // second, so ending at 4.5 shows that the limit holds the weight.
    k->linearLimit.limit = 0.5f;
    k->angularXMotion = k->angularYMotion = k->angularZMotion = ConfigurableJointMotion::Locked;
    k->Rebuild();
    Seconds(1.0f);
    EXPECT_NEAR(c->position().y, 4.5f, 0.02f);
}

struct BreakListener : Behaviour {
    int breaks = 0;
    float force = 0;
    void OnCreate() override {
        // Joint breaks arrive as a named message with the force in a std::any. The cast has to
        // name exactly float, as std::any_cast throws for any other type.
        OnMessage("OnJointBreak", [this](const std::any& a) {
            ++breaks;
            force = std::any_cast<float>(a);
        });
    }
};

TEST_F(ContactTest, FixedJointBreaksOverItsForceWithOneNotification) {
    RigidBody* b = Box({0, 5, 0}, {1, 1, 1}, 10.0f);
    auto* listener = b->sceneObject().AddComponent<BreakListener>();
    auto* j = b->sceneObject().AddComponent<FixedJoint>();
    j->breakForce = 200.0f; // holds the 98 N weight
    j->Rebuild();
    int signalled = 0;
    // A second way to hear of the break, beside the listener's message. Each must fire once,
    // although the run goes on for many steps afterwards.
    j->onBreak.Connect([&](Joint&) { ++signalled; });
    Seconds(0.5f);
    EXPECT_FALSE(j->broken());
    EXPECT_NEAR(b->position().y, 5.0f, 0.01f);
    // Together with the 98 N weight this loads the joint with about 600 N, three times its limit.
    b->AddForce({0, -500, 0});
    Seconds(0.5f);
    EXPECT_TRUE(j->broken());
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(listener->breaks, 1);
    EXPECT_GT(listener->force, 200.0f);
    EXPECT_LT(b->position().y, 4.5f);
}

TEST_F(ContactTest, ConnectedMassScaleZeroDoesNotPushTheConnectedBody) {
    RigidBody* base = Box({0, 5, 0}, {1, 1, 1}, 1.0f, "Base");
    // Without gravity only the joint could move the base, so any drift in its height would be the
    // hanging body's pull. The two boxes are 0.75 m apart and do not touch.
    base->setUseGravity(false);
    RigidBody* hanging = Box({0, 3.5f, 0}, {0.5f, 0.5f, 0.5f}, 50.0f, "Hanging");
    auto* j = hanging->sceneObject().AddComponent<FixedJoint>();
    j->connectedBody = base;
    j->connectedMassScale = 0.0f;
    j->Rebuild();
    Seconds(1.0f);
    EXPECT_NEAR(base->position().y, 5.0f, 1e-3f);    // not dragged down by 50 kg
    EXPECT_NEAR(hanging->position().y, 3.5f, 0.02f); // held
}

TEST_F(ContactTest, CharacterSlidesAlongWallsClimbsStepsAndStandsOnGround) {
    Ground();
    SceneObject* wall = SceneObject::Create("Wall");
    wall->transform().setPosition({0, 1, 3});
    wall->AddComponent<BoxCollider>()->setSize({20, 2, 1});
    SceneObject* step = SceneObject::Create("Step");
    step->transform().setPosition({-5, 0.1f, 0});
    step->AddComponent<BoxCollider>()->setSize({2, 0.2f, 2});
    SceneObject* hero = SceneObject::Create("Hero");
    hero->transform().setPosition({0, 0.0f, 0});
    auto* cc = hero->AddComponent<CharacterController>();
    // Raises the capsule's centre 1 m above the transform, so the transform's position is at the
    // character's feet.
    cc->center = {0, 1, 0};
    Steps(1);
    // The flags describe this one move. A small push downward is needed for the ground to be met
    // and reported.
    uint32_t flags = cc->Move({0, -0.1f, 0});
    EXPECT_TRUE(flags & CollidedBelow);
    EXPECT_TRUE(cc->isGrounded());
    // Diagonal into the wall: z is blocked, x keeps going.
    for (int i = 0; i < 30; ++i) flags = cc->Move({0.1f, -0.05f, 0.1f});
    EXPECT_TRUE(flags & CollidedSides);
    EXPECT_NEAR(hero->transform().position().x, 3.0f, 0.05f);
    // The wall's near face is at z 2.5 and the capsule's radius is 0.5, so its centre must stop
    // near z 2, though the 30 moves ask for 3 m.
    EXPECT_LT(hero->transform().position().z, 2.5f - 0.5f + 0.05f);
    // Up onto a 0.2 m step (step offset 0.3).
    hero->transform().setPosition({-2.5f, 0.0f, 0});
    // Thirty moves of 0.1 m lead from x -2.5 to -5.5, past the step's edge at -4 and still short
    // of its far side at -6, so the character ends up standing on it.
    for (int i = 0; i < 30; ++i) cc->Move({-0.1f, -0.05f, 0});
    EXPECT_NEAR(hero->transform().position().y, 0.2f, 0.1f);
    EXPECT_TRUE(cc->isGrounded());
    // Inactive objects leave the world: a ray passes where the capsule stood.
    hero->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(hero->transform().position() + Vector3{0, 1, -3}, {0, 0, 1}, 2.5f));
}

} // namespace physics_test
