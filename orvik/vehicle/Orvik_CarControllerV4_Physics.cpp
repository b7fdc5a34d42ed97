// The vehicle controller's physics step: the fixed order in which the controller updates its
// state and hands torque, brake and steering to its wheels, and the chassis-level aids (centre of
// mass shift, steer angle by speed, anti-roll bars, steering / traction / angular-drag helpers,
// stability diagnosis, steering assistance, the preset's yaw torque and downforce).
//
// The drivetrain steps it calls live in Orvik_CarControllerV4_Drivetrain.cpp and the set-up steps
// (CalculateMaxSpeed, ReCreateEngineTorqueCurve, InitGears) in Orvik_CarControllerV4.cpp.
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_GetBounds.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using engine::Clamp;
using engine::Clamp01;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr float kRad2Deg = 57.29578f;

float Finite(float v, float fallback = 0.0f) {
    return std::isfinite(v) ? v : fallback;
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Quaternion::Euler(0, yDeg, 0) by the very same arithmetic (the zero angles' sines and cosines
/// written in), so one sine and cosine are taken instead of three and the result is bit-identical.
Quaternion YawRotation(float yDeg) {
    const double hy = static_cast<double>(yDeg) * (3.14159265358979323846 / 360.0);
    const double sy = std::sin(hy), cy = std::cos(hy);
    constexpr double sx = 0.0, cx = 1.0, sz = 0.0, cz = 1.0;
    const double ax = cy * sx, ay = sy * cx, az = -sy * sx, aw = cy * cx;
    return {static_cast<float>(ax * cz + ay * sz), static_cast<float>(ay * cz - ax * sz),
            static_cast<float>(aw * sz + az * cz), static_cast<float>(aw * cz - az * sz)};
}

/// The y of Quaternion::eulerAngles() (degrees in [0, 360)) by the very same arithmetic, without
/// the two angles the caller does not read.
float YawDegrees(const Quaternion& q) {
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (!(n > 1e-30) || !std::isfinite(n)) return 0.0f;
    qx /= n, qy /= n, qz /= n, qw /= n;
    const double r10 = 2.0 * (qx * qy + qw * qz);
    const double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    double ey;
    if (std::hypot(r10, r11) > 1e-6) {
        const double r02 = 2.0 * (qx * qz + qw * qy);
        const double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);
        ey = std::atan2(r02, r22);
    } else {
        const double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
        const double r20 = 2.0 * (qx * qz - qw * qy);
        ey = std::atan2(-r20, r00);
    }
    double a = std::fmod(ey * (180.0 / 3.14159265358979323846), 360.0);
    if (a < 0.0) a += 360.0;
    const float f = static_cast<float>(a + 0.0); // + 0.0 turns -0 into +0
    return f >= 360.0f ? 0.0f : f;
}

bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof(Vector3)) == 0;
}

bool Live(const engine::Ref<Orvik_WheelCollider>& w) {
    return w && w->isActiveAndEnabled();
}

/// InverseTransformPoint(p).y of `t` (whose world up axis and origin are given): how far a world
/// point sits above the transform's origin along its up axis, in its local units. Without a scale
/// anywhere up the chain the local frame is the world rotation and position, so the walk through
/// the parents comes down to the dot product with the up axis (the same value up to rounding); a
/// scaled chain takes the walk.
float LocalHeight(const engine::Transform& t, const Vector3& up, const Vector3& origin, const Vector3& p) {
    for (const engine::Transform* a = &t; a; a = a->parent()) {
        const Vector3& s = a->localScale();
        if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f) return t.InverseTransformPoint(p).y;
    }
    return Vector3::Dot(p - origin, up);
}

/// Where one car's physics step finds its data, as memory ranges known by address only: never read
/// through, only asked for ahead (a prefetch of memory freed since does nothing).
struct StepMemory {
    static constexpr int kMaxRanges = 56;
    /// A line-aligned address with the range's length less one, in lines (up to 64), in its low bits.
    uint64_t ranges[kMaxRanges];
    int count = 0;

    void add(const void* at, size_t bytes) {
        if (!at || bytes == 0 || count == kMaxRanges) return;
        const auto address = reinterpret_cast<uintptr_t>(at);
        const uintptr_t first = address & ~uintptr_t{63};
        const uintptr_t lines = std::min<uintptr_t>((address + bytes - first + 63) / 64, 64);
        ranges[count++] = first | (lines - 1);
    }
    template <class T> void add(const T* object) { add(object, sizeof(T)); }
    void fetch() const {
        for (int r = 0; r < count; ++r) {
            const char* from = reinterpret_cast<const char*>(ranges[r] & ~uint64_t{63});
            for (uint64_t l = 0, n = (ranges[r] & 63) + 1; l < n; ++l) __builtin_prefetch(from + 64 * l);
        }
    }
};

/// The cars of a physics pass in the order they stepped in the last one. Cars step one after the
/// other, each on its own data scattered over the heap, and the frame between two steps pushes all
/// of it out of the cache: a car would wait for its controller, its wheels, their engine colliders,
/// transforms, body and curves one miss after the other. So each car asks for the memory of a car
/// that steps soon after it (as that car noted it one pass ago) while it does its own work. A car
/// that went or came shifts the places: a few wrong hints, for one pass.
struct StepPass {
    double time = -1.0; ///< fixed time of the pass being run
    size_t next = 0;    ///< place of the next car to step in this pass
    std::vector<StepMemory> cars;
};
thread_local StepPass tStepPass;

} // namespace

size_t Orvik_CarControllerV4::PrefetchNextCar() {
    StepPass& pass = tStepPass;
    const double now = engine::Time::fixedTime();
    if (now != pass.time) {
        pass.time = now;
        pass.next = 0;
    }
    const size_t place = pass.next++;
    // Two places ahead: when the host's memory is busy, lines take longer to come than one car's
    // step lasts. The first car of a pass asks for the second too.
    if (place == 0 && pass.cars.size() > 1) pass.cars[1].fetch();
    if (place + 2 < pass.cars.size()) pass.cars[place + 2].fetch();
    return place;
}

void Orvik_CarControllerV4::NoteStepMemory(size_t place) {
    StepPass& pass = tStepPass;
    if (place >= pass.cars.size()) pass.cars.resize(place + 1);
    StepMemory& m = pass.cars[place];
    m.count = 0;
    // What the step reads, and no more: every line asked for costs memory traffic whether it is
    // used or not. A handle is read at its object pointer only; of a transform (line-aligned) the
    // step reads the second line (owner, flags, cached world pose) and the third (parent, local
    // pose and scale, version), not the name before them nor the matrices after them.
    const auto handle = [&m](const void* identity) { m.add(identity, sizeof(void*)); };
    const auto pose = [&m](const engine::Transform* t, size_t lines) {
        if (t) m.add(reinterpret_cast<const char*>(t) + 64, 64 * lines);
    };
    // Of an object, what leads to its transform and tells whether it is active (its first members).
    const auto object = [&m](const engine::SceneObject& o) {
        m.add(reinterpret_cast<const char*>(&o) + sizeof(engine::Object), 32);
    };
    // The controller up to the end of what its step reads (the rest is per-frame and cold data).
    m.add(this, static_cast<size_t>(reinterpret_cast<const char*>(&comHanded_ + 1) -
                                    reinterpret_cast<const char*>(this)));
    handle(control().get()); // the wheels reach the controller through handles
    object(sceneObject());
    pose(&transform(), 2);
    handle(_rigid.identity());
    if (engine::RigidBody* body = _rigid.get()) {
        m.add(body);
        m.add(body->internalBinding(), 64);
        // (A kinematic body may be riding on another, and reading its Bullet body would work out
        // its pose: not for a hint.)
        if (!body->isKinematic()) m.add(body->internalBody(), 640);
    }
    for (const engine::Ref<engine::Transform>* t : {&COM, &velocityDirection, &steeringDirection}) {
        handle(t->identity());
        pose(t->get(), 2);
    }
    m.add(_allWheelColliders.data(), _allWheelColliders.size() * sizeof(_allWheelColliders[0]));
    m.add(steerAngleCurve.keys.data(), steerAngleCurve.keys.size() * sizeof(steerAngleCurve.keys[0]));
    m.add(engineTorqueCurve.keys.data(), engineTorqueCurve.keys.size() * sizeof(engineTorqueCurve.keys[0]));
    m.add(gears.data(), gears.size() * sizeof(Gear));
    m.add(maxSpeedCache_.gears.data(), maxSpeedCache_.gears.size() * sizeof(Gear));
    // The wheels, for their calls from this step and their own step after it.
    for (const auto& ref : _allWheelColliders) {
        handle(ref.identity());
        const Orvik_WheelCollider* wheel = ref.get();
        if (!wheel) continue;
        m.add(wheel, static_cast<size_t>(static_cast<const char*>(wheel->PerStepEnd()) -
                                         reinterpret_cast<const char*>(wheel)));
        m.add(wheel->audioClip.data(), wheel->audioClip.size() + 1);
        handle(wheel->_wheelCollider.identity());
        // Of the engine collider its authored tuning and run state (the solver's step data).
        if (const engine::WheelCollider* wc = wheel->_wheelCollider.get())
            m.add(reinterpret_cast<const char*>(&wc->suspensionSpring()) -
                      offsetof(engine::WheelSettings, suspensionSpring),
                  sizeof(engine::WheelSettings) + sizeof(engine::WheelRunState));
        object(wheel->sceneObject());
        const engine::Transform& t = wheel->transform();
        pose(&t, 2);
        if (t.parent() && t.parent() != &transform()) pose(t.parent(), 2);
    }
}

void Orvik_CarControllerV4::OnFixedUpdate() {
    const size_t place = PrefetchNextCar();
    // The top speed and the powered count read the wheels in one pass: nothing between them changes the wheel
    // list, a wheel's power flag, its being enabled or its radius.
    float poweredRadius = 0.0f;
    int enabledPowered = 0, powered = 0;
    for (auto& ref : AllWheelColliders()) {
        Orvik_WheelCollider* wheel = ref.get();
        if (!wheel || !wheel->canPower) continue;
        ++powered;
        if (!wheel->isEnabled()) continue;
        poweredRadius += wheel->WheelRadius();
        ++enabledPowered;
    }
    CalculateMaxSpeed(poweredRadius, enabledPowered);

    engine::RigidBody* body = Rigid();
    // 2. Centre-of-mass assist (skipped without a COM marker).
    if (body && COM) {
        const float yaw = Finite(transform().InverseTransformDirection(body->angularVelocity()).y);
        float shift = 0.0f;
        switch (COMAssister) {
        case COMAssisterTypes::Off:
            shift = 0.0f;
            break;
        case COMAssisterTypes::Slight:
            shift = yaw / 10.0f;
            break;
        case COMAssisterTypes::Medium:
            shift = yaw / 5.0f;
            break;
        case COMAssisterTypes::Opposite:
            shift = yaw / -5.0f;
            break;
        }
        const Vector3 local = COM->localPosition();
        const Vector3 centre{local.x + shift, local.y, local.z};
        // Handing the body the very centre it already holds from this assist's last step would
        // only push all its mass properties to the solver again (most steps: the assist is off, or
        // the car does not turn); the hand-over also woke the body, so that is still done.
        if (comHandedTo_ == _rigid.identity() && !body->isKinematic() && SameBits(comHanded_, centre) &&
            SameBits(body->centerOfMass(), centre)) {
            body->WakeUp();
        } else {
            body->setCenterOfMass(centre);
            comHandedTo_ = _rigid.identity();
            comHanded_ = centre;
        }
    }
    speed = body ? Finite(body->velocity().magnitude() * 3.6f) : 0.0f;

    // 4. Torque-curve upkeep. Creation records the engine values as the curve's, so a vehicle whose
    // content stores no curve would never get one from the comparison alone: an empty curve is
    // always built (without it the engine gives no torque at all).
    if (oldEngineTorque == -1.0f) oldEngineTorque = maxEngineTorque;
    if (oldMaxTorqueAtRPM == -1.0f) oldMaxTorqueAtRPM = maxEngineTorqueAtRPM;
    if (oldMinEngineRPM == -1.0f) oldMinEngineRPM = minEngineRPM;
    if (oldMaxEngineRPM == -1.0f) oldMaxEngineRPM = maxEngineRPM;
    if (engineTorqueCurve.length() == 0 ||
        (autoGenerateEngineRPMCurve &&
         (maxEngineTorque != oldEngineTorque || maxEngineTorqueAtRPM != oldMaxTorqueAtRPM ||
          minEngineRPM != oldMinEngineRPM || maxEngineRPM != oldMaxEngineRPM)))
        ReCreateEngineTorqueCurve();

    if (gears.empty()) InitGears();

    poweredWheels = powered;

    Engine();
    Steering();
    Wheels();

    if (canControl) {
        if (automaticClutch) AutomaticClutch();
        if (automaticGear) AutomaticGearbox();
    }

    AntiRollBars();
    CheckGrounded();

    if (useRevLimiter) RevLimiter();
    if (useTurbo) Turbo();
    if (useNOS) NOS();
    if (useFuelConsumption) Fuel();
    if (useEngineHeat) EngineHeat();

    if (steeringHelper) SteerHelper();
    if (tractionHelper) TractionHelper();
    if (angularDragHelper) AngularDragHelper();

    if (ESP) {
        ESPCheck();
    } else {
        ESPAct = false;
        frontSlip = rearSlip = 0.0f;
        underSteering = overSteering = false;
    }

    NoteStepMemory(place);
    if (!body) return;

    // 17. The preset's yaw torque follows the driver's raw steering.
    if (!overrideBehavior && isGrounded) {
        const Orvik_Settings* settings = Settings();
        const Orvik_Settings::BehaviorType* preset = settings ? settings->selectedBehaviorType() : nullptr;
        if (preset && preset->applyRelativeTorque) {
            float s = inputs ? Finite(inputs->steerInput) : 0.0f;
            if (ForwardVelocity() < 0.0f) s = -s;
            body->AddRelativeTorque({0.0f, 1.5f * s, 0.0f}, engine::ForceMode::Acceleration);
        }
    }

    // Downforce grows with speed, at the centre of mass. It presses the tyres onto the ground,
    // so it acts only while a wheel touches it: along the body's down axis, a tumbling car in the
    // air would be pushed faster and faster by its own speed.
    if (isGrounded) {
        const Vector3 force = -transform().up() * (speed * downForce);
        const Vector3 at = COM ? COM->position() : body->worldCenterOfMass();
        if (Finite(force) && Finite(at)) body->AddForceAtPosition(force, at);
    }
    AirDrag(*body);
}

void Orvik_CarControllerV4::AirDrag(engine::RigidBody& body) {
    // Quadratic drag, integrated implicitly for the step so that no content value or body mass
    // can reverse the velocity: v' = v / (1 + airDrag·|v|·dt / m).
    if (!(airDrag > 0.0f) || !std::isfinite(airDrag)) return;
    const Vector3 v = body.velocity();
    const float s = v.magnitude();
    const float m = body.mass();
    const float dt = engine::Time::fixedDeltaTime();
    if (!(s > 0.0f) || !std::isfinite(s) || !(m > 0.0f) || !(dt > 0.0f)) return;
    const float shrink = 1.0f / (1.0f + airDrag * s * dt / m);
    const Vector3 force = v * ((shrink - 1.0f) * m / dt);
    if (Finite(force)) body.AddForce(force);
}

void Orvik_CarControllerV4::Steering() {
    switch (steeringType) {
    case SteeringType::Curve:
        if (steerAngleCurve.length() > 0) steerAngle = Finite(steerAngleCurve.Evaluate(speed), steerAngle);
        break;
    case SteeringType::Simple: {
        // At or below a zero blend speed the car is always "at high speed".
        const float fraction = highspeedsteerAngleAtspeed > 0.0f ? speed / highspeedsteerAngleAtspeed : 1.0f;
        steerAngle =
            Finite(engine::Lerp(orgSteerAngle, highspeedsteerAngle, Finite(fraction, 1.0f)), orgSteerAngle);
        break;
    }
    case SteeringType::Constant:
        steerAngle = orgSteerAngle;
        break;
    }
}

void Orvik_CarControllerV4::Wheels() {
    // Nothing in the loop moves the engine speed: the curve is read once, by the first powered wheel.
    float curve = 0.0f;
    bool curveRead = false;
    for (auto& ref : AllWheelColliders()) {
        Orvik_WheelCollider* wheel = ref.get();
        if (!wheel) continue;
        engine::WheelCollider* wc = wheel->WheelCollider();

        if (wheel->canPower) {
            if (!curveRead) {
                curve = CurveTorque();
                curveRead = true;
            }
            wheel->ApplyMotorTorque(DriveTorque(wheel->powerMultiplier, curve));
        }
        if (wheel->canSteer) wheel->ApplySteering(steerInput * wheel->steeringMultiplier, steerAngle);

        // 3. Brakes: the handbrake wins over the pedal; a wheel outside either keeps its torque.
        if (handbrakeInput > 0.5f) {
            if (wheel->canHandbrake)
                wheel->ApplyBrakeTorque(brakeTorque * handbrakeInput * wheel->handbrakeMultiplier);
        } else if (brakeInput >= 0.05f) {
            if (wheel->canBrake) wheel->ApplyBrakeTorque(brakeTorque * brakeInput * wheel->brakingMultiplier);
        } else if (!ESPAct && wc) {
            wc->setBrakeTorque(0.0f); // stability control keeps its own brake torques
        }

        if (wc && !wheel->canPower) wc->setMotorTorque(0.0f);
        if (wc && !wheel->canBrake) wc->setBrakeTorque(0.0f);
        if (!wheel->canSteer) wheel->ApplySteering(0.0f, 0.0f);
    }
}

void Orvik_CarControllerV4::AntiRollBars() {
    engine::RigidBody* body = Rigid();
    if (!body || !FrontLeftWheelCollider || !FrontRightWheelCollider || !RearLeftWheelCollider ||
        !RearRightWheelCollider)
        return;
    // Asleep, the body rests on the contacts it fell asleep on: the bars' push is part of that rest.
    if (body->IsSleeping()) return;
    Orvik_WheelCollider& fl = *FrontLeftWheelCollider;
    Orvik_WheelCollider& fr = *FrontRightWheelCollider;
    Orvik_WheelCollider& rl = *RearLeftWheelCollider;
    Orvik_WheelCollider& rr = *RearRightWheelCollider;

    // Each wheel's suspension travel: 1 in the air, else how far the contact sits below the fully
    // compressed point as a fraction of the travel (0 for a wheel without travel); for a grounded
    // wheel also its up axis and position. Read once: each wheel sits in two bars.
    struct Corner {
        bool grounded = false;
        float travel = 1.0f;
        float distance = 0.0f; ///< m of travel
        Vector3 up{}, at{};
        float inverseMass = -1.0f; ///< 1/kg along up at `at`, taken when a bar first needs it
    };
    engine::WheelHit hit;
    auto corner = [&hit](Orvik_WheelCollider& w) {
        Corner c;
        engine::WheelCollider* wc = w.WheelCollider();
        c.grounded = wc && wc->GetGroundHit(hit);
        if (!c.grounded) return c;
        const engine::Transform& t = w.transform();
        c.up = t.up();
        c.at = t.position();
        const float distance = wc->suspensionDistance();
        c.distance = std::isfinite(distance) ? distance : 0.0f;
        if (!(distance > 1e-4f) || !std::isfinite(distance))
            c.travel = 0.0f;
        else
            c.travel = Finite((-LocalHeight(t, c.up, c.at, hit.point) - wc->radius()) / distance);
        return c;
    };
    Corner cFL = corner(fl), cFR = corner(fr), cRL = corner(rl), cRR = corner(rr);

    // A grounded wheel `a` is pushed down by F along its up axis and `b` lifted by it.
    struct Push {
        Vector3 force, at;
    };
    Push pushes[8];
    int count = 0;
    // A bar is a spring between two corners, pushed explicitly once per step: it stays stable only
    // while k·dt²·(K_a + K_b) < 1 (K the body's inverse effective mass along a corner's up axis, k
    // the bar's stiffness per metre of travel difference), so a stiffer bar pushes no harder than
    // that stiffness would. Ordinary bars are far below the bound.
    const float dt = engine::Time::fixedDeltaTime();
    const float invM = body->mass() > 0.0f ? 1.0f / body->mass() : 0.0f;
    const Vector3 inertia = body->inertiaTensor();
    const Quaternion toBody = Quaternion::Inverse(body->rotation());
    const Vector3 centre = body->worldCenterOfMass();
    // Taken once per corner (each sits in two bars).
    auto inverseMass = [&](Corner& c) {
        if (c.inverseMass >= 0.0f) return c.inverseMass;
        const Vector3 arm = toBody * Vector3::Cross(c.at - centre, c.up);
        float k = invM;
        if (inertia.x > 0) k += arm.x * arm.x / inertia.x;
        if (inertia.y > 0) k += arm.y * arm.y / inertia.y;
        if (inertia.z > 0) k += arm.z * arm.z / inertia.z;
        c.inverseMass = k;
        return k;
    };
    auto pair = [&](Corner& a, Corner& b, float F) {
        if (!std::isfinite(F)) return;
        // A bar without a push (equal travel, or no stiffness) has nothing to bound.
        if (dt > 0.0f && F != 0.0f) {
            const float gap = std::fabs(a.travel * a.distance - b.travel * b.distance); // m
            const float K = inverseMass(a) + inverseMass(b);
            if (K > 0.0f) {
                const float bound = gap / (dt * dt * K);
                if (std::fabs(F) > bound) F = std::copysign(bound, F);
            }
        }
        if (a.grounded) pushes[count++] = {a.up * -F, a.at};
        if (b.grounded) pushes[count++] = {b.up * F, b.at};
    };
    if (Live(FrontLeftWheelCollider) && Live(FrontRightWheelCollider))
        pair(cFL, cFR, (cFL.travel - cFR.travel) * antiRollFrontHorizontal);
    if (Live(RearLeftWheelCollider) && Live(RearRightWheelCollider))
        pair(cRL, cRR, (cRL.travel - cRR.travel) * antiRollRearHorizontal);
    if (Live(FrontLeftWheelCollider) && Live(RearLeftWheelCollider))
        pair(cFL, cRL, (cFL.travel - cRL.travel) * antiRollVertical);
    if (Live(FrontRightWheelCollider) && Live(RearRightWheelCollider))
        pair(cFR, cRR, (cFR.travel - cRR.travel) * antiRollVertical);

    // The pushes of a step act together: their sum at the centre of mass plus the sum of their
    // moments about it loads the body as the pushes one after another do, with one force and one
    // torque call instead of two of each per push. Each push wakes the body, a zero one too, and so
    // do the summed calls. A push the body would refuse (not finite) goes in on its own, so the body
    // reports it as before.
    Vector3 force{}, torque{};
    bool any = false;
    Vector3 com{};
    for (int i = 0; i < count; ++i) {
        const Push& p = pushes[i];
        if (!Finite(p.force) || !Finite(p.at)) {
            body->AddForceAtPosition(p.force, p.at);
            continue;
        }
        if (!any) com = body->worldCenterOfMass();
        force += p.force;
        torque += Vector3::Cross(p.at - com, p.force);
        any = true;
    }
    if (!any) return;
    body->AddForce(force);
    body->AddTorque(torque);
}

void Orvik_CarControllerV4::CheckGrounded() {
    bool grounded = false;
    for (auto& wheel : AllWheelColliders()) {
        if (!wheel) continue;
        if (engine::WheelCollider* wc = wheel->WheelCollider(); wc && wc->isGrounded()) grounded = true;
    }
    isGrounded = grounded;
}

void Orvik_CarControllerV4::SteerHelper() {
    engine::RigidBody* body = Rigid();
    if (!isGrounded || !FrontLeftWheelCollider || !body) return;

    // 1. The direction markers, created on first use.
    if (!steeringDirection || !velocityDirection) {
        auto make = [&](const char* name, const Vector3& at) {
            engine::SceneObject* o = engine::SceneObject::Create(name);
            o->transform().SetParent(&transform(), false);
            o->transform().setLocalPosition(at);
            o->transform().setLocalRotation(Quaternion::identity());
            o->transform().setLocalScale({0.1f, 0.1f, 3.0f});
            return &o->transform();
        };
        if (!steeringDirection) steeringDirection = make("Steering Direction", {1.0f, 2.0f, 0.0f});
        if (!velocityDirection) velocityDirection = make("Velocity Direction", {-1.0f, 2.0f, 0.0f});
        return;
    }

    // 2. Only with every wheel on the ground.
    for (auto& wheel : AllWheelColliders())
        if (wheel && wheel->wheelHit.point.sqrMagnitude() == 0.0f) return;

    const float forward = Finite(ForwardVelocity());
    velocityAngle = Finite(body->angularVelocity().y * Clamp(forward, -1.0f, 1.0f) * kRad2Deg);
    const Quaternion target = YawRotation(Clamp(velocityAngle / 3.0f, -45.0f, 45.0f));
    velocityDirection->setLocalRotation(
        Quaternion::Lerp(velocityDirection->localRotation(), target, engine::Time::fixedDeltaTime() * 20.0f));
    const engine::WheelCollider* frontLeft = FrontLeftWheelCollider->WheelCollider();
    const float wheelSteer = frontLeft ? frontLeft->steerAngle() : 0.0f;
    steeringDirection->setLocalRotation(YawRotation(Finite(wheelSteer)));

    // 6. Signed angle between where the wheels point and where the car goes.
    const Quaternion qs = steeringDirection->localRotation(), qv = velocityDirection->localRotation();
    const float dot = std::fabs(Quaternion::Dot(qs, qv));
    float a = dot > 0.999999f ? 0.0f : 2.0f * std::acos(std::min(dot, 1.0f)) * kRad2Deg;
    if (!(qs.y > qv.y)) a = -a;

    // A change of the yaw rate, given per 0.02 s step (the step the presets are tuned at) and
    // scaled to the step that runs: as a change per step it turned the car harder the more often
    // the step ran (a 7 % smaller circle at 200 Hz than at 30 Hz).
    constexpr float kTunedStep = 0.02f; // s
    const float stepShare = engine::Time::fixedDeltaTime() / kTunedStep;
    body->AddRelativeTorque(
        {0.0f, a * Clamp(forward, -10.0f, 10.0f) / 1000.0f * steerHelperAngularVelStrength * stepShare, 0.0f},
        engine::ForceMode::VelocityChange);

    // The velocity follows part of the heading change.
    const float yaw = YawDegrees(transform().rotation());
    if (std::fabs(oldRotation - yaw) < 10.0f) {
        const float turn = (yaw - oldRotation) * steerHelperLinearVelStrength * 0.5f;
        if (std::isfinite(turn))
            body->setVelocity(Quaternion::AngleAxis(turn, Vector3::up()) * body->velocity());
    }
    oldRotation = yaw;
}

void Orvik_CarControllerV4::TractionHelper() {
    engine::RigidBody* body = Rigid();
    if (!isGrounded || !FrontLeftWheelCollider || !FrontRightWheelCollider || !body) return;

    const Vector3 up = transform().up();
    Vector3 v = Vector3::ProjectOnPlane(body->velocity(), up);
    v = v.magnitude() > 1e-5f ? v / v.magnitude() : Vector3::zero();
    angle =
        Finite(-std::asin(Clamp(Vector3::Dot(Vector3::Cross(transform().forward(), v), up), -1.0f, 1.0f)));
    angularVelo = Finite(body->angularVelocity().y);

    // 4. Less side grip on a front wheel steered against the slide.
    for (Orvik_WheelCollider* wheel : {FrontLeftWheelCollider.get(), FrontRightWheelCollider.get()}) {
        engine::WheelCollider* wc = wheel->WheelCollider();
        const float steer = wc ? wc->steerAngle() : 0.0f;
        wheel->tractionHelpedSidewaysStiffness =
            angle * steer < 0.0f ? 1.0f - Clamp01(tractionHelperStrength * std::fabs(angularVelo)) : 1.0f;
    }
}

void Orvik_CarControllerV4::AngularDragHelper() {
    if (engine::RigidBody* body = Rigid())
        body->setAngularDrag(10.0f * Clamp01(Finite(speed * angularDragHelperStrength / 1000.0f)));
}

void Orvik_CarControllerV4::ESPCheck() {
    if (ESPBroken) {
        ESPAct = false;
        frontSlip = rearSlip = 0.0f;
        underSteering = overSteering = false;
        return;
    }
    if (!FrontLeftWheelCollider || !FrontRightWheelCollider || !RearLeftWheelCollider ||
        !RearRightWheelCollider)
        return;
    frontSlip =
        FrontLeftWheelCollider->wheelSlipAmountSideways + FrontRightWheelCollider->wheelSlipAmountSideways;
    rearSlip =
        RearLeftWheelCollider->wheelSlipAmountSideways + RearRightWheelCollider->wheelSlipAmountSideways;
    underSteering = std::fabs(frontSlip) >= ESPThreshold;
    overSteering = std::fabs(rearSlip) >= ESPThreshold;
    ESPAct = underSteering || overSteering;
}

void Orvik_CarControllerV4::SteeringAssistance() {
    float sum = 0.0f;
    int count = 0;
    for (auto& wheel : AllWheelColliders()) {
        if (!wheel) continue;
        sum += Finite(wheel->wheelSlipAmountSideways);
        ++count;
    }
    const float avg = count > 0 ? sum / static_cast<float>(count) : 0.0f;

    // 2. Less steering the more the tyres slide; past a full slide the wheels point along it.
    if (useSteeringLimiter) {
        const float m = Clamp(1.0f - std::fabs(avg), -1.0f, 1.0f);
        if (m > 0.0f)
            steerInput = Clamp(steerInput, -m, m);
        else
            steerInput = avg >= 0.0f ? std::fabs(m) : -std::fabs(m);
    }
    if (useCounterSteering) counterSteerInput = Finite(counterSteeringFactor * driftAngle);
}

void Orvik_CarControllerV4::CheckCOMPosition() {
    if (!COM) return;
    const engine::Bounds b = Orvik_GetBounds::GetBounds(transform());
    const Vector3 size = b.size();
    COM->setPosition(b.center);
    COM->setPosition(COM->position() - transform().up() * (size.y / 5.0f) +
                     transform().forward() * (size.z / 35.0f));
}
