// Cost of a vehicle physics step: 200 bodies, each on four of our wheel colliders, at full
// throttle on flat ground at 50 Hz, side by side with the same bodies on Bullet's raycast
// vehicle (used here only as the yardstick). Both figures are whole physics steps (wheel work
// plus the body step) divided by the number of vehicles.
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int kVehicles = 200;
constexpr float kDt = 0.02f;
// One simulated second at 0.02 s a step, run before any torque is applied so the cars can drop and
// settle.
constexpr int kWarmSteps = 50;
constexpr int kTimedSteps = 50;
// Rounds continue the same scene, so a car drives for 8 simulated seconds in all after the
// warm-up.
constexpr int kRounds = 8;
constexpr float kMass = 1500.0f;
constexpr float kRadius = 0.35f;
constexpr float kTravel = 0.3f;
constexpr float kSpring = 35000.0f;
constexpr float kDamper = 4500.0f;
constexpr float kTorque = 400.0f; // N·m per wheel, full throttle
const Vector3 kWheelAt[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};

// Lays the cars out in rows of 20, 8 m apart across and 12 m apart along their heading. Car 45 is
// in column 5 of row 2: x = 5 * 8 - 80 = -40 and z = 2 * 12 - 60 = -36. Both scenes use it, so the
// layouts match.
Vector3 Slot(int i) {
    return {static_cast<float>(i % 20) * 8.0f - 80.0f, 0.8f, static_cast<float>(i / 20) * 12.0f - 60.0f};
}

using Clock = std::chrono::steady_clock;

/// Bullet's default vehicle ray caster with the exact (GJK) ray test our wheels use, so both
/// sides pay for the same casts (the default sub-simplex cast misses large boxes).
struct ExactRaycaster : btVehicleRaycaster {
    btDynamicsWorld* world;
    explicit ExactRaycaster(btDynamicsWorld* w) : world(w) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Added to the callback's flags before the cast, since the ray test reads them from there.
        cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        world->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
        // A null result tells the vehicle that the wheel has no ground, so hits on things that are
        // not rigid bodies or give no contact response do not carry it.
        if (!body || !body->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        // The share of the ray covered before the hit, from which the vehicle works out the
        // suspension length.
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }
};

// physics is built from world, so world must stay declared first; it is then also destroyed last.
struct Ours {
    World world;
    PhysicsWorld physics{world};
    std::vector<WheelCollider*> wheels;
    Ours();
    void Step() { physics.FixedStep(kDt); }
    void Report() const {
        const RigidBody* first = wheels.front()->attachedRigidbody();
        std::printf("wheel colliders: speed after the run %.1f m/s, height %.2f, grounded %d\n",
                    first->velocity().magnitude(), first->position().y, wheels.front()->isGrounded() ? 1 : 0);
    }
};

Ours::Ours() {
    world.time.fixedDeltaTime = kDt;
    SceneObject* ground = SceneObject::Create("Ground");
    // The box is 2 m high, so a centre at -1 puts the driving surface at height 0.
    ground->transform().setPosition({0, -1, 0});
    ground->AddComponent<BoxCollider>()->setSize({4000, 2, 4000});
    for (int v = 0; v < kVehicles; ++v) {
        SceneObject* car = SceneObject::Create("Car");
        car->transform().setPosition(Slot(v));
        auto* box = car->AddComponent<BoxCollider>();
        box->setSize({1.8f, 0.5f, 4.0f});
        box->setCenter({0, 0.4f, 0});
        auto* rb = car->AddComponent<RigidBody>();
        rb->setMass(kMass);
        for (const Vector3& at : kWheelAt) {
            SceneObject* w = SceneObject::Create("Wheel");
            w->transform().SetParent(&car->transform(), false);
            w->transform().setLocalPosition(at);
            auto* wc = w->AddComponent<WheelCollider>();
            wc->setRadius(kRadius);
            wc->setSuspensionDistance(kTravel);
            wc->setSuspensionSpring({kSpring, kDamper, 1.0f});
            wheels.push_back(wc);
        }
        // 0.2 m above the wheel mounts. The Bullet scene gets the same by shifting its shapes, so
        // a change here needs the matching shifts in Theirs.
        rb->setCenterOfMass({0, 0.2f, 0});
    }
    for (int i = 0; i < kWarmSteps; ++i) physics.FixedStep(kDt);
    // Torque comes after the warm-up steps, so the timed rounds start from standing cars, as in
    // Theirs.
    for (auto* w : wheels) w->setMotorTorque(kTorque);
}

// Declaration order matters: world holds pointers to the members above it, and the bodies and
// vehicles refer to the shapes, the ray caster and the world.
struct Theirs {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet takes half extents: 2000, 1 and 2000 here equal the 4000 x 2 x 4000 ground box of
    // Ours. The chassis box below is halved in the same way.
    btBoxShape groundShape{btVector3(2000, 1, 2000)};
    // Mass 0 makes the body static in Bullet.
    btRigidBody ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape)};
    btBoxShape chassisBox{btVector3(0.9f, 0.25f, 2.0f)};
    btCompoundShape chassis;
    ExactRaycaster raycaster{&world};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    Theirs();
    // Everything is taken out of the world while it still exists, because the members below world
    // are freed before it and its own destructor walks the objects still registered. Vehicles go
    // first, as they act on the bodies.
    ~Theirs() {
        for (auto& veh : vehicles) world.removeAction(veh.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(&ground);
    }
    // With 0 substeps Bullet makes exactly one step of the given length, without interpolation, so
    // one call here matches one FixedStep in Ours.
    void Step() { world.stepSimulation(kDt, 0, kDt); }
    void Report() const {
        const btVector3 v = bodies.front()->getLinearVelocity();
        std::printf("raycast vehicle: speed after the run %.1f m/s, height %.2f, grounded %d\n", v.length(),
                    bodies.front()->getWorldTransform().getOrigin().y(),
                    vehicles.front()->getWheelInfo(0).m_raycastInfo.m_isInContact ? 1 : 0);
    }
};

Theirs::Theirs() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;

    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
    world.addRigidBody(&ground);

    // Chassis: the same box, centre of mass 0.2 m above the wheel mounts (as on our side).
    chassis.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.2f, 0)), &chassisBox);
    btVector3 inertia;
    chassisBox.calculateLocalInertia(kMass, inertia);
    btRaycastVehicle::btVehicleTuning tuning;
    // Bullet multiplies the suspension force by the chassis mass, so the spring and damper are
    // divided by it first: 35000 / 1500 is about 23.3 and 4500 / 1500 is 3.
    tuning.m_suspensionStiffness = kSpring / kMass;
    tuning.m_suspensionDamping = kDamper / kMass;
    tuning.m_suspensionCompression = kDamper / kMass;
    // Bullet wants this limit in centimetres: 0.3 m becomes 30.
    tuning.m_maxSuspensionTravelCm = kTravel * 100;
    tuning.m_frictionSlip = 1.0f;
    for (int v = 0; v < kVehicles; ++v) {
        const Vector3 p = Slot(v);
        auto body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &chassis, inertia));
        // A Bullet body's origin is its centre of mass, so it starts 0.2 m higher than the car's
        // position in Ours. At a slot height of 0.8 the origin is at 1.0, the box centre at 1.2
        // and the wheel mounts, at -0.2, back at 0.8, the same heights as there.
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y + 0.2f, p.z)));
        // Cars stand still during the warm-up; a body put to sleep would drop out of the step and
        // make this side look cheaper.
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get());
        auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
        // Axis indices for right, up and forward: x, y and z.
        vehicle->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            const Vector3 at = kWheelAt[i];
            // The arguments after the mount point are the suspension direction, the axle, the rest
            // length and the radius; the last one marks the wheels with positive z as front
            // wheels.
            vehicle->addWheel(btVector3(at.x, -0.2f, at.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel,
                              kRadius, tuning, at.z > 0);
        }
        // As an action the vehicle is updated inside stepSimulation, so the timed step includes
        // its wheel work.
        world.addAction(vehicle.get());
        bodies.push_back(std::move(body));
        vehicles.push_back(std::move(vehicle));
    }
    for (int i = 0; i < kWarmSteps; ++i) {
        world.stepSimulation(kDt, 0, kDt);
    }
    // Bullet takes a force at the contact instead of a torque: 400 / 0.35 is about 1143 N per
    // wheel.
    for (auto& v : vehicles)
        for (int i = 0; i < 4; ++i) v->applyEngineForce(kTorque / kRadius, i);
}

/// Microseconds per vehicle of one timed round of steps.
template <class Scene> double Round(Scene& scene) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kTimedSteps; ++i) scene.Step();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return us / kTimedSteps / kVehicles;
}

} // namespace

int main() {
    // Discards log messages so that writing them does not enter the timings.
    SetLogSink([](LogLevel, const std::string&) {});
    Ours ours;
    Theirs theirs;
    // Rounds alternate so both sides see the same machine load; the best round of each counts.
    double a = 1e30, b = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        a = std::min(a, Round(ours));
        // When the variable is set the Bullet rounds are skipped and b keeps its start value of
        // 1e30, so only the first figure of the last line has meaning.
        if (!std::getenv("ORVIK_BENCH_OURS_ONLY")) b = std::min(b, Round(theirs));
    }
    // Speed, height and ground contact show whether both scenes really drove in a comparable way;
    // without that the ratio says little.
    ours.Report();
    theirs.Report();
    std::printf("%d vehicles, 4 wheels each, full throttle, %d steps a round at 50 Hz, best of %d rounds\n",
                kVehicles, kTimedSteps, kRounds);
    std::printf("wheel-step per vehicle: %.2f us, raycast vehicle: %.2f us, ratio: %.2f\n", a, b, a / b);
    return 0;
}
