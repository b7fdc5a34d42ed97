// The scene registry and the Orvik facade: registration and control hand-over, the vehicle list,
// slow motion, transport, camera hand-over.
#include "orvik/foundation/Orvik_SceneManager.h"

#include "engine/assets/Template.h"
#include "engine/physics/TerrainData.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"
#include "tests/orvik/camera/CameraRigFixture.h"

#include <cmath>
#include <memory>

namespace {

using engine::Quaternion;
using engine::Vector3;

// Adds to the camera rig fixture a manager that makes each newly announced car the player vehicle.
// The tests drive it by stepping the world, because cars announce themselves at the end of a frame
// and not when they are created.
class SceneManagerTest : public CameraRigTest {
protected:
    // The physics switch is passed through so that TransportTest can reuse this setup with a
    // simulated world.
    explicit SceneManagerTest(bool withPhysics = false) : CameraRigTest(withPhysics) {
        manager->registerLastSpawnedVehicleAsPlayerVehicle = true;
    }
    // The time scale is global and outlives the world, so a test that ends in slow motion would
    // otherwise slow down the ones after it.
    ~SceneManagerTest() override { engine::Time::setTimeScale(1.0f); }
    /// A car that stays switched on, so it announces itself at the end of its first frame.
    Orvik_CarControllerV4* Spawn(const Vector3& at = {}) {
        // Nothing is registered yet when this returns. Callers step the world once before they
        // look at the player vehicle or the vehicle list.
        Orvik_CarControllerV4* car = MakeCar(at);
        car->setEnabled(true);
        car->canControl = true;
        return car;
    }
};

// Each row spawns a first car, marks it, then lets a second one announce itself. A plain hand-over
// takes control from the first car, while an externally driven or overridden one keeps it even
// though the newcomer becomes the player.
TEST_F(SceneManagerTest, NewestSpawnTakesOverUnlessThePreviousIsDrivenElsewhere) {
    struct Row {
        const char* name;
        bool firstExternal, firstOverride, secondExternal;
        bool firstKeepsControl;
        bool secondIsPlayer;
    };
    const Row rows[] = {
        {"plain hand-over", false, false, false, false, true},
        {"previous externally driven", true, false, false, true, true},
        {"previous overridden", false, true, false, true, true},
        {"newcomer externally driven announces nothing", false, false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the player left by the previous row, so that each row starts without one.
        manager->DeRegisterPlayer();
        Orvik_CarControllerV4* first = Spawn();
        world.Step(0.02f);
        ASSERT_EQ(manager->activePlayerVehicle.get(), first);
        // The marks are set after the first car has registered, since an externally driven car
        // would not announce itself and the assertion above would fail. Control is set again so
        // that a later false can only come from the second car's arrival.
        first->canControl = true;
        first->externalController = row.firstExternal;
        first->overrideInputs = row.firstOverride;
        Orvik_CarControllerV4* second = MakeCar({10, 0, 0});
        second->externalController = row.secondExternal;
        second->setEnabled(true); // announces at the end of the frame unless externally driven
        world.Step(0.02f);
        EXPECT_EQ(first->canControl, row.firstKeepsControl);
        EXPECT_EQ(manager->activePlayerVehicle.get() == second, row.secondIsPlayer);
        // Both cars go before the next row, so that neither takes part in its hand-over.
        engine::Object::DestroyImmediate(&first->sceneObject());
        engine::Object::DestroyImmediate(&second->sceneObject());
    }
}

// Calls the three forms on the same car in turn, each adding one effect: player slot, then
// control, then engine state. Deregistering empties the slot and also takes control away.
TEST_F(SceneManagerTest, RegisterOverloadsSetControlAndEngineOnlyWhenAsked) {
    Orvik_CarControllerV4* car = MakeCar();
    car->canControl = false;
    manager->RegisterPlayer(car);
    EXPECT_EQ(manager->activePlayerVehicle.get(), car);
    EXPECT_FALSE(car->canControl) << "the one-argument form leaves control alone";
    Orvik::RegisterPlayerVehicle(car, true);
    EXPECT_TRUE(car->canControl);
    // Passing false for the engine leaves it stopped with its fuel input at zero, and the car
    // stays registered.
    Orvik::RegisterPlayerVehicle(car, true, false);
    EXPECT_FALSE(car->engineRunning);
    EXPECT_EQ(car->fuelInput, 0.0f);

    Orvik::DeRegisterPlayerVehicle();
    EXPECT_FALSE(manager->activePlayerVehicle);
    EXPECT_FALSE(car->canControl);
}

TEST_F(SceneManagerTest, SpawnOrvikSetsControlBeforeRegisteringAndStartsTheEngine) {
    Orvik_CarControllerV4* original = MakeCar({0, 0, -50});
    // The source car has no control, so control found on the copy must come from the call and not
    // from copied state.
    original->canControl = false;
    Orvik_CarControllerV4* copy =
        Orvik::SpawnOrvik(*original, {5, 0, 5}, Quaternion::Euler(0, 90, 0), true, true, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(manager->activePlayerVehicle.get(), copy);
    EXPECT_TRUE(copy->canControl);
    EXPECT_TRUE(copy->engineRunning) << "instant start";
    EXPECT_NEAR(Vector3::Distance(copy->transform().position(), {5, 0, 5}), 0.0f, 1e-4f);

    // The same call with the three flags off gives a car that exists but neither replaces the
    // current player nor runs its engine.
    Orvik_CarControllerV4* idle =
        Orvik::SpawnOrvik(*original, {}, Quaternion::identity(), false, false, false);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(manager->activePlayerVehicle.get(), copy) << "not registered";
    EXPECT_FALSE(idle->engineRunning);
}

// The list keeps the order of announcement, ignores repeats and drops a vehicle when its object is
// destroyed. Three announcements of the first car and one of the second still give two entries.
TEST_F(SceneManagerTest, EachVehicleIsListedOnceAndLeavesWhenDestroyed) {
    Orvik_CarControllerV4* a = Spawn();
    Orvik_CarControllerV4* b = Spawn({10, 0, 0});
    world.Step(0.02f);
    Orvik_Events::Event_OnOrvikPlayerSpawned(a); // a second announcement of the same vehicle
    Orvik_Events::Event_OnOrvikPlayerSpawned(a);
    ASSERT_EQ(manager->allVehicles.size(), 2u);
    EXPECT_EQ(manager->allVehicles[0].get(), a);
    EXPECT_EQ(manager->allVehicles[1].get(), b);
    EXPECT_TRUE(manager->allRecorders.empty()) << "useRecord is off: no recorders";
    engine::Object::DestroyImmediate(&a->sceneObject());
    ASSERT_EQ(manager->allVehicles.size(), 1u);
    EXPECT_EQ(manager->allVehicles[0].get(), b);
    // A null announcement must not add an empty entry, so the size stays at 1.
    Orvik_Events::Event_OnOrvikPlayerSpawned(nullptr);
    EXPECT_EQ(manager->allVehicles.size(), 1u);
}

// The change is noticed by the manager's frame work and not by the registering call. Two steps
// after one registration still count 1, which shows that an unchanged player is not announced
// again.
TEST_F(SceneManagerTest, VehicleChangeIsAnnouncedByTheNextFrameOnce) {
    int changes = 0;
    Orvik_Events::OnVehicleChanged.Connect([&] { ++changes; });
    Orvik_CarControllerV4* car = MakeCar();
    manager->RegisterPlayer(car);
    EXPECT_EQ(changes, 0) << "not by RegisterPlayer itself";
    world.Step(0.02f);
    world.Step(0.02f);
    EXPECT_EQ(changes, 1);
    manager->RegisterPlayer(MakeCar({5, 0, 0}));
    world.Step(0.02f);
    EXPECT_EQ(changes, 2);
}

TEST_F(SceneManagerTest, SlowMotionSavesAndRestoresTheTimeScale) {
    struct Row {
        const char* name;
        float start;
        // True stands for a press and false for a release, in the order they are raised.
        std::vector<bool> presses; // slow-motion events in order
        float during, after;       // time scale after the presses, after a final release
    };
    // A press saves the current scale and sets 0.2, and a release puts the saved one back.
    // Starting at 0.5 gives 0.2 and then 0.5. A second press must not save 0.2 over the original,
    // or the release would leave the game slow. Starting at 0.2 therefore ends at 1.0, the value
    // saved before.
    const Row rows[] = {
        {"normal speed", 1.0f, {true}, 0.2f, 1.0f},
        {"half speed", 0.5f, {true}, 0.2f, 0.5f},
        {"pressed twice", 1.0f, {true, true}, 0.2f, 1.0f},
        {"already at one fifth", 0.2f, {true}, 0.2f, 1.0f}, // keeps the earlier saved scale
        {"release without press", 0.7f, {false}, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the saved scale and the flag back to known values, because the last two rows expect
        // exactly this 1.0 after the release.
        manager->orgTimeScale = 1.0f;
        manager->slowMotionActive = false;
        engine::Time::setTimeScale(row.start);
        for (bool press : row.presses) Orvik_Events::Event_OnSlowMotion(press);
        EXPECT_NEAR(engine::Time::timeScale(), row.during, 1e-6f);
        Orvik_Events::Event_OnSlowMotion(false);
        EXPECT_NEAR(engine::Time::timeScale(), row.after, 1e-6f);
        EXPECT_FALSE(manager->slowMotionActive);
    }

    engine::Time::setTimeScale(0.8f);
    Orvik_Events::Event_OnSlowMotion(true);
    // Disabling in the middle of slow motion acts as a release: the 0.8 saved by the press comes
    // back and the flag is cleared.
    manager->setEnabled(false);
    EXPECT_NEAR(engine::Time::timeScale(), 0.8f, 1e-6f) << "disabling always leaves normal speed";
    EXPECT_FALSE(manager->slowMotionActive);
    Orvik_Events::Event_OnSlowMotion(true);
    EXPECT_NEAR(engine::Time::timeScale(), 0.8f, 1e-6f) << "handlers detached while disabled";
}

TEST_F(SceneManagerTest, BehaviorSelectionRaisesTheEvent) {
    int raised = 0;
    Orvik_Events::OnBehaviorChanged.Connect([&] { ++raised; });
    // Selecting by index also switches the override on, since a selected preset has no effect
    // without it, and raises the event once.
    Orvik::SetBehavior(2);
    ASSERT_NE(Orvik_Core::Settings(), nullptr);
    EXPECT_TRUE(Orvik_Core::Settings()->overrideBehavior);
    EXPECT_EQ(Orvik_Core::Settings()->behaviorSelectedIndex, 2);
    EXPECT_EQ(raised, 1);
    Orvik::SetMobileController(Orvik_Settings::MobileController::Joystick);
    EXPECT_EQ(Orvik_Core::Settings()->mobileController, Orvik_Settings::MobileController::Joystick);
}

TEST_F(SceneManagerTest, CameraRigIsTakenFromItsAnnouncementAndFollowsThePlayer) {
    Orvik_Camera* rig = MakeRig();
    // No step is needed for this: the rig is already the active camera when MakeRig returns.
    EXPECT_EQ(manager->activePlayerCamera.get(), rig);
    Orvik_CarControllerV4* car = Spawn();
    world.Step(0.02f);
    EXPECT_EQ(rig->TargetVehicle(), car);
    // Puts TOP into the cycle. If it were skipped, the fifth change below would end on CINEMATIC
    // instead of FIXED.
    rig->useTopCameraMode = true;
    for (int i = 0; i < 5; ++i) Orvik::ChangeCamera(); // no mounts: FIXED, CINEMATIC, TOP, TPS, FIXED
    EXPECT_EQ(rig->cameraMode, Orvik_Camera::CameraMode::FIXED);
    // Losing the player must also release the camera, so the rig holds neither a target nor a
    // parent that could be destroyed under it.
    Orvik::DeRegisterPlayerVehicle();
    EXPECT_EQ(rig->TargetVehicle(), nullptr);
    EXPECT_EQ(rig->transform().parent(), nullptr) << "detached at its last placement";
    Orvik::Repair(); // no player vehicle: nothing to do
    Orvik::Repair(car);
    EXPECT_TRUE(car->damage.repairNow);
}

TEST_F(SceneManagerTest, TerrainMapsAreReadOnceAtStart) {
    auto data = std::make_shared<engine::TerrainData>();
    // Width 4, height 3 and 2 layers all differ, so swapped dimensions would be caught. One weight
    // of 0.75 is set and read back below under the same three indices.
    data->SetAlphamapResolution(4, 3, 2);
    data->SetAlphamap(1, 2, 1, 0.75f);
    engine::SceneObject* ground = world.CreateObject("Terrain");
    ground->AddComponent<engine::TerrainCollider>()->setTerrainData(data);
    // A fresh manager, so its first frame sees the terrain.
    engine::Object::DestroyImmediate(&manager->sceneObject());
    // Instance supplies a new manager after the old one is destroyed. The fixture's pointer has to
    // be replaced too, since the rest of the test reads through it.
    manager = Orvik_SceneManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Reading the terrain takes some frames to happen, so the world runs for a moment before the
    // maps are checked.
    Run(0.1f);
    ASSERT_TRUE(manager->terrainsInitialized);
    ASSERT_EQ(manager->terrains.size(), 1u);
    const auto& t = manager->terrains[0];
    EXPECT_EQ(t.alphamapWidth, 4);
    EXPECT_EQ(t.alphamapHeight, 3);
    EXPECT_FLOAT_EQ(t.mNumTextures, 2.0f);
    EXPECT_FLOAT_EQ(t.mSplatmapData[1][2][1], 0.75f);
}

// A collider with no terrain data must not be read, and the flag stays false so that users of the
// maps can tell there are none.
TEST_F(SceneManagerTest, TerrainWithoutDataLeavesTheMapsUnset) {
    world.CreateObject("Terrain")->AddComponent<engine::TerrainCollider>();
    engine::Object::DestroyImmediate(&manager->sceneObject());
    manager = Orvik_SceneManager::Instance();
    Run(0.1f);
    EXPECT_FALSE(manager->terrainsInitialized);
}

class TransportTest : public SceneManagerTest {
protected:
    // Switches physics on, because the transport test works with rigid body velocities and wheel
    // torque.
    TransportTest() : SceneManagerTest(true) {}
};

TEST_F(TransportTest, MovingVehicleArrivesAtRestInNeutralWithTheBrakeOn) {
    Orvik_CarControllerV4* car = Spawn({0, 5, 0});
    // A kinematic body is not moved by its velocity, so the car is made dynamic before it is given
    // one.
    car->Rigid()->setIsKinematic(false);
    engine::SceneObject* wheel = world.CreateObject("Wheel");
    wheel->transform().SetParent(&car->transform(), false);
    auto* w = wheel->AddComponent<Orvik_WheelCollider>();
    engine::SceneObject* part = world.CreateObject("Door");
    part->transform().SetParent(&car->transform(), false);
    // The door has a body of its own below the car. Stopping just the car's main body would leave
    // this one flying off at its old speed.
    auto* partBody = part->AddComponent<engine::RigidBody>();
    world.Step(0.02f);
    // Each value set here differs from the one expected after the move, so no assertion can pass
    // merely because the state was already at rest.
    car->Rigid()->setVelocity({10, 0, 20});
    car->Rigid()->setAngularVelocity({0, 2, 0});
    partBody->setVelocity({3, 3, 3});
    car->currentGear = 3;
    car->engineRPM = 5000;
    car->throttleInput = 1;
    w->WheelCollider()->setMotorTorque(400);

    // This form names no car and acts on the player vehicle, which the step above registered.
    Orvik::Transport({100, 2, 50}, Quaternion::Euler(0, 180, 0));
    EXPECT_NEAR(Vector3::Distance(car->transform().position(), {100, 2, 50}), 0.0f, 1e-4f);
    EXPECT_LT(Quaternion::Angle(car->transform().rotation(), Quaternion::Euler(0, 180, 0)), 0.01f);
    EXPECT_EQ(car->Rigid()->velocity(), Vector3::zero());
    EXPECT_EQ(car->Rigid()->angularVelocity(), Vector3::zero());
    EXPECT_EQ(partBody->velocity(), Vector3::zero());
    EXPECT_EQ(car->currentGear, 0);
    // The engine falls from 5000 to its own minimum speed and not to zero, while gear, throttle
    // and motor torque do go to zero.
    EXPECT_EQ(car->engineRPM, car->minEngineRPM);
    EXPECT_EQ(car->throttleInput, 0.0f);
    EXPECT_EQ(car->brakeInput, 1.0f);
    EXPECT_EQ(w->WheelCollider()->motorTorque(), 0.0f);

    manager->Transport(nullptr, {1, 1, 1}, Quaternion::identity()); // absent vehicle: nothing
    // NAN would spread through the transform and the physics state, so the whole move is refused
    // and the car remains at 100, 2, 50.
    Orvik::Transport(car, {NAN, 0, 0}, Quaternion::identity());     // bad input: refused
    EXPECT_NEAR(Vector3::Distance(car->transform().position(), {100, 2, 50}), 0.0f, 1e-4f);
}

} // namespace
