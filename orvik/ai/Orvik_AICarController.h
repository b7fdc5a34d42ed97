#pragma once
// The AI driver: turns the vehicle on its object into a computer-driven one. It puts the vehicle
// controller under external control and each physics step writes throttle, brake, steering and
// handbrake into it. It follows a loop of waypoints, chases the nearest target or follows one at a
// distance; five short rays ahead steer it round obstacles, brake zones cap its speed, and when it
// has stood still for two seconds it backs up for up to two more.
//
// Path finding is the navigation agent's on a child object named "Navigator" at the front axle: the
// agent only gives a desired direction; the vehicle physics does the moving.
//
// Speeds are the vehicle's `speed` (km/h); distances are straight lines between world positions.
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <limits>
#include <string>
#include <vector>

namespace engine {
class NavMeshAgent;
class SceneObject;
class Transform;
template <class T> class Fields;
} // namespace engine
class Orvik_AIWaypointsContainer;
class Orvik_AIBrakeZone;
class Orvik_WheelCollider;

class Orvik_AICarController : public Orvik_Core {
public:
    enum class NavigationMode : int32_t { FollowWaypoints = 0, ChaseTarget = 1, FollowTarget = 2 };

    Orvik_AICarController();
    ~Orvik_AICarController() override;
    std::string_view typeName() const override { return "Orvik_AICarController"; }
    static void Describe(engine::Fields<Orvik_AICarController>& f);

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_AIWaypointsContainer> waypointsContainer; ///< the course to follow
    int32_t currentWaypointIndex = 0;                           ///< waypoint being approached
    std::string targetTag = "Player";                           ///< tag of chase/follow targets' roots
    NavigationMode navigationMode = NavigationMode::FollowWaypoints;
    float raycastLength = 3.0f;                                         ///< m, obstacle ray length
    float raycastAngle = 30.0f;                                         ///< degrees, outermost ray
    engine::LayerMask obstacleLayers = engine::LayerMask::Everything(); ///< layers the rays hit
    engine::Ref<engine::SceneObject> obstacle;   ///< last object that counted as an obstacle
    bool useRaycasts = true;                     ///< obstacle avoidance on
    engine::Vector3 rayOrigin{0.0f, 0.1f, 2.0f}; ///< ray start, vehicle local (scaled)
    float rayInput = 0.0f;                       ///< steering correction from the rays, -1..1
    bool raycasting = false;                     ///< some ray counted an obstacle this step
    float resetTime = 0.0f;                      ///< s spent stuck
    bool reversingNow = false;                   ///< backing up to get free
    float steerInput = 0.0f;                     ///< computed steering, -1..1
    float throttleInput = 0.0f;                  ///< computed throttle, 0..1
    float brakeInput = 0.0f;                     ///< computed brake, 0..1
    float handbrakeInput = 0.0f;                 ///< computed handbrake, 0..1
    bool limitSpeed = false;     ///< false: maximumSpeed follows the vehicle's maxspeed every frame
    float maximumSpeed = 100.0f; ///< km/h at which the throttle has faded out
    bool smoothedSteer = true;   ///< blend steering into the vehicle instead of setting it
    int32_t lap = 0;             ///< completed laps of the waypoint loop
    bool stopAfterLap = false;   ///< stop once `lap` reaches `stopLap`
    int32_t stopLap = 10;
    int32_t totalWaypointPassed = 0;             ///< waypoints captured so far
    bool ignoreWaypointNow = false;              ///< the rays override the path this step
    int32_t detectorRadius = 200;                ///< m, radius of the target and brake-zone search
    int32_t stopFollowDistance = 30;             ///< m kept from a followed target
    bool updateTargets = false;                  ///< a target search is due
    float lastUpdatedTargets = 0.0f;             ///< s since the last target search
    engine::Ref<engine::NavMeshAgent> navigator; ///< created at start-up
    std::vector<engine::Ref<engine::Transform>> targetsInZone; ///< candidates of the last search
    std::vector<engine::Ref<Orvik_AIBrakeZone>> brakeZones;    ///< brake zones of the last search
    engine::Ref<engine::Transform> targetChase;                ///< nearest target
    engine::Ref<Orvik_AIBrakeZone> targetBrake;                ///< nearest brake zone

    // ------------------------------------------------------------------ operations
    /// Steering, throttle and brake 0, handbrake 1.
    void Stop();

    // The parts of a physics step, in their order (public for tests and tools).
    void Raycasts();
    void Navigation();
    void CheckStuck();
    void FeedVehicle();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

private:
    void SearchTargets();
    void PruneBrakeZones();
    /// The navigator's steer from its desired velocity, -1..1 with the ±0.4 snap to full lock.
    float NavigatorSteer();
    void SetDestination(const engine::Vector3& target);
    bool warnedNoWaypoints_ = false;
    /// Half-angle sines and cosines of the five rays' turns, for the raycastAngle they were taken
    /// at: the angle seldom changes, and five double-precision sine/cosine pairs a step are a good
    /// part of the rays' own arithmetic.
    float rayTurnAngle_ = std::numeric_limits<float>::quiet_NaN();
    float rayTurnSin_[5] = {}, rayTurnCos_[5] = {};
    /// The front-left wheel and the navigator as last met, each with its transform.
    engine::Ref<Orvik_WheelCollider> axleWheel_;
    const engine::Transform* axleWheelTransform_ = nullptr;
    engine::Ref<engine::NavMeshAgent> navigatorAgent_;
    engine::Transform* navigatorTransform_ = nullptr;
};

/// Registers the AI components by name for content files and lets the scene manager resolve an AI
/// announcement to its vehicle. Safe to call more than once.
void Orvik_RegisterAITypes();
