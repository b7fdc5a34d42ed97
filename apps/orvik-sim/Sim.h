#pragma once
// orvik-sim: runs a scene headless on a manual clock (one physics step per frame), drives one or
// more copies of a vehicle by a script or a built-in drive, and writes telemetry (CSV, one row per
// physics step and vehicle) and a JSON summary. Callable in-process (tests) through RunSim and
// Simulate.
#include "apps/orvik-sim/SimDrives.h"
#include "engine/math/Math.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Orvik_CarControllerV4;
class Orvik_WheelCollider;

namespace orvik_sim {

struct SimOptions {
    std::string scene = "test-track";
    std::string vehicle;                  ///< template path; empty: the first of Orvik_DemoVehicles
    int count = 1;                        ///< copies side by side (spacing `spacing` m to the right)
    float spacing = 6.0f;                 ///< m between copies
    std::optional<engine::Vector3> spawn; ///< default: the scene's "Spawn point" object, else the origin
    float spawnYaw = 0;                   ///< degrees
    float spawnRoll = 0;                  ///< degrees (in-process only: upturned starts)
    std::string script;                   ///< file of an input timeline (see SimDrives.h)
    DriveKind drive = DriveKind::Idle;
    bool driveGiven = false;
    double duration = 10;                                  ///< simulated seconds
    std::optional<float> fixedStep;                        ///< s; default from the settings
    std::optional<int> behavior;                           ///< preset index, -1 none; default the settings'
    std::vector<std::pair<std::string, std::string>> sets; ///< controller FIELD=VALUE
    uint32_t seed = 1;
    std::string csv, summary;
    std::string audio;      ///< WAV file of the run's sound (16-bit 48 kHz stereo); empty: none
    bool keepAudio = false; ///< in-process: keep the sound in SimResult::audio
    std::string plot;       ///< PNG of the telemetry (see SimPlot.h)
    std::string ai;         ///< AI driving: "" none, "waypoints", "chase" or "follow"
    std::string record;     ///< clip file written after the drive (the first vehicle's)
    std::string replay;     ///< clip file played onto the first vehicle
    bool durationGiven = false;
    bool progress = true; ///< progress line when stdout is a terminal
    std::string loadout;  ///< loadout file applied to every copy before the drive
    std::string dataDir;  ///< settings store directory (default: the user's data directory)
    bool help = false;
    /// In-process: built-in drive parameters.
    float targetKmh = 40, radius = 40, brakeFromKmh = 100;
};

struct WheelSample {
    float rpm = 0, forwardSlip = 0, sidewaysSlip = 0;
    bool grounded = false;
    int groundIndex = 0; ///< index into the ground-material table (not in the CSV)
};

/// One vehicle after one physics step (the CSV row).
struct Sample {
    int vehicle = 0;
    double t = 0;
    engine::Vector3 position{};
    engine::Vector3 up{0, 1, 0};
    float yaw = 0, speedKmh = 0, rpm = 0;
    int gear = 1; ///< forward gear number, 1 = first
    int direction = 1;
    float throttle = 0, brake = 0, steer = 0, clutch = 0, handbrake = 0, boost = 0;
    bool abs = false, tcs = false, esp = false;
    float yawRate = 0;               ///< rad/s about the world up axis
    std::vector<WheelSample> wheels; ///< front-left, front-right, rear-left, rear-right, extras
};

struct GearChange {
    double t;
    int from, to;
};

struct VehicleSummary {
    float maxSpeedKmh = 0;
    std::optional<double> timeTo100Kmh;
    double distanceM = 0;
    engine::Vector3 finalPosition{};
    float finalSpeedKmh = 0;
    std::vector<GearChange> gearChanges;
    float maxRpm = 0;
    bool flipped = false;
    int resets = 0;
    bool nanSeen = false;
    bool belowGround = false;
    double absSeconds = 0, tcsSeconds = 0, espSeconds = 0;
    float maxDent = 0;         ///< m, the largest distance of a body vertex from its undamaged place
    int wheelsDetached = 0;    ///< wheels knocked off (and not repaired) at the end
    int partsDetached = 0;     ///< detachable parts broken off (and not repaired) at the end
    int aiLaps = -1;           ///< with --ai: laps of the course completed (-1 without AI)
    int aiWaypointsPassed = 0; ///< with --ai: waypoints captured
};

struct SimResult {
    double simSeconds = 0, wallSeconds = 0;
    std::vector<float> audio; ///< with keepAudio: 48 kHz stereo, interleaved
    bool audioWritten = true; ///< false when the --audio file could not be written completely
    std::string audioError;
    std::vector<VehicleSummary> vehicles;
    std::string clipJson; ///< with --record: the first vehicle's clip (see Orvik_RecordedClipJson.h)
    int clipFrames = 0;   ///< physics steps in that clip, or played from the --replay clip
};

/// The sample of one vehicle now (`wheels` in the CSV's order, see WheelsOf).
Sample SampleVehicle(int index, double t, Orvik_CarControllerV4& car,
                     const std::vector<Orvik_WheelCollider*>& wheels);

/// Parses the command line; false with `error` set on a bad option.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string SimUsage();

/// Runs a simulation; false with `error` set when the scene, vehicle, script or a --set cannot be
/// used. `observer` sees every sample (after each physics step).
bool Simulate(const SimOptions& options, SimResult& result, std::string& error,
              const std::function<void(const Sample&)>& observer = {});

/// The summary as JSON text.
std::string SummaryJson(const SimResult& result);

/// The program: parses, runs, writes the files; returns the exit code (0 ok, 1 failed run, 2 bad
/// arguments or content).
int RunSim(const std::vector<std::string>& args);

} // namespace orvik_sim
