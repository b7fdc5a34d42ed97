// The hazard course driven through, on the test track and in its own scene: a sedan launched down
// its lane is struck by the hammers and the press, dented, and stopped by the shredder drums.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/SceneLoader.h"
#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "orvik/demo/Orvik_CrashHazard.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/demo/Orvik_OverrideInputsExample.h"
#include "orvik/demo/Orvik_RepairStation.h"
#include "orvik/demo/Orvik_SpeedLimiter.h"
#include "orvik/demo/Orvik_Teleporter.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

using namespace orvik_sim;

namespace {

struct Course {
    const char* scene;
    engine::Vector3 origin; ///< where the course's lane starts (the first hammer)
};

class HazardCourse : public ::testing::TestWithParam<Course> {};

} // namespace

TEST_P(HazardCourse, ALaunchedSedanIsStruckDentedAndStoppedBeforeTheShredder) {
    const Course& c = GetParam();
    SimOptions o;
    o.scene = c.scene;
    o.vehicle = "Vehicles/Sedan";
    o.spawn = c.origin + engine::Vector3{0, 0.3f, -40};
    o.drive = DriveKind::Launch;
    o.duration = 14;
    o.progress = false;
    SimResult r;
    std::string error;
    ASSERT_TRUE(Simulate(o, r, error)) << error;
    const VehicleSummary& v = r.vehicles.at(0);
    EXPECT_FALSE(v.nanSeen);
    EXPECT_GT(v.maxDent, 0.05f) << "the hammers and the press dent the body";
    // Full throttle for 14 s would carry it about 400 m; the course holds it near the drums 73 m on.
    EXPECT_LT(v.finalPosition.z - c.origin.z, 85.0f);
    EXPECT_GT(v.finalPosition.z - c.origin.z, 0.0f) << "it got past the first hammer";
}

INSTANTIATE_TEST_SUITE_P(Scenes, HazardCourse,
                         ::testing::Values(Course{"test-track", {300, 0, -300}},
                                           Course{"hazard-course", {0, 0, 0}}),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("TestTrack")
                                                    : std::string("HazardCourseScene");
                         });

TEST(HazardCourseScene, HoldsEveryHazardAndStationAndTheSliderPanelDrivesThePlayersCar) {
    RegisterEverything();
    engine::World world;
    engine::PhysicsWorld physics(world);
    world.BeginPlay();
    ASSERT_TRUE(engine::SceneLoader::LoadScene("hazard-course"));
    EXPECT_EQ(world.FindObjectsOfType<Orvik_CrashHammer>().size(), 2u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_CrashPress>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_CrashShredder>().size(), 2u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_FuelStation>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_RepairStation>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_SpeedLimiter>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Orvik_Teleporter>().size(), 1u);
    engine::SceneObject* spawn = world.FindObject("Spawn point");
    ASSERT_NE(spawn, nullptr);
    EXPECT_LT(spawn->transform().position().z, -20.0f) << "a run-up before the first hammer";

    // The slider panel drives the player's car once "Override on" is pressed, and lets go of it.
    world.time.fixedDeltaTime = 0.02f;
    world.Step(0.02f); // the spawner places the player's car
    auto* panel = world.FindObjectOfType<Orvik_OverrideInputsExample>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->throttle && panel->statusText);
    Orvik_CarControllerV4* car = Orvik_SceneManager::Instance()->activePlayerVehicle.get();
    ASSERT_NE(car, nullptr);
    auto press = [&](const char* name) {
        engine::SceneObject* o = world.FindObject(name);
        ASSERT_NE(o, nullptr) << name;
        o->GetComponent<engine::Button>()->onClick();
    };
    panel->throttle->setValue(1);
    press("Override on");
    for (int i = 0; i < 150; ++i) world.Step(0.02f);
    EXPECT_GT(car->speed, 15.0f) << "3 s on the throttle slider";
    EXPECT_EQ(panel->statusText->text, "Status: Enabled");
    press("Override off");
    world.Step(0.02f);
    EXPECT_EQ(panel->statusText->text, "Status: Disabled");
}
