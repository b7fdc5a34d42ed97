// Cost of the whole vehicle physics step on the test track: 200 sedans from shipped content at full
// throttle, 50 Hz, one core. A frame is one physics step, so the figure per vehicle-step covers the
// controller (inputs, drivetrain, wheel loop, assists), the framework wheels, the engine's wheel
// solve and the Bullet step. The share of the wheel casts is estimated by walking Bullet's
// broadphase along the same rays (each wheel's suspension ray) on the same state, timed on their
// own: the wheels' casts are that walk plus an analytic test per box met, so this is a lower bound.
// Then the soak: 20 sedans on random inputs for ten simulated minutes (NaN and ground checks).
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

/// Counts the proxies a ray's broadphase walk meets (the first stage of every wheel cast).
struct CountingWalk : btBroadphaseRayCallback {
    int met = 0;
    bool process(const btBroadphaseProxy*) override {
        ++met;
        return true;
    }
};
constexpr int kVehicles = 200;
constexpr float kDt = 0.02f;
constexpr int kWarmSteps = 50;
constexpr int kTimedSteps = 250;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main() {
    using namespace orvik_sim;
    RegisterEverything();
    double stepSeconds = 0, castSeconds = 0;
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
        for (int i = 0; i < kVehicles; ++i) {
            const engine::Vector3 at{static_cast<float>(i % 20) * 8.0f - 76.0f, 0.15f,
                                     static_cast<float>(i / 20) * 14.0f - 560.0f};
            engine::SceneObject* o = engine::Instantiate(*sedan, at, engine::Quaternion::identity());
            auto* car = o->GetComponent<Orvik_CarControllerV4>();
            car->OverrideInputs(inputs);
            cars.push_back(car);
        }
        for (int i = 0; i < kWarmSteps; ++i) world.Step(kDt);
        const auto t0 = Clock::now();
        for (int i = 0; i < kTimedSteps; ++i) world.Step(kDt);
        stepSeconds = Seconds(t0, Clock::now()) / kTimedSteps;

        // The same suspension rays through the query layer, a few rounds on the final state.
        std::vector<engine::WheelCollider*> wheels;
        for (Orvik_CarControllerV4* car : cars)
            for (Orvik_WheelCollider* w : WheelsOf(*car)) wheels.push_back(w->WheelCollider());
        engine::Physics::SyncTransforms();
        btBroadphaseInterface* broadphase = physics.bulletWorld()->getBroadphase();
        const int rounds = 50;
        long long met = 0;
        const auto c0 = Clock::now();
        for (int r = 0; r < rounds; ++r)
            for (engine::WheelCollider* w : wheels) {
                const engine::Transform& t = w->transform();
                const engine::Vector3 a = t.position(),
                                      b = a - t.up() * (w->suspensionDistance() + w->radius());
                const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
                CountingWalk walk;
                const btVector3 dir = (to - from).normalized();
                for (int k = 0; k < 3; ++k)
                    walk.m_rayDirectionInverse[k] = dir[k] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[k];
                for (int k = 0; k < 3; ++k) walk.m_signs[k] = walk.m_rayDirectionInverse[k] < 0.0f;
                walk.m_lambda_max = dir.dot(to - from);
                broadphase->rayTest(from, to, walk);
                met += walk.met;
            }
        castSeconds = Seconds(c0, Clock::now()) / rounds;
        float top = 0;
        for (Orvik_CarControllerV4* car : cars) top = std::max(top, car->speed);
        std::printf(
            "%d sedans, %d steps of %.0f ms: %.3f ms per physics step, top speed %.0f km/h, %zu wheels, "
            "%.1f proxies met per cast\n",
            kVehicles, kTimedSteps, kDt * 1000, stepSeconds * 1000, top, wheels.size(),
            static_cast<double>(met) / rounds / static_cast<double>(std::max<size_t>(wheels.size(), 1)));
    }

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
    int nan = 0, below = 0;
    double driven = 0;
    for (const VehicleSummary& v : result.vehicles) {
        nan += v.nanSeen;
        below += v.belowGround;
        driven += v.distanceM;
    }
    std::printf("soak: %zu sedans, %.0f s simulated in %.1f s, %.0f km driven, NaN in %d, below ground %d\n",
                result.vehicles.size(), result.simSeconds, result.wallSeconds, driven / 1000, nan, below);

    const double perVehicle = stepSeconds / kVehicles * 1e6;
    std::printf("vehicle-step per vehicle: %.2f us, wheel casts: %.0f %%\n", perVehicle,
                stepSeconds > 0 ? 100.0 * castSeconds / stepSeconds : 0.0);
    return (nan == 0 && below == 0) ? 0 : 1;
}
