// Cost of the whole vehicle physics step on the test track: 200 sedans from shipped content at full
// throttle, 50 Hz, one core. A frame is one physics step, so the figure per vehicle-step covers the
// controller (inputs, drivetrain, wheel loop, assists), the framework wheels, the engine's wheel
// solve and the Bullet step. The share of the wheel casts is measured by the physics world's wheel
// counters on further steps with their clock on (the broadphase walk near each body's wheels, the
// casts and their suspension loads), over the wall time of those steps.
// Then the soak: 20 sedans on random inputs for ten simulated minutes (NaN and ground checks).
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_DetachablePart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int vehicleCount = 200; // --vehicles N
constexpr float kDt = 0.02f;
constexpr int kWarmSteps = 50;
constexpr int kTimedSteps = 250;
constexpr int kCastSteps = 100;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvik_sim;
    // --steps N: timed steps (default 250); --no-soak: the step timing alone (for profiling);
    // --no-parts: the sedans without their detachable parts (what the parts cost).
    int timedSteps = kTimedSteps;
    bool soakRun = true;
    bool parts = true;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--no-soak")
            soakRun = false;
        else if (arg == "--no-parts")
            parts = false;
        else if (arg == "--vehicles" && a + 1 < argc)
            vehicleCount = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--steps" && a + 1 < argc)
            timedSteps = std::max(1, std::atoi(argv[++a]));
    }
    RegisterEverything();
    double stepSeconds = 0, frameSeconds = 0, castShare = 0, solveShare = 0, worldShare = 0;
    {
        engine::World world;
        world.BeginPlay();
        engine::PhysicsWorld physics(world);
        world.time.fixedDeltaTime = kDt;
        std::vector<engine::ContentError> errors;
        if (!engine::SceneLoader::LoadScene("test-track", &errors)) {
            std::fprintf(stderr, "vehicle_bench: the test track did not load\n");
            return 1;
        }
        auto sedan = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        if (!sedan) {
            std::fprintf(stderr, "vehicle_bench: Vehicles/Sedan did not load\n");
            return 1;
        }
        auto inputs = std::make_shared<Orvik_Inputs>();
        inputs->throttleInput = 1;
        std::vector<Orvik_CarControllerV4*> cars;
        const auto setupStart = Clock::now();
        for (int i = 0; i < vehicleCount; ++i) {
            const engine::Vector3 at{static_cast<float>(i % 20) * 8.0f - 76.0f, 0.15f,
                                     static_cast<float>(i / 20) * 14.0f - 560.0f};
            engine::SceneObject* o = engine::Instantiate(*sedan, at, engine::Quaternion::identity());
            auto* car = o->GetComponent<Orvik_CarControllerV4>();
            car->OverrideInputs(inputs);
            if (!parts)
                for (Orvik_DetachablePart* p : o->GetComponentsInChildren<Orvik_DetachablePart>(true))
                    engine::Object::DestroyImmediate(&p->sceneObject());
            cars.push_back(car);
        }
        const auto placed = Clock::now();
        world.Step(kDt); // the parts' and controllers' starts run in the first step
        const auto started = Clock::now();
        std::printf("%d sedans placed in %.2f s, started (first step) in %.2f s\n", vehicleCount,
                    Seconds(setupStart, placed), Seconds(placed, started));
        for (int i = 1; i < kWarmSteps; ++i) world.Step(kDt);
        // One physics step per frame; the physics steps are timed on their own (the frame's
        // per-frame work, such as placing the visible wheels, is reported beside it).
        double physicsSeconds = 0;
        int physicsSteps = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < timedSteps; ++i) {
            world.Step(kDt);
            physicsSeconds += world.lastFrame.physicsSeconds;
            physicsSteps += world.lastFrame.physicsSteps;
        }
        frameSeconds = Seconds(t0, Clock::now()) / timedSteps;
        stepSeconds = physicsSeconds / std::max(physicsSteps, 1);

        // The same steps again with the wheel counters' clock on.
        engine::WheelCastStats& stats = physics.wheelCastStats();
        stats.timing = true;
        stats.Reset();
        double castWall = 0; // physics-step time of these frames
        for (int i = 0; i < kCastSteps; ++i) {
            world.Step(kDt);
            castWall += world.lastFrame.physicsSeconds;
        }
        stats.timing = false;
        castShare = castWall > 0 ? stats.castSeconds / castWall : 0.0;
        solveShare = castWall > 0 ? stats.solveSeconds / castWall : 0.0;
        worldShare = castWall > 0 ? stats.worldSeconds / castWall : 0.0;
        const double castsPerStep = static_cast<double>(stats.casts) / kCastSteps;
        const double nearPerBody =
            static_cast<double>(stats.objectsNear) / static_cast<double>(std::max<uint64_t>(stats.bodies, 1));
        float top = 0;
        for (Orvik_CarControllerV4* car : cars) top = std::max(top, car->speed);
        std::printf("%d sedans, %d steps of %.0f ms: %.3f ms per physics step (%.3f ms per whole frame), top "
                    "speed %.0f km/h, %.0f "
                    "wheel casts per step, "
                    "%.1f objects near each body's casts, wheel solve %.0f %% of the step, the physics "
                    "world's own step %.0f %%\n",
                    vehicleCount, timedSteps, kDt * 1000, stepSeconds * 1000, frameSeconds * 1000, top,
                    castsPerStep, nearPerBody, 100.0 * solveShare, 100.0 * worldShare);
    }

    int nan = 0, below = 0;
    if (soakRun) {
        // Soak: 20 vehicles on random inputs for ten simulated minutes.
        SimOptions soak;
        soak.vehicle = "Vehicles/Sedan";
        soak.drive = DriveKind::Random;
        soak.count = 20;
        soak.duration = 600;
        soak.seed = 3;
        soak.progress = false;
        SimResult result;
        std::string error;
        if (!Simulate(soak, result, error)) {
            std::fprintf(stderr, "vehicle_bench: soak: %s\n", error.c_str());
            return 1;
        }
        double driven = 0;
        for (const VehicleSummary& v : result.vehicles) {
            nan += v.nanSeen;
            below += v.belowGround;
            driven += v.distanceM;
        }
        std::printf(
            "soak: %zu sedans, %.0f s simulated in %.1f s, %.0f km driven, NaN in %d, below ground %d\n",
            result.vehicles.size(), result.simSeconds, result.wallSeconds, driven / 1000, nan, below);
    }
    const double perVehicle = stepSeconds / vehicleCount * 1e6;
    std::printf("vehicle-step per vehicle: %.2f us, wheel casts: %.0f %%\n", perVehicle, 100.0 * castShare);
    return (nan == 0 && below == 0) ? 0 : 1;
}
