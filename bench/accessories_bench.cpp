// CPU cost per frame of the accessories of 50 cars: the frame callbacks of the accessory components
// (lights, exhaust, skid marks, trailer, calipers, suspension arms, level of detail, layers, the
// police siren, the driver figure's controller and animator, the cabin instruments; those the car
// carries) and of the engine components below them (flares, light trails, exhaust particles),
// measured as main-thread CPU time of a world of 50 police cars against the same world with those
// components disabled. The police car carries every accessory a demo car has plus the siren. Car
// state (speed, engine speed, steering, gear changes, beams, brake, indicators, throttle) is
// written each frame so every accessory has work; the cars' own controllers are off, and there is
// no physics world (so nothing that runs in the wheels' physics step is counted) and no renderer.
// Target: at most 1 us per car per frame.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

constexpr int kCars = 50;
constexpr int kFrames = 2000;
constexpr int kRounds = 5;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

void Drive(Orvik_CarControllerV4& car, int frame, int index) {
    const float t = frame / 60.0f + index * 0.37f;
    car.speed = 80.0f + 60.0f * std::sin(t);
    car.engineRPM = 4000.0f + 2500.0f * std::sin(t * 3.0f);
    car.steerInput = std::sin(t * 1.3f);
    car.changingGear = (frame / 45) % 4 == 0;
    car.brakeInput = (frame / 30) % 3 == 0 ? 1.0f : 0.0f;
    car.throttleInput = (frame / 30) % 3 == 1 ? 1.0f : 0.2f;
    car.direction = (frame / 200) % 5 == 0 ? -1 : 1;
    car.lowBeamHeadLightsOn = (frame / 120) % 2 == 0;
    car.indicatorsOn = (frame / 150) % 2 == 0 ? Orvik_CarControllerV4::IndicatorsOn::All
                                              : Orvik_CarControllerV4::IndicatorsOn::Off;
    car.indicatorTimer = std::fmod(t, 1.0f);
    car.fuelTank = 30.0f + 25.0f * std::sin(t * 0.2f);
    car.engineHeat = 90.0f + 10.0f * std::sin(t * 0.1f);
}

struct Cost {
    double perFrameMs = 0;
    size_t accessoryComponents = 0;
};

/// `keepOn`: the accessory types left running (with what sits below them); the rest are disabled.
Cost FrameCost(const Template& vehicle, const std::set<std::string>& accessoryTypes,
               const std::set<std::string>& keepOn, std::set<std::string>& found, int frames) {
    World world;
    world.BeginPlay();
    SceneObject* eye = SceneObject::Create("Main Camera");
    eye->setTag("MainCamera");
    eye->AddComponent<Camera>();
    std::vector<Orvik_CarControllerV4*> cars;
    Cost cost;
    for (int i = 0; i < kCars; ++i) {
        SceneObject* o = Instantiate(vehicle, Vector3{float(i % 10) * 6.0f, 0, float(i / 10) * 9.0f},
                                     Quaternion::identity());
        auto* car = o->GetComponent<Orvik_CarControllerV4>();
        if (!car) return {-1, 0};
        car->setEnabled(false); // its own work is not the accessories'
        if (auto* siren = o->GetComponent<Orvik_PoliceSiren>()) siren->SetSiren(true);
        // The accessories, and what sits on and below those not on the car's own object.
        std::map<Behaviour*, std::string> parts; // each with the accessory type it belongs to
        for (Behaviour* b : o->GetComponentsInChildren<Behaviour>(true)) {
            const std::string type(b->typeName());
            if (!accessoryTypes.count(type)) continue;
            found.insert(type);
            parts.emplace(b, type);
            if (&b->sceneObject() != o)
                for (Behaviour* below : b->sceneObject().GetComponentsInChildren<Behaviour>(true))
                    parts.emplace(below, type);
        }
        for (const auto& [b, type] : parts) {
            if (!keepOn.count(type))
                b->setEnabled(false);
            else if (b->isEnabled())
                ++cost.accessoryComponents;
        }
        cars.push_back(car);
    }
    for (int f = 0; f < 120; ++f) {
        for (int i = 0; i < kCars; ++i) Drive(*cars[size_t(i)], f, i);
        world.Step(1.0f / 60.0f);
    }
    const double t0 = ThreadCpuMs();
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < kCars; ++i) Drive(*cars[size_t(i)], f, i);
        world.Step(1.0f / 60.0f);
    }
    cost.perFrameMs = (ThreadCpuMs() - t0) / frames;
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    // --family NAME: measure that family alone besides the totals (for profiling one of them).
    std::string only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--family") only = argv[i + 1];
    orvik_sim::RegisterEverything();
    // Each accessory family by the component types it is made of.
    const std::vector<std::pair<std::string, std::set<std::string>>> families = {
        {"lights", {"Orvik_Light"}},
        {"exhaust", {"Orvik_Exhaust"}},
        {"skid marks", {"Orvik_Skidmarks", "Orvik_SkidmarksManager"}},
        {"trailer", {"Orvik_TruckTrailer", "Orvik_TrailerAttachPoint"}},
        {"wheel-side visuals, LOD, layers",
         {"Orvik_Caliper", "Orvik_SuspensionArm", "Orvik_LOD", "Orvik_SetLayer", "Orvik_ShadowRotConst"}},
        {"police siren", {"Orvik_PoliceSiren"}},
        {"driver figure", {"Orvik_CharacterController", "Animator"}},
        {"cabin instruments", {"Orvik_DashboardObjects"}},
    };
    std::set<std::string> accessoryTypes;
    for (const auto& family : families) accessoryTypes.insert(family.second.begin(), family.second.end());

    std::string error;
    auto police = orvik_sim::LoadVehicleTemplate("Vehicles/Police", error);
    if (!police) {
        std::printf("accessories bench: %s\n", error.c_str());
        return 1;
    }

    // Which families the police car carries (a first world, counted only for that).
    std::set<std::string> found;
    FrameCost(*police, accessoryTypes, {}, found, 1);
    // The worlds measured: none of the accessories, all of them, each family alone. Rounds go
    // through all of them in turn and each keeps its best, so a busy machine skews none.
    struct Run {
        std::string name;
        std::set<std::string> keepOn;
        double ms = 1e30;
        size_t components = 0;
    };
    std::vector<Run> runs = {{"none", {}}, {"all", accessoryTypes}};
    for (const auto& [family, types] : families) {
        bool present = false;
        for (const std::string& t : types) present = present || found.count(t);
        if (present && (only.empty() || only == family)) runs.push_back({family, types});
    }
    for (int round = 0; round < kRounds; ++round)
        for (Run& r : runs) {
            const Cost c = FrameCost(*police, accessoryTypes, r.keepOn, found, kFrames);
            if (c.perFrameMs < 0) return 1;
            r.ms = std::min(r.ms, c.perFrameMs);
            r.components = c.accessoryComponents;
        }
    const double without = runs[0].ms, with = runs[1].ms;
    const double perCarUs = (with - without) * 1e3 / kCars;
    std::printf(
        "accessories bench: %d police cars, %zu accessory components running (%zu a car); frame %.4f ms "
        "without them, %.4f ms with them (main-thread CPU, best of %d x %d frames)\n",
        kCars, runs[1].components, runs[1].components / kCars, without, with, kRounds, kFrames);
    for (size_t i = 2; i < runs.size(); ++i)
        std::printf("accessories bench:   %-32s %3zu components a car  %.3f us per car per frame\n",
                    runs[i].name.c_str(), runs[i].components / kCars, (runs[i].ms - without) * 1e3 / kCars);
    std::printf("accessories bench: %.3f us per car per frame; target <= 1 us: %s\n", perCarUs,
                perCarUs <= 1.0 ? "met" : "MISSED");
    return perCarUs <= 1.0 ? 0 : 1;
}
