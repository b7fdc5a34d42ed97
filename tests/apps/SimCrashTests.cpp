// Crashes on the test track through orvik-sim: the demo cars run up the crash lanes into the
// concrete wall, and the summary reports the dents and what came off.
#include "apps/orvik-sim/Sim.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik_sim;

SimResult Crash(const char* vehicle, const engine::Vector3& start, float seconds) {
    SimOptions o;
    o.vehicle = vehicle;
    o.drive = DriveKind::Launch;
    o.spawn = start;
    o.duration = seconds;
    o.progress = false;
    SimResult r;
    std::string error;
    EXPECT_TRUE(Simulate(o, r, error)) << error;
    return r;
}

TEST(SimCrash, DemoCarsLaunchedIntoTheConcreteWallDentAndStayWhole) {
    // 27 m of run-up at full throttle: about 50 km/h at the wall (v² = 2 a s, a ≈ 3.5 m/s²).
    for (const char* vehicle : {"Vehicles/Sedan", "Vehicles/Utility"}) {
        const SimResult r = Crash(vehicle, {-450, 0, -430}, 6.0f);
        ASSERT_EQ(r.vehicles.size(), 1u);
        const VehicleSummary& v = r.vehicles[0];
        EXPECT_GT(v.maxSpeedKmh, 35.0f) << vehicle;
        EXPECT_LT(v.maxSpeedKmh, 70.0f) << vehicle;
        // Stopped at the wall (its face at z = -400.5), not through it.
        EXPECT_LT(v.finalPosition.z, -400.5f) << vehicle;
        EXPECT_GT(v.finalPosition.z, -406.0f) << vehicle;
        EXPECT_FALSE(v.nanSeen) << vehicle;
        // A dent of roughly I / 10 m (I ≈ 1.5..3 from 20..35 kN·s of wall impulse), capped at 0.5 m.
        EXPECT_GT(v.maxDent, 0.05f) << vehicle;
        EXPECT_LE(v.maxDent, 0.5f + 1e-4f) << vehicle;
        EXPECT_EQ(v.wheelsDetached, 0) << vehicle;
    }
}

} // namespace
