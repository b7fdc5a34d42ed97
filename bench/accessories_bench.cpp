// CPU cost per frame of the accessories of 50 cars: the frame callbacks of every component type the
// accessories library registers (lights with their flares, trails and lenses, the police siren,
// the driver figure's controller and animator, the cabin instruments, and whatever else the
// library has grown), measured as main-thread CPU time of a world of 50 police cars against the
// same world with those components disabled. The police car carries every accessory a demo car
// has plus the siren. Car state (speed, engine speed, steering, gear changes, beams, brake,
// indicators) is written each frame so every accessory has work; the cars' own controllers are
// off, and there is no physics world or renderer. Target: at most 1 µs per car per frame.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "orvik/accessories/Orvik_Accessories.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kCars = 50;
constexpr int kFrames = 2000;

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

Cost FrameCost(const Template& vehicle, const std::set<std::string>& accessoryTypes, bool accessoriesOn) {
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
        for (Behaviour* b : o->GetComponentsInChildren<Behaviour>(true))
            if (accessoryTypes.count(std::string(b->typeName()))) {
                ++cost.accessoryComponents;
                if (!accessoriesOn) b->setEnabled(false);
            }
        cars.push_back(car);
    }
    for (int f = 0; f < 120; ++f) {
        for (int i = 0; i < kCars; ++i) Drive(*cars[size_t(i)], f, i);
        world.Step(1.0f / 60.0f);
    }
    const double t0 = ThreadCpuMs();
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kCars; ++i) Drive(*cars[size_t(i)], f, i);
        world.Step(1.0f / 60.0f);
    }
    cost.perFrameMs = (ThreadCpuMs() - t0) / kFrames;
    return cost;
}

} // namespace

int main() {
    // The accessories library's own types: whatever its registration adds before anything else.
    Orvik_RegisterAccessoryTypes();
    std::set<std::string> accessoryTypes;
    for (const TypeInfo* t : RegisteredTypes())
        if (t->createComponent) accessoryTypes.insert(t->name);
    orvik_sim::RegisterEverything();

    std::string error;
    auto police = orvik_sim::LoadVehicleTemplate("Vehicles/Police", error);
    if (!police) {
        std::printf("accessories bench: %s\n", error.c_str());
        return 1;
    }
    std::string names;
    for (const std::string& n : accessoryTypes) names += (names.empty() ? "" : ", ") + n;
    std::printf("accessories bench: accessory types %s\n", names.c_str());

    // Alternate the two worlds and keep each one's best run, so a busy machine skews neither.
    double best[2] = {1e30, 1e30};
    size_t components = 0;
    for (int round = 0; round < 3; ++round)
        for (int on = 0; on < 2; ++on) {
            const Cost c = FrameCost(*police, accessoryTypes, on == 1);
            if (c.perFrameMs < 0) return 1;
            best[on] = std::min(best[on], c.perFrameMs);
            components = c.accessoryComponents;
        }
    const double perCarUs = (best[1] - best[0]) * 1e3 / kCars;
    std::printf(
        "accessories bench: %d police cars, %zu accessory components (%zu a car); frame %.4f ms without "
        "them, %.4f ms with them (main-thread CPU, best of 3 x %d frames)\n",
        kCars, components, components / kCars, best[0], best[1], kFrames);
    std::printf("accessories bench: %.3f us per car per frame; target <= 1 us: %s\n", perCarUs,
                perCarUs <= 1.0 ? "met" : "MISSED");
    return perCarUs <= 1.0 ? 0 : 1;
}
