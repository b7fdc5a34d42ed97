// The sedan's exhaust in a real drive on flat ground: held in first gear at full throttle the pipe
// stays dark while the revs climb through the flame band; lifting off inside the band gives one
// short burst (about 0.1 s here: engine braking in first gear takes the revs out of the band that
// fast); nitrous lights it at once and keeps it alight in its own colour while it flows.
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr float kDt = 1.0f / 50.0f;

struct Drive {
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    Orvik_CarControllerV4* car = nullptr;
    Orvik_Exhaust* pipe = nullptr;
    std::shared_ptr<Orvik_Inputs> in = std::make_shared<Orvik_Inputs>();

    bool Start() {
        orvik_sim::RegisterEverything();
        world.time.fixedDeltaTime = kDt;
        physics = std::make_unique<engine::PhysicsWorld>(world);
        world.BeginPlay();
        engine::SceneObject* ground = engine::SceneObject::Create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->setSize({2000, 1, 2000});
        std::string error;
        auto t = orvik_sim::LoadVehicleTemplate("Vehicles/Sedan", error);
        if (!t) return ADD_FAILURE() << error, false;
        car = orvik_sim::SpawnVehicle(*t, "Vehicles/Sedan", {0, 0, 0}, engine::Quaternion::identity(),
                                      nullptr, error);
        if (!car) return ADD_FAILURE() << error, false;
        car->automaticGear = false; // first gear throughout: the revs follow the throttle alone
        car->useNOS = true;
        car->OverrideInputs(in);
        for (int i = 0; i < 50; ++i) world.Step(kDt); // settle, engine running
        pipe = car->sceneObject().GetComponentInChildren<Orvik_Exhaust>();
        if (!pipe || !pipe->flame) return ADD_FAILURE() << "no pipe with a flame", false;
        if (car->currentGear != 0) return ADD_FAILURE() << "not in first gear: " << car->currentGear, false;
        return true;
    }
    bool Flame() const { return pipe->flame->emissionEnabled; }
};

TEST(ExhaustDrive, LiftingOffInTheRevBandPopsOnceAndNitrousBurnsBlue) {
    Drive d;
    ASSERT_TRUE(d.Start());
    // Full throttle until, rolling with the clutch in, the revs are inside the 5000..5500 rpm band:
    // no flame on the way up.
    d.in->throttleInput = 1;
    int frames = 0;
    while ((d.car->speed < 15.0f || d.car->engineRPM < 5150.0f) && frames++ < 1000) {
        d.world.Step(kDt);
        EXPECT_FALSE(d.Flame()) << "on the throttle at " << d.car->engineRPM << " rpm";
    }
    ASSERT_GE(d.car->engineRPM, 5150.0f) << "first gear reaches the band";
    ASSERT_LE(d.car->engineRPM, 5500.0f);
    // Lift off: a burst of at most half a second, starting at once.
    d.in->throttleInput = 0;
    float burning = 0;
    bool first = false;
    for (int f = 0; f < 100; ++f) {
        d.world.Step(kDt);
        if (f == 0) first = d.Flame();
        burning += d.Flame() ? kDt : 0.0f;
    }
    EXPECT_TRUE(first) << "the pop comes as the throttle closes";
    EXPECT_GT(burning, 0.0f);
    EXPECT_LE(burning, 0.5f + 1.5f * kDt) << "one short burst";
    EXPECT_LT(d.car->engineRPM, 5000.0f) << "the revs fell out of the band";
    // Nitrous (throttle down, the boost button held): alight at once and whenever it flows. In
    // first gear the rev limiter cuts the throttle, and with it the nitrous, now and then: above
    // the band those frames have no flame.
    d.in->throttleInput = 1;
    d.in->boostInput = 1;
    int flowing = 0;
    for (int f = 0; f < 50; ++f) {
        d.world.Step(kDt);
        const bool nitrous = d.car->boostInput >= 0.75f;
        flowing += nitrous;
        EXPECT_TRUE(!(nitrous || d.car->engineRPM > 5500.0f) || d.Flame() == nitrous) << "frame " << f;
    }
    EXPECT_GE(flowing, 35) << "of 50 frames";
    EXPECT_EQ(d.pipe->flame->startColor, d.pipe->boostFlameColor);
}

} // namespace
