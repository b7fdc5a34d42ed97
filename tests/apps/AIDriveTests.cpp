// AI drivers on the sedan, checked against physical bounds: laps of the test track's oval within
// its brake zones' caps, a chaser closing on a moving car, a follower keeping its distance, a car
// backing out from a wall, the obstacle rays steering round a box; and record / replay of a drive.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "orvik/ai/Orvik_AIBrakeZone.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/ai/Orvik_Waypoint.h"
#include "orvik/replay/Orvik_RecordedClipJson.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace orvik_sim;
using engine::Vector3;

namespace {

constexpr float kG = 9.81f;

std::vector<std::vector<Sample>> SimRun(const SimOptions& o, SimResult& result) {
    std::vector<std::vector<Sample>> samples(static_cast<size_t>(o.count));
    std::string error;
    EXPECT_TRUE(Simulate(o, result, error, [&](const Sample& s) {
        samples[static_cast<size_t>(s.vehicle)].push_back(s);
    })) << error;
    return samples;
}

SimOptions OnTheOval(const char* ai, double seconds, int count = 1) {
    SimOptions o;
    o.vehicle = "Vehicles/Sedan";
    o.ai = ai;
    o.count = count;
    o.spacing = 60.0f; // the second car starts 60 m to the right of the first
    o.spawn = Vector3{178, 0, 340};
    o.duration = seconds;
    o.progress = false;
    return o;
}

/// Distance from the oval's centre line (east straight x = 178, west x = 82, bends of 48 m about
/// (130, 500) and (130, 360)).
float OffCourse(const Vector3& p) {
    if (p.z >= 360 && p.z <= 500) return std::min(std::fabs(p.x - 178), std::fabs(p.x - 82));
    const float cz = p.z > 500 ? 500.0f : 360.0f;
    return std::fabs(std::hypot(p.x - 130, p.z - cz) - 48.0f);
}

TEST(AIDrive, LapsTheOvalThreeTimesWithinTheBrakeZonesCaps) {
    SimResult result;
    const auto samples = SimRun(OnTheOval("waypoints", 140), result);
    ASSERT_EQ(result.vehicles.size(), 1u);
    EXPECT_GE(result.vehicles[0].aiLaps, 3);
    EXPECT_FALSE(result.vehicles[0].nanSeen);
    // The brake zones cap 50 km/h over both bends (48 m radius: v^2/r = 4.0 m/s^2 = 0.41 g, well
    // inside the asphalt's grip of about mu g = 9 m/s^2). Braking starts 50 m before a bend, so in
    // the bend itself the speed stays under the cap; margin 5 km/h for the brakes' reaction.
    float bendMax = 0, straightMax = 0, worstOff = 0;
    for (const Sample& s : samples[0]) {
        if (s.position.z > 505 || s.position.z < 355)
            bendMax = std::max(bendMax, s.speedKmh);
        else
            straightMax = std::max(straightMax, s.speedKmh);
        worstOff = std::max(worstOff, OffCourse(s.position));
        for (const WheelSample& w : s.wheels)
            EXPECT_EQ(w.groundIndex, 0) << "left the asphalt at t = " << s.t;
    }
    EXPECT_LE(bendMax, 55.0f);
    EXPECT_GT(straightMax, 65.0f) << "it does speed up between the bends";
    // Waypoints capture within 10-15 m, so the line cuts inside the bends; 12 m keeps it on the
    // course's lane (and far from the pad's edge).
    EXPECT_LT(worstOff, 12.0f);
}

float Gap(const Sample& a, const Sample& b) {
    return (a.position - b.position).magnitude();
}

TEST(AIDrive, FollowerHoldsItsDistance) {
    SimResult result;
    const auto samples = SimRun(OnTheOval("follow", 70, 2), result);
    // The follower brakes fully inside about 24 m and drives on beyond 30 m (stopFollowDistance):
    // after it has caught up (30 s) the gap stays in a band around that, stretched by the target's
    // own speed changes (50-80 km/h, at most about 2 s of lag at the difference).
    float lo = 1e9f, hi = 0, moved = 0;
    for (size_t i = 0; i < samples[0].size(); ++i) {
        if (samples[0][i].t < 30) continue;
        const float g = Gap(samples[0][i], samples[1][i]);
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        moved = std::max(moved, samples[1][i].speedKmh);
    }
    EXPECT_GT(moved, 30.0f) << "the follower keeps up with a moving target";
    EXPECT_GT(lo, 12.0f);
    EXPECT_LT(hi, 75.0f);
}

// ----------------------------------------------------------------------------------------------
// A flat world built in code with one sedan, a course and a navigation mesh.

class AIWorld : public ::testing::Test {
protected:
    engine::World world;
    engine::PhysicsWorld physics{world};
    Orvik_CarControllerV4* car = nullptr;
    Orvik_AICarController* ai = nullptr;

    AIWorld() {
        RegisterEverything();
        world.BeginPlay();
        world.time.fixedDeltaTime = 0.02f;
        engine::SceneObject* ground = engine::SceneObject::Create("Ground");
        ground->transform().setPosition({0, -1, 0});
        ground->AddComponent<engine::BoxCollider>()->setSize({400, 2, 400});
    }

    engine::SceneObject* Box(const char* name, const Vector3& at, const Vector3& size, bool moving) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        o->transform().setPosition(at);
        o->AddComponent<engine::BoxCollider>()->setSize(size);
        if (moving) o->AddComponent<engine::RigidBody>()->setIsKinematic(true);
        return o;
    }

    /// The course (one waypoint at `goal`), the mesh, then the car at the origin heading +z.
    void Start(const Vector3& goal, bool rays) {
        engine::SceneObject* course = engine::SceneObject::Create("Course");
        auto* container = course->AddComponent<Orvik_AIWaypointsContainer>();
        engine::SceneObject* w = engine::SceneObject::Create("Goal");
        w->transform().SetParent(&course->transform(), false);
        w->transform().setPosition(goal);
        auto* wp = w->AddComponent<Orvik_Waypoint>();
        wp->radius = 5;
        wp->targetSpeed = 40;
        container->GetAllWaypoints();
        auto* nav = engine::SceneObject::Create("Navigation")->AddComponent<engine::NavMeshSurface>();
        nav->buildOnLoad = false;
        nav->center = {0, 0, 0};
        nav->size = {200, 40, 200};
        ASSERT_TRUE(nav->Build());
        std::string error;
        auto sedan = LoadVehicleTemplate("Vehicles/Sedan", error);
        ASSERT_TRUE(sedan) << error;
        car =
            SpawnVehicle(*sedan, "Vehicles/Sedan", {0, 0, 0}, engine::Quaternion::identity(), nullptr, error);
        ASSERT_TRUE(car) << error;
        ai = car->sceneObject().AddComponent<Orvik_AICarController>();
        ai->useRaycasts = rays;
        ai->limitSpeed = true;
        ai->maximumSpeed = 45;
    }
};

TEST_F(AIWorld, ChaserClosesOnAMovingTargetToWithinTenMetres) {
    // The target laps toward a far goal held to 35 km/h; the chaser starts 60 m behind it with the
    // sedan's full speed, so it gains about 10 m/s once up to speed.
    Start({0, 0, 250}, false);
    if (HasFatalFailure()) return;
    Orvik_CarControllerV4* target = car;
    target->transform().setPosition({0, 0.15f, 60});
    std::string error;
    auto sedan = LoadVehicleTemplate("Vehicles/Sedan", error);
    ASSERT_TRUE(sedan) << error;
    Orvik_CarControllerV4* chaser =
        SpawnVehicle(*sedan, "Vehicles/Sedan", {0, 0, 0}, engine::Quaternion::identity(), nullptr, error);
    ASSERT_TRUE(chaser) << error;
    chaser->sceneObject().setTag("Untagged");
    auto* hunter = chaser->sceneObject().AddComponent<Orvik_AICarController>();
    hunter->navigationMode = Orvik_AICarController::NavigationMode::ChaseTarget;
    float closest = 1e9f, targetTop = 0;
    for (int i = 0; i < 50 * 25; ++i) {
        world.Step(0.02f);
        closest = std::min(closest,
                           Vector3::Distance(target->transform().position(), chaser->transform().position()));
        targetTop = std::max(targetTop, target->speed);
    }
    EXPECT_GT(targetTop, 25.0f) << "the target moves";
    EXPECT_LT(closest, 10.0f);
}

TEST_F(AIWorld, CarDrivenIntoAWallBacksOutAndGoesOn) {
    // The wall stands across the car's nose; the goal lies behind it, the path round its end.
    engine::SceneObject* wall = Box("Wall", {0, 1, 0}, {24, 2, 0.5f}, false);
    wall->SetActive(false); // put in place once the car stands
    Start({0, 0, 40}, false);
    if (HasFatalFailure()) return;
    wall->transform().setPosition({0, 1, 3.5f}); // about a metre ahead of the sedan's nose
    wall->SetActive(true);
    engine::Object::DestroyImmediate(world.FindObject("Navigation"));
    auto* nav = engine::SceneObject::Create("Navigation")->AddComponent<engine::NavMeshSurface>();
    nav->buildOnLoad = false;
    nav->size = {200, 40, 200};
    ASSERT_TRUE(nav->Build());

    bool reversed = false, backedUp = false;
    float reachedAt = -1;
    for (int i = 0; i < 50 * 40 && reachedAt < 0; ++i) {
        world.Step(0.02f);
        reversed = reversed || ai->reversingNow;
        backedUp = backedUp || (car->direction == -1 && car->ForwardVelocity() < -0.5f);
        if (ai->totalWaypointPassed > 0) reachedAt = static_cast<float>(i) * 0.02f;
    }
    EXPECT_TRUE(reversed) << "stuck against the wall for 2 s";
    EXPECT_TRUE(backedUp) << "it rolled backward";
    EXPECT_GT(reachedAt, 0.0f) << "it got round the wall to the goal";
    EXPECT_EQ(car->direction, 1);
}

struct RayCase {
    const char* name;
    float boxX;      ///< m, box centre off the car's line (+ right)
    float steerSign; ///< expected sign of the rays' steering (- left)
};

TEST_F(AIWorld, FiveRaysSteerAwayFromABoxOnTheLine) {
    const RayCase cases[] = {{"box right of the line", 0.6f, -1.0f}, {"box left of the line", -0.6f, 1.0f}};
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A moving (kinematic) box is not in the navigation mesh: the path runs straight through it.
        engine::SceneObject* box = Box("Box", {c.boxX, 0.75f, 35}, {1.5f, 1.5f, 1.5f}, true);
        Start({0, 0, 120}, true);
        if (HasFatalFailure()) return;
        ai->raycastLength = 10;
        float strongest = 0, xAtBox = 0;
        bool passed = false;
        for (int i = 0; i < 50 * 20; ++i) {
            world.Step(0.02f);
            if (std::fabs(ai->rayInput) > std::fabs(strongest)) strongest = ai->rayInput;
            const Vector3 p = car->transform().position();
            if (!passed && p.z >= 35) passed = true, xAtBox = p.x;
        }
        EXPECT_GT(strongest * c.steerSign, 0.2f) << "rays steer away, rayInput " << strongest;
        ASSERT_TRUE(passed) << "the car got past the box";
        // Box half width 0.75 m, car half width about 0.9 m: centres at least 1.65 m apart side to side.
        EXPECT_GT(std::fabs(xAtBox - c.boxX), 1.65f) << "x at the box " << xAtBox;
        EXPECT_LT(xAtBox * c.steerSign * -1.0f, 0.0f) << "passes on the far side";
        engine::Object::DestroyImmediate(box);
        engine::Object::DestroyImmediate(&car->sceneObject());
        engine::Object::DestroyImmediate(world.FindObject("Course"));
        engine::Object::DestroyImmediate(world.FindObject("Navigation"));
    }
}

TEST_F(AIWorld, RaysTurnWithTheirAngleChangedWhileDriving) {
    // A post 1.5 m from the rays' origin, 50 degrees right of the nose: 0.3 m wide, it spans about
    // 5.7 degrees either side, so only an outer ray turned 45-55 degrees meets it (the inner ray, a
    // third of the angle, stays clear). The angle is changed between steps of one standing car.
    Start({0, 0, 60}, true);
    if (HasFatalFailure()) return;
    world.Step(0.02f);
    const engine::Transform& t = car->transform();
    const Vector3 origin = t.position() + t.TransformVector(ai->rayOrigin);
    const Vector3 toPost = engine::Quaternion::AngleAxis(50.0f, t.up()) * t.forward();
    engine::SceneObject* post =
        Box("Post", origin + toPost * 1.5f + Vector3{0, 0.4f, 0}, {0.3f, 1, 0.3f}, false);
    world.Step(0.02f); // the rays meet the world as stepped
    struct AngleCase {
        float angle;
        bool meets;
    };
    for (const AngleCase c : {AngleCase{30, false}, AngleCase{50, true}, AngleCase{60, false},
                              AngleCase{47, true}, AngleCase{30, false}}) {
        SCOPED_TRACE(c.angle);
        ai->raycastAngle = c.angle;
        ai->Raycasts();
        EXPECT_EQ(ai->raycasting, c.meets);
        if (!c.meets) continue;
        EXPECT_EQ(ai->obstacle.get(), post);
        // The outer ray alone, entering the post's near faces about 1.3 m out: rayInput =
        // -(1 - 1.3 / 3), a steer to the left of about half.
        EXPECT_LT(ai->rayInput, -0.3f);
        EXPECT_GT(ai->rayInput, -0.7f);
    }
}

TEST_F(AIWorld, ANavigatorDestroyedOrReplacedWhileDrivingIsLetGoOrFollowed) {
    Start({0, 0, 60}, false);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 10; ++i) world.Step(0.02f);
    // Destroyed: the driver goes on without one (nothing of it is touched again).
    engine::Object::DestroyImmediate(&ai->navigator->sceneObject());
    for (int i = 0; i < 5; ++i) world.Step(0.02f);
    EXPECT_FALSE(ai->navigator);
    // A new one, made 30 m behind the car, is re-placed at the front axle and looks a metre ahead.
    engine::SceneObject* holder = engine::SceneObject::Create("Navigator");
    holder->transform().SetParent(&car->transform(), false);
    holder->transform().setLocalPosition({0, 0, -30});
    auto* agent = holder->AddComponent<engine::NavMeshAgent>();
    agent->radius = 1.0f;
    agent->height = 1.0f;
    ai->navigator = agent;
    world.Step(0.02f);
    const engine::Transform& t = car->transform();
    const float axle = car->FrontLeftWheelCollider->transform().localPosition().z;
    const Vector3 ahead = t.position() + t.forward() * (axle + 1.0f);
    const Vector3 at = holder->transform().position();
    EXPECT_LT(std::hypot(at.x - ahead.x, at.z - ahead.z), 0.1f) << "navigator at " << at.x << ", " << at.z;
    EXPECT_TRUE(agent->isOnNavMesh());
}

TEST_F(AIWorld, FaultsAreMended) {
    Start({0, 0, 60}, false);
    if (HasFatalFailure()) return;
    // A top speed of zero leaves no throttle, not a NaN.
    ai->maximumSpeed = 0;
    for (int i = 0; i < 25; ++i) world.Step(0.02f);
    EXPECT_EQ(ai->throttleInput, 0.0f);
    EXPECT_TRUE(std::isfinite(car->throttleInput));
    // An index past the end (waypoints removed while driving) starts the loop again.
    ai->maximumSpeed = 45;
    ai->currentWaypointIndex = 7;
    world.Step(0.02f);
    EXPECT_EQ(ai->currentWaypointIndex, 0);
    EXPECT_GT(ai->throttleInput, 0.0f);
    // No waypoints: handbrake on, throttle off, one log line however long it lasts.
    engine::LogCapture log;
    ai->waypointsContainer->waypoints.clear();
    for (int i = 0; i < 100; ++i) world.Step(0.02f);
    EXPECT_EQ(ai->handbrakeInput, 1.0f);
    EXPECT_EQ(ai->throttleInput, 0.0f);
    EXPECT_EQ(car->handbrakeInput, 1.0f);
    EXPECT_EQ(log.count("has no waypoints to follow"), 1);
    EXPECT_LT(std::fabs(car->speed), 1.0f);
}

// ----------------------------------------------------------------------------------------------
// Record and replay through orvik-sim's clip files.

std::string Temp(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("orvik-ai-test-" + name)).string();
}

TEST(Replay, PlaybackMatchesTheRecordedPosesStepByStep) {
    SimOptions rec;
    rec.vehicle = "Vehicles/Sedan";
    rec.drive = DriveKind::Slalom;
    rec.duration = 20;
    rec.progress = false;
    rec.record = Temp("slalom.json");
    SimResult recorded;
    const auto drive = SimRun(rec, recorded);
    ASSERT_EQ(recorded.clipFrames, 1000) << "20 s at 50 steps a second";
    std::ofstream(rec.record, std::ios::binary) << recorded.clipJson;

    SimOptions play = rec;
    play.record.clear();
    play.replay = rec.record;
    play.duration = 10;
    play.durationGiven = false; // the clip's own length
    SimResult replayed;
    const auto replay = SimRun(play, replayed);
    ASSERT_EQ(replay[0].size(), drive[0].size());
    // Each step writes the recorded pose and velocities, then the physics runs one step from
    // them: after step k both runs hold the same pose to within what one step's integration of the
    // unrecorded wheel state can move it. Tolerance 2 cm and 0.5 km/h, every step.
    float worst = 0;
    for (size_t k = 0; k < drive[0].size(); ++k) {
        worst = std::max(worst, (drive[0][k].position - replay[0][k].position).magnitude());
        EXPECT_NEAR(drive[0][k].speedKmh, replay[0][k].speedKmh, 0.5f) << "step " << k;
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_GT((drive[0].back().position - drive[0].front().position).magnitude(), 100.0f) << "it did drive";
    EXPECT_LT((drive[0].back().position - replay[0].back().position).magnitude(), 0.02f)
        << "the replay ends where the recording ended";
    std::filesystem::remove(rec.record);
}

TEST(Replay, BadClipFilesAreRefusedNamingTheFirstBadEntry) {
    const std::string good = R"({"format":"orvik-clip","version":1,"fixedDeltaTime":0.02,
      "inputs":[{"throttleInput":1,"brakeInput":0,"steerInput":0,"handbrakeInput":0,"clutchInput":0,"boostInput":0}],
      "transforms":[{"position":[0,0,0],"rotation":[0,0,0,1]}],
      "rigids":[{"velocity":[0,0,0],"angularVelocity":[0,0,0]}]})";
    Orvik_Recorder::RecordedClip clip;
    float step = 0;
    std::string error;
    ASSERT_TRUE(Orvik_RecordedClipJson::Read(good, clip, step, error)) << error;
    EXPECT_EQ(clip.frameCount(), 1u);
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"{", "[", "not valid JSON"},
        {"\"version\":1", "\"version\":2", "version: expected 1"},
        {"\"steerInput\":0", "\"steerInput\":\"left\"", "inputs[0].steerInput: expected a number"},
        {"\"position\":[0,0,0]", "\"position\":[0,1e39,0]",
         "transforms[0].position[1]: expected a finite number"},
        {"\"rotation\":[0,0,0,1]", "\"rotation\":[0,0,0,0]", "transforms[0].rotation: expected a rotation"},
        {"\"angularVelocity\":[0,0,0]", "\"angularVelocity\":[0,0]",
         "rigids[0].angularVelocity: expected an array of 3"},
        {"\"rigids\":[{\"velocity\":[0,0,0],\"angularVelocity\":[0,0,0]}]", "\"rigids\":[]",
         "the same length"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        EXPECT_FALSE(Orvik_RecordedClipJson::Read(text, clip, step, error)) << c.to;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(clip.frameCount(), 1u) << "the clip is left as it was";
        // orvik-sim: exit code 2 and the file named, before any vehicle is built.
        const std::string path = Temp("bad.json");
        std::ofstream(path, std::ios::binary) << text;
        SimOptions o;
        o.replay = path;
        o.progress = false;
        SimResult r;
        EXPECT_FALSE(Simulate(o, r, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(r.vehicles.empty());
        EXPECT_EQ(RunSim({"--replay", path, "--no-progress"}), 2);
        std::filesystem::remove(path);
    }
}

} // namespace
