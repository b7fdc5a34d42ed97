#pragma once
// The demo's world: the "test-track" scene of the scene table and the demo vehicles
// (Orvik_DemoVehicles, cycled sedan / utility). The first vehicle is the player's; the others are
// driven by built-in drives through their controllers' override records: a slalom ahead of the
// player, a circle beside it and laps of an oval on the east side of the pad; an AI driver laps the
// track's AI course round that oval and another chases the player. The scene manager keeps a
// recorder per vehicle (R records, P replays).
//
// The start grid faces north between the gravel and grass patches, so the chase view shows the
// ground materials side by side.
#include "apps/orvik-sim/SimDrives.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"

#include <memory>
#include <string>
#include <vector>

class Orvik_CarControllerV4;

namespace orvik_demo {

/// A closed course of two straights (along z) joined by half circles around `centre`.
struct TrackPath {
    engine::Vector3 centre{};
    float straight = 140.0f; ///< m, length of each straight
    float radius = 48.0f;    ///< m, radius of the bends
    float length() const;
    /// Centre-line point at distance s (wraps, counter-clockwise seen from above), y = centre.y.
    engine::Vector3 point(float s) const;
    /// Unit direction of travel at s.
    engine::Vector3 tangent(float s) const;
    /// Curvature at s (1/m; the course only turns left).
    float curvature(float s) const;
};

/// Drives a vehicle by lapping a TrackPath: pure pursuit of a point ahead on the course, the speed
/// held below a lateral-acceleration limit in the bends.
struct LapDrive {
    TrackPath path;
    float targetKmh = 55;
    float distance = 0;   ///< m along the path, nearest point found last
    double travelled = 0; ///< m along the path in total
    bool started = false;
    void Update(Orvik_CarControllerV4& car, Orvik_Inputs& in);
};

/// Ai: an Orvik_AICarController drives (the track's AI course, or chasing the player).
enum class DemoDriveKind { Player, BuiltIn, Lap, Ai };

/// Writes a vehicle's override record every frame from its drive. The player's driver, when the
/// input manager drives the player, does nothing.
class DemoDriver : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "DemoDriver"; }
    DemoDriveKind kind = DemoDriveKind::Player;
    orvik_sim::BuiltInDrive drive;
    orvik_sim::TimelinePlayer script; ///< plays its timeline when `drive.kind` is Script
    LapDrive lap;
    bool chase = false;                   ///< Ai: chase the player instead of lapping the AI course
    std::shared_ptr<Orvik_Inputs> inputs; ///< the override record; null for the input manager's player
    double time = 0;                      ///< s of driving
    bool player = false;                  ///< the player's vehicle
    /// Hands the vehicle an override record, unless the input manager drives it (the player's
    /// Player kind); other vehicles than the player's are marked externally driven.
    void Attach();
    void OnUpdate() override;
    /// One step of the drive (also called by OnUpdate with the frame's time).
    void Drive(float dt);
    const char* driveName() const;

private:
    bool turning_ = false; ///< slalom: turning round at the end of its run
};

struct DemoScene {
    std::vector<engine::SceneObject*> cars;
    std::vector<Orvik_CarControllerV4*> vehicles;
    std::vector<DemoDriver*> drivers;
    engine::Camera* camera = nullptr; ///< the camera drawing the scene (the vehicle camera once set up)
    engine::Light* sun = nullptr;
    TrackPath oval;          ///< the course of the lapping vehicles
    engine::Vector3 start{}; ///< the player's start position
};

struct DemoSceneOptions {
    int vehicles = 6;
    /// The player's drive when the input manager does not drive it (Idle: none). Script plays
    /// `playerScript`.
    orvik_sim::DriveKind playerDrive = orvik_sim::DriveKind::Slalom;
    bool playerByInputManager = false; ///< the input manager's record drives the player
    const orvik_sim::InputTimeline* playerScript = nullptr;
    bool interpolate = true;  ///< interpolate the vehicles' bodies between physics steps
    bool night = false;       ///< the night variant: dark sky, headlights on (DemoNight.h)
    bool trackLoaded = false; ///< the track is already the active scene (loaded through the scene menu)
    int playerTemplate =
        -1; ///< the player's demo vehicle (index into Orvik_DemoVehicles); -1 the cycle's first
};

/// Loads the test track into the current world (which needs a PhysicsWorld) and spawns the
/// vehicles; false with `error` set when the scene or a vehicle cannot be used.
bool BuildDemoScene(const DemoSceneOptions& options, DemoScene& scene, std::string& error);

/// A vehicle below `floorY` (it left the world: the track's ground is far above) is reported with
/// a log line and set back upright, at rest, beside the start. Returns how many were reset.
int ResetVehiclesBelowWorld(DemoScene& scene, float floorY = -50.0f);

} // namespace orvik_demo
