// Cost of the AI drivers on the test track: 100 sedans, each under an Orvik_AICarController
// lapping the track's AI course, 50 Hz, one physics step per frame. The AI's own work (the per-frame
// upkeep: the navigator re-placed on the vehicle and its path, the once-a-second target and
// brake-zone search; the physics step: five obstacle rays, navigation, the stuck check and feeding
// the vehicle) is timed inside its callbacks and reported per car and step beside the vehicle step
// it rides on. Then the test track's navigation mesh is built again, several times, and the best
// and the mean build times reported. Targets: AI at most 2 us per car per step; the mesh at most 1 s.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/PhysicsWorld.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 0.02f;
double aiSeconds = 0; ///< CPU time spent in the AI callbacks

/// CPU time of this thread, seconds: on a machine shared with other work the wall clock counts
/// the time the thread waited for a core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The AI driver with its two callbacks timed.
class TimedAI : public Orvik_AICarController {
protected:
    void OnUpdate() override {
        const double t0 = ThreadSeconds();
        Orvik_AICarController::OnUpdate();
        aiSeconds += ThreadSeconds() - t0;
    }
    void OnFixedUpdate() override {
        const double t0 = ThreadSeconds();
        Orvik_AICarController::OnFixedUpdate();
        aiSeconds += ThreadSeconds() - t0;
    }
};

} // namespace

int main(int argc, char** argv) {
    int cars = 100, steps = 500, builds = 5;
    for (int a = 1; a + 1 < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--vehicles")
            cars = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--steps")
            steps = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--builds")
            builds = std::max(1, std::atoi(argv[++a]));
    }
    orvik_sim::RegisterEverything();
    engine::World world;
    world.BeginPlay();
    engine::PhysicsWorld physics(world);
    world.time.fixedDeltaTime = kDt;
    std::vector<engine::ContentError> errors;
    if (!engine::SceneLoader::LoadScene("test-track", &errors)) {
        std::fprintf(stderr, "ai_bench: the test track did not load\n");
        return 1;
    }
    engine::NavMeshSurface* surface = world.FindObjectOfType<engine::NavMeshSurface>();
    if (!surface || !surface->navMesh()) {
        std::fprintf(stderr, "ai_bench: the test track has no navigation mesh\n");
        return 1;
    }
    const double loadBuild = surface->navMesh()->buildSeconds();
    auto sedan = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
    if (!sedan) {
        std::fprintf(stderr, "ai_bench: Vehicles/Sedan did not load\n");
        return 1;
    }
    // A grid west of the oval, facing it, 8 m apart: every car drives to the course and laps it.
    std::vector<Orvik_CarControllerV4*> list;
    for (int i = 0; i < cars; ++i) {
        const engine::Vector3 at{-60.0f + static_cast<float>(i % 10) * 8.0f, 0.15f,
                                 250.0f + static_cast<float>(i / 10) * 12.0f};
        engine::SceneObject* o = engine::Instantiate(*sedan, at, engine::Quaternion::Euler(0, 90, 0));
        o->setTag("Untagged");
        auto* car = o->GetComponent<Orvik_CarControllerV4>();
        o->AddComponent<TimedAI>();
        list.push_back(car);
    }
    for (int i = 0; i < 100; ++i) world.Step(kDt); // set off, and the first target search
    aiSeconds = 0;
    double physicsSeconds = 0, frameSeconds = 0;
    const double cpu0 = ThreadSeconds();
    for (int i = 0; i < steps; ++i) {
        world.Step(kDt);
        physicsSeconds += world.lastFrame.physicsSeconds;
        frameSeconds += world.lastFrame.frameSeconds;
    }
    const double frameCpu = ThreadSeconds() - cpu0;
    int laps = 0, passed = 0;
    float top = 0;
    for (Orvik_CarControllerV4* car : list) {
        top = std::max(top, car->speed);
        if (auto* ai = car->GetComponent<Orvik_AICarController>())
            laps += ai->lap, passed += ai->totalWaypointPassed;
    }
    const double perCar = 1e6 / (static_cast<double>(cars) * steps);
    const double ai = aiSeconds * perCar, frame = frameSeconds * perCar;
    std::printf(
        "%d AI sedans, %d steps of %.0f ms: AI %.2f us of CPU per car per step (target <= 2), whole frame "
        "%.2f us of CPU per car per step (wall %.2f, physics steps %.2f), top %.0f km/h, %d waypoints passed\n",
        cars, steps, kDt * 1000, ai, frameCpu * perCar, frame, physicsSeconds * perCar, top, passed);

    // The navigation mesh again, from the loaded scene's colliders.
    double best = 1e9, sum = 0;
    for (int i = 0; i < builds; ++i) {
        const auto t0 = Clock::now();
        if (!surface->Build()) return 1;
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::min(best, s);
        sum += s;
    }
    const engine::NavMesh* mesh = surface->navMesh();
    std::printf("test-track navigation mesh: %d tiles, %d polygons; built in %.0f ms at load, best %.0f ms, "
                "mean %.0f ms of %d builds with collection (target <= 1000 ms), %u hardware threads\n",
                mesh->tileCount(), mesh->polygonCount(), loadBuild * 1000, best * 1000, sum / builds * 1000,
                builds, std::thread::hardware_concurrency());
    (void)laps;
    return ai <= 2.0 && best <= 1.0 ? 0 : 1;
}
