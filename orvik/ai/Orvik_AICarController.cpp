#include "orvik/ai/Orvik_AICarController.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "orvik/ai/Orvik_AIBrakeZone.h"
#include "orvik/ai/Orvik_AIBrakeZonesContainer.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/ai/Orvik_Waypoint.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

using engine::Clamp;
using engine::Clamp01;
using engine::Vector3;

template <> struct engine::EnumNames<Orvik_AICarController::NavigationMode> {
    static constexpr const char* names[] = {"FollowWaypoints", "ChaseTarget", "FollowTarget"};
};

ORVIK_REGISTER_COMPONENT(Orvik_AICarController)

void Orvik_RegisterAITypes() {
    engine::RegisterComponent<Orvik_AICarController>("Orvik_AICarController");
    engine::RegisterComponent<Orvik_Waypoint>("Orvik_Waypoint");
    engine::RegisterComponent<Orvik_AIWaypointsContainer>("Orvik_AIWaypointsContainer");
    engine::RegisterComponent<Orvik_AIBrakeZone>("Orvik_AIBrakeZone");
    engine::RegisterComponent<Orvik_AIBrakeZonesContainer>("Orvik_AIBrakeZonesContainer");
    engine::RegisterNavTypes();
    // Gives the scene manager a way from an AI driver to its vehicle. A null or no longer alive
    // driver yields null.
    Orvik_SceneManager::aiVehicleResolver = [](Orvik_AICarController* ai) {
        return ai && ai->alive() ? ai->CarController() : nullptr;
    };
}

void Orvik_AICarController::Describe(engine::Fields<Orvik_AICarController>& f) {
    using A = Orvik_AICarController;
    f.field("waypointsContainer", &A::waypointsContainer);
    f.field("currentWaypointIndex", &A::currentWaypointIndex);
    f.field("targetTag", &A::targetTag);
    f.field("navigationMode", &A::navigationMode);
    f.field("raycastLength", &A::raycastLength);
    f.field("raycastAngle", &A::raycastAngle);
    f.field("obstacleLayers", &A::obstacleLayers);
    f.field("obstacle", &A::obstacle);
    f.field("useRaycasts", &A::useRaycasts);
    f.field("rayOrigin", &A::rayOrigin);
    f.field("rayInput", &A::rayInput);
    f.field("raycasting", &A::raycasting);
    f.field("resetTime", &A::resetTime);
    f.field("reversingNow", &A::reversingNow);
    f.field("steerInput", &A::steerInput);
    f.field("throttleInput", &A::throttleInput);
    f.field("brakeInput", &A::brakeInput);
    f.field("handbrakeInput", &A::handbrakeInput);
    f.field("limitSpeed", &A::limitSpeed);
    f.field("maximumSpeed", &A::maximumSpeed);
    f.field("smoothedSteer", &A::smoothedSteer);
    f.field("lap", &A::lap);
    f.field("stopAfterLap", &A::stopAfterLap);
    f.field("stopLap", &A::stopLap);
    f.field("totalWaypointPassed", &A::totalWaypointPassed);
    f.field("ignoreWaypointNow", &A::ignoreWaypointNow);
    f.field("detectorRadius", &A::detectorRadius);
    f.field("stopFollowDistance", &A::stopFollowDistance);
    f.field("updateTargets", &A::updateTargets);
    f.field("lastUpdatedTargets", &A::lastUpdatedTargets);
    f.field("navigator", &A::navigator);
    f.field("targetsInZone", &A::targetsInZone);
    f.field("brakeZones", &A::brakeZones);
    f.field("targetChase", &A::targetChase);
    f.field("targetBrake", &A::targetBrake);
}

Orvik_AICarController::Orvik_AICarController() = default;
Orvik_AICarController::~Orvik_AICarController() = default;

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_AICarController::OnCreate() {
    // A container that was already assigned is kept; the world is searched only when there is
    // none.
    if (!waypointsContainer) waypointsContainer = world().FindObjectOfType<Orvik_AIWaypointsContainer>();

    // The agent gets a child object of its own, so OnUpdate can move it to the front axle without
    // moving the vehicle.
    engine::SceneObject* holder = engine::SceneObject::Create("Navigator");
    holder->transform().SetParent(&transform(), false);
    holder->setLayer(sceneObject().layer());
    auto* agent = holder->AddComponent<engine::NavMeshAgent>();
    agent->radius = 1.0f;
    // What the driver takes from the agent is its desired velocity, whose sideways part becomes a
    // steering input of -1 to 1. That is why the speed is 1 and not the car's speed. The very high
    // turn rate and acceleration let that velocity follow the path with hardly any lag.
    agent->speed = 1.0f;
    agent->angularSpeed = 100000.0f;
    agent->acceleration = 100000.0f;
    agent->height = 1.0f;
    agent->avoidancePriority = 0;
    navigator = agent;
}

void Orvik_AICarController::OnEnable() {
    // Control is taken before the event goes out, so listeners find the vehicle already under
    // external control.
    if (Orvik_CarControllerV4* car = CarController()) car->SetExternalControl(true);
    Orvik_Events::Event_OnOrvikAISpawned(this);
}

void Orvik_AICarController::OnDisable() {
    if (Orvik_CarControllerV4* car = CarController()) car->SetExternalControl(false);
    Orvik_Events::Event_OnOrvikAIDestroyed(this);
}

// Changes only this driver's own inputs; the vehicle receives them when FeedVehicle runs later in
// the same step. Navigation returns straight after calling this, so brake zones and reversing do
// not alter the result.
void Orvik_AICarController::Stop() {
    steerInput = 0.0f;
    throttleInput = 0.0f;
    brakeInput = 0.0f;
    handbrakeInput = 1.0f;
}

// ---------------------------------------------------------------------------------------- per frame

namespace {
/// What a target search looks at: the root objects carrying a tag and the enabled brake zones of a
/// world, listed at most once a frame (every driver searching in that frame shares the lists).
struct Candidates {
    const engine::World* world = nullptr;
    // Together with the null world this makes the first lookup miss, so the empty lists are never
    // taken for a result.
    uint64_t frame = ~0ull;
    std::string tag;
    std::vector<engine::Ref<engine::Transform>> roots;
    std::vector<engine::Ref<Orvik_AIBrakeZone>> zones;
};

const Candidates& CandidatesNow(engine::World& world, const std::string& tag) {
    static Candidates cache;
    const uint64_t frame = world.time.frameCount;
    if (cache.world == &world && cache.frame == frame && cache.tag == tag) return cache;
    cache.world = &world;
    cache.frame = frame;
    cache.tag = tag;
    cache.roots.clear();
    cache.zones.clear();
    // The root carries the tag: only the scenes' roots are looked at, not every object of the world
    // (a search in a frame no other driver searched would pay a walk over all of them), and listed
    // in the world's creation order as such a walk would list them.
    std::vector<engine::SceneObject*> tagged;
    auto fromRoots = [&](const engine::Scene& scene) {
        for (engine::SceneObject* o : scene.rootObjects())
            if (o->activeInHierarchy() && o->CompareTag(tag)) tagged.push_back(o);
    };
    for (const auto& scene : world.scenes()) fromRoots(*scene);
    fromRoots(world.persistentScene());
    std::sort(tagged.begin(), tagged.end(), [](const engine::SceneObject* a, const engine::SceneObject* b) {
        return a->instanceId() < b->instanceId();
    });
    for (engine::SceneObject* o : tagged) cache.roots.emplace_back(&o->transform());
    for (Orvik_AIBrakeZone* zone : Orvik_AIBrakeZone::Enabled())
        if (&zone->world() == &world && zone->isActiveAndEnabled()) cache.zones.emplace_back(zone);
    return cache;
}
} // namespace

namespace {
/// Asks for the cache lines of a block the callback reads further on: by the time a driver's turn
/// comes every other vehicle has run and pushed its blocks out of the cache, and a miss asked for
/// early overlaps the work in between instead of stalling it.
void Prefetch(const void* block, size_t bytes) {
    const char* p = static_cast<const char*>(block);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}
} // namespace

void Orvik_AICarController::OnUpdate() {
    Orvik_CarControllerV4* car = CarController();
    if (!car || !car->canControl) return;
    // The brake-zone list is read after the navigator's work.
    if (!brakeZones.empty()) Prefetch(brakeZones.data(), brakeZones.size() * sizeof(brakeZones[0]));
    if (!limitSpeed) maximumSpeed = car->maxspeed;
    Orvik_WheelCollider* frontLeft = car->FrontLeftWheelCollider.get();
    if (!frontLeft) return;

    // The navigator rides at the front axle; the agent is re-placed there and looks a metre ahead.
    // The wheel's and the navigator's transforms are kept with the components they belong to (a
    // component's transform is its object's for life): reached through the component and then its
    // object they were two cold blocks each, fetched one after the other. The handles kept make
    // the check safe: a component destroyed and another made at its address fails it.
    if (frontLeft != axleWheel_.get()) {
        axleWheel_ = frontLeft;
        axleWheelTransform_ = &frontLeft->transform();
    }
    if (engine::NavMeshAgent* agent = navigator.get()) {
        Prefetch(agent, sizeof(*agent));
        if (agent != navigatorAgent_.get()) {
            navigatorAgent_ = agent;
            navigatorTransform_ = &agent->transform();
        }
        navigatorTransform_->setLocalPosition(Vector3::forward() * axleWheelTransform_->localPosition().z);
        agent->UpdatePositionAndMove(car->transform().forward());
    }

    if (updateTargets) SearchTargets();
    PruneBrakeZones();
    if (!updateTargets) {
        lastUpdatedTargets += engine::Time::deltaTime();
        if (lastUpdatedTargets >= 1.0f) updateTargets = true;
    }
}

void Orvik_AICarController::SearchTargets() {
    updateTargets = false;
    lastUpdatedTargets = 0.0f;
    const Vector3 p = transform().position();
    const float radius = static_cast<float>(detectorRadius);
    // Every collider within the radius, looked for among the candidates themselves: the roots
    // carrying the tag and the brake zones. (A sphere query of the physics world misses bodies lying
    // wholly inside a sphere this large.) The candidates are listed once a frame for all drivers.
    const Candidates& candidates = CandidatesNow(world(), targetTag);
    const float r2 = radius * radius;
    // Measures to the bounds of the colliders, so a large object counts as soon as its near side
    // is in range. Squared distances are compared to avoid a square root.
    auto within = [&](engine::SceneObject& o) {
        for (engine::Collider* c : o.GetComponentsInChildren<engine::Collider>())
            if (c->bounds().SqrDistance(p) <= r2) return true;
        return false;
    };
    for (const auto& ref : candidates.roots) {
        engine::Transform* root = ref.get();
        if (!root) continue;
        const bool known =
            std::any_of(targetsInZone.begin(), targetsInZone.end(),
                        [root](const engine::Ref<engine::Transform>& t) { return t.get() == root; });
        if (!known && within(root->sceneObject())) targetsInZone.emplace_back(root);
    }
    for (const auto& ref : candidates.zones) {
        Orvik_AIBrakeZone* zone = ref.get();
        if (!zone) continue;
        const bool known =
            std::any_of(brakeZones.begin(), brakeZones.end(),
                        [zone](const engine::Ref<Orvik_AIBrakeZone>& z) { return z.get() == zone; });
        if (known) continue;
        bool near = false;
        for (engine::Collider* c : zone->sceneObject().GetComponents<engine::Collider>())
            near = near || c->bounds().SqrDistance(p) <= r2;
        if (near) brakeZones.emplace_back(zone);
    }
    // The leaving distance is 10 % larger than the entering one, so an object at the edge does not
    // flicker in and out: with a radius of 100 m it stays until 110 m. Leaving is measured to the
    // object's position, not to its colliders.
    const float keep = radius * 1.1f;
    // Walks backwards, because erasing shifts the later entries down and a forward loop would skip
    // one.
    for (size_t i = targetsInZone.size(); i-- > 0;) {
        engine::Transform* t = targetsInZone[i].get();
        if (!t || !t->sceneObject().activeInHierarchy() || Vector3::Distance(t->position(), p) > keep)
            targetsInZone.erase(targetsInZone.begin() + static_cast<std::ptrdiff_t>(i));
    }
    targetChase.reset();
    float best = 0.0f;
    // Relies on the loop above having removed empty references. The first entry is taken whatever
    // its distance, then nearer ones replace it; with an empty list there is no target.
    for (auto& t : targetsInZone) {
        const float d = (t->position() - p).sqrMagnitude();
        if (!targetChase || d < best) targetChase = t, best = d;
    }
}

void Orvik_AICarController::PruneBrakeZones() {
    const Vector3 p = transform().position();
    const float keep = static_cast<float>(detectorRadius) * 1.1f;
    for (size_t i = brakeZones.size(); i-- > 0;) {
        Orvik_AIBrakeZone* z = brakeZones[i].get();
        if (!z || !z->isActiveAndEnabled() || Vector3::Distance(z->transform().position(), p) > keep)
            brakeZones.erase(brakeZones.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Orvik_AIBrakeZone* nearest = nullptr;
    float best = 0.0f;
    for (auto& ref : brakeZones) {
        Orvik_AIBrakeZone* z = ref.get();
        const float d = (z->transform().position() - p).sqrMagnitude();
        if (!nearest || d < best) nearest = z, best = d;
    }
    if (targetBrake.get() != nearest) targetBrake = nearest; // mostly the same zone as last frame
}

// ---------------------------------------------------------------------------------------- physics step

void Orvik_AICarController::OnFixedUpdate() {
    // The navigator is read after the rays: asked for now, it comes while they are cast.
    if (engine::NavMeshAgent* agent = navigator.get()) Prefetch(agent, sizeof(*agent));
    Orvik_CarControllerV4* car = CarController();
    if (!car || !car->canControl) return;
    if (useRaycasts) Raycasts();
    Navigation();
    CheckStuck();
    FeedVehicle();
}

void Orvik_AICarController::Raycasts() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    const engine::Transform& t = car->transform();
    const float outer = std::floor(raycastAngle);
    const float third = std::floor(raycastAngle / 3.0f);
    const float angles[5] = {0.0f, third, outer, -outer, -third};
    const Vector3 origin = t.position() + t.TransformVector(rayOrigin);
    const Vector3 forward = t.forward(), up = t.up();
    engine::Transform* self = t.root();
    engine::Transform* chased = targetChase.get();

    // The five rays share their origin: one query of the physics world casts them all. Triggers are
    // looked through: a zone's volume must not hide what stands behind it. The rays meet the world as
    // the last physics step left it (where it put the cars, the obstacles that matter here): bringing
    // every body up to date first would be a pass over all of them for each driver, since its own
    // vehicle's step has just moved something (its direction markers).
    // Each direction is Quaternion::AngleAxis(angle, up) * forward, with the turns' sines and
    // cosines kept while the angle stays (the same numbers, so the same rays).
    if (!(raycastAngle == rayTurnAngle_)) {
        rayTurnAngle_ = raycastAngle;
        for (int i = 0; i < 5; ++i) {
            const double half = static_cast<double>(angles[i]) * (3.14159265358979323846 / 360.0);
            rayTurnSin_[i] = static_cast<float>(std::sin(half));
            rayTurnCos_[i] = static_cast<float>(std::cos(half));
        }
    }
    const Vector3 axis = up.normalized();
    Vector3 dirs[5];
    for (int i = 0; i < 5; ++i) {
        const float s = rayTurnSin_[i];
        const engine::Quaternion turn =
            axis.sqrMagnitude() == 0.0f
                ? engine::Quaternion::identity()
                : engine::Quaternion{axis.x * s, axis.y * s, axis.z * s, rayTurnCos_[i]};
        dirs[i] = turn * forward;
    }
    engine::RaycastHit hits[5];
    bool found[5] = {};
    if (raycastLength > 0)
        engine::Physics::RaycastFan(origin, dirs, 5, raycastLength, hits, found, obstacleLayers,
                                    engine::QueryTriggerInteraction::Ignore, false);

    rayInput = 0.0f;
    bool counted = false;
    for (int i = 0; i < 5; ++i) {
        engine::RaycastHit& hit = hits[i];
        bool obstacleHit = false;
        if (found[i]) {
            engine::Collider* c = hit.collider.get();
            engine::Transform* root = c ? c->transform().root() : nullptr;
            if (c && !c->isTrigger() && root != self) {
                if (navigationMode == NavigationMode::ChaseTarget)
                    obstacleHit = chased && !c->transform().IsChildOf(*chased);
                else
                    obstacleHit = true;
            }
        }
        if (obstacleHit) {
            if (i != 0) {
                const float s = angles[i] >= 0.0f ? 1.0f : -1.0f;
                rayInput -= s * (1.0f - Clamp01(hit.distance / raycastLength));
            }
            obstacle = &hit.collider->sceneObject();
            counted = true;
        } else if (!counted) {
            obstacle.reset();
        }
    }
    raycasting = counted;
    rayInput = Clamp(rayInput, -1.0f, 1.0f);
    ignoreWaypointNow = raycasting && std::fabs(rayInput) > 0.5f;
}

float Orvik_AICarController::NavigatorSteer() {
    engine::NavMeshAgent* agent = navigator.get();
    Orvik_CarControllerV4* car = CarController();
    if (!agent || !car) return 0.0f;
    // The sideways part of the agent's wish in the car's frame. Above 0.4 it snaps to full lock:
    // 0.3 stays 0.3, while 0.45 becomes 1.
    float n = Clamp(car->transform().InverseTransformDirection(agent->desiredVelocity()).x, -1.0f, 1.0f);
    if (n > 0.4f) n = 1.0f;
    if (n < -0.4f) n = -1.0f;
    return n;
}

void Orvik_AICarController::SetDestination(const Vector3& target) {
    if (engine::NavMeshAgent* agent = navigator.get(); agent && agent->isOnNavMesh())
        agent->SetDestination(target);
}

void Orvik_AICarController::Navigation() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    const float speed = car->speed;
    const Vector3 p = car->transform().position();
    float n = NavigatorSteer();
    // Full throttle up to 90 % of the top speed, none at it. A top speed of zero (or not a number)
    // leaves no throttle rather than dividing by it.
    const float f = maximumSpeed > 0.0f && std::isfinite(maximumSpeed)
                        ? Clamp01(10.0f - Clamp01(speed / maximumSpeed) * 10.0f)
                        : 0.0f;

    // Slows the car in bends above 30 km/h. At full lock (n = 1) the brake gains 0.33, which is
    // over the 0.25 limit further down and so cuts the throttle completely. It must run before n
    // is cleared for obstacles.
    auto highSpeedCorrection = [&] {
        if (speed > 30.0f) {
            throttleInput -= std::fabs(n) / 3.0f;
            brakeInput += std::fabs(n) / 3.0f;
        }
    };

    if (navigationMode == NavigationMode::FollowWaypoints) {
        Orvik_AIWaypointsContainer* course = waypointsContainer.get();
        if (!course || course->waypoints.empty()) {
            // The flag keeps the warning from repeating in every physics step; it is cleared once
            // there are waypoints again, so a later loss is reported anew.
            if (!warnedNoWaypoints_)
                engine::LogWarning("Orvik: " + sceneObject().name() +
                                   " has no waypoints to follow; it holds still with the handbrake");
            warnedNoWaypoints_ = true;
            Stop();
            return;
        }
        warnedNoWaypoints_ = false;
        if (stopAfterLap && lap >= stopLap) {
            Stop();
            return;
        }
        const int count = static_cast<int>(course->waypoints.size());
        // Waypoints removed while driving leave the index past the end: start the loop again.
        if (currentWaypointIndex < 0 || currentWaypointIndex >= count) currentWaypointIndex = 0;
        Orvik_Waypoint* w = course->waypoints[static_cast<size_t>(currentWaypointIndex)].get();
        if (!w) {
            Stop();
            return;
        }
        const float d = Vector3::Distance(p, w->transform().position());
        SetDestination(w->transform().position());
        Orvik_Waypoint* w2 = w;
        if (d != 0.0f && d < w->radius) {
            // Passing the last waypoint wraps to the first and counts a lap: with four waypoints,
            // index 3 goes to 0. totalWaypointPassed keeps counting across laps.
            ++currentWaypointIndex;
            ++totalWaypointPassed;
            if (currentWaypointIndex >= count) {
                currentWaypointIndex = 0;
                ++lap;
            }
            if (Orvik_Waypoint* next = course->waypoints[static_cast<size_t>(currentWaypointIndex)].get()) {
                w2 = next;
                SetDestination(next->transform().position());
            }
        }
        if (!reversingNow) {
            // The slowing distance grows with speed: a radius of 10 m gives 10 m at 30 km/h and 20
            // m at 60 km/h. Inside it the pedals work on the difference to the target speed, so
            // 0.5 km/h too slow gives half throttle before the top-speed factor, and 1 km/h too
            // fast gives full brake.
            const bool near = d < w2->radius * (speed / 30.0f);
            throttleInput = (near ? Clamp01(w->targetSpeed - speed) : 1.0f) * f;
            brakeInput = near ? Clamp01(speed - w->targetSpeed) : 0.0f;
            handbrakeInput = 0.0f;
            highSpeedCorrection();
        }
    } else {
        engine::Transform* target = targetChase.get();
        if (!target) {
            Stop();
            return;
        }
        SetDestination(target->position());
        if (navigationMode == NavigationMode::ChaseTarget) {
            if (!reversingNow) {
                throttleInput = f;
                brakeInput = 0.0f;
                handbrakeInput = 0.0f;
                highSpeedCorrection();
            }
        } else {
            const float d = Vector3::Distance(p, target->position());
            if (!reversingNow) {
                const float keep = static_cast<float>(stopFollowDistance);
                // A follow distance of zero counts as far enough away, which avoids dividing by
                // it.
                const float r = keep > 0.0f ? Clamp01(d / keep) : 1.0f;
                const bool near = d < (Clamp01(speed / 50.0f) * 4.0f + 1.0f) * keep;
                // With a follow distance of 10 m, a gap of 9 m gives r = 0.9, throttle 0.4 and
                // brake 0.5, and at 8 m the brake reaches 1. From 10 m outwards r is 1, which
                // gives the same pedals as free driving.
                throttleInput = (near ? r * 6.0f - 5.0f : 1.0f) * f;
                brakeInput = near ? 5.0f - r * 5.0f : 0.0f;
                handbrakeInput = 0.0f;
                highSpeedCorrection();
                if (throttleInput < 0.05f) throttleInput = 0.0f;
                if (brakeInput < 0.05f) brakeInput = 0.0f;
            }
        }
    }

    // Comes after the mode's own choice of pedals, so the nearest zone overrides it in all three
    // modes.
    if (Orvik_AIBrakeZone* zone = targetBrake.get()) {
        if (Vector3::Distance(p, zone->transform().position()) < zone->distance &&
            speed > zone->targetSpeed) {
            throttleInput = 0.0f;
            brakeInput = 1.0f;
        }
    }
    if (brakeInput > 0.25f) throttleInput = 0.0f;
    if (ignoreWaypointNow) n = 0.0f;
    // The ray correction and the path steering are added before clamping. The car's direction then
    // flips the sign when it is -1, so the nose still swings the intended way in reverse.
    steerInput = Clamp(rayInput + n, -1.0f, 1.0f) * static_cast<float>(car->direction);
    throttleInput = Clamp01(throttleInput);
    brakeInput = Clamp01(brakeInput);
    handbrakeInput = Clamp01(handbrakeInput);
    // Full brake is this driver's command for backing up: once the car's direction is -1,
    // FeedVehicle passes it on as throttle. Being last, this overrides the pedals chosen above.
    if (reversingNow) {
        handbrakeInput = 0.0f;
        throttleInput = 0.0f;
        brakeInput = 1.0f;
    } else if (speed < 5.0f && brakeInput >= 0.5f) {
        // A nearly stopped car is held by the handbrake instead, since a brake input would drive
        // it backwards if its direction were -1.
        brakeInput = 0.0f;
        handbrakeInput = 1.0f;
    }
}

void Orvik_AICarController::CheckStuck() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    // A follower waiting close to its target stands still on purpose and must not count as stuck.
    if (navigationMode == NavigationMode::FollowTarget && targetChase &&
        Vector3::Distance(car->transform().position(), targetChase->position()) <
            static_cast<float>(stopFollowDistance)) {
        reversingNow = false;
        resetTime = 0.0f;
        return;
    }
    // The time adds up over all slow steps and is not cleared by a short faster spell. At 2 s the
    // car starts to reverse; at 4 s, or on reaching 25 km/h, reversing ends and the count starts
    // over.
    if (car->speed <= 5.0f && car->ForwardVelocity() <= 1.0f) resetTime += engine::Time::fixedDeltaTime();
    if (resetTime >= 2.0f) reversingNow = true;
    if (resetTime >= 4.0f || car->speed >= 25.0f) {
        reversingNow = false;
        resetTime = 0.0f;
    }
}

void Orvik_AICarController::FeedVehicle() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    // Both pedals are released while a gear changes or the gas is cut; steering and handbrake
    // below still go through.
    if (car->changingGear || car->cutGas) {
        car->throttleInput = 0.0f;
        car->brakeInput = 0.0f;
    } else if (car->direction == -1) {
        // In reverse the pedals trade places, so the driver's brake moves the car backwards and
        // its throttle slows it.
        car->throttleInput = Clamp01(brakeInput);
        car->brakeInput = Clamp01(throttleInput);
    } else {
        car->throttleInput = Clamp01(throttleInput);
        car->brakeInput = Clamp01(brakeInput);
    }
    // At a step of 0.02 s the factor is 0.4, so steering from 0 towards 1 goes 0.4, 0.64 and so
    // on. The clamp keeps steps longer than 0.05 s from overshooting.
    if (smoothedSteer)
        car->steerInput =
            engine::Lerp(car->steerInput, steerInput, Clamp01(engine::Time::fixedDeltaTime() * 20.0f));
    else
        car->steerInput = steerInput;
    car->handbrakeInput = handbrakeInput;
}
