// The showroom with the real demo vehicles: the stored choice, stepping through the cars,
// selecting and deselecting; the orbiting showroom camera; the spawner of a driving scene.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/demo/Orvik_APIExample.h"
#include "orvik/demo/Orvik_CameraCarSelection.h"
#include "orvik/demo/Orvik_CarSelectionExample.h"
#include "orvik/demo/Orvik_Spawner.h"
#include "orvik/demo/Orvik_Useless.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using engine::SceneObject;
using engine::Vector3;

namespace {

// Taken from the showroom class itself, so the tests read and write the same stored entry as the
// code they check.
constexpr const char* kKey = Orvik_CarSelectionExample::kSelectedVehicleKey;

// The list of demo vehicles belongs to a singleton that outlives each test, so the fixture copies
// it on the way in and puts it back on the way out. Tests may replace or clear it freely, but must
// do so before Build or before a spawner starts.
class Showroom : public ::testing::Test {
protected:
    Showroom() {
        Orvik_RegisterTypes();
        world.BeginPlay();
        saved = Orvik_DemoVehicles::Instance()->vehicles;
        // Each test starts with no stored choice, whatever an earlier one selected.
        engine::SettingsStore::Default().DeleteKey(kKey);
        SceneObject* ground = world.CreateObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->setSize({100, 1, 100});
    }
    ~Showroom() override { Orvik_DemoVehicles::Instance()->vehicles = saved; }

    /// Four cars: the demo's three and the sedan again.
    static void FourCars() {
        // The repeated sedan gives index 3 a car of its own in the list, so clamping to the last
        // entry can be told apart from falling back to the first.
        Orvik_DemoVehicles::Instance()->vehicles = {"Vehicles/Sedan", "Vehicles/Utility",
                                                    "Vehicles/Hatchback", "Vehicles/Sedan"};
    }
    static void ThreeCars() {
        Orvik_DemoVehicles::Instance()->vehicles = {"Vehicles/Sedan", "Vehicles/Utility",
                                                    "Vehicles/Hatchback"};
    }
    static void Store(std::optional<int> choice) {
        // An empty choice deletes the key, which is a different case from a stored 0.
        if (choice)
            engine::SettingsStore::Default().SetInt(kKey, *choice);
        else
            engine::SettingsStore::Default().DeleteKey(kKey);
    }

    /// A showroom with a stand facing +x and a vehicle camera rig carrying the orbit camera.
    Orvik_CarSelectionExample* Build() {
        SceneObject* stand = world.CreateObject("Stand");
        stand->transform().setRotation(engine::Quaternion::Euler(0, 90, 0));
        SceneObject* rigObj = world.CreateObject("Camera Rig");
        // The rig stays inactive until its child camera, its orbit target and the disabled state
        // are all in place, so its components do not come to life half set up.
        rigObj->SetActive(false);
        SceneObject* camObj = world.CreateObject("Camera");
        camObj->transform().SetParent(&rigObj->transform(), false);
        camObj->AddComponent<engine::Camera>();
        rig = rigObj->AddComponent<Orvik_Camera>();
        orbit = rigObj->AddComponent<Orvik_CameraCarSelection>();
        orbit->target = &stand->transform();
        // Switched off here so that finding it enabled later proves the showroom turned it on. The
        // canvas works the other way round: it starts active and the showroom has to hide it.
        orbit->setEnabled(false);
        rigObj->SetActive(true);
        canvas = world.CreateObject("Driving Canvas");
        SceneObject* o = world.CreateObject("Showroom");
        auto* room = o->AddComponent<Orvik_CarSelectionExample>();
        room->spawnPosition = &stand->transform();
        room->OrvikCamera = rig;
        room->OrvikCanvas = canvas;
        // The links above must be set before this step, in which the showroom starts and spawns
        // its cars. Callers can use _spawnedVehicles as soon as Build returns.
        world.Step(0.02f);
        return room;
    }
    Orvik_SceneManager* Manager() const { return Orvik_SceneManager::Instance(); }
    /// Which of the showroom's vehicles are active, as a bit per vehicle.
    static int Active(const Orvik_CarSelectionExample& room) {
        int bits = 0;
        // Vehicle i sets bit i, and empty or inactive entries leave theirs at 0. With only the
        // third car shown the result is 0b100, so one comparison proves both that the right car is
        // visible and that the others are hidden.
        for (size_t i = 0; i < room._spawnedVehicles.size(); ++i)
            if (room._spawnedVehicles[i] && room._spawnedVehicles[i]->sceneObject().activeSelf())
                bits |= 1 << i;
        return bits;
    }

    engine::World world;
    engine::PhysicsWorld physics{world};
    std::vector<std::string> saved;
    // These three are filled in by Build and stay null in tests that do not call it; a second
    // Build points them at the new objects.
    Orvik_Camera* rig = nullptr;
    Orvik_CameraCarSelection* orbit = nullptr;
    SceneObject* canvas = nullptr;
};

TEST_F(Showroom, StartsOnTheStoredChoiceClampedToTheCars) {
    FourCars();
    // With four cars the valid indexes are 0 to 3: no stored value gives 0, 2 is kept, 7 comes
    // down to 3 and -3 goes up to 0.
    struct Case {
        std::optional<int> stored;
        int shown;
    } cases[] = {{std::nullopt, 0}, {2, 2}, {7, 3}, {-3, 0}};
    for (const Case& c : cases) {
        Store(c.stored);
        Orvik_CarSelectionExample* room = Build();
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        ASSERT_EQ(room->_spawnedVehicles.size(), 4u);
        EXPECT_EQ(room->selectedIndex, c.shown);
        EXPECT_EQ(Active(*room), 1 << c.shown);
        EXPECT_EQ(Manager()->activePlayerVehicle.get(), room->ShownVehicle());
        EXPECT_FALSE(room->ShownVehicle()->canControl);
        EXPECT_FALSE(room->ShownVehicle()->engineRunning);
        EXPECT_TRUE(orbit->isEnabled()) << "the orbiting camera is on in the showroom";
        EXPECT_FALSE(canvas->activeSelf()) << "the driving interface waits for a selection";
        // The cars are destroyed separately from the showroom, and one step is run, so that the
        // next case builds its own set without these in the world.
        for (auto& v : room->_spawnedVehicles) engine::Object::Destroy(&v->sceneObject());
        engine::Object::Destroy(&room->sceneObject());
        world.Step(0.02f);
    }
}

TEST_F(Showroom, NextAndPreviousWrapAndSelectDrivesAndRemembersTheCar) {
    ThreeCars();
    // Starting on the last index makes the very first Next wrap, from 2 to 0. The two Previous
    // calls then go from 0 to 2 and from 2 to 1.
    Store(2); // the last of them
    Orvik_CarSelectionExample* room = Build();
    ASSERT_EQ(room->_spawnedVehicles.size(), 3u);
    room->NextVehicle();
    EXPECT_EQ(room->selectedIndex, 0) << "Next on the last shows the first";
    EXPECT_EQ(Active(*room), 0b001);
    room->PreviousVehicle();
    EXPECT_EQ(room->selectedIndex, 2) << "Previous on the first shows the last";
    room->PreviousVehicle();
    EXPECT_EQ(room->selectedIndex, 1);
    EXPECT_EQ(Active(*room), 0b010);
    // The fallback of -1 is never a stored choice here, so a missing key cannot pass for a kept
    // one.
    EXPECT_EQ(engine::SettingsStore::Default().GetInt(kKey, -1), 2) << "browsing stores nothing";

    room->SelectVehicle();
    Orvik_CarControllerV4* car = room->ShownVehicle();
    EXPECT_EQ(engine::SettingsStore::Default().GetInt(kKey, -1), 1);
    EXPECT_EQ(Manager()->activePlayerVehicle.get(), car);
    // Control is handed over at once, but the engine is checked only after the 3 s below, since
    // starting it takes time.
    EXPECT_TRUE(car->canControl);
    EXPECT_FALSE(orbit->isEnabled());
    EXPECT_EQ(rig->cameraMode, Orvik_Camera::CameraMode::TPS);
    EXPECT_TRUE(canvas->activeSelf());
    for (int i = 0; i < 150; ++i) world.Step(0.02f); // the engine starts after its start-up delay
    EXPECT_TRUE(car->engineRunning);
}

TEST_F(Showroom, DeselectPutsTheCarBackOnTheStandAtRestWithTheOrbitCamera) {
    // The fixture has removed the stored choice, so the first car of the loaded list is on the
    // stand.
    Orvik_CarSelectionExample* room = Build();
    room->SelectVehicle();
    Orvik_CarControllerV4* car = room->ShownVehicle();
    // Transform and body are moved together, so neither still holds the stand's position when the
    // car is deselected.
    car->transform().setPosition({6, 0.5f, 3});
    car->Rigid()->setPosition({6, 0.5f, 3});
    car->Rigid()->setVelocity({4, 0, 1});
    car->Rigid()->setAngularVelocity({0, 2, 0});
    room->DeSelectVehicle();
    // No step runs between the call and these checks, so DeSelectVehicle itself must have moved
    // and stopped the car. That is also why the speeds can be compared with exactly 0. The stand
    // is at the origin.
    EXPECT_LT((car->transform().position() - Vector3{0, 0, 0}).magnitude(), 1e-3f);
    EXPECT_EQ(car->Rigid()->velocity().magnitude(), 0.0f);
    EXPECT_EQ(car->Rigid()->angularVelocity().magnitude(), 0.0f);
    EXPECT_FALSE(car->engineRunning);
    EXPECT_FALSE(car->canControl);
    EXPECT_FALSE(Manager()->activePlayerVehicle);
    EXPECT_TRUE(orbit->isEnabled());
    EXPECT_EQ(rig->cameraMode, Orvik_Camera::CameraMode::TPS);
    EXPECT_FALSE(canvas->activeSelf());
}

TEST_F(Showroom, WithoutDemoVehiclesNothingIsShownAndNothingBreaks) {
    Orvik_DemoVehicles::Instance()->vehicles.clear();
    // With no cars there is no range to clamp to: the index shown must be 0 while the stored 5
    // stays untouched.
    Store(5);
    // Capturing starts before Build, where the message is due. The count of exactly 1 at the end
    // also shows that the four calls in between do not repeat it.
    engine::LogCapture log;
    Orvik_CarSelectionExample* room = Build();
    EXPECT_TRUE(room->_spawnedVehicles.empty());
    EXPECT_EQ(room->selectedIndex, 0);
    EXPECT_EQ(room->ShownVehicle(), nullptr);
    // Stepping has no index to wrap to in an empty list, and selecting has no car to act on, so
    // each call has to leave everything as it is.
    room->NextVehicle();
    room->PreviousVehicle();
    room->SelectVehicle();
    room->DeSelectVehicle();
    EXPECT_EQ(room->selectedIndex, 0);
    EXPECT_EQ(engine::SettingsStore::Default().GetInt(kKey, -1), 5) << "the stored choice is kept";
    EXPECT_FALSE(Manager()->activePlayerVehicle);
    EXPECT_EQ(log.count("Orvik: the showroom has no demo vehicles"), 1);
}

TEST_F(Showroom, OrbitCameraTurnsByItselfASecondAfterTheLastDrag) {
    SceneObject* target = world.CreateObject("Target");
    target->transform().setPosition({2, 1, 3});
    SceneObject* camObj = world.CreateObject("Camera");
    // The camera takes its starting angles from its own rotation: the yaw of 30 becomes x and the
    // pitch of 10 becomes y, so x is the turn around the target and y the height angle.
    camObj->transform().setRotation(engine::Quaternion::Euler(10, 30, 0));
    auto* cam = camObj->AddComponent<Orvik_CameraCarSelection>();
    cam->target = &target->transform();
    world.Step(0.02f);
    EXPECT_NEAR(cam->x, 30.0f, 0.01f);
    EXPECT_NEAR(cam->y, 10.0f, 0.01f);
    // The orbit radius is `distance`, the camera looks at the target.
    EXPECT_NEAR((camObj->transform().position() - target->transform().position()).magnitude(), 10.0f, 1e-3f);
    const Vector3 toTarget = (target->transform().position() - camObj->transform().position()).normalized();
    // A dot product above 0.9999 means the view is less than about 0.8 degrees off the target.
    EXPECT_GT(Vector3::Dot(toTarget, camObj->transform().forward()), 0.9999f);

    engine::PointerEventData drag;
    drag.delta = {10, 50}; // 10 px right, 50 px up
    cam->OnDrag(drag);
    // 10 * 250 * 0.02 = 50, so x goes from 30 to 80. The vertical part is subtracted, which is why
    // an upward drag lowers y.
    EXPECT_NEAR(cam->x, 30.0f + 10 * 250 * 0.02f, 0.01f);
    EXPECT_NEAR(cam->y, -20.0f, 0.01f) << "10 - 50 * 120 * 0.02 = -110, held at the lower limit";
    EXPECT_FALSE(cam->selfTurn);

    const float before = cam->x;
    // 45 steps end at 0.9 s and ten more at 1.1 s, so the one-second wait is tested from both
    // sides with a margin of 0.1 s.
    for (int i = 0; i < 45; ++i) world.Step(0.02f); // 0.9 s: still waiting
    EXPECT_FLOAT_EQ(cam->x, before);
    for (int i = 0; i < 10; ++i) world.Step(0.02f); // the second passes
    ASSERT_TRUE(cam->selfTurn);
    // Sampled once the camera is already turning, so the wait does not count. The next 50 steps
    // last 1 s at 2.5 degrees each; the tolerance of 0.5 is less than one step's turn.
    const float turning = cam->x;
    for (int i = 0; i < 50; ++i) world.Step(0.02f);
    EXPECT_NEAR(cam->x - turning, 125.0f, 0.5f) << "xSpeed 250 / 2 = 125 degrees per second";
}

TEST_F(Showroom, SpawnerDrivesTheRememberedCarAsThePlayers) {
    FourCars();
    Store(7); // clamped to the fourth, the sedan again
    SceneObject* at = world.CreateObject("Spawn Point");
    at->transform().setPosition({5, 0.2f, -4});
    auto* spawner = at->AddComponent<Orvik_Spawner>();
    world.Step(0.02f);
    Orvik_CarControllerV4* car = spawner->spawned.get();
    ASSERT_TRUE(car);
    // rfind with position 0 tests for a prefix, so the instance's name may carry something after
    // "Sedan".
    EXPECT_EQ(car->sceneObject().name().rfind("Sedan", 0), 0u) << car->sceneObject().name();
    EXPECT_EQ(Manager()->activePlayerVehicle.get(), car);
    // Only one step has run, unlike in the showroom, where the engine is given 3 s to start.
    EXPECT_TRUE(car->engineRunning) << "started at once";
    EXPECT_LT((car->transform().position() - Vector3{5, 0.2f, -4}).magnitude(), 0.05f);
}

TEST_F(Showroom, SpawnerWithoutDemoVehiclesSpawnsNothingAndSaysWhy) {
    Orvik_DemoVehicles::Instance()->vehicles.clear();
    // The capture has to exist before the step below, in which the spawner starts and reports.
    engine::LogCapture log;
    auto* spawner = world.CreateObject("Spawn Point")->AddComponent<Orvik_Spawner>();
    world.Step(0.02f);
    EXPECT_FALSE(spawner->spawned);
    EXPECT_FALSE(Manager()->activePlayerVehicle);
    EXPECT_EQ(log.count("Orvik: the spawner has no demo vehicle to spawn"), 1);
}

} // namespace

namespace {

TEST_F(Showroom, FacadeExampleSpawnsRegistersAndSwitchesTheCar) {
    auto* api = world.CreateObject("API")->AddComponent<Orvik_APIExample>();
    api->spawnVehicleTemplate.asset = engine::Resources::LoadShared<engine::Template>("Vehicles/Sedan");
    // The template is set but the spawn point is not, so this first call must leave currentVehicle
    // empty.
    api->Spawn();
    EXPECT_FALSE(api->currentVehicle) << "nothing without a spawn point";
    SceneObject* at = world.CreateObject("Spawn Point");
    at->transform().setPosition({3, 0.2f, 0});
    api->spawnTransform = &at->transform();
    api->Spawn();
    Orvik_CarControllerV4* car = api->currentVehicle.get();
    ASSERT_TRUE(car);
    EXPECT_FALSE(car->canControl);
    EXPECT_FALSE(Manager()->activePlayerVehicle) << "playerVehicle is off";
    // Registering, giving control and starting the engine are separate calls. Each is checked on
    // its own, because a spawned car begins with none of the first two.
    api->SetPlayer();
    EXPECT_EQ(Manager()->activePlayerVehicle.get(), car);
    api->SetControl(true);
    EXPECT_TRUE(car->canControl);
    api->SetEngine(true);
    for (int i = 0; i < 150; ++i) world.Step(0.02f);
    EXPECT_TRUE(car->engineRunning);
    api->DeRegisterPlayer();
    EXPECT_FALSE(Manager()->activePlayerVehicle);
}

TEST_F(Showroom, DropdownPresetsFollowTheSettingsWithoutNotifying) {
    Orvik_Settings* settings = Orvik_Settings::Instance();
    settings->behaviorSelectedIndex = 2;
    engine::Renderer::SetQuality(4);
    // Each row sets the mobile scheme even where the dropdown shows something else: the first row
    // uses 2 and expects 0, so reading the wrong setting would show.
    const struct {
        Orvik_Useless::Useless kind;
        int mobile;
        int expected;
    } cases[] = {{Orvik_Useless::Useless::MainController, 2, 0},
                 {Orvik_Useless::Useless::MobileControllers, 3, 3},
                 {Orvik_Useless::Useless::MobileControllers, 7, 0}, // not a scheme: the first
                 {Orvik_Useless::Useless::Behavior, 0, 2},
                 {Orvik_Useless::Useless::Graphics, 0, 4}};
    for (const auto& c : cases) {
        settings->mobileController = static_cast<Orvik_Settings::MobileController>(c.mobile);
        SceneObject* o = world.CreateObject("Dropdown");
        // The object is inactive until useless is set, so the preset is chosen for the right kind
        // when it wakes up.
        o->SetActive(false);
        auto* dropdown = o->AddComponent<engine::Dropdown>();
        // Six options make every expected index, up to 4, a real entry, while the scheme 7 lies
        // beyond the list.
        dropdown->AddOptions({"a", "b", "c", "d", "e", "f"});
        int notified = 0;
        // Connected before the object is activated, so a notification sent while the preset is
        // applied would be counted.
        dropdown->onValueChanged.Connect([&](int) { ++notified; });
        o->AddComponent<Orvik_Useless>()->useless = c.kind;
        o->SetActive(true);
        EXPECT_EQ(dropdown->value(), c.expected) << int(c.kind) << " " << c.mobile;
        EXPECT_EQ(notified, 0);
    }
    // The quality level belongs to the renderer and not to this fixture's world, so it is set
    // again for whatever runs next.
    engine::Renderer::SetQuality(3);
}

} // namespace
