// The city block: it loads with its landmarks, traffic and a light set of static colliders; a car
// driven down a street stays on the road in its lane and stops as the tyres allow; the traffic
// drives its loop round the ring road through the corners; and a picture from the street shows
// the buildings where the sky would be without them.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/SceneLoader.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Vector3;

namespace {

constexpr float kG = 9.81f;
constexpr float kRing = 120.0f;     // centre line of the ring road, |x| or |z|
constexpr float kStreetHalf = 7.0f; // half the width of a street (kerb to kerb)
constexpr float kCarHalfWidth = 0.95f;

/// Distance of a point from the ring road's centre line (a square of side 2 kRing).
float OffRing(const Vector3& p) {
    const float ax = std::fabs(p.x), az = std::fabs(p.z);
    float d = 1e9f;
    if (az <= kRing + kStreetHalf) d = std::min(d, std::fabs(ax - kRing));
    if (ax <= kRing + kStreetHalf) d = std::min(d, std::fabs(az - kRing));
    return d;
}

class City : public ::testing::Test {
protected:
    City() {
        orvik_sim::RegisterEverything();
        world.BeginPlay();
        world.time.fixedDeltaTime = 0.02f;
    }
    engine::World world;
    engine::PhysicsWorld physics{world};
};

} // namespace

TEST_F(City, LoadsWithItsLandmarksTrafficAndALightSetOfStaticColliders) {
    std::vector<engine::ContentError> errors;
    ASSERT_TRUE(engine::SceneLoader::LoadScene("city", &errors)) << (errors.empty() ? "" : errors[0].text());
    for (const char* landmark : {"Spawn point", "Garage ramp: foot", "Garage ramp: top", "Ramp", "Deck"})
        EXPECT_NE(world.FindObject(landmark), nullptr) << landmark;
    engine::SceneObject* city = world.FindObject("City");
    ASSERT_NE(city, nullptr);
    // Few static colliders keep the load and the broad phase cheap with twenty cars.
    const size_t colliders = city->GetComponentsInChildren<engine::Collider>(true).size();
    EXPECT_GT(colliders, 100u);
    EXPECT_LE(colliders, 300u);
    // The ramp climbs 4 m to the deck.
    EXPECT_NEAR(world.FindObject("Garage ramp: top")->transform().position().y -
                    world.FindObject("Garage ramp: foot")->transform().position().y,
                4.0f, 0.01f);
    auto* course = world.FindObjectOfType<Orvik_AIWaypointsContainer>();
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->waypoints.size(), 28u);
    const auto ais = world.FindObjectsOfType<Orvik_AICarController>();
    EXPECT_EQ(ais.size(), 4u) << "one traffic car on each side of the loop";
    auto* nav = world.FindObjectOfType<engine::NavMeshSurface>();
    ASSERT_NE(nav, nullptr);
    EXPECT_NE(nav->navMesh(), nullptr) << "built at load from the static colliders";
}

TEST_F(City, TrafficDrivesItsLoopThroughTheCornersOnTheRingRoad) {
    ASSERT_TRUE(engine::SceneLoader::LoadScene("city"));
    std::vector<Orvik_AICarController*> ais = world.FindObjectsOfType<Orvik_AICarController>();
    ASSERT_EQ(ais.size(), 4u);
    std::vector<int> firstTarget;
    for (Orvik_AICarController* ai : ais) firstTarget.push_back(ai->currentWaypointIndex);
    std::vector<float> worstOff(ais.size(), 0), top(ais.size(), 0), highest(ais.size(), -1e9f);
    // 14 s: each car starts 110 m before its next corner (14 m radius, 7 waypoints a side).
    for (int i = 0; i < 50 * 14; ++i) {
        world.Step(0.02f);
        for (size_t k = 0; k < ais.size(); ++k) {
            Orvik_CarControllerV4* car = ais[k]->CarController();
            ASSERT_NE(car, nullptr);
            const Vector3 p = car->transform().position();
            worstOff[k] = std::max(worstOff[k], OffRing(p));
            top[k] = std::max(top[k], car->speed);
            if (i > 100) highest[k] = std::max(highest[k], p.y);
        }
    }
    for (size_t k = 0; k < ais.size(); ++k) {
        SCOPED_TRACE("traffic car " + std::to_string(k + 1));
        EXPECT_GE(ais[k]->totalWaypointPassed, 4) << "through a corner and onto the next side";
        const int passedCorner = (ais[k]->currentWaypointIndex - firstTarget[k] + 28) % 28;
        EXPECT_GE(passedCorner, 4);
        EXPECT_GT(top[k], 35.0f) << "it gets going";
        // Kerb to kerb: the car's middle stays more than its half width inside the kerbs.
        EXPECT_LT(worstOff[k], kStreetHalf - kCarHalfWidth);
        // On the asphalt, not up a 0.15 m kerb, nor through the road.
        EXPECT_LT(highest[k], 0.08f);
        EXPECT_GT(ais[k]->transform().position().y, -0.2f);
    }
}

TEST(CityDrive, ACarDrivesDownAStreetInItsLaneAndStopsAsTheTyresAllow) {
    // From the spawn point north along the street at x = -40 in the right-hand lane (x = -36.5),
    // over two junctions: up to 70 km/h, then full braking.
    orvik_sim::SimOptions o;
    o.scene = "city";
    o.vehicle = "Vehicles/Sedan";
    o.drive = orvik_sim::DriveKind::BrakeTest;
    o.brakeFromKmh = 70;
    o.duration = 14;
    o.progress = false;
    std::vector<orvik_sim::Sample> samples;
    orvik_sim::SimResult result;
    std::string error;
    ASSERT_TRUE(orvik_sim::Simulate(o, result, error, [&](const orvik_sim::Sample& s) {
        samples.push_back(s);
    })) << error;
    ASSERT_FALSE(samples.empty());
    const Vector3 start = samples.front().position;
    float worstLane = 0, low = 1e9f, high = -1e9f, vBrake = 0, zBrake = 0;
    bool braking = false;
    for (const orvik_sim::Sample& s : samples) {
        if (s.t < 2) continue; // settled on its springs
        worstLane = std::max(worstLane, std::fabs(s.position.x - start.x));
        low = std::min(low, s.position.y);
        high = std::max(high, s.position.y);
        for (const orvik_sim::WheelSample& w : s.wheels) EXPECT_TRUE(w.grounded) << "t = " << s.t;
        if (!braking && s.brake > 0.5f) braking = true, vBrake = s.speedKmh / 3.6f, zBrake = s.position.z;
    }
    const orvik_sim::VehicleSummary& v = result.vehicles.at(0);
    EXPECT_FALSE(v.nanSeen);
    EXPECT_FALSE(v.belowGround);
    ASSERT_TRUE(braking);
    EXPECT_GT(v.finalPosition.z, -40.0f) << "across the first junction";
    EXPECT_LT(v.finalPosition.z, 100.0f) << "stopped before the ring road";
    EXPECT_LT(std::fabs(v.finalSpeedKmh), 1.0f);
    // Straight ahead with the wheel centred: within half a metre of its lane's line.
    EXPECT_LT(worstLane, 0.5f);
    // On the road surface all the way: no climb onto a 0.15 m kerb, no sinking through.
    EXPECT_GT(low, -0.1f);
    EXPECT_LT(high - low, 0.08f);
    // Braking distance v^2 / (2 a): the tyres on dry asphalt give at most about mu g with mu near 1
    // (a >= 0.55 g keeps ABS honest: it must not release the brakes for long).
    const float d = v.finalPosition.z - zBrake;
    EXPECT_GT(d, vBrake * vBrake / (2 * 1.1f * kG));
    EXPECT_LT(d, vBrake * vBrake / (2 * 0.55f * kG));
}

TEST_F(City, APictureFromTheStreetShowsBuildingsWhereTheSkyWouldBe) {
    engine::Window window;
    engine::WindowOptions wo;
    wo.width = 320, wo.height = 180, wo.hidden = true, wo.offscreen = true, wo.vsync = false;
    if (!window.Open(wo)) GTEST_SKIP() << "no offscreen GL here: " << window.lastError();
    window.setWorld(&world);
    engine::Renderer renderer(world, &window);
    renderer.presentEachFrame = false;
    ASSERT_TRUE(engine::SceneLoader::LoadScene("city"));
    // Standing at the spawn point, eye height, looking north down the street.
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    eye->transform().setPosition(world.FindObject("Spawn point")->transform().position() +
                                 Vector3{0, 1.6f, 0});
    eye->transform().setRotation(engine::Quaternion::Euler(-4, 0, 0));
    eye->AddComponent<engine::Camera>()->fieldOfView = 60;
    auto picture = [&] {
        world.Step(1.0f / 60);
        int w = 0, h = 0;
        std::vector<uint8_t> px = window.ReadPixels(w, h);
        EXPECT_EQ(w * h * 4, int(px.size()));
        return px;
    };
    const std::vector<uint8_t> town = picture();
    if (const char* keep = std::getenv("ORVIK_KEEP_PICTURES"))
        window.Screenshot(std::string(keep) + "/city.png");
    for (const char* name : {"Blocks", "Outer blocks"}) world.FindObject(name)->SetActive(false);
    const std::vector<uint8_t> empty = picture();
    ASSERT_EQ(town.size(), empty.size());
    // Rows are bottom-up. In the upper half of the frame, without the buildings, the sky shows;
    // with them most of it is facades and windows.
    int changed = 0, total = 0;
    for (int y = 90; y < 180; ++y)
        for (int x = 0; x < 320; ++x, ++total) {
            const size_t i = (size_t(y) * 320 + x) * 4;
            int diff = 0;
            for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(int(town[i + c]) - int(empty[i + c])));
            if (diff > 24) ++changed;
        }
    EXPECT_GT(float(changed) / float(total), 0.4f);
}
