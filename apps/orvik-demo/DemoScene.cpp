/*
 * Builds the demo's world, spawns its cars and writes the inputs of those driven neither by the
 * keys nor by an AI controller. BuildDemoScene loads the track, plans one slot per car, spawns the
 * cars under an inactive holder and gives each a DemoDriver. Each frame DemoDriver::Drive fills
 * its car's override record from laps of a TrackPath, a timeline or a built-in drive; drivers
 * without a record do nothing. A driver's settings must be in place before Attach, which decides
 * from them who drives.
 */
#include "apps/orvik-demo/DemoScene.h"

#include "apps/orvik-demo/DemoDressing.h"
#include "apps/orvik-demo/DemoNight.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvik_demo {

using namespace engine;

// ---------------------------------------------------------------------------------------------
// Course

float TrackPath::length() const {
    return 2 * straight + 2 * kPi * radius;
}

Vector3 TrackPath::point(float s) const {
    const float L = length(), arc = kPi * radius, h = straight * 0.5f;
    s = std::fmod(s, L);
    // fmod keeps the sign of s, so a negative distance needs a lap added: -4 becomes 577.6.
    if (s < 0) s += L;
    Vector3 p;
    if (s < straight) {
        p = {radius, 0, -h + s}; // east straight, heading +z
    } else if ((s -= straight) < arc) {
        // The conditions subtract each piece as they go, so their order matters and s is now the
        // distance into this bend. 75.4 m gives 90 degrees, the northernmost point (0, 0, 118).
        const float th = s / radius; // north bend around (0, h)
        p = {radius * std::cos(th), 0, h + radius * std::sin(th)};
    } else if ((s -= arc) < straight) {
        p = {-radius, 0, h - s}; // west straight, heading -z
    } else {
        s -= straight;
        const float th = kPi + s / radius; // south bend around (0, -h)
        p = {radius * std::cos(th), 0, -h + radius * std::sin(th)};
    }
    return p + centre;
}

// Takes the chord between the points half a metre to either side. point() wraps its argument, so
// this also works across the start line.
Vector3 TrackPath::tangent(float s) const {
    return (point(s + 0.5f) - point(s - 0.5f)).normalized();
}

float TrackPath::curvature(float s) const {
    const float L = length(), arc = kPi * radius;
    s = std::fmod(s, L);
    if (s < 0) s += L;
    // Here s is not reduced piece by piece as in point(), so the bounds count from the start line:
    // 140 to 290.8, and 430.8 to the end.
    const bool bend = (s >= straight && s < straight + arc) || s >= 2 * straight + arc;
    return bend ? 1.0f / radius : 0.0f;
}

// Finds the car on the course, then sets speed and steering from there. The first call searches
// the whole lap and so replaces any distance set beforehand. Later calls look only from 4 m behind
// to 30 m ahead of the last result, which keeps the match from jumping to another part of the
// course.
void LapDrive::Update(Orvik_CarControllerV4& car, Orvik_Inputs& in) {
    const Vector3 p = car.transform().position();
    // The nearest point of the course a little behind to well ahead of the last one.
    const float from = started ? distance - 4.0f : 0.0f, to = started ? distance + 30.0f : path.length();
    float best = distance, bestD = 1e30f;
    for (float s = from; s <= to; s += 0.5f) {
        const Vector3 q = path.point(s);
        const float d = (q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z);
        if (d < bestD) bestD = d, best = s;
    }
    // best is not wrapped yet, so crossing the start line counts correctly: going from 580 to 583
    // adds 3 m, and distance then becomes 1.4. Backward steps add nothing.
    if (started) travelled += std::max(0.0f, best - distance);
    started = true;
    distance = std::fmod(best, path.length());
    if (distance < 0) distance += path.length();

    const float v = car.speed;
    // The aim lies 0.9 s ahead, kept between 7 and 22 m: at 50 km/h it is 12.5 m.
    const float look = std::clamp(std::fabs(v) / 3.6f * 0.9f, 7.0f, 22.0f);
    // Taking the larger curvature of here and 1.5 times the look-ahead lowers the speed before a
    // bend begins and holds it down until the bend ends.
    const float k = std::max(path.curvature(distance), path.curvature(distance + look * 1.5f));
    // From v² = a / k: a radius of 48 m gives sqrt(5.5 * 48) = 16.2 m/s, or 58.5 km/h, so a 62
    // km/h target is cut in that bend and a 50 km/h one is not.
    const float limit = k > 0 ? std::sqrt(5.5f / k) * 3.6f : targetKmh; // ~0.55 g in the bends
    in = Orvik_Inputs{};
    orvik_sim::BuiltInDrive::HoldSpeed(in, v, std::min(targetKmh, limit));
    Vector3 aim = path.point(distance + look);
    aim.y = p.y;
    in.steerInput = orvik_sim::BuiltInDrive::SteerToward(car, aim);
}

// ---------------------------------------------------------------------------------------------
// Driver

void DemoDriver::Attach() {
    Orvik_CarControllerV4* car = GetComponent<Orvik_CarControllerV4>();
    // A Player driver leaves without a record, and its null inputs then makes Drive return at
    // once.
    if (!car || kind == DemoDriveKind::Player) return;
    if (kind == DemoDriveKind::Ai) {
        auto* ai = sceneObject().AddComponent<Orvik_AICarController>();
        if (chase) ai->navigationMode = Orvik_AICarController::NavigationMode::ChaseTarget;
        // A police car's siren found no AI when it was made: it flashes while this one chases.
        if (auto* siren = GetComponent<Orvik_PoliceSiren>())
            siren->AI = engine::Ref<Orvik_AICarController>(ai);
        return;
    }
    // The record is handed over once, here; Drive rewrites the same object at every step.
    inputs = std::make_shared<Orvik_Inputs>();
    if (player)
        car->OverrideInputs(inputs); // the player still takes the hub's commands (a script's gear shifts)
    else
        car->OverrideInputs(inputs, true);
}

const char* DemoDriver::driveName() const {
    if (kind == DemoDriveKind::Player) return "keys";
    if (kind == DemoDriveKind::Lap) return "lap";
    if (kind == DemoDriveKind::Ai) return chase ? "ai chase" : "ai course";
    return orvik_sim::DriveName(drive.kind);
}

void DemoDriver::Drive(float dt) {
    Orvik_CarControllerV4* car = GetComponent<Orvik_CarControllerV4>();
    // !(dt >= 0) also turns away NaN, which a test for dt < 0 would let through. A zero step still
    // runs.
    if (!car || !inputs || !(dt >= 0) || kind == DemoDriveKind::Ai) return;
    time += dt;
    if (kind == DemoDriveKind::Lap) {
        lap.Update(*car, *inputs);
        return;
    }
    if (drive.kind == orvik_sim::DriveKind::Script) {
        script.Advance(time, *inputs, true);
        return;
    }
    drive.Update(time, *car, *inputs);
    // The slalom runs along its start heading: turn it round before it leaves the pad (at full
    // lock and low speed until it faces back; the pursuit alone would not turn for a point behind).
    if (drive.kind == orvik_sim::DriveKind::Slalom && drive.started) {
        const Vector3 p = car->transform().position();
        Vector3 f = car->transform().forward();
        f.y = 0;
        if (turning_) {
            // 0.8 is the cosine of about 37 degrees, so the slalom takes over before the car has
            // come fully round.
            if (Vector3::Dot(f.normalized(), drive.heading) > 0.8f) {
                turning_ = false;
                // The next 200 m count from here. With the old origin the projection would start
                // near -200 and the way back would be about 400 m long.
                drive.origin = p;
            } else {
                // These replace the speed and steering that drive.Update has just written, so they
                // must come after it.
                orvik_sim::BuiltInDrive::HoldSpeed(*inputs, car->speed, 18.0f);
                inputs->steerInput = 1.0f;
            }
        } else if (Vector3::Dot(p - drive.origin, drive.heading) > 200.0f) {
            turning_ = true;
            drive.heading = -drive.heading;
        }
    }
}

void DemoDriver::OnUpdate() {
    Drive(Time::deltaTime());
}

// ---------------------------------------------------------------------------------------------
// Scene

namespace {

// The fog colour is close to the horizon's, so distant ground fades towards the sky.
// BuildDemoScene calls this before MakeNight, which has the last word in the night variant.
void LookOfTheDay() {
    RenderSettings& rs = RenderSettings::current();
    rs.fog = true;
    rs.fogMode = FogMode::Exponential;
    rs.fogDensity = 0.0028f;
    rs.fogColor = Color{0.72f, 0.80f, 0.88f, 1};
    rs.skyZenith = Color{0.20f, 0.40f, 0.78f, 1};
    rs.skyHorizon = Color{0.74f, 0.83f, 0.93f, 1};
    rs.ambientSky = Color{0.42f, 0.50f, 0.62f, 1};
    rs.ambientGround = Color{0.26f, 0.24f, 0.20f, 1};
    rs.shadowDistance = 70.0f;
}

// The plan for one car, made before any car is spawned. A laneRadius of 0 leaves the oval's own
// radius in place.
struct Slot {
    Vector3 at;
    float yaw; ///< degrees
    DemoDriveKind kind;
    orvik_sim::DriveKind drive = orvik_sim::DriveKind::Idle;
    float targetKmh = 40;
    float lapDistance = 0;
    float laneRadius = 0;
};

/// The template whose root carries a police siren, else `fallback`.
size_t ChaserTemplate(const std::vector<std::shared_ptr<Template>>& templates, size_t fallback) {
    const engine::TypeInfo* siren = engine::FindComponentType("Orvik_PoliceSiren");
    for (size_t k = 0; k < templates.size(); ++k)
        for (const engine::ComponentData& c : templates[k]->root().components)
            if (siren && c.type == siren) return k;
    return fallback;
}

} // namespace

bool BuildDemoScene(const DemoSceneOptions& options, DemoScene& scene, std::string& error) {
    orvik_sim::RegisterEverything();
    // Drops the pointers of an earlier build, since the lists are only appended to below.
    scene = DemoScene{};
    std::vector<ContentError> errors;
    if (!options.trackLoaded && !SceneLoader::LoadScene("test-track", &errors)) {
        error = "scene \"test-track\" did not load";
        if (!errors.empty()) error += ": " + errors.front().text();
        return false;
    }
    LookOfTheDay();
    for (Light* light : World::current().FindObjectsOfType<Light>())
        if (light->type == LightType::Directional && !scene.sun) scene.sun = light;

    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    // An empty list has to stop here, because the spawn loop takes i modulo the number of
    // templates.
    if (!demo || demo->vehicles.empty()) return error = "Orvik_DemoVehicles lists no vehicles", false;
    // Kept in the order of demo->vehicles, so that one index picks both a template and its path
    // when spawning.
    std::vector<std::shared_ptr<Template>> templates;
    for (const std::string& path : demo->vehicles) {
        auto t = orvik_sim::LoadVehicleTemplate(path, error);
        if (!t) return false;
        templates.push_back(std::move(t));
    }

    // The grid: the player south of the patches facing north between the gravel (left) and the
    // grass patch (right), a slalom ahead of it to the right, a circle on its left, the rest
    // lapping the oval on the east side of the pad.
    scene.start = {-175.0f, 0.0f, 415.0f};
    scene.oval.centre = {130.0f, 0.0f, 430.0f};
    DressDemoTrack(scene.oval, scene.start);
    const int n = std::clamp(options.vehicles, 1, 64);
    std::vector<Slot> slots;
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            slots.push_back({scene.start, 0, DemoDriveKind::Player, options.playerDrive, 40});
        } else if (i == 1) {
            slots.push_back({scene.start + Vector3{5, 0, 22}, 0, DemoDriveKind::BuiltIn,
                             orvik_sim::DriveKind::Slalom, 40});
        } else if (i == 2) {
            slots.push_back({scene.start + Vector3{-6, 0, -10}, 0, DemoDriveKind::BuiltIn,
                             orvik_sim::DriveKind::Circle, 35});
        } else if (i == 3) {
            slots.push_back({{178.0f, 0.0f, 342.0f}, 0, DemoDriveKind::Ai}); // the AI course's start
        } else if (i == 4) {
            slots.push_back({scene.start + Vector3{12, 0, -25}, 0, DemoDriveKind::Ai}); // the chaser
        } else {
            // The remaining cars stand 18 m apart, and the 581.6 m oval takes int(32.3) = 32 of
            // them per lane. Car i = 5 starts at s = 18; car i = 37 has k = 32 and opens a second
            // lane at s = 18, 5 m further out.
            const int k = i - 5, perLane = int(scene.oval.length() / 18.0f);
            const float s = float(k % perLane + 1) * 18.0f;
            TrackPath lane = scene.oval;
            lane.radius += float(k / perLane) * 5.0f;
            const Vector3 t = lane.tangent(s);
            // Yaw counts from +z, hence x before z in atan2: the tangent (0, 0, 1) of the east
            // straight gives 0 degrees.
            Slot slot{lane.point(s), std::atan2(t.x, t.z) * kRad2Deg, DemoDriveKind::Lap};
            slot.targetKmh = 50.0f + float(k % 5) * 3.0f;
            slot.lapDistance = s;
            slot.laneRadius = lane.radius;
            slots.push_back(slot);
        }
    }

    // One recorder per vehicle: R records every car's drive, P replays it.
    if (Orvik_SceneManager* manager = Orvik_SceneManager::Instance()) manager->useRecord = true;
    SceneObject* holder = SceneObject::Create("Vehicles");
    // While the holder is inactive the cars under it do not start, so name, tag, driver and layer
    // are all set before the holder is switched on.
    holder->SetActive(false);
    for (int i = 0; i < n; ++i) {
        const Slot& slot = slots[size_t(i)];
        size_t which = size_t(i) % templates.size();
        if (i == 4) which = ChaserTemplate(templates, which); // the police car, when the list has one
        if (i == 0 && options.playerTemplate >= 0)
            which = std::min(size_t(options.playerTemplate), templates.size() - 1);
        Orvik_CarControllerV4* car =
            orvik_sim::SpawnVehicle(*templates[which], demo->vehicles[which], slot.at,
                                    Quaternion::Euler(0, slot.yaw, 0), &holder->transform(), error);
        if (!car) return false;
        SceneObject& obj = car->sceneObject();
        obj.setName(obj.name() + " " + std::to_string(i + 1));
        if (i > 0) obj.setTag("Untagged");
        if (options.interpolate)
            if (RigidBody* body = car->Rigid()) body->interpolation = RigidbodyInterpolation::Interpolate;
        auto* driver = obj.AddComponent<DemoDriver>();
        driver->kind = slot.kind;
        driver->drive.kind = slot.drive;
        driver->drive.targetKmh = slot.targetKmh;
        driver->drive.radius = 28.0f;
        driver->drive.seed = uint32_t(i) + 1u;
        driver->lap.path = scene.oval;
        if (slot.laneRadius > 0) driver->lap.path.radius = slot.laneRadius;
        driver->lap.targetKmh = slot.targetKmh;
        driver->lap.distance = slot.lapDistance;
        driver->chase = i == 4;
        // The first slot is planned as Player. Unless the input manager is to drive it, the car
        // becomes a BuiltIn one here and follows the drive from the options.
        if (i == 0) {
            driver->player = true;
            if (options.playerByInputManager) {
                driver->kind = DemoDriveKind::Player;
            } else {
                driver->kind = DemoDriveKind::BuiltIn;
                if (slot.drive == orvik_sim::DriveKind::Script)
                    driver->script.timeline = options.playerScript;
            }
        }
        // Reads kind, chase and player, so it must follow their assignment.
        driver->Attach();
        scene.cars.push_back(&obj);
        scene.vehicles.push_back(car);
        scene.drivers.push_back(driver);
    }
    const int layer = orvik_sim::VehicleLayer();
    if (layer >= 0)
        for (SceneObject* car : scene.cars) orvik_sim::SetLayerRecursively(car->transform(), layer);
    holder->SetActive(true);
    // AI drivers tell vehicles apart by their root objects (the player's carries the "Player" tag).
    for (SceneObject* car : scene.cars) car->transform().SetParent(nullptr, true);
    scene.camera = Camera::main();
    if (options.night) MakeNight(scene);
    return true;
}

int ResetVehiclesBelowWorld(DemoScene& scene, float floorY) {
    int reset = 0;
    for (size_t i = 0; i < scene.vehicles.size(); ++i) {
        Orvik_CarControllerV4* car = scene.vehicles[i];
        engine::RigidBody* body = car ? car->Rigid() : nullptr;
        if (!body) continue;
        const engine::Vector3 p = car->transform().position();
        // NaN fails every comparison and would pass for a height above the floor; isfinite catches
        // it, and that car is reset too.
        if (!(p.y < floorY) && std::isfinite(p.y)) continue;
        // The index keeps the cars apart, 6 m each and 1 m up: with the start at (-175, 0, 415)
        // the third car goes to (-163, 1, 415).
        const engine::Vector3 at = scene.start + engine::Vector3{6.0f * static_cast<float>(i), 1.0f, 0.0f};
        char text[200];
        std::snprintf(text, sizeof text,
                      "Orvik: %s fell below the world at (%.0f, %.0f, %.0f); reset at (%.0f, %.0f, %.0f)",
                      car->sceneObject().name().c_str(), p.x, p.y, p.z, at.x, at.y, at.z);
        engine::Log(text);
        // Without clearing both velocities the car would carry its fall and spin on to the new
        // place.
        body->setVelocity({});
        body->setAngularVelocity({});
        body->setRotation(engine::Quaternion::identity());
        body->setPosition(at);
        ++reset;
    }
    return reset;
}

} // namespace orvik_demo
