// Loadouts change how the sedan drives, through orvik-sim's --loadout: the upgrade levels by the
// factors they promise (torque and brake torque × 1.2, final drive ÷ 1.1 at level 5) and the
// suspension springs by the roll they allow.
#include "apps/orvik-sim/Sim.h"

#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvik_sim;

namespace {

struct LoadoutRun {
    SimResult result;
    std::vector<Sample> samples;
};

/// orvik-sim with the sedan, `args` and the loadout text (written to a file) on a store of its own.
LoadoutRun Drive(std::vector<std::string> args, const std::string& loadout) {
    static int serial = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvik-loadout-drive-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "loadout.json").string();
    std::ofstream(file) << loadout;
    args.insert(args.end(), {"--loadout", file, "--data-dir", (dir / "data").string(), "--no-progress"});
    SimOptions o;
    std::string error;
    LoadoutRun run;
    EXPECT_TRUE(ParseSimOptions(args, o, error)) << error;
    EXPECT_TRUE(Simulate(o, run.result, error, [&](const Sample& s) { run.samples.push_back(s); })) << error;
    std::filesystem::remove_all(dir);
    return run;
}

/// Metres from the first full brake to standstill.
float StoppingDistance(const LoadoutRun& run) {
    const Sample* start = nullptr;
    for (const Sample& s : run.samples) {
        if (!start && s.brake > 0.5f) start = &s;
        if (start && std::fabs(s.speedKmh) < 0.5f) return (s.position - start->position).magnitude();
    }
    ADD_FAILURE() << "never braked to a stop";
    return 0;
}

TEST(LoadoutDrive, EngineLevelFiveReachesHundredSooner) {
    const LoadoutRun base = Drive({"--drive", "launch", "--duration", "10"}, R"({"engineLevel": 0})");
    const LoadoutRun tuned = Drive({"--drive", "launch", "--duration", "10"}, R"({"engineLevel": 5})");
    ASSERT_TRUE(base.result.vehicles[0].timeTo100Kmh && tuned.result.vehicles[0].timeTo100Kmh);
    const double ratio = *tuned.result.vehicles[0].timeTo100Kmh / *base.result.vehicles[0].timeTo100Kmh;
    // 20 % more torque: a purely torque-limited launch takes 1/1.2 = 0.83 of the time; shift pauses,
    // drag and the grip-limited first metres take the same time in both runs.
    std::printf("0-100 km/h: level 0 %.2f s, level 5 %.2f s (ratio %.3f)\n",
                *base.result.vehicles[0].timeTo100Kmh, *tuned.result.vehicles[0].timeTo100Kmh, ratio);
    EXPECT_GT(ratio, 0.80) << "faster than the torque alone allows";
    EXPECT_LT(ratio, 0.97) << "level 5 must be clearly quicker";
}

TEST(LoadoutDrive, BrakeLevelFiveStopsShorterWhenTheBrakesLimit) {
    // 700 N·m per wheel decelerate 1500 kg at 4·700/(0.34 m · 1500 kg) ≈ 5.5 m/s², below the tyres'
    // μ·g ≈ 12 m/s², so the stop is brake-limited: d = v²/2a shrinks to 1/1.2 with 20 % more torque.
    // (With the authored 2000 N·m the tyres limit and ABS makes both levels stop alike.)
    const std::vector<std::string> args{"--drive", "brake-test", "--duration",
                                        "20",      "--set",      "brakeTorque=700"};
    const float base = StoppingDistance(Drive(args, R"({"brakeLevel": 0})"));
    const float tuned = StoppingDistance(Drive(args, R"({"brakeLevel": 5})"));
    std::printf("stop from 100 km/h: level 0 %.1f m, level 5 %.1f m (ratio %.3f)\n", base, tuned,
                tuned / base);
    EXPECT_GT(base, 55.0f) << "v²/2a from 100 km/h at 5.5 m/s² is 70 m";
    EXPECT_GT(tuned / base, 0.76f);
    EXPECT_LT(tuned / base, 0.92f);
}

TEST(LoadoutDrive, SpeedLevelFiveRaisesTheRevLimitedTopSpeed) {
    // A 4500 rpm red line over three gears makes the top speed gear-limited within the run:
    // v_max = 2π r · rpm / (gear · final), so a final drive ÷ 1.1 raises it by about a tenth.
    // Without air drag, so the red line and not the air sets the top speed in both runs.
    const std::vector<std::string> args{"--drive",    "launch",
                                        "--duration", "40",
                                        "--set",      "airDrag=0",
                                        "--set",      "totalGears=3",
                                        "--set",      "maxEngineRPM=4500",
                                        "--set",      "gearShiftUpRPM=4300",
                                        "--set",      "gearShiftDownRPM=2500"};
    const LoadoutRun base = Drive(args, R"({"speedLevel": 0})");
    const LoadoutRun tuned = Drive(args, R"({"speedLevel": 5})");
    const float ratio = tuned.result.vehicles[0].maxSpeedKmh / base.result.vehicles[0].maxSpeedKmh;
    std::printf("top speed: level 0 %.1f km/h, level 5 %.1f km/h (ratio %.3f)\n",
                base.result.vehicles[0].maxSpeedKmh, tuned.result.vehicles[0].maxSpeedKmh, ratio);
    EXPECT_GT(ratio, 1.05f);
    EXPECT_LT(ratio, 1.25f);
    EXPECT_GT(base.result.vehicles[0].maxRpm, 4300.0f) << "the base run reaches its red line";
    std::printf("max rpm: level 0 %.0f, level 5 %.0f\n", base.result.vehicles[0].maxRpm, tuned.result.vehicles[0].maxRpm);
}

/// Mean body roll (degrees) in the steady part of the circle drive: the tilt of the body's up axis
/// across the direction of travel.
float MeanRoll(const LoadoutRun& run) {
    double sum = 0;
    int n = 0;
    for (const Sample& s : run.samples) {
        if (s.t < 6.0) continue;
        const engine::Vector3 forward = engine::Quaternion::Euler(0, s.yaw, 0) * engine::Vector3::forward();
        const engine::Vector3 right = engine::Vector3::Cross(engine::Vector3::up(), forward).normalized();
        sum += std::fabs(std::asin(engine::Clamp(engine::Vector3::Dot(s.up, right), -1.0f, 1.0f))) * 57.29578;
        ++n;
    }
    return n ? static_cast<float>(sum / n) : 0.0f;
}

TEST(LoadoutDrive, StifferSpringsRollTheBodyLessInTheCircle) {
    const std::string soft = R"({"customizationData": {"initialized": true,
        "suspensionDistanceFront": 0.25, "suspensionDistanceRear": 0.25,
        "suspensionSpringForceFront": 60000, "suspensionSpringForceRear": 60000,
        "suspensionDamperFront": 4500, "suspensionDamperRear": 4500,
        "suspensionTargetFront": 0.5, "suspensionTargetRear": 0.5}})";
    std::string stiff = soft;
    for (size_t at; (at = stiff.find("60000")) != std::string::npos;) stiff.replace(at, 5, "150000");
    const std::vector<std::string> args{"--drive", "circle", "--duration", "12"};
    const float softRoll = MeanRoll(Drive(args, soft));
    const float stiffRoll = MeanRoll(Drive(args, stiff));
    // Roll angle ≈ m·a_y·h / (k_roll): the springs' share of the roll stiffness grows 2.5 times
    // (the anti-roll bars' share stays), so the roll drops clearly but by less than 1/2.5.
    std::printf("mean roll in the circle: 60 kN/m %.2f deg, 150 kN/m %.2f deg\n", softRoll, stiffRoll);
    EXPECT_GT(softRoll, 0.3f) << "the circle drive leans the body";
    EXPECT_LT(stiffRoll, softRoll * 0.85f);
    EXPECT_GT(stiffRoll, softRoll * 0.3f);
}

} // namespace
