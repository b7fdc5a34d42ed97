// The police car, the driver figure and the cabin instruments as content on real cars: the siren
// flashes and wails while the AI chases and goes dark and silent when it gives up; the figure's hands follow
// the wheel and the driver flinches in a crash; the cabin read-out shows the speed.
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Template.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Light.h"
#include "engine/ui/WorldText.h"
#include "orvik/accessories/Orvik_CharacterController.h"
#include "orvik/accessories/Orvik_DashboardObjects.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using engine::Vector3;

namespace {

class CarAccessories : public ::testing::Test {
protected:
    engine::World world;
    engine::PhysicsWorld physics{world};

    CarAccessories() {
        orvik_sim::RegisterEverything();
        world.BeginPlay();
        world.time.fixedDeltaTime = 0.02f;
        Box("Ground", {0, -1, 0}, {600, 2, 600});
    }
    engine::SceneObject* Box(const char* name, const Vector3& at, const Vector3& size) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        o->transform().setPosition(at);
        o->AddComponent<engine::BoxCollider>()->setSize(size);
        return o;
    }
    Orvik_CarControllerV4* Spawn(const char* path, const Vector3& at) {
        std::string error;
        auto t = orvik_sim::LoadVehicleTemplate(path, error);
        EXPECT_TRUE(t) << error;
        if (!t) return nullptr;
        Orvik_CarControllerV4* car =
            orvik_sim::SpawnVehicle(*t, path, at, engine::Quaternion::identity(), nullptr, error);
        EXPECT_TRUE(car) << error;
        return car;
    }
};

TEST_F(CarAccessories, PoliceSirenFlashesWhileTheAIChasesAndStopsWhenItGivesUp) {
    Orvik_CarControllerV4* police = Spawn("Vehicles/Police", {0, 0, 0});
    ASSERT_TRUE(police);
    police->sceneObject().setTag("Untagged");
    auto* siren = police->GetComponent<Orvik_PoliceSiren>();
    ASSERT_TRUE(siren);
    ASSERT_EQ(siren->redLights.size(), 1u);
    ASSERT_EQ(siren->blueLights.size(), 1u);
    engine::Light* red = siren->redLights[0].get();
    engine::Light* blue = siren->blueLights[0].get();
    ASSERT_TRUE(red && blue);
    // The AI comes after the car was made (as in the demo), so the siren is handed it.
    auto* ai = police->sceneObject().AddComponent<Orvik_AICarController>();
    ai->navigationMode = Orvik_AICarController::NavigationMode::ChaseTarget;
    siren->AI = engine::Ref<Orvik_AICarController>(ai);
    engine::SceneObject* target = Box("Target", {0, 1, 80}, {2, 2, 4});
    target->setTag("Player");

    // The AI looks for targets once a second; from then on both sets flash.
    float redMost = 0, blueMost = 0;
    for (int i = 0; i < 50 * 4; ++i) {
        world.Step(0.02f);
        if (i < 50 * 2) continue;
        redMost = std::max(redMost, red->intensity);
        blueMost = std::max(blueMost, blue->intensity);
    }
    EXPECT_TRUE(ai->targetChase) << "the AI chases the target";
    EXPECT_GT(redMost, 0.9f);
    EXPECT_GT(blueMost, 0.9f);
    ASSERT_TRUE(siren->sirenSound) << "the police car's siren has a wail";
    EXPECT_TRUE(siren->sirenSound->isPlaying());
    EXPECT_TRUE(siren->sirenSound->loop());

    // The target leaves the search radius (200 m, kept up to 220 m): at the next search the AI
    // gives up and the lights fade at 50 × frame time.
    target->transform().setPosition({0, 1, 450});
    float afterGivingUp = 1;
    for (int i = 0; i < 50 * 3; ++i) {
        world.Step(0.02f);
        if (i >= 50 * 2)
            afterGivingUp =
                std::max(i == 50 * 2 ? 0.0f : afterGivingUp, std::max(red->intensity, blue->intensity));
    }
    EXPECT_FALSE(ai->targetChase);
    EXPECT_EQ(siren->sirenMode, Orvik_PoliceSiren::SirenMode::Off);
    EXPECT_LT(afterGivingUp, 1e-3f) << "dark for the whole last second";
    EXPECT_FALSE(siren->sirenSound->isPlaying()) << "and silent";
}

TEST_F(CarAccessories, TheSedansDriverSteersWithTheWheelFlinchesInACrashAndItsCabinShowsTheSpeed) {
    Orvik_CarControllerV4* car = Spawn("Vehicles/Sedan", {0, 0, 0});
    ASSERT_TRUE(car);
    auto* driver = car->GetComponent<Orvik_CharacterController>();
    ASSERT_TRUE(driver);
    engine::Animator* figure = driver->animator.get();
    ASSERT_TRUE(figure) << "the figure's animator is wired from its own template";
    engine::SceneObject* leftHand = nullptr;
    for (engine::Transform* t : figure->sceneObject().GetComponentsInChildren<engine::Transform>())
        if (t->sceneObject().name() == "Left hand") leftHand = &t->sceneObject();
    ASSERT_TRUE(leftHand);
    auto inputs = std::make_shared<Orvik_Inputs>();
    car->OverrideInputs(inputs, true);
    auto handInCar = [&] { return car->transform().InverseTransformPoint(leftHand->transform().position()); };

    for (int i = 0; i < 25; ++i) world.Step(0.02f); // settle, standing
    const Vector3 restHand = handInCar();
    inputs->steerInput = -1;
    for (int i = 0; i < 50; ++i) world.Step(0.02f);
    EXPECT_LT(figure->GetFloat("Steer"), -0.9f);
    EXPECT_LT(handInCar().y, restHand.y - 0.05f) << "full left lock pulls the left hand down the rim";
    EXPECT_FALSE(figure->GetBool("Danger"));

    // Into a wall 15 m ahead at full throttle: the contact's closing speed is well above 2.5 m/s.
    inputs->steerInput = 0;
    inputs->throttleInput = 1;
    Box("Wall", {0, 1, 18}, {10, 2, 1});
    bool flinched = false;
    float topKmh = 0;
    for (int i = 0; i < 50 * 6 && !flinched; ++i) {
        world.Step(0.02f);
        flinched = figure->GetBool("Danger");
        topKmh = std::max(topKmh, car->speed);
    }
    EXPECT_TRUE(flinched);
    EXPECT_GT(topKmh, 20.0f);

    auto* cabin = car->GetComponentInChildren<Orvik_DashboardObjects>();
    ASSERT_TRUE(cabin && cabin->speedDial.text);
    char want[16];
    std::snprintf(want, sizeof want, "%.0f", static_cast<double>(car->speed));
    EXPECT_EQ(cabin->speedDial.text->text, want);
}

} // namespace
