// Reading one state update into a remote copy: lag compensation, snapping and gliding, the
// indicator flags, and what a bad update does (nothing).
#include "engine/core/Core.h"
#include "engine/net/NetClient.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "orvik/multiplayer/Orvik_PhotonSync.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace net = engine::net;
using engine::Quaternion;
using engine::Vector3;

namespace {

// One update as the sender would write it. The defaults pass the reader's checks, so a test
// changes only the field it is about and any difference in the result comes from that field.
struct Update {
    float inputs[7] = {0.5f, 0, 0, 0, 0, 0, 2000};
    int32_t gear = 1, direction = 1;
    bool left = false, right = false, all = false;
    Vector3 p, v, w;
    Quaternion r = Quaternion::identity();
    // The reader takes the values by position, so this order must match it: seven floats, then
    // fourteen more, 21 in all. Inserting or swapping one shifts the meaning of those after it.
    std::vector<net::Value> Values() const {
        std::vector<net::Value> out(inputs, inputs + 7);
        out.insert(out.end(),
                   {gear, false, true, direction, false, false, left, right, all, p, r, v, w, 1.0f});
        return out;
    }
};

class SyncState : public ::testing::Test {
protected:
    // The object stays inactive while its components are added, so flags such as createNameText
    // are already set when SetActive(true) brings them up. Gravity is off so that a fall cannot
    // blur the position checks.
    SyncState() {
        world.BeginPlay();
        obj = engine::SceneObject::Create("Car");
        obj->SetActive(false);
        body = obj->AddComponent<engine::RigidBody>();
        body->setUseGravity(false);
        car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        obj->AddComponent<engine::NetView>();
        sync = obj->AddComponent<Orvik_PhotonSync>();
        sync->createNameText = false;
        obj->SetActive(true);
        world.Step(0.02f);
    }
    /// Delivers `u` as if it was sent `lag` seconds of service time ago.
    void Receive(const Update& u, double lag) {
        // The send time is the present service time minus `lag`, so a negative lag stamps the
        // update as sent in the future.
        engine::NetStream s(u.Values());
        sync->OnNetSerializeView(s, {2, net_.Time() - lag, {}});
    }
    // The world is declared first because physics and net_ are built on it. Members are destroyed
    // in reverse, so both are gone before the world is.
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::NetClient net_{world};
    engine::SceneObject* obj = nullptr;
    engine::RigidBody* body = nullptr;
    Orvik_CarControllerV4* car = nullptr;
    Orvik_PhotonSync* sync = nullptr;
};

} // namespace

TEST_F(SyncState, TargetLeadsTheReceivedPoseByLagPlusLookAhead) {
    Update u;
    u.v = {20, 0, 0};
    Receive(u, 0.1);
    // 20 m/s × (0.1 s measured + 0.05 s look-ahead) = 3 m.
    EXPECT_NEAR(sync->targetPosition.x, 3.0f, 0.02f);
    // The 0.02 m tolerance above is 1 ms at 20 m/s, which leaves room for the service clock moving
    // on between stamping and reading.
    EXPECT_NEAR(sync->networkLag, 0.1f, 0.01f);
    EXPECT_EQ(sync->networkVelocity.x, 20.0f);
    // A slow turn (0.1 rad/s or less) leaves the received rotation as it is.
    u.w = {0, 0.1f, 0};
    u.r = Quaternion::Euler(0, 30, 0);
    Receive(u, 0.1);
    // Compared exactly, not nearly: at 0.1 rad/s the turn must be skipped altogether, since even
    // 0.1 × 0.15 s would add 0.86°.
    EXPECT_EQ(sync->targetRotation, u.r);
    // A faster one turns it on by ω × L about y: 2 rad/s × 0.15 s = 17.2°.
    u.w = {0, 2, 0};
    Receive(u, 0.1);
    EXPECT_NEAR(sync->targetRotation.eulerAngles().y, 30.0f + 17.19f, 0.3f);
}

TEST_F(SyncState, FarCopySnapsNearCopyGlides) {
    // The two distances bracket the snapping limit, which therefore lies between 3.9 m and 5 m.
    struct Case {
        float distance;
        bool snaps;
    };
    for (Case c : {Case{5.0f, true}, Case{3.9f, false}}) {
        body->setPosition({0, 0, 0});
        body->setVelocity({});
        // Starts non-zero so that the zero expected after a snap proves a reset. Left over, this
        // velocity would keep carrying the copy past the point it jumped to.
        sync->interpolatedVelocity = {1, 1, 1};
        Update u;
        u.p = {c.distance, 0, 0};
        u.v = {0.001f, 0, 0};
        Receive(u, -0.05); // lag cancels the look-ahead: the target is the received position
        sync->RemoteMovement(*body);
        world.Step(0.02f);
        if (c.snaps) {
            EXPECT_NEAR(body->position().x, c.distance, 1e-3f);
            EXPECT_EQ(sync->interpolatedVelocity, Vector3{});
        } else {
            EXPECT_GT(body->position().x, 0.0f);
            EXPECT_LT(body->position().x, c.distance * 0.9f); // on its way, no jump
        }
    }
}

TEST_F(SyncState, IndicatorFlagsAllWinsThenLeftThenRight) {
    using I = Orvik_CarControllerV4::IndicatorsOn;
    struct Case {
        bool left, right, all;
        I shown;
    };
    for (Case c : {Case{true, false, true, I::All}, Case{true, true, false, I::Left},
                   Case{false, true, false, I::Right}, Case{false, false, false, I::Off}}) {
        Update u;
        u.left = c.left, u.right = c.right, u.all = c.all;
        Receive(u, 0);
        // Receive only delivers the three flags; RemoteInputs turns them into the car's single
        // indicator state, so the order of precedence shows after this call.
        sync->RemoteInputs(*car);
        EXPECT_EQ(car->indicatorsOn, c.shown);
    }
}

TEST_F(SyncState, BadUpdatesAreDroppedOrHeldToTheirRanges) {
    Update good;
    good.p = {1, 2, 3};
    Receive(good, 0);
    const Vector3 kept = sync->targetPosition;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each bad update starts again from the good one and carries a single fault, so the count of
    // four below means that each fault is enough by itself to drop the update.
    Update bad = good;
    bad.p.x = nan;
    Receive(bad, 0);
    bad = good;
    bad.inputs[6] = std::numeric_limits<float>::infinity();
    Receive(bad, 0);
    bad = good;
    // A quaternion of length zero has no direction and cannot be normalised, unlike the one of
    // length 2 further down, which is accepted.
    bad.r = {0, 0, 0, 0};
    Receive(bad, 0);
    engine::NetStream shortStream(std::vector<net::Value>{1.0f, 2.0f});
    sync->OnNetSerializeView(shortStream, {2, net_.Time(), {}});
    EXPECT_EQ(sync->droppedUpdates, 4);
    EXPECT_EQ(sync->targetPosition, kept);

    // Finite values outside their range are clamped and the update is kept; only unusable ones are
    // dropped.
    Update wild = good;
    wild.inputs[0] = 7;    // throttle 0..1
    wild.inputs[2] = -3;   // steering -1..1
    wild.gear = 99;        // the vehicle's last gear
    wild.direction = -40;  // reverse
    wild.r = {0, 0, 0, 2}; // normalised
    Receive(wild, 0);
    EXPECT_EQ(sync->gasInput, 1.0f);
    EXPECT_EQ(sync->steerInput, -1.0f);
    EXPECT_EQ(sync->gear, car->totalGears - 1);
    EXPECT_EQ(sync->direction, -1);
    // bufferIndex is the slot to be written next, so the newest state is one before it. Adding 9
    // instead of subtracting 1 keeps the index from going negative: for 0 it gives slot 9.
    EXPECT_EQ(sync->stateBuffer[(sync->bufferIndex + 9) % 10].rotation.w, 1.0f);
}
