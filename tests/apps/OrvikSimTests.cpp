// orvik-sim run in-process: options and files, the test-track content, and scripted drives of the
// sedan checked against physical bounds. Runs are kept to a few simulated seconds or one vehicle
// where they can be; the long multi-vehicle soak runs in bench/vehicle_bench.cpp.
#include "apps/orvik-sim/Sim.h"
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/assets/ContentJson.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace orvik_sim;
using engine::Vector3;

namespace {

/// Per process: several checkouts' suites may run on one machine at once.
std::string TempFile(const std::string& name) {
    // Builds a path and creates nothing. Within one process the same name gives the same file, so
    // tests need names of their own; "missing.json" is used below precisely because nothing writes
    // it.
    return (std::filesystem::temp_directory_path() /
            ("orvik-sim-test-" + std::to_string(getpid()) + "-" + name))
        .string();
}

std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = TempFile(name);
    // The unnamed stream is flushed and closed at the end of this statement, so the path can be
    // handed to a reader straight away.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened yields an empty string rather than an error, which the callers
    // notice when the header or the JSON is missing.
    s << in.rdbuf();
    return s.str();
}

/// A run and every sample of it, per vehicle.
struct DriveRun {
    SimResult result;
    // Indexed by vehicle number first, then by sample in the order of arrival.
    std::vector<std::vector<Sample>> samples;
    // The default of 0 suits the runs with a single car. at() throws for a vehicle that delivered
    // no samples, so a failed run ends the test instead of reading past the end.
    const std::vector<Sample>& of(int v = 0) const { return samples.at(static_cast<size_t>(v)); }
    const VehicleSummary& summary(int v = 0) const { return result.vehicles.at(static_cast<size_t>(v)); }
};

DriveRun Drive(const SimOptions& o) {
    DriveRun run;
    std::string error;
    // The callback sorts the mixed stream of samples into one list per vehicle. The outer list
    // grows when a higher vehicle number turns up, so the count need not be known beforehand and
    // vehicles may report in any order.
    const bool ok = Simulate(o, run.result, error, [&](const Sample& s) {
        if (run.samples.size() <= static_cast<size_t>(s.vehicle))
            run.samples.resize(static_cast<size_t>(s.vehicle) + 1);
        run.samples[static_cast<size_t>(s.vehicle)].push_back(s);
    });
    // Not fatal, because a function returning a value cannot use ASSERT. After a failure the
    // caller gets whatever was collected.
    EXPECT_TRUE(ok) << error;
    return run;
}

// The common starting point of the drives: callers change single fields of the returned options,
// even the vehicle, before running them.
SimOptions Sedan(DriveKind drive, double seconds) {
    SimOptions o;
    o.vehicle = "Vehicles/Sedan";
    o.drive = drive;
    o.duration = seconds;
    o.progress = false;
    return o;
}

float Angle(float a, float b) { // signed difference of two headings, degrees in -180..180
    // Adding 540 and taking off 180 after the remainder wraps the difference the short way round.
    // Headings 10 and 350 give -340 + 540 = 200, then 20; swapped, 880 leaves 160, then -20. fmod
    // keeps the sign of its argument, so a - b must not be below -540. Exactly opposite headings
    // come out as -180.
    float d = std::fmod(a - b + 540.0f, 360.0f) - 180.0f;
    return d;
}

// ------------------------------------------------------------------------------------ options

TEST(OrvikSim, BadArgumentsGetAMessageAndExitCodeTwo) {
    // Each of these scripts has one fault, so the message can be tied to it: a member that does
    // not exist, an event without a time, a steer value beyond its range, and an unknown command.
    // The third also uses the object form with "events" instead of a bare array.
    const std::string badScript = WriteTemp("bad-script.json", R"([{"t": 0, "throttle": 1, "gas": 1}])");
    const std::string lateScript = WriteTemp("no-t.json", R"([{"throttle": 0.5}])");
    const std::string rangeScript = WriteTemp("range.json", R"({"events": [{"t": 0, "steer": 2}]})");
    const std::string commandScript = WriteTemp("command.json", R"([{"t": 1, "command": "OnTeleport"}])");
    const struct {
        std::vector<std::string> args;
        const char* message; ///< part of the message on stderr
    } cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--count", "0"}, "--count"},
        {{"--count", "3x"}, "--count"},
        {{"--spawn", "1,2"}, "--spawn"},
        {{"--spawn", "1,2,nan"}, "--spawn"},
        {{"--drive", "teleport"}, "--drive"},
        {{"--duration", "-1"}, "--duration"},
        {{"--fixed-step", "0"}, "--fixed-step"},
        {{"--behavior", "-2"}, "--behavior"},
        {{"--behavior", "99", "--duration", "0.1"}, "presets"},
        {{"--set", "noSuchField=1"}, "noSuchField"},
        {{"--set", "maxEngineTorque"}, "FIELD=VALUE"},
        {{"--set", "maxEngineTorque=lots", "--duration", "0.1"}, "maxEngineTorque"},
        {{"--seed"}, "needs a value"},
        {{"--script", badScript, "--duration", "0.1"}, "gas"},
        {{"--script", lateScript, "--duration", "0.1"}, "\"t\""},
        {{"--script", rangeScript, "--duration", "0.1"}, "steer"},
        {{"--script", commandScript, "--duration", "0.1"}, "command"},
        {{"--script", TempFile("missing.json"), "--duration", "0.1"}, "cannot read"},
        {{"--script", badScript, "--drive", "launch"}, "exclude"},
        {{"--scene", "no-such-scene", "--duration", "0.1"}, "no-such-scene"},
        {{"--vehicle", "Vehicles/NoSuchCar", "--duration", "0.1"}, "NoSuchCar"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // Both streams are captured for each case. The captured stdout is dropped, but it still
        // has to be fetched, since a second capture cannot start while one is open.
        const int rc = RunSim(c.args);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        // Some cases consist of a single argument, so the second is looked at only when there is
        // one.
        EXPECT_EQ(rc, 2) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    const std::string usage = SimUsage();
    for (const char* opt : {"--scene", "--vehicle", "--count", "--spawn", "--script", "--drive", "--duration",
                            "--fixed-step", "--behavior", "--set", "--seed", "--csv", "--summary"})
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunSim({"--help"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usage);
}

TEST(OrvikSim, CsvAndSummaryCarryEveryColumnAndField) {
    const std::string csv = TempFile("run.csv"), summary = TempFile("run.json");
    const std::string script = WriteTemp("gears.json", R"([
        {"t": 0, "throttle": 1, "steer": 0.25},
        {"t": 0.5, "command": "OnIndicatorLeft"},
        {"t": 0.6, "throttle": 0.5, "handbrake": 0}
    ])");
    ::testing::internal::CaptureStdout();
    // Two vehicles for 1 s at a step of 0.02 s. The text value given to --set carries its own
    // double quotes while the number has none. A behavior of -1 is accepted here, whereas -2 is
    // refused in the test above.
    const int rc = RunSim({"--script",     script,
                           "--count",      "2",
                           "--duration",   "1",
                           "--fixed-step", "0.02",
                           "--csv",        csv,
                           "--summary",    summary,
                           "--set",        "maxEngineTorque=350",
                           "--set",        "wheelTypeChoise=\"AWD\"",
                           "--behavior",   "-1",
                           "--seed",       "5",
                           "--no-progress"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;

    std::istringstream lines(ReadFile(csv));
    std::string header, line;
    std::getline(lines, header);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the header begins with these names in this order.
    EXPECT_EQ(
        header.rfind("vehicle,t,x,y,z,yaw,speedKmh,rpm,gear,direction,throttle,brake,steer,clutch,handbrake,"
                     "boost,abs,tcs,esp,fl_rpm,fl_forwardSlip,fl_sidewaysSlip,fl_grounded,fr_rpm",
                     0),
        0u)
        << header;
    EXPECT_NE(header.find("rr_rpm,rr_forwardSlip,rr_sidewaysSlip,rr_grounded"), std::string::npos);
    const size_t columns = static_cast<size_t>(std::count(header.begin(), header.end(), ',')) + 1;
    // 19 columns from "vehicle" to "esp", then rpm, two slips and grounded for each of four
    // wheels, 35 in all. A new column has to be reflected here and in the header text above.
    EXPECT_EQ(columns, 19u + 4u * 4u);
    int rows = 0;
    std::map<std::string, int> perVehicle;
    std::string last;
    while (std::getline(lines, line)) {
        ++rows;
        EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1, columns) << line;
        // The text before the first comma is the vehicle number.
        perVehicle[line.substr(0, line.find(','))]++;
        last = line;
    }
    EXPECT_EQ(rows, 100); // 50 physics steps × 2 vehicles
    EXPECT_EQ(perVehicle["0"], 50);
    EXPECT_EQ(perVehicle["1"], 50);
    // The file ends with vehicle 1 at the time after the fiftieth step, 50 x 0.02 = 1 s. This
    // fixes both the row order and the four decimals of the time.
    EXPECT_EQ(last.rfind("1,1.0000,", 0), 0u) << last;

    // Parsing throws on an empty or broken file, which fails the test.
    const auto doc = nlohmann::json::parse(ReadFile(summary));
    EXPECT_NEAR(doc["simSeconds"].get<double>(), 1.0, 1e-6);
    EXPECT_GT(doc["wallSeconds"].get<double>(), 0.0);
    ASSERT_EQ(doc["vehicles"].size(), 2u);
    for (const auto& v : doc["vehicles"]) {
        for (const char* key :
             {"maxSpeedKmh", "timeTo100Kmh", "distanceM", "finalPosition", "finalSpeedKmh", "gearChanges",
              "maxRpm", "flipped", "resets", "nanSeen", "belowGround", "absSeconds", "tcsSeconds",
              "espSeconds", "maxDent", "wheelsDetached", "partsDetached"})
            EXPECT_TRUE(v.contains(key)) << key;
        // One second is too short to reach 100 km/h. The field must then be present and null, not
        // left out and not zero; contains() above accepts a null value.
        EXPECT_TRUE(v["timeTo100Kmh"].is_null());
        EXPECT_EQ(v["finalPosition"].size(), 3u);
        EXPECT_GT(v["distanceM"].get<double>(), 0.5) << "it drove";
        EXPECT_FALSE(v["nanSeen"].get<bool>());
    }
    // The copies stand side by side, 6 m apart.
    const auto& a = doc["vehicles"][0]["finalPosition"];
    const auto& b = doc["vehicles"][1]["finalPosition"];
    // Measured on the ground plane, leaving height out. The half metre of tolerance allows for
    // both cars having driven and steered for a second.
    const double dx = b[0].get<double>() - a[0].get<double>(), dz = b[2].get<double>() - a[2].get<double>();
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 6.0, 0.5);
    std::remove(csv.c_str());
    std::remove(summary.c_str());
}

// ------------------------------------------------------------------------------------ content

class TestTrack : public ::testing::Test {
protected:
    // The types are registered, play begins and physics exists before the scene is loaded. A fatal
    // failure in SetUp keeps the test body from running, so the tests may rely on a loaded track.
    // The first content error is read only if there is one.
    void SetUp() override {
        RegisterEverything();
        world.BeginPlay();
        physics = std::make_unique<engine::PhysicsWorld>(world);
        std::vector<engine::ContentError> errors;
        ASSERT_TRUE(engine::SceneLoader::LoadScene("test-track", &errors))
            << (errors.empty() ? "" : errors.front().text());
    }
    /// The static surface under a point: height, normal and physics material.
    bool Ground(float x, float z, engine::RaycastHit& hit, float y = 0) {
        // From a few metres up: long queries against the big ground boxes are not reliable.
        return engine::Physics::Raycast({x, y + 3.0f, z}, Vector3::down(), hit, 10.0f);
    }
    // Returns an empty string when the ray's collider is missing or has no material, so the
    // comparison fails with a readable message instead of following a null pointer.
    static std::string MaterialOf(const engine::RaycastHit& hit) {
        const engine::PhysicsMaterial* m = hit.collider ? hit.collider->sharedMaterial() : nullptr;
        return m ? m->assetPath() : "";
    }
    // Declared before the physics, so it is destroyed after it.
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
};

TEST_F(TestTrack, LandmarksLieOnTheGroundTheyName) {
    engine::SceneObject* landmarks = world.FindObject("Landmarks");
    ASSERT_NE(landmarks, nullptr);
    // Guards the loop below, which would pass without checking anything if the object had no
    // children.
    ASSERT_GE(landmarks->transform().childCount(), 15);
    for (engine::Transform* mark : landmarks->transform().children()) {
        const Vector3 p = mark->position();
        engine::RaycastHit hit;
        // The mark's own height is passed on, so the ray starts 3 m above the mark and ends 7 m
        // below it. With the default height of 0, a mark high on a slope could lie above the start
        // of its ray.
        ASSERT_TRUE(Ground(p.x, p.z, hit, p.y)) << mark->sceneObject().name();
        EXPECT_NEAR(hit.point.y, p.y, 0.05f) << mark->sceneObject().name();
    }
    const struct {
        const char* landmark;
        float degrees;
    } slopes[] = {{"Slope 10 deg: middle", 10}, {"Slope 20 deg: middle", 20}};
    for (const auto& s : slopes) {
        engine::SceneObject* mark = world.FindObject(s.landmark);
        ASSERT_NE(mark, nullptr) << s.landmark;
        engine::RaycastHit hit;
        const Vector3 p = mark->transform().position();
        ASSERT_TRUE(Ground(p.x, p.z, hit, p.y));
        // For a unit normal, y is the cosine of the slope: about 0.985 at 10 degrees. The clamp
        // matters because rounding can push it just past 1, where acos gives NaN.
        EXPECT_NEAR(std::acos(std::clamp(hit.normal.y, -1.0f, 1.0f)) * engine::kRad2Deg, s.degrees, 0.3f)
            << s.landmark;
        // A surface that climbs toward +z has its normal leaning back toward -z, so the sign tells
        // an upward slope from a downward one of the same angle.
        EXPECT_LT(hit.normal.z, 0.0f) << "rises toward +z";
    }
    ASSERT_NE(world.FindObject("Jump ramp: lip"), nullptr);
    EXPECT_GT(world.FindObject("Jump ramp: lip")->transform().position().y, 2.5f);
    EXPECT_GE(world.FindObjectsOfType<engine::RigidBody>().size(), 4u) << "loose boxes";
}

TEST_F(TestTrack, GroundKindsCarryTheirPhysicsMaterials) {
    const struct {
        float x, z;
        const char* material;
    } cases[] = {
        {0, 0, "Orvik_Asphalt"},     {-500, -500, "Orvik_Asphalt"}, {500, -500, "Orvik_Asphalt"},
        {500, 400, "Orvik_Asphalt"}, {-400, 500, "Orvik_Sand"},     {-250, 500, "Orvik_Gravel"},
        {-100, 500, "Orvik_Grass"},  {0, 900, "Orvik_Grass"},       {-1000, -1000, "Orvik_Grass"},
        {1000, 1000, "Orvik_Grass"}, {1000, -1000, "Orvik_Grass"},  {-1000, 1000, "Orvik_Grass"},
    };
    for (const auto& c : cases) {
        engine::RaycastHit hit;
        ASSERT_TRUE(Ground(c.x, c.z, hit)) << c.x << ", " << c.z;
        // The asset path is searched for the name, so folder and extension do not matter.
        EXPECT_NE(MaterialOf(hit).find(c.material), std::string::npos)
            << "at " << c.x << ", " << c.z << ": " << MaterialOf(hit);
        EXPECT_NEAR(hit.point.y, 0.0f, 0.05f); // queries carry the boxes' collision margin
    }
}

TEST(OrvikSimContent, TheContentOnlyHatchbackLaunchesWithinItsPowerAndGripLimits) {
    // 1150 kg, about 120 kW at the top of its curve, front-wheel drive. A constant 120 kW takes
    // m*v^2/(2P) = 3.7 s to 100 km/h; front grip (about 0.55 g with the load moving rearwards) at
    // least 5.1 s. Shifts, the launch and losses make it slower, but not past three times that.
    SimOptions o = Sedan(DriveKind::Launch, 16);
    // Takes the sedan's options and swaps the vehicle, leaving the same launch drive.
    o.vehicle = "Vehicles/Hatchback";
    DriveRun run = Drive(o);
    // Asserted before the value is read, because a car that never gets to 100 km/h has no time.
    // The top speed in the message tells how close it came.
    ASSERT_TRUE(run.summary().timeTo100Kmh.has_value()) << "max " << run.summary().maxSpeedKmh << " km/h";
    EXPECT_GT(*run.summary().timeTo100Kmh, 5.1);
    EXPECT_LT(*run.summary().timeTo100Kmh, 12.0);
    EXPECT_FALSE(run.summary().flipped);
    EXPECT_FALSE(run.summary().nanSeen);
}

TEST(OrvikSimContent, EveryDemoVehicleStandsOnItsWheelsAndDetectsTheGround) {
    RegisterEverything();
    const Orvik_DemoVehicles* demo = nullptr;
    {
        // This world lives only for the block. The list is fetched and read inside it, so nothing
        // from it is used once the world is gone.
        engine::World w;
        w.BeginPlay();
        demo = Orvik_DemoVehicles::Instance();
        ASSERT_NE(demo, nullptr);
        ASSERT_EQ(demo->vehicles.size(), 5u);
        EXPECT_EQ(demo->vehicles[0], "Vehicles/Sedan");
        EXPECT_EQ(demo->vehicles[1], "Vehicles/Utility");
        EXPECT_EQ(demo->vehicles[2], "Vehicles/Hatchback"); // content only: no code knows it
        EXPECT_EQ(demo->vehicles[3], "Vehicles/Truck");
        EXPECT_EQ(demo->vehicles[4], "Vehicles/Police");
    }
    // Sand patch: index of sand in the ground table.
    const struct {
        const char* vehicle;
        float mass;
        Orvik_CarControllerV4::WheelType drive;
        Vector3 at;
        int ground;
    } cases[] = {
        {"Vehicles/Sedan", 1500, Orvik_CarControllerV4::WheelType::RWD, {-400, 0.02f, 500}, 2},
        {"Vehicles/Utility", 2200, Orvik_CarControllerV4::WheelType::AWD, {-250, 0.02f, 500}, 3},
        {"Vehicles/Hatchback", 1150, Orvik_CarControllerV4::WheelType::FWD, {-400, 0.02f, 500}, 2},
        {"Vehicles/Police", 1500, Orvik_CarControllerV4::WheelType::RWD, {-250, 0.02f, 500}, 3},
        {"Vehicles/Truck", 5200, Orvik_CarControllerV4::WheelType::RWD, {-400, 0.02f, 500}, 2},
    };
    // First part: each vehicle is dropped 2 cm above a patch, left without a script for 2 s and
    // judged by its last sample.
    for (const auto& c : cases) {
        SimOptions o;
        o.vehicle = c.vehicle;
        o.spawn = c.at;
        o.duration = 2;
        o.progress = false;
        DriveRun run = Drive(o);
        ASSERT_FALSE(run.samples.empty());
        const Sample& s = run.of().back();
        ASSERT_EQ(s.wheels.size(), 4u) << c.vehicle;
        for (const WheelSample& w : s.wheels) {
            EXPECT_TRUE(w.grounded) << c.vehicle;
            // The expected index follows from the spawn point: x = -400 is the sand patch with
            // index 2, x = -250 the gravel with index 3. Reordering the ground table changes these
            // numbers.
            EXPECT_EQ(w.groundIndex, c.ground) << c.vehicle;
        }
        // With the spawn at 0.02 m, the accepted heights run from -0.03 m to 0.32 m. Lower means
        // sunk into the ground, higher means not settled.
        EXPECT_GT(s.position.y, c.at.y - 0.05f) << c.vehicle << " stands on the ground";
        EXPECT_LT(s.position.y, c.at.y + 0.3f) << c.vehicle;
        EXPECT_GT(s.up.y, 0.99f);
        EXPECT_LT(std::fabs(s.speedKmh), 0.5f) << c.vehicle << " stays put";
    }
    // Mass and drive as authored.
    engine::World w;
    w.BeginPlay();
    engine::PhysicsWorld physics(w);
    for (const auto& c : cases) {
        auto tpl = engine::Resources::Load<engine::Template>(c.vehicle);
        ASSERT_TRUE(tpl);
        // The cars are created on the same spot, one inside the other. That does no harm because
        // this world is never stepped; only their authored values are read.
        engine::SceneObject* car = engine::Instantiate(*tpl, {0, 1, 0}, engine::Quaternion::identity());
        auto* ctrl = car->GetComponent<Orvik_CarControllerV4>();
        ASSERT_NE(ctrl, nullptr);
        // Read from the rigid body, so this checks the mass physics works with and not just a
        // number in the content.
        EXPECT_FLOAT_EQ(ctrl->Rigid()->mass(), c.mass);
        EXPECT_EQ(ctrl->wheelTypeChoise, c.drive);
        EXPECT_EQ(WheelsOf(*ctrl).size(), 4u);
        // The body mesh has vertices to dent.
        engine::MeshFilter* body =
            car->transform().Find("Body")->sceneObject().GetComponent<engine::MeshFilter>();
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->sharedMesh());
        // Dents move vertices, so a body made of a few large faces could hardly show one. The
        // sheet must have at least 96.
        EXPECT_GE(body->sharedMesh()->vertices().size(), 96u);
    }
}

// ------------------------------------------------------------------------------------ drives

TEST(OrvikSimDrive, SedanReachesHundredInFiveToTwelveSecondsShiftingUpInOrder) {
    DriveRun run = Drive(Sedan(DriveKind::Launch, 13));
    const VehicleSummary& v = run.summary();
    ASSERT_TRUE(v.timeTo100Kmh) << "max " << v.maxSpeedKmh << " km/h";
    EXPECT_GE(*v.timeTo100Kmh, 5.0);
    EXPECT_LE(*v.timeTo100Kmh, 12.0);
    // At least two shifts, so that the loop below has one pair to compare.
    ASSERT_GE(v.gearChanges.size(), 2u);
    for (size_t i = 0; i < v.gearChanges.size(); ++i) {
        const GearChange& g = v.gearChanges[i];
        // Each shift goes up by exactly one gear, which rules out skipped gears and any change
        // down during the launch.
        EXPECT_EQ(g.to, g.from + 1) << "shift " << i << " at " << g.t << " s";
        if (i > 0) {
            // A short gap would mean a gearbox hunting between gears. The first shift has no
            // predecessor and is left out.
            EXPECT_GT(g.t - v.gearChanges[i - 1].t, 1.0) << "shift " << i << " within 1 s of the last";
        }
    }
    EXPECT_FALSE(v.nanSeen);
    // Straight: the launch lane heads +z from the spawn point.
    EXPECT_LT(std::fabs(v.finalPosition.x), 2.0f);
}

TEST(OrvikSimDrive, BrakingFromHundredWithAbsStopsWithinFiftyMetresStraight) {
    SimOptions o = Sedan(DriveKind::BrakeTest, 24);
    DriveRun run = Drive(o);
    const auto& s = run.of();
    // Index 0 stands for "not found". The loop begins at 1, so a real find is never 0 and the
    // sample before the start of braking always exists.
    size_t start = 0, stop = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        // Braking starts at the first sample with the pedal more than half down. The stop is
        // searched for only from there on, since the car also stands still before the launch.
        if (!start && s[i].brake > 0.5f) start = i;
        if (start && !stop && std::fabs(s[i].speedKmh) < 0.5f) stop = i;
    }
    ASSERT_GT(start, 0u) << "never reached 100 km/h (max " << run.summary().maxSpeedKmh << ")";
    ASSERT_GT(stop, start) << "never stopped";
    // The sample just before the pedal goes down shows the speed at which braking began, with 1
    // km/h of tolerance.
    EXPECT_GE(s[start - 1].speedKmh, 99.0f);
    const Vector3 p0 = s[start].position, p1 = s[stop].position;
    const float yaw0 = s[start].yaw;
    const Vector3 heading = engine::Quaternion::Euler(0, yaw0, 0) * Vector3::forward();
    const Vector3 d = p1 - p0;
    // The way from start to stop is split into a part along the heading held when braking began
    // and the remainder sideways. For a heading of +z and a way of (1, 0, 40), along is 40 and
    // lateral is 1.
    const float along = Vector3::Dot(d, heading);
    const float lateral = (d - heading * along).magnitude();
    EXPECT_LT(along, 50.0f) << "stopping distance";
    // 100 km/h is 27.8 m/s. Stopping within 20 m would take 27.8 x 27.8 / 40 = 19.3 m/s2, about
    // twice gravity, while 50 m needs 7.7 m/s2.
    EXPECT_GT(along, 20.0f) << "stopping distance (a 1.5 t car cannot stop from 100 km/h in under 20 m)";
    EXPECT_LT(lateral, 1.0f);
    float maxYaw = 0;
    // Angle() is needed because a plain difference would read a small swing across 0/360 as nearly
    // a full turn.
    for (size_t i = start; i <= stop; ++i) maxYaw = std::max(maxYaw, std::fabs(Angle(s[i].yaw, yaw0)));
    EXPECT_LT(maxYaw, 5.0f) << "no spin";
    EXPECT_GT(run.summary().absSeconds, 0.0) << "ABS acted";
}

TEST(OrvikSimDrive, HandbrakeTurnAtSixtySlidesTheRearAndRecovers) {
    // First find when full throttle reaches 60 km/h; the same inputs replay the same run.
    DriveRun launch = Drive(Sedan(DriveKind::Launch, 8));
    // -1 means the speed was never reached; the assertion below stops the test before a script is
    // built from it.
    double t60 = -1;
    for (const Sample& s : launch.of())
        if (s.speedKmh >= 60.0f) {
            t60 = s.t;
            break;
        }
    ASSERT_GT(t60, 0) << "never reached 60 km/h";
    // The times are placed around the measured t60. If it were 4 s, the lock and handbrake would
    // come at 3.99 s, their release at 5 s, gentle braking at 6.5 s, and the run would end at 13
    // s. The text fits the buffer with room to spare; longer text would be cut off and no longer
    // parse.
    char script[512];
    std::snprintf(script, sizeof script,
                  R"([{"t": 0, "throttle": 1},
                      {"t": %.4f, "throttle": 0, "steer": 1, "handbrake": 1},
                      {"t": %.4f, "steer": 0, "handbrake": 0},
                      {"t": %.4f, "brake": 0.4}])",
                  t60 - 0.01, t60 + 1.0, t60 + 2.5);
    SimOptions o = Sedan(DriveKind::Script, t60 + 9.0);
    o.script = WriteTemp("handbrake.json", script);
    DriveRun run = Drive(o);
    const auto& s = run.of();
    float maxRearSlip = 0, maxDrift = 0;
    for (const Sample& x : s) {
        // Looks at the second of handbrake and the half second after it, so slip from the launch
        // or from the later braking does not count.
        if (x.t < t60 || x.t > t60 + 1.5) continue;
        // Wheels 2 and 3 are the rear pair. The slip is signed, hence the absolute values.
        maxRearSlip =
            std::max({maxRearSlip, std::fabs(x.wheels[2].sidewaysSlip), std::fabs(x.wheels[3].sidewaysSlip)});
    }
    // Slide angle of the body: between its heading and its direction of travel.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i].t < t60 || s[i].t > t60 + 1.5) continue;
        const Vector3 v = s[i].position - s[i - 1].position;
        // The direction of a very short move is mostly noise. With samples 0.02 s apart, 5 cm
        // corresponds to 2.5 m/s.
        if (v.magnitude() < 0.05f) continue;
        // With x first and z second, the angle is 0 toward +z and grows toward +x, the same sense
        // as the yaw it is compared with. Angle() then takes care of the wrap.
        const float travel = std::atan2(v.x, v.z) * engine::kRad2Deg;
        maxDrift = std::max(maxDrift, std::fabs(Angle(travel, s[i].yaw)));
    }
    EXPECT_GT(maxRearSlip, 0.25f) << "the rear wheels slide";
    EXPECT_GT(maxDrift, 8.0f) << "the body slides";
    const Sample& end = s.back();
    EXPECT_GT(end.up.y, 0.95f) << "on its wheels";
    EXPECT_FALSE(run.summary().flipped);
    // The recovery is judged on the last sample: upright, hardly turning and with little sideways
    // slip left at a rear wheel.
    EXPECT_LT(std::fabs(end.yawRate), 0.1f) << "no longer turning";
    EXPECT_LT(std::fabs(end.wheels[2].sidewaysSlip), 0.1f);
    EXPECT_FALSE(run.summary().nanSeen);
}

TEST(OrvikSimDrive, ParkedOnTheTenDegreeSlopeCreepsLessThanFiveCentimetres) {
    SimOptions o = Sedan(DriveKind::Script, 34);
    // The numbers fit the angle: 30 m times the sine of 10 degrees is 5.209, and 30 m times its
    // cosine is 29.544, which added to 100 gives z. The spawn therefore moves if the slope is
    // rebuilt.
    o.spawn = Vector3{300, 5.209f, 129.544f}; // "Slope 10 deg: middle", facing uphill
    o.script = WriteTemp("park.json", R"([{"t": 0, "handbrake": 1}])");
    DriveRun run = Drive(o);
    const auto& s = run.of();
    // 34 s at 0.02 s a step.
    ASSERT_GE(s.size(), 1700u);
    const Sample* settled = nullptr;
    for (const Sample& x : s)
        if (x.t >= 4.0) {
            // The first 4 s are for the car to drop onto its springs and for the handbrake to take
            // hold. Creep is measured from this sample to the last, about 30 s.
            settled = &x;
            break;
        }
    ASSERT_NE(settled, nullptr);
    EXPECT_NEAR(settled->position.y, 5.2f, 0.6f) << "on the slope";
    // The car's up axis has the cosine of its tilt as y. The 1.5 degrees allow for the suspension
    // sitting unevenly on a slope.
    EXPECT_NEAR(std::acos(settled->up.y) * engine::kRad2Deg, 10.0f, 1.5f) << "tilted with it";
    // The distance in all three directions, so sliding sideways counts as much as rolling
    // downhill.
    const float creep = (s.back().position - settled->position).magnitude();
    EXPECT_LT(creep, 0.05f) << "over " << s.back().t - settled->t << " s";
}

TEST(OrvikSimDrive, UpturnedCarIsReset) {
    SimOptions o = Sedan(DriveKind::Idle, 7);
    // Starts the car on its roof, with nobody at the controls.
    o.spawnRoll = 180;
    DriveRun run = Drive(o);
    // The flag tells that the car was over at some time in the run, not how it ended: it is
    // expected here together with an upright last sample.
    EXPECT_TRUE(run.summary().flipped);
    EXPECT_GE(run.summary().resets, 1);
    EXPECT_GT(run.of().back().up.y, 0.95f) << "back on its wheels";
}

TEST(OrvikSimDrive, RandomInputsKeepEveryVehicleFiniteAndAboveGround) {
    // 20 vehicles for 30 simulated seconds here (sanitizer build); bench/vehicle_bench.cpp runs
    // the same drive for ten minutes.
    SimOptions o = Sedan(DriveKind::Random, 30);
    o.count = 20;
    // A fixed seed, so a failure can be run again with the same random inputs.
    o.seed = 3;
    SimResult result;
    std::string error;
    // No sample callback is passed. The summaries hold what is checked, and nothing has to be kept
    // for 20 vehicles over 30 s.
    ASSERT_TRUE(Simulate(o, result, error)) << error;
    ASSERT_EQ(result.vehicles.size(), 20u);
    double driven = 0;
    for (size_t i = 0; i < result.vehicles.size(); ++i) {
        const VehicleSummary& v = result.vehicles[i];
        EXPECT_FALSE(v.nanSeen) << "vehicle " << i;
        EXPECT_FALSE(v.belowGround) << "vehicle " << i;
        // belowGround covers the whole run; this looks at the final height as well.
        EXPECT_GT(v.finalPosition.y, -0.5f) << "vehicle " << i;
        driven += v.distanceM;
    }
    // The sum must exceed 1000 m, an average of 50 m a vehicle. One car stuck or reset for a while
    // does not fail the test, but a fleet standing still, which would pass the checks above, does.
    EXPECT_GT(driven, 20 * 50.0) << "they drove";
}

} // namespace
