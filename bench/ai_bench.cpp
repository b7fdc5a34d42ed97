// Cost of the AI drivers on the test track: 100 sedans, each under an Orvik_AICarController, spaced
// round the track's AI course in four staggered lanes and started on it, each heading for the
// waypoint ahead of it, their target searches spread over the second; 50 Hz, one physics step
// per frame.
//
// The AI's work is all in its two callbacks: the per-frame upkeep (the navigator re-placed on the
// vehicle and its path, the once-a-second target and brake-zone search) and the physics step (five
// obstacle rays, navigation, the stuck check, feeding the vehicle). They run where the world runs
// them, each driver just after its own vehicle as in the demo, so the figure includes what the
// vehicle's step leaves for the AI's first query to do (bringing the physics world up to date).
// Each callback is timed with the steady clock, which is read in user space (some 25 ns); the cost
// of a pair of reads, measured first, is taken off every timed call. The thread's CPU clock would
// be a system call of some hundreds of ns per read here, more than the target itself per car. The
// whole frames are timed with the CPU clock too: wall and CPU time close together show the thread
// was not kept waiting for a core, which the steady clock would count.
//
// Then the test track's navigation mesh is built again, several times, and the best and the mean
// build times reported. Targets: AI at most 2 us per car per step; the mesh at most 1 s.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/PhysicsWorld.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/ai/Orvik_Waypoint.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vector3;
constexpr float kDt = 0.02f;
constexpr float kPi = 3.14159265f;

/// CPU time of this thread, seconds: on a machine shared with other work the wall clock counts
/// the time the thread waited for a core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double aiSeconds = 0; ///< steady-clock time in the AI callbacks, less the clock's own cost
double clockPair = 0; ///< s, two steady-clock reads back to back
long long timedCalls = 0;

/// The AI driver with its two callbacks timed.
class TimedAI : public Orvik_AICarController {
protected:
    void OnUpdate() override {
        const auto t0 = Clock::now();
        Orvik_AICarController::OnUpdate();
        aiSeconds += std::chrono::duration<double>(Clock::now() - t0).count() - clockPair;
        ++timedCalls;
    }
    void OnFixedUpdate() override {
        const auto t0 = Clock::now();
        Orvik_AICarController::OnFixedUpdate();
        aiSeconds += std::chrono::duration<double>(Clock::now() - t0).count() - clockPair;
        ++timedCalls;
    }
};

/// Cost of timing nothing: the best of several runs of a million empty timed spans.
double ClockPairSeconds() {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        double sum = 0;
        constexpr int kN = 1000000;
        for (int i = 0; i < kN; ++i) {
            const auto t0 = Clock::now();
            sum += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        best = std::min(best, sum / kN);
    }
    return best;
}

/// The AI course's centre line, counter-clockwise from the south end of the east straight: 140 m
/// straights along z at x = 178 (north-bound) and x = 82, bends of 48 m about (130, 500) and
/// (130, 360). `tangent` is the direction of travel.
struct Oval {
    static constexpr float kStraight = 140.0f, kRadius = 48.0f, kBend = kPi * kRadius;
    static float length() { return 2 * (kStraight + kBend); }
    static void At(float s, Vector3& point, Vector3& tangent) {
        s = std::fmod(s, length());
        if (s < 0) s += length();
        if (s < kStraight) {
            point = {178, 0, 360 + s}, tangent = {0, 0, 1};
        } else if ((s -= kStraight) < kBend) {
            const float a = s / kRadius;
            point = {130 + kRadius * std::cos(a), 0, 500 + kRadius * std::sin(a)};
            tangent = {-std::sin(a), 0, std::cos(a)};
        } else if ((s -= kBend) < kStraight) {
            point = {82, 0, 500 - s}, tangent = {0, 0, -1};
        } else {
            const float a = kPi + (s - kStraight) / kRadius;
            point = {130 + kRadius * std::cos(a), 0, 360 + kRadius * std::sin(a)};
            tangent = {-std::sin(a), 0, std::cos(a)};
        }
    }
    /// Distance along the line of the point nearest to `p`.
    static float Along(const Vector3& p) {
        float best = 0, bestD = 1e30f;
        for (float s = 0; s < length(); s += 0.25f) {
            Vector3 q, t;
            At(s, q, t);
            const float d = (q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z);
            if (d < bestD) bestD = d, best = s;
        }
        return best;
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
    auto* course = world.FindObjectOfType<Orvik_AIWaypointsContainer>();
    if (!sedan || !course || course->waypoints.empty()) {
        std::fprintf(stderr, "ai_bench: Vehicles/Sedan or the AI course did not load\n");
        return 1;
    }
    std::vector<float> waypointAt;
    for (auto& w : course->waypoints)
        waypointAt.push_back(w ? Oval::Along(w->transform().position()) : -1e9f);

    // Four lanes 4 m apart across the course's line, the cars of each lane evenly spaced along it
    // and the lanes staggered, so that one car stands every length/cars metres along the course.
    // Each starts with the first waypoint at least 20 m ahead of it.
    constexpr int kLanes = 4;
    const float gap = Oval::length() / static_cast<float>(cars);
    std::vector<Orvik_CarControllerV4*> list;
    std::vector<TimedAI*> drivers;
    for (int i = 0; i < cars; ++i) {
        const float s = static_cast<float>(i) * gap;
        const float offset = (static_cast<float>(i % kLanes) - 1.5f) * 4.0f;
        Vector3 p, t;
        Oval::At(s, p, t);
        p += Vector3{t.z, 0, -t.x} * offset; // outwards from the oval's middle
        p.y = 0.15f;
        const float yaw = std::atan2(t.x, t.z) * 180.0f / kPi;
        engine::SceneObject* o = engine::Instantiate(*sedan, p, engine::Quaternion::Euler(0, yaw, 0));
        o->setTag("Untagged");
        auto* ai = o->AddComponent<TimedAI>();
        int next = 0;
        float ahead = 1e9f;
        for (size_t k = 0; k < waypointAt.size(); ++k) {
            float d = std::fmod(waypointAt[k] - s - 20.0f + 2 * Oval::length(), Oval::length());
            if (d < ahead) ahead = d, next = static_cast<int>(k);
        }
        ai->currentWaypointIndex = next;
        // The once-a-second target searches fall in different frames, as for cars that did not all
        // come at once: searches sharing one frame share its list of candidates.
        ai->lastUpdatedTargets = static_cast<float>(i % 50) * kDt;
        drivers.push_back(ai);
        list.push_back(o->GetComponent<Orvik_CarControllerV4>());
    }
    for (int i = 0; i < 100; ++i) world.Step(kDt); // set off, and the first target search
    clockPair = ClockPairSeconds();
    aiSeconds = 0;
    timedCalls = 0;
    int passed0 = 0;
    for (TimedAI* ai : drivers) passed0 += ai->totalWaypointPassed;
    double physicsSeconds = 0, frameSeconds = 0, speedSum = 0;
    const double cpu0 = ThreadSeconds();
    for (int i = 0; i < steps; ++i) {
        world.Step(kDt);
        physicsSeconds += world.lastFrame.physicsSeconds;
        frameSeconds += world.lastFrame.frameSeconds;
        for (Orvik_CarControllerV4* car : list) speedSum += std::fabs(car->speed);
    }
    const double frameCpu = ThreadSeconds() - cpu0;
    int passed = -passed0, moving = 0;
    float top = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        top = std::max(top, list[i]->speed);
        moving += list[i]->speed > 10.0f;
        passed += drivers[i]->totalWaypointPassed;
    }
    const double perCar = 1e6 / (static_cast<double>(cars) * steps);
    const double ai = aiSeconds * perCar, frame = frameSeconds * perCar;
    std::printf("%d AI sedans round the AI course, %d steps of %.0f ms: AI %.2f us per car per step "
                "(target <= 2; %.0f ns of clock taken off each of %.1f timed calls per car per step), whole "
                "frame %.2f us of CPU per car per step (wall %.2f, physics steps "
                "%.2f); mean %.0f km/h, top %.0f, %d of %d moving at the end, %d waypoints passed\n",
                cars, steps, kDt * 1000, ai, clockPair * 1e9,
                static_cast<double>(timedCalls) / (cars * steps), frameCpu * perCar, frame,
                physicsSeconds * perCar, speedSum / (static_cast<double>(cars) * steps), top, moving, cars,
                passed);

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
    return ai <= 2.0 && best <= 1.0 ? 0 : 1;
}
