// The test track's hazard course driven through: a sedan launched down its lane is struck by the
// hammers and the press, dented, and stopped by the shredder drums.
#include "apps/orvik-sim/Sim.h"

#include <gtest/gtest.h>

using namespace orvik_sim;

TEST(HazardCourse, ALaunchedSedanIsStruckDentedAndStoppedBeforeTheShredder) {
    SimOptions o;
    o.vehicle = "Vehicles/Sedan";
    o.spawn = engine::Vector3{300, 0.3f, -340};
    o.drive = DriveKind::Launch;
    o.duration = 14;
    o.progress = false;
    SimResult r;
    std::string error;
    ASSERT_TRUE(Simulate(o, r, error)) << error;
    const VehicleSummary& v = r.vehicles.at(0);
    EXPECT_FALSE(v.nanSeen);
    EXPECT_GT(v.maxDent, 0.05f) << "the hammers and the press dent the body";
    // Full throttle for 14 s would carry it about 400 m; the course holds it near the drums at z -227.
    EXPECT_LT(v.finalPosition.z, -215.0f);
    EXPECT_GT(v.finalPosition.z, -300.0f) << "it got past the first hammer";
}
