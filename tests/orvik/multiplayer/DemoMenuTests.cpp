// The demo menu's commands on the test track: spawning in place of the player vehicle (its
// place, heading and motion kept, an on-foot driver moved over), the settings commands, restart,
// and the crash prop's impact rule.
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Text.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/multiplayer/Orvik_Demo.h"
#include "orvik/multiplayer/Orvik_DemoMenu.h"
#include "orvik/multiplayer/Orvik_Prop.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/onfoot/Orvik_OnFoot.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

using engine::Quaternion;
using engine::Vector3;

namespace {

// Members are built in declaration order before the constructor body, so physics is already
// attached to the world when the track loads, and it is torn down before the world. The demo
// component sits on an object of its own, outside the loaded scene.
class DemoMenu : public ::testing::Test {
protected:
    DemoMenu() {
        Orvik_RegisterTypes(); // whatever the test track names
        world.BeginPlay();
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed load is
        // reported here but the test still goes on.
        EXPECT_TRUE(engine::SceneLoader::LoadScene("test-track"));
        scene = Orvik_SceneManager::Instance();
        demo = world.CreateObject("Demo")->AddComponent<Orvik_Demo>();
    }
    // Angles are in degrees. The tests that need this car as the player vehicle see to that
    // themselves, by registering it or by letting a driver get in.
    Orvik_CarControllerV4* Player(const Vector3& at, float yaw, float pitch = 0) {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        return Orvik::SpawnOrvik(*t, at, Quaternion::Euler(pitch, yaw, 0), true, true, true);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(1.0f / 60.0f);
    }
    engine::World world;
    engine::PhysicsWorld physics{world};
    Orvik_SceneManager* scene = nullptr;
    Orvik_Demo* demo = nullptr;
};

} // namespace

TEST_F(DemoMenu, SpawnReplacesThePlayerVehicleKeepingItsPlaceHeadingAndMotion) {
    Orvik_CarControllerV4* old = Player({10, 5, 20}, 70, 10); // in the air, pitched: only the yaw is kept
    // The rig is in place before the spawn so the test can see the camera's target move from the
    // old car to the new one.
    engine::SceneObject* rigObject = world.CreateObject("Rig");
    rigObject->AddComponent<engine::Camera>();
    scene->activePlayerCamera = rigObject->AddComponent<Orvik_Camera>();
    Orvik::RegisterPlayerVehicle(old, true, true);
    // No component is zero, so each dropped one shows. Of the velocity (3, 1, 4) only the
    // horizontal part survives, (3, 0, 4), and of the spin (0.2, 0.5, 0.1) only the turn about the
    // vertical, (0, 0.5, 0).
    old->Rigid()->setVelocity({3, 1, 4});
    old->Rigid()->setAngularVelocity({0.2f, 0.5f, 0.1f});
    // Copied now, because the old vehicle is destroyed as part of the replacement.
    const Vector3 p = old->transform().position();
    const engine::Ref<Orvik_CarControllerV4> oldRef(old);
    demo->SelectVehicle(1); // the utility
    demo->Spawn();
    Orvik_CarControllerV4* car = scene->activePlayerVehicle.get();
    ASSERT_NE(car, nullptr);
    EXPECT_NE(car, old);
    // A result of 0 from rfind with start 0 means that the name begins with this text, so a suffix
    // after it is allowed.
    EXPECT_EQ(car->sceneObject().name().rfind("Utility", 0), 0u) << car->sceneObject().name();
    EXPECT_LT((car->transform().position() - (p + Vector3{0, 0.5f, 0})).magnitude(), 1e-3f) << "0.5 m above";
    EXPECT_NEAR(car->transform().eulerAngles().y, 70.0f, 0.05f);
    EXPECT_GT(car->transform().up().y, 0.9999f) << "pitch and roll dropped";
    // The controller sets its centre of mass as it starts, and the body keeps the velocity of the
    // material at the new centre: ω × shift, 0.5 rad/s × a few centimetres.
    EXPECT_LT((car->Rigid()->velocity() - Vector3{3, 0, 4}).magnitude(), 0.1f);
    EXPECT_NEAR(car->Rigid()->velocity().y, 0.0f, 1e-4f);
    EXPECT_LT((car->Rigid()->angularVelocity() - Vector3{0, 0.5f, 0}).magnitude(), 1e-4f);
    EXPECT_EQ(scene->activePlayerCamera->cameraTarget.playerVehicle.get(), car)
        << "the camera follows the new car";
    // The old vehicle is looked for only after a step, which gives its destruction time to take
    // effect.
    Frames(1);
    EXPECT_FALSE(oldRef) << "the old vehicle is destroyed";

    // An index outside the list spawns nothing, and says why.
    engine::LogCapture log;
    demo->SelectVehicle(7);
    demo->Spawn();
    EXPECT_EQ(scene->activePlayerVehicle.get(), car);
    EXPECT_EQ(log.count("no demo vehicle 7"), 1);
}

TEST_F(DemoMenu, AnOnFootDriverMovesIntoTheSpawnedVehicle) {
    Orvik_CarControllerV4* old = Player({0, 0.3f, 0}, 0);
    // Gives the old car a side to get in by, which the sedan template does not bring along.
    auto* side = old->sceneObject().AddComponent<Orvik_EnterExitVehicle>();
    auto t = engine::Resources::Load<engine::Template>("Characters/OnFootCharacter");
    engine::SceneObject* walker = engine::Instantiate(*t, {-3, 0, 0}, Quaternion::identity());
    auto* player = walker->GetComponent<Orvik_EnterExitPlayer>();
    Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Instance();
    Frames(2);
    player->GetIn(side);
    // This test does not register the car: getting in is what makes it the player vehicle, the one
    // Spawn() then replaces.
    ASSERT_EQ(scene->activePlayerVehicle.get(), old);
    demo->SelectVehicle(0);
    demo->Spawn();
    Orvik_CarControllerV4* car = scene->activePlayerVehicle.get();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car, old);
    auto* newSide = car->GetComponent<Orvik_EnterExitVehicle>();
    ASSERT_NE(newSide, nullptr) << "the sedan template has none: one was added";
    EXPECT_EQ(player->inVehicle.get(), newSide);
    EXPECT_EQ(manager->activePlayer.get(), player);
    EXPECT_FLOAT_EQ(manager->waitTime, 1.0f) << "getting in replaced the 10 s pause with the cooldown";
}

TEST_F(DemoMenu, SettingsCommandsReachTheSettingsAndTheRenderer) {
    Orvik_Settings* s = Orvik_Settings::Instance();
    ASSERT_NE(s, nullptr);
    // First a valid choice, then one value too high and one below zero. A rejected value has to
    // leave the earlier choice alone, not reset it.
    demo->SetMobileController(2);
    EXPECT_EQ(s->mobileController, Orvik_Settings::MobileController::SteeringWheel);
    demo->SetMobileController(4);
    EXPECT_EQ(s->mobileController, Orvik_Settings::MobileController::SteeringWheel) << "4 changes nothing";
    demo->SetMobileController(-1);
    EXPECT_EQ(s->mobileController, Orvik_Settings::MobileController::SteeringWheel);
    demo->SetQuality(1);
    EXPECT_EQ(engine::Renderer::quality(), 1);
    // The quality is static in the renderer and outlives this test's world, so it does not go back
    // by itself after the check for 1.
    demo->SetQuality(3);
    demo->SetBehavior(1);
    demo->InitBehavior();
    EXPECT_EQ(s->behaviorSelectedIndex, 1);
}

TEST_F(DemoMenu, RestartReloadsTheSceneAndQuitAsksTheWorldToEnd) {
    engine::SceneObject* sun = world.FindObject("Sun");
    ASSERT_NE(sun, nullptr);
    // Old and new copies share the name "Sun", so only a reference to the first object can show
    // that it was replaced.
    const engine::Ref<engine::SceneObject> before(sun);
    demo->sceneObject().SetActive(true);
    // The demo component is used again after the reload, for Quit(), so its object must survive
    // the loading of the scene.
    world.DontDestroyOnLoad(&demo->sceneObject());
    demo->RestartScene();
    Frames(1);
    EXPECT_FALSE(before) << "the scene's objects were replaced";
    EXPECT_NE(world.FindObject("Sun"), nullptr) << "by a fresh copy of the scene";
    // Quitting is only a request: the world is still there and carries the flag that is read next.
    demo->Quit();
    EXPECT_TRUE(world.quitRequested());
}

TEST_F(DemoMenu, NetworkedSpawnOutsideARoomOnlySaysSo) {
    // A registered player vehicle gives the refused spawn something it could wrongly remove, which
    // the last check looks for.
    Orvik_CarControllerV4* old = Player({0, 0.3f, 0}, 0);
    Orvik::RegisterPlayerVehicle(old, true, true);
    engine::SceneObject* line = world.CreateObject("Info Label");
    // Inactive while the components are added, so that the label first becomes active with its
    // text component already beside it.
    line->SetActive(false);
    line->AddComponent<engine::Text>();
    Orvik_InfoLabel* label = line->AddComponent<Orvik_InfoLabel>();
    line->SetActive(true);
    engine::LogCapture log;
    demo->SpawnPhoton();
    EXPECT_EQ(log.count("Join a room before spawning a vehicle"), 1);
    EXPECT_EQ(label->text->text, "Join a room before spawning a vehicle") << "on the message line";
    Frames(1);
    EXPECT_TRUE(label->text->enabled());
    EXPECT_EQ(scene->activePlayerVehicle.get(), old) << "the old vehicle stays";
}

TEST_F(DemoMenu, APropGoesAfterAHardImpactOnly) {
    // The collider and the body are added before the prop, so it finds them in place when it is
    // created. The body must already be asleep before the first frame.
    auto prop = [&](const char* name) {
        engine::SceneObject* o = world.CreateObject(name);
        o->AddComponent<engine::BoxCollider>();
        o->AddComponent<engine::RigidBody>();
        return o->AddComponent<Orvik_Prop>();
    };
    Orvik_Prop* soft = prop("soft");
    Orvik_Prop* hard = prop("hard");
    EXPECT_TRUE(hard->GetComponent<engine::RigidBody>()->IsSleeping()) << "asleep until hit";
    Frames(1);
    EXPECT_EQ(engine::Layers::LayerToName(hard->sceneObject().layer()),
              Orvik_Settings::Instance()->PropLayer);
    // The contact is made by hand with nothing but an impulse, so the threshold can be tested
    // exactly: 99.9 must leave the prop alone and 100.0 must already count as hard.
    engine::Collision c;
    c.impulse = {0, 0, 99.9f};
    // Called through the base class, virtual dispatch reaches the prop's own handler without a
    // real collision.
    static_cast<engine::Behaviour*>(soft)->OnContactBegin(c);
    c.impulse = {0, 0, 100.0f};
    static_cast<engine::Behaviour*>(hard)->OnContactBegin(c);
    const engine::Ref<Orvik_Prop> softRef(soft), hardRef(hard);
    // 170 frames are 170 / 60 ≈ 2.83 s after the impact, just short of the delay. The 20 that
    // follow bring it to 190 / 60 ≈ 3.17 s.
    Frames(170); // 2.8 s
    EXPECT_TRUE(hardRef) << "still there before its 3 s";
    Frames(20);
    EXPECT_FALSE(hardRef) << "gone 3 s after the hard impact";
    EXPECT_TRUE(softRef) << "a 99.9 N·s knock leaves it";
}
