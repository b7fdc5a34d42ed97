// The hazard course's objects with the real sedan: stations and zones act on the vehicle standing
// or driving in them; hazards are bodies on joints pushed by their forces.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "orvik/demo/Orvik_CrashHazard.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/demo/Orvik_RepairStation.h"
#include "orvik/demo/Orvik_SpeedLimiter.h"
#include "orvik/demo/Orvik_Teleporter.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

namespace {

// The members are built in declaration order, world before physics, because the physics world
// takes the world by reference. The constructor body, and so the ground and every car, comes after
// both. Destruction runs the other way round, so physics goes while its world still exists.
class DemoObjects : public ::testing::Test {
protected:
    DemoObjects() {
        Orvik_RegisterTypes();
        world.BeginPlay();
        Orvik_SceneManager::Instance()->registerLastSpawnedVehicleAsPlayerVehicle = false;
        SceneObject* ground = world.CreateObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        // The box is 1 m thick and centred at y = -0.5, so its top face lies at y = 0. Heights in
        // the tests are measured from there: a car placed at y = 0.3 starts just above the ground
        // and settles.
        ground->AddComponent<engine::BoxCollider>()->setSize({400, 1, 400});
    }
    // The template has to load, since t is dereferenced unchecked. The yaw is in degrees about the
    // vertical axis.
    Orvik_CarControllerV4* Car(const Vector3& at, float yaw = 0) {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        SceneObject* o = engine::Instantiate(*t, at, Quaternion::Euler(0, yaw, 0));
        return o->GetComponent<Orvik_CarControllerV4>();
    }
    // T is added last, when the box already has its size and is a trigger, so the component never
    // meets a half-made or solid collider.
    template <class T> T* Zone(const Vector3& centre, const Vector3& size) {
        SceneObject* o = world.CreateObject("Zone");
        o->transform().setPosition(centre);
        auto* box = o->AddComponent<engine::BoxCollider>();
        box->setSize(size);
        box->setIsTrigger(true);
        return o->AddComponent<T>();
    }
    // Time passes in whole steps of 0.02 s, rounded to the nearest: 0.5 s is 25 steps, 0.3 s is
    // 15. Rounding keeps a float product just under a whole number from losing a step. Anything
    // below 0.01 s gives no step at all.
    void Seconds(float s) {
        for (int i = 0, n = int(std::lround(s * 50)); i < n; ++i) world.Step(0.02f);
    }
    // Only the linear velocity is cleared; spin is left as it was. A zone can react to the move
    // only in a later step, so callers let some time pass before they check.
    static void MoveTo(Orvik_CarControllerV4* car, const Vector3& p) {
        car->transform().setPosition(p);
        car->Rigid()->setVelocity({});
    }
    engine::World world;
    engine::PhysicsWorld physics{world};
};

} // namespace

TEST_F(DemoObjects, FuelStationFillsAtItsRateUpToTheTankAndStopsWhenTheCarLeaves) {
    auto* station = Zone<Orvik_FuelStation>({0, 1, 0}, {6, 2, 8});
    Orvik_CarControllerV4* car = Car({0, 0.3f, 0});
    car->useFuelConsumption = false; // the tank is not clamped by the fuel model then
    car->fuelTank = 30;
    Seconds(0.5f);
    ASSERT_EQ(station->targetVehicle.get(), car);
    // Read after the half second, because filling has already begun by then. Two seconds at 1
    // litre a second add 2 litres, and the tolerance of 0.05 is two and a half steps' worth of
    // 0.02 litre.
    const float before = car->fuelTank;
    Seconds(2);
    EXPECT_NEAR(car->fuelTank - before, 2.0f, 0.05f) << "1 litre a second";
    // Half a litre short, the tank is full after about 0.5 s; the remaining 1.5 s would overfill
    // it if the limit did not hold.
    car->fuelTank = car->fuelTankCapacity - 0.5f;
    Seconds(2);
    EXPECT_FLOAT_EQ(car->fuelTank, car->fuelTankCapacity) << "never past capacity";
    MoveTo(car, {50, 0.3f, 0});
    Seconds(0.5f);
    EXPECT_FALSE(station->targetVehicle);
    // Set once the station has let go of the car, so the level must stay exactly at 10.
    car->fuelTank = 10;
    Seconds(1);
    EXPECT_FLOAT_EQ(car->fuelTank, 10.0f) << "no filling outside";
}

TEST_F(DemoObjects, RepairStationRepairsItsFirstCarAndIgnoresOthersUntilThatOneLeaves) {
    auto* station = Zone<Orvik_RepairStation>({0, 1, 0}, {10, 2, 10});
    Orvik_CarControllerV4* first = Car({-2, 0.3f, 0});
    Seconds(0.3f);
    ASSERT_EQ(station->targetVehicle.get(), first);
    // Either flag will do: by now the request may still be pending or the repair may already be
    // finished.
    EXPECT_TRUE(first->damage.repairNow || first->damage.repaired) << "its repair was asked for";
    // The zone reaches from x = -5 to 5, so this car starts well outside and is moved in only
    // after the first one has been taken.
    Orvik_CarControllerV4* second = Car({40, 0.3f, 0});
    Seconds(0.1f);
    MoveTo(second, {2.5f, 0.3f, 0});
    // Cleared by hand just before the wait, so a request found afterwards can only have been made
    // while the car stood in the occupied station.
    second->damage.repairNow = false;
    Seconds(0.3f);
    EXPECT_EQ(station->targetVehicle.get(), first) << "the second car waits";
    EXPECT_FALSE(second->damage.repairNow);
    MoveTo(second, {40, 0.3f, 0});
    Seconds(0.3f);
    EXPECT_EQ(station->targetVehicle.get(), first) << "another car leaving does not free the station";
    MoveTo(first, {-40, 0.3f, 0});
    Seconds(0.3f);
    EXPECT_FALSE(station->targetVehicle) << "the target leaving does";
}

TEST_F(DemoObjects, SpeedZoneDampsByTheSpeedAndGivesTheDampingBackOnLeaving) {
    // Centred at z = 100 and 200 m long, the zone begins at z = 0, which leaves the car a 20 m
    // run-up.
    auto* zone = Zone<Orvik_SpeedLimiter>({0, 1, 100}, {20, 2, 200});
    Orvik_CarControllerV4* car = Car({0, 0.3f, -20});
    Seconds(0.5f);
    // Read before the zone has touched the body; the last checks require exactly this value back.
    const float own = car->Rigid()->drag();
    car->Rigid()->setVelocity({0, 0, 100 / 3.6f});
    // Rolling in at about 100 km/h: the first step inside sets damping speed × 0.02, about 2.
    float first = -1, entry = 0;
    // Single steps catch the very step in which the zone first acts. At 27.8 m/s the 20 m take
    // about 0.7 s, or 36 steps, so the limit of 100 only ends a run that never gets there. A
    // negative first means "not yet".
    for (int i = 0; i < 100 && first < 0; ++i) {
        world.Step(0.02f);
        // An entry in defaultDrags shows that the zone has taken charge of a body. The comma puts
        // both assignments under the if, so damping and speed come from the same step.
        if (!zone->defaultDrags.empty()) first = car->Rigid()->drag(), entry = car->speed;
    }
    ASSERT_GT(first, 0) << "never entered the zone";
    EXPECT_GT(entry, 85.0f);
    EXPECT_NEAR(first, entry * 0.02f, 0.01f);
    Seconds(1);
    // From 100 km/h, a damping fixed at 2 would leave about 14 km/h after a second, and one that
    // keeps falling with the speed about 33. The bound of 60 leaves room for either.
    EXPECT_LT(car->speed, 60.0f) << "damping 2/s brakes it hard";
    MoveTo(car, {60, 0.3f, 0});
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(car->Rigid()->drag(), own);
    EXPECT_TRUE(zone->defaultDrags.empty());
}

TEST_F(DemoObjects, TeleporterSendsTheCarToItsSpawnPointStandingStill) {
    SceneObject* spawn = world.CreateObject("Spawn");
    // The spawn point is turned by 90 degrees while the car starts at 0, so the heading check
    // shows that the rotation is taken over as well as the position.
    spawn->transform().SetPositionAndRotation({100, 0.5f, 100}, Quaternion::Euler(0, 90, 0));
    // The zone covers z = 8 to 12. At 10 m/s the car's centre needs about 0.8 s to reach it,
    // inside the second that is waited.
    Zone<Orvik_Teleporter>({0, 1, 10}, {8, 2, 4})->spawnPoint = &spawn->transform();
    Orvik_CarControllerV4* car = Car({0, 0.3f, 0});
    Seconds(0.3f);
    car->Rigid()->setVelocity({0, 0, 10});
    Seconds(1);
    EXPECT_LT((car->transform().position() - Vector3{100, 0.5f, 100}).magnitude(), 1.5f) << "moved there";
    EXPECT_NEAR(car->transform().eulerAngles().y, 90.0f, 2.0f);
    EXPECT_LT(car->Rigid()->velocity().magnitude(), 2.0f) << "its speed was cleared";
}

TEST_F(DemoObjects, HazardsMoveUnderTheirForcesWithOrWithoutAHinge) {
    // A shredder drum on a hinge spins about its axis; a press without a hinge point still rises
    // and falls under its push (no anchor body is made for it).
    SceneObject* hingeAt = world.CreateObject("Shredder hinge");
    hingeAt->transform().setPosition({0, 3, 30});
    SceneObject* drum = world.CreateObject("Shredder");
    drum->transform().setPosition({0, 3, 30});
    drum->AddComponent<engine::BoxCollider>()->setSize({3, 1, 1});
    auto* body = drum->AddComponent<engine::RigidBody>();
    body->setUseGravity(false);
    auto* drumHinge = drum->AddComponent<engine::HingeJoint>();
    drumHinge->axis = {1, 0, 0};
    // The axis is set after the joint was added, so Rebuild has to follow for the joint to use it.
    drumHinge->Rebuild();
    auto* shredder = drum->AddComponent<Orvik_CrashShredder>();
    shredder->hingePoint = &hingeAt->transform();
    shredder->direction = {1, 0, 0};
    shredder->force = 4;

    SceneObject* block = world.CreateObject("Press");
    block->transform().setPosition({20, 10, 30});
    block->AddComponent<engine::BoxCollider>()->setSize({2, 1, 2});
    block->AddComponent<engine::RigidBody>()->setUseGravity(false);
    auto* press = block->AddComponent<Orvik_CrashPress>();
    press->length = 2;
    press->speed = 2;

    Seconds(1);
    // The anchor's name is "Hinge_" plus the object's name, which is how the next line can show
    // that the press got none.
    EXPECT_NE(world.FindObject("Hinge_Shredder"), nullptr) << "the anchor body at the hinge";
    EXPECT_EQ(world.FindObject("Hinge_Press"), nullptr);
    EXPECT_GT(std::fabs(body->angularVelocity().x), 1.0f) << "spun up about its axis";
    EXPECT_LT((drum->transform().position() - Vector3{0, 3, 30}).magnitude(), 0.05f) << "held at the hinge";
    // The press: y'' = 2 sin(2t) from rest gives y = t - sin(2t)/2 (rising, with a wobble).
    float low = 1e9f, high = -1e9f;
    // By the formula the press is at about 0.55 m after the first second and 3.5 m after the
    // fourth, so these 3 s cover nearly 3 m against a bound of 1 m.
    for (int i = 0; i < 150; ++i) {
        world.Step(0.02f);
        low = std::min(low, block->transform().position().y);
        high = std::max(high, block->transform().position().y);
    }
    EXPECT_GT(high - low, 1.0f) << "it moves up and down";
}

TEST_F(DemoObjects, ASwingingHammerKnocksACarStandingInItsArc) {
    // A 300 kg, 5 m hammer hung from 6 m, pushed along its own z by 40 sin(t) m/s²: it swings
    // through the low point at z = 0 where the car's flank stands.
    SceneObject* pivot = world.CreateObject("Pivot");
    pivot->transform().setPosition({0, 6, 0});
    SceneObject* hammer = world.CreateObject("Hammer");
    hammer->transform().setPosition({0, 3.5f, 0});
    hammer->AddComponent<engine::BoxCollider>()->setSize({0.8f, 5, 0.8f});
    hammer->AddComponent<engine::RigidBody>()->setMass(300);
    auto* joint = hammer->AddComponent<engine::HingeJoint>();
    joint->axis = {1, 0, 0};
    // The anchor is in the hammer's own space: 3.5 + 2.5 = 6 puts it at the pivot's height. The
    // head hangs down to 3.5 - 2.5 = 1 m, low enough to meet the car.
    joint->anchor = {0, 2.5f, 0};
    joint->Rebuild();
    auto* swing = hammer->AddComponent<Orvik_CrashHammer>();
    swing->hingePoint = &pivot->transform();
    swing->torque = {0, 0, 40};
    Orvik_CarControllerV4* car = Car({0, 0.3f, 2.4f}, 90); // broadside to the swing
    Seconds(0.5f);
    // Parked, the car barely stirs (a few cm/s at most); struck, it is shoved or jolted.
    float fastest = 0;
    // Six seconds are nearly one full period of sin(t). The highest speed is kept, not the last,
    // because a jolt can be over long before the loop ends.
    for (int i = 0; i < 300; ++i) {
        world.Step(0.02f);
        fastest = std::max(fastest, car->Rigid()->velocity().magnitude());
    }
    EXPECT_GT(fastest, 0.5f) << "the hammer hit the car";
}
