// The truck and its trailer from content: coupling by reversing the truck's coupling into the
// trailer's, towing round a circle, the parking brake on a 10° slope, and letting go on the
// driver's trailer-detach command (T).
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/accessories/Orvik_TruckTrailer.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

class TruckTrailerTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;
    TruckTrailerTest() {
        Orvik_RegisterTypes();
        world.time.fixedDeltaTime = kDt;
        world.BeginPlay();
        physics = std::make_unique<engine::PhysicsWorld>(world);
        Orvik_SceneManager::Instance()->registerLastSpawnedVehicleAsPlayerVehicle = false;
        auto shared = player;
        Orvik_CarControllerV4::SetPlayerInputsProvider([shared] { return shared; });
    }
    ~TruckTrailerTest() override { Orvik_CarControllerV4::SetPlayerInputsProvider(nullptr); }

    /// A flat ground, or one tilted `slope` degrees rising toward +z, top through the origin.
    void Ground(float slope = 0.0f) {
        SceneObject* g = world.CreateObject("Ground");
        g->transform().setRotation(Quaternion::Euler(-slope, 0, 0));
        g->transform().setPosition(g->transform().rotation() * Vector3{0, -1, 0});
        g->AddComponent<engine::BoxCollider>()->setSize({400, 2, 400});
    }
    Orvik_CarControllerV4* Truck(const Vector3& at) {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Truck");
        SceneObject* o = engine::Instantiate(*t, at, Quaternion::identity());
        return o ? o->GetComponent<Orvik_CarControllerV4>() : nullptr;
    }
    Orvik_TruckTrailer* Trailer(const Vector3& at, const Quaternion& q = Quaternion::identity()) {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Trailer");
        SceneObject* o = engine::Instantiate(*t, at, q);
        return o ? o->GetComponent<Orvik_TruckTrailer>() : nullptr;
    }
    void Seconds(float s) {
        for (int i = 0, n = int(std::lround(s / kDt)); i < n; ++i) world.Step(kDt);
    }
    /// World point of a vehicle's or trailer's coupling from its body's physics pose (the
    /// trailer's drawn pose is interpolated between steps and lags by up to one step).
    static Vector3 Coupling(const engine::Component& c) {
        auto* p = c.sceneObject().GetComponentInChildren<Orvik_TrailerAttachPoint>(true);
        const auto* body = c.sceneObject().GetComponent<engine::RigidBody>();
        if (!p || !body) return {};
        const Vector3 local = c.transform().InverseTransformPoint(p->transform().position());
        return body->position() + body->rotation() * local;
    }
    /// A truck on flat ground with the trailer's coupling 4 m behind the truck's, both facing +z,
    /// settled for `settle` seconds.
    struct Pair {
        Orvik_CarControllerV4* truck = nullptr;
        Orvik_TruckTrailer* trailer = nullptr;
    };
    Pair TruckAndTrailer(float settle = 0.5f) {
        Ground();
        Pair p{Truck({0, 0.1f, 0}), Trailer({0, 0.05f, -1.3f - 4.0f - 4.0f})};
        Seconds(settle);
        return p;
    }

    /// Reverses the truck gently until the trailer couples (or `limit` seconds pass).
    bool ReverseUntilCoupled(Orvik_CarControllerV4* truck, Orvik_TruckTrailer* trailer, float limit = 20.0f) {
        // From a stop a fully pressed brake pedal selects reverse; in reverse it is the throttle.
        for (float t = 0; t < limit && !trailer->carController; t += kDt) {
            // Creeping back below 4 km/h.
            player->brakeInput = truck->direction != -1 ? 1.0f : std::fabs(truck->speed) < 4.0f ? 0.2f : 0.0f;
            world.Step(kDt);
        }
        player->brakeInput = 0.0f;
        return trailer->carController.get() == truck;
    }

    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::shared_ptr<Orvik_Inputs> player = std::make_shared<Orvik_Inputs>();
};

TEST_F(TruckTrailerTest, ReversingTheTrucksCouplingIntoTheTrailersCouplesThemAndTheTrailerFollows) {
    auto [truck, trailer] = TruckAndTrailer(1.0f);
    ASSERT_TRUE(truck && trailer);
    EXPECT_FALSE(trailer->carController);
    EXPECT_FALSE(trailer->attached);
    ASSERT_TRUE(trailer->legs);
    EXPECT_TRUE(trailer->legs->activeSelf());

    ASSERT_TRUE(ReverseUntilCoupled(truck, trailer));
    EXPECT_EQ(truck->attachedTrailer.get(), trailer);
    EXPECT_FALSE(trailer->legs->activeSelf());
    ASSERT_FALSE(trailer->lights.empty());
    for (auto& l : trailer->lights) EXPECT_EQ(l->CarController(), truck); // they follow the tower
    Seconds(0.2f);
    EXPECT_TRUE(trailer->attached);

    // Pulling away: the hitch holds the couplings together (within the triggers' 0.7 m) while the
    // pair gains speed, and the trailer's wheels roll along.
    const float gap0 = (Coupling(*truck) - Coupling(*trailer)).magnitude();
    EXPECT_LT(gap0, 0.8f);
    player->throttleInput = 0.6f;
    float gapMax = 0.0f;
    for (int i = 0; i < 400; ++i) {
        world.Step(kDt);
        gapMax = std::max(gapMax, std::fabs((Coupling(*truck) - Coupling(*trailer)).magnitude() - gap0));
    }
    player->throttleInput = 0.0f;
    EXPECT_GT(truck->speed, 20.0f);
    EXPECT_LT(gapMax, 0.05f);
    EXPECT_GT(trailer->trailerWheels[0].wheelCollider->rpm(), 50.0f);
    EXPECT_GT(trailer->transform().position().z, 20.0f);
}

TEST_F(TruckTrailerTest, TowingRoundACircleTheTrailerNeitherFlipsNorJitters) {
    // Half steer at a steady ~25 km/h: a circle of some 20 m radius, lateral acceleration
    // v²/r ≈ 0.25 g — well below the trailer's rollover threshold, half its track over its
    // centre-of-mass height (1.0 / 1.9 ≈ 0.5 g). The trailer must stay upright (tilt below 10°),
    // keep its roll and pitch rates small (no jitter: below 0.5 rad/s after the first second) and
    // its coupling on the truck's.
    auto [truck, trailer] = TruckAndTrailer();
    ASSERT_TRUE(truck && trailer);
    ASSERT_TRUE(ReverseUntilCoupled(truck, trailer));
    Seconds(1.0f);
    const float gap0 = (Coupling(*truck) - Coupling(*trailer)).magnitude();
    player->steerInput = 0.5f;
    float lowestUp = 1.0f, fastestTilt = 0.0f, gapMax = 0.0f, yawTurned = 0.0f;
    Vector3 lastFwd = trailer->transform().forward();
    for (int i = 0; i < 1500; ++i) {
        player->throttleInput = truck->speed < 25.0f ? 0.5f : 0.0f;
        world.Step(kDt);
        const engine::Transform& t = trailer->transform();
        lowestUp = std::min(lowestUp, t.up().y);
        if (i > 200) {
            const Vector3 w = trailer->rigid->angularVelocity();
            const float tilt = std::sqrt(std::pow(Vector3::Dot(w, t.right()), 2.0f) +
                                         std::pow(Vector3::Dot(w, t.forward()), 2.0f));
            fastestTilt = std::max(fastestTilt, tilt);
        }
        gapMax = std::max(gapMax, std::fabs((Coupling(*truck) - Coupling(*trailer)).magnitude() - gap0));
        yawTurned += std::acos(std::clamp(Vector3::Dot(lastFwd, t.forward()), -1.0f, 1.0f));
        lastFwd = t.forward();
    }
    EXPECT_GT(lowestUp, std::cos(10.0f * 3.14159265f / 180.0f));
    EXPECT_LT(fastestTilt, 0.5f);
    EXPECT_LT(gapMax, 0.05f);
    EXPECT_GT(yawTurned, 2.0f * 3.14159265f); // at least one full turn
    EXPECT_TRUE(trailer->attached);
}

TEST_F(TruckTrailerTest, TheParkingBrakeHoldsALoneTrailerOnATenDegreeSlope) {
    // Downhill pull m·g·sin 10° ≈ 5.5 kN on 3.2 t; the parking brake gives up to 4 × 5000 N·m
    // / 0.5 m = 40 kN at the tyres, and the tyres grip with μ ≈ 1, far above tan 10° ≈ 0.18.
    // Braked, the trailer creeps less than 5 cm in 5 s; with the brake off the same trailer
    // beside it rolls down as far as its legs' feet let it drag (more than 10 cm).
    Ground(10.0f);
    // Facing downhill (-z, nose down): the legs at the low end, the wheels uphill.
    const Quaternion q = Quaternion::Euler(10.0f, 180.0f, 0);
    const auto onSlope = [](float x, float z) {
        return Vector3{x, z * std::tan(10.0f * 3.14159265f / 180.0f) + 0.1f, z};
    };
    Orvik_TruckTrailer* braked = Trailer(onSlope(-10, 0), q);
    Orvik_TruckTrailer* free = Trailer(onSlope(10, 0), q);
    ASSERT_TRUE(braked && free);
    braked->brakeWhenDetached = true;
    free->brakeWhenDetached = false;
    Seconds(1.0f);
    const Vector3 b0 = braked->transform().position(), f0 = free->transform().position();
    Seconds(5.0f);
    EXPECT_LT((braked->transform().position() - b0).magnitude(), 0.05f);
    EXPECT_FLOAT_EQ(braked->trailerWheels[0].wheelCollider->brakeTorque(), 5000.0f);
    EXPECT_FLOAT_EQ(free->trailerWheels[0].wheelCollider->brakeTorque(), 0.0f);
    EXPECT_GT((free->transform().position() - f0).magnitude(), 0.1f);
}

TEST_F(TruckTrailerTest, TheDetachCommandLetsGoAndTheCouplingsWaitOutTheCoolDown) {
    auto [truck, trailer] = TruckAndTrailer();
    ASSERT_TRUE(truck && trailer);
    ASSERT_TRUE(ReverseUntilCoupled(truck, trailer));
    Seconds(1.2f); // past the coupling's cool-down

    Orvik_Events::Event_OnTrailerDetach(); // what T raises through the input manager
    EXPECT_FALSE(trailer->carController);
    EXPECT_FALSE(truck->attachedTrailer);
    EXPECT_TRUE(trailer->legs->activeSelf());
    ASSERT_TRUE(trailer->joint);
    EXPECT_FALSE(trailer->joint->connectedBody);
    for (auto& l : trailer->lights) EXPECT_NE(l.get() ? l->CarController() : nullptr, truck);
    Seconds(0.1f);
    EXPECT_FALSE(trailer->attached);
    EXPECT_FLOAT_EQ(trailer->trailerWheels[0].wheelCollider->brakeTorque(), trailer->brakeForce);

    // A coupling request within the second after the detach is ignored ...
    Seconds(0.5f);
    trailer->AttachTrailer(truck);
    EXPECT_FALSE(trailer->carController);
    // ... after it, pulling away and reversing back in couples again.
    Seconds(0.6f);
    player->throttleInput = 0.5f;
    Seconds(1.5f);
    player->throttleInput = 0.0f;
    player->brakeInput = 1.0f;
    Seconds(1.5f);
    player->brakeInput = 0.0f;
    EXPECT_GT((Coupling(*truck) - Coupling(*trailer)).magnitude(), 0.7f); // apart
    EXPECT_TRUE(ReverseUntilCoupled(truck, trailer));
}

TEST_F(TruckTrailerTest, ACoupledTrailerAndATowingTruckRefuseASecondPartner) {
    Ground();
    Orvik_CarControllerV4* truck = Truck({0, 0.1f, 0});
    Orvik_CarControllerV4* other = Truck({10, 0.1f, 0});
    Orvik_TruckTrailer* trailer = Trailer({0, 0.05f, -1.3f - 4.0f - 4.0f});
    Orvik_TruckTrailer* spare = Trailer({10, 0.05f, -20.0f});
    ASSERT_TRUE(truck && other && trailer && spare);
    Seconds(0.5f);
    ASSERT_TRUE(ReverseUntilCoupled(truck, trailer));
    Seconds(1.2f);                 // no cool-down left: only the pairing rule can refuse
    trailer->AttachTrailer(other); // the coupled trailer touches a second truck
    EXPECT_EQ(trailer->carController.get(), truck);
    EXPECT_FALSE(other->attachedTrailer);
    EXPECT_EQ(trailer->joint->connectedBody.get(), truck->Rigid());
    spare->AttachTrailer(truck); // a second trailer touches the truck that already tows one
    EXPECT_FALSE(spare->carController);
    EXPECT_EQ(truck->attachedTrailer.get(), trailer);
    EXPECT_FALSE(spare->joint->connectedBody);
}

} // namespace
