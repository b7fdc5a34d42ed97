#pragma once
// A wheel with suspension and tyre, riding on the rigid body above it (the nearest RigidBody
// among the object's ancestors, itself included). Not a Bullet vehicle: the cast, suspension,
// tyre model and spin are solved here, every physics step before the body step.
//
// Geometry. The wheel object's origin is the top of the suspension travel; its up axis is the
// suspension axis, its forward axis (turned by steerAngle about up, positive to the right) the
// rolling direction. Each step a ray (not a swept wheel: kerbs are met at the contact point only)
// runs from the origin down -up over suspensionDistance + radius, ignoring the body's own
// colliders, all triggers and layers the wheel's layer does not collide with. Boxes are hit
// analytically, other shapes by Bullet's exact (GJK) ray test; an origin inside a box counts as
// fully compressed. The wheel centre sits `radius` above the hit, at most suspensionDistance below
// the origin (fully extended, also when airborne) and never above the origin.
//
// Suspension. extension x = distance from origin to centre (0..suspensionDistance); the spring's
// rest point is x_t = targetPosition × suspensionDistance (targetPosition 1 = fully extended, 0 =
// fully compressed). The strut's spring and damper give the force along the suspension axis
//     F = spring × (x_t − x) + damper × compression speed,   never pulling,
// so a body of mass m on four equal wheels settles at the compression (sd − x_t) + m·g / (4k).
// The ground takes that force through the contact: it pushes along the contact normal n with
// F / (n·up), so that its share along the strut is F (the rest is carried by the suspension's
// links, as in a real car: a parked car on flat ground is pushed straight up however the body
// pitches). The compression speed is the rate of change of x, measured relative to the ground
// point along the normal (−v_n / (n·up)), so forward speed of a pitched body does not leak into
// it. The spring and damper are solved implicitly, as a soft constraint: the force is the one
// consistent with the compression and compression speed at the END of the step, which is stable
// for any positive stiffness and damping at any step. At full compression a hard one-sided stop
// takes over (the wheel centre never rises above the origin; what is already past it is pushed
// out over a few steps). Suspension and tyre forces act at the point forceAppPointDistance above
// the contact point (along up). sprungMass = body mass / number of live wheels on the body.
//
// Tyre. At the contact the forward direction is the wheel's forward projected on the ground
// plane, sideways = cross(normal, forward) (the wheel's +x). With v the velocity of the contact
// relative to the ground (v_long along forward, v_lat sideways), ω the spin (rad/s), R the radius
// and D = max(|v_long|, 1 m/s):
//     forward slip  s_x = (ω R − v_long) / D   (> 0 driving, < 0 braking, −1 locked)
//     sideways slip s_y = v_lat / D            (tangent of the slip angle; > 0 when the patch
//                                               moves toward the wheel's +x)
// Force magnitudes are curve(|s|) × stiffness × load (load = the normal force), opposing the
// slip. The curve rises from (0, 0) to (extremumSlip, extremumValue) (a quadratic with zero slope
// at the extremum), blends smoothly to (asymptoteSlip, asymptoteValue) and stays there. The two
// forces are then held inside the friction ellipse whose half-axes are each curve's peak × load.
// When the ground is a dynamic body the contact is between two bodies: the ground's response at
// the point enters the solve and it receives the opposite of every impulse the car gets.
//
// Spin and solve. Slip forces are stiff (a light wheel at low speed reacts within a fraction of
// a step), so the step is solved implicitly: the tyre impulse of a step is the one consistent with
// the slip at the END of the step, given the motor torque, the brake (a friction torque of at
// most brakeTorque that can stop the wheel exactly but never reverse it), the wheel's damping
// (wheelDampingRate, N·m per rad/s), the wheel's inertia (½·mass·R²) and the body's response at
// the contact point (its full inverse mass matrix). Each wheel's equation is monotone in the
// impulse (slope >= 1) and is solved by Newton's method kept inside a bracket; where the curve
// falls past its extremum the solve uses the extremum value and the real (lower) force is
// applied, so spinning wheels spin up as they should. An anti-lock limit (antiLockSlip) is part of
// the same solve: the brake's torque is what it takes to hold the braking slip at the END of the
// step at the limit when full braking would pass it (the limit of a modulator that releases the
// brake whenever the slip reaches it, however short its cycle), so braking does not depend on how
// often the step looks at the slip. Traction control (setTractionControl) is solved the same
// way, from the slip at the end of the step. The wheels of one body are solved together
// in PhysicsWorld::wheelSolverPasses Gauss-Seidel passes whose order alternates (first to last,
// then last to first), so no wheel has the last word and a symmetric car goes straight.
//
// Low-speed regime. While the contact and the wheel surface move slower than 0.3 m/s at the start
// of the step (and, once stuck, until they exceed 0.6 m/s) the tyre is a Coulomb friction contact
// instead of a slip curve: it removes the slip velocity of the step outright, with an impulse
// bounded by the peak force (μ·load), and restores the slip distance accumulated since the tyre
// stuck (20 % per step). A car that its tyres can hold is therefore held at any step size, a
// braked parked car neither creeps nor jitters, and a free-rolling one still rolls.
//
// Sleep. A body whose wheels all stick, with no motor torque, and whose velocity Bullet finds
// below its sleeping thresholds may fall asleep; its wheels then keep their last contact and the
// solve skips it. Any change of a wheel's motor torque, brake torque or steer angle wakes it, as
// do contacts and forces (RigidBody).
//
// Airborne, the hit is cleared (all zero) and only motor, brake and damping act on the spin.
//
// Bad values: negative radius / mass / suspensionDistance / spring / damper, a zero suspension
// distance, NaN or infinite torques or angles are refused (setters) or replaced by the last good
// value (fields written directly), each with one log line per wheel and kind.
#include "engine/assets/Reflection.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"

#include <cstdint>

namespace engine {

class RigidBody;

/// Friction against slip: rises to (extremumSlip, extremumValue), settles at (asymptoteSlip,
/// asymptoteValue). Values are multiples of the load (friction coefficients before stiffness).
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    /// Curve value at |slip| (stiffness not applied).
    float Evaluate(float slip) const;
    /// Largest value of the curve (stiffness not applied).
    float Peak() const;
    static void Describe(Fields<WheelFrictionCurve>& f);
};

/// Spring and damper of a suspension or a joint. targetPosition: for wheels the rest point along
/// the travel (1 fully extended, 0 fully compressed); for hinges the target angle in degrees.
struct JointSpring {
    float spring = 0.0f; ///< N/m (N·m/rad for hinges)
    float damper = 0.0f; ///< N·s/m (N·m·s/rad)
    float targetPosition = 0.0f;
    static void Describe(Fields<JointSpring>& f);
};

/// Ground contact of a wheel; every member zero / empty while airborne.
struct WheelHit {
    Vector3 point;       ///< world contact point
    Vector3 normal;      ///< ground normal
    Vector3 forwardDir;  ///< rolling direction on the ground
    Vector3 sidewaysDir; ///< wheel's +x on the ground
    float force = 0.0f;  ///< suspension force, N
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Ref<Collider> collider;
    static void Describe(Fields<WheelHit>& f);
};

/// Authored tuning of a wheel: the content fields (the setters of WheelCollider validate them).
struct WheelSettings {
    float radius = 0.5f;                ///< m, > 0
    float mass = 20.0f;                 ///< kg, > 0; the spin inertia is ½·mass·radius²
    float wheelDampingRate = 0.25f;     ///< N·m per rad/s of spin, >= 0
    float suspensionDistance = 0.3f;    ///< m of travel, > 0
    float forceAppPointDistance = 0.0f; ///< m above the contact point where the forces act
    JointSpring suspensionSpring{35000.0f, 4500.0f, 0.5f}; ///< N/m, N·s/m, target 0..1 of the travel
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};   ///< slip ratio → μ
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; ///< tan(slip angle) → μ
};

/// What the driver sets each step and what the solver changes.
struct WheelRunState {
    // inputs
    float motorTorque = 0.0f;      ///< N·m, signed; positive drives forward
    float brakeTorque = 0.0f;      ///< N·m, >= 0
    float steerAngle = 0.0f;       ///< degrees, positive to the right
    float antiLockSlip = -1.0f;    ///< largest braking slip the brake may cause (< 0: no anti-lock)
    float tractionSlip = -1.0f;    ///< traction control: driving slip past which the torque is cut (< 0: off)
    float tractionStrength = 0.0f; ///< traction control: the cut's gain k (torque × (1 − k·slip)²)
    // solver state
    float omega = 0.0f;     ///< spin, rad/s
    float spinAngle = 0.0f; ///< degrees, wrapped to 0..360
    float extension = 0.3f; ///< m from the origin down to the wheel centre
    bool grounded = false;
    WheelHit hit;
    float sprungMass = 0.0f;            ///< kg: body mass / live wheels on it
    bool sticking = false;              ///< low-speed (Coulomb) regime last step
    float stickX = 0.0f, stickY = 0.0f; ///< m of slip since the tyre stuck, forward and sideways
    float lastP = 0.0f, lastQ = 0.0f;   ///< N·s, tyre impulses of the last step (first guess of the solve)
    float lastMotor = 0.0f, lastBrake = 0.0f, lastSteer = 0.0f; ///< inputs of the last solve (wake on change)
    bool antiLocked = false;  ///< the anti-lock held the brake back in the last step
    bool tractionCut = false; ///< traction control cut the motor torque in the last step
};

class WheelCollider : public Collider {
public:
    WheelCollider();
    ~WheelCollider() override;
    std::string_view typeName() const override { return "WheelCollider"; }
    static void Describe(Fields<WheelCollider>& f);

    // --- authored tuning ---
    float radius() const { return settings_.radius; }
    void setRadius(float metres); ///< > 0
    float mass() const { return settings_.mass; }
    void setMass(float kg); ///< > 0
    float wheelDampingRate() const { return settings_.wheelDampingRate; }
    void setWheelDampingRate(float nmPerRadPerSecond); ///< >= 0
    float suspensionDistance() const { return settings_.suspensionDistance; }
    void setSuspensionDistance(float metres); ///< > 0
    const JointSpring& suspensionSpring() const { return settings_.suspensionSpring; }
    void setSuspensionSpring(const JointSpring& s); ///< spring, damper >= 0; target clamped 0..1
    float forceAppPointDistance() const { return settings_.forceAppPointDistance; }
    void setForceAppPointDistance(float metres);
    const WheelFrictionCurve& forwardFriction() const { return settings_.forwardFriction; }
    void setForwardFriction(const WheelFrictionCurve& c);
    const WheelFrictionCurve& sidewaysFriction() const { return settings_.sidewaysFriction; }
    void setSidewaysFriction(const WheelFrictionCurve& c);

    // --- per-step inputs ---
    float motorTorque() const { return state_.motorTorque; }
    void setMotorTorque(float nm); ///< signed; positive drives forward
    float brakeTorque() const { return state_.brakeTorque; }
    void setBrakeTorque(float nm); ///< magnitude; negative values count as their magnitude
    float steerAngle() const { return state_.steerAngle; }
    void setSteerAngle(float degrees); ///< positive to the right; never clamped
    /// Anti-lock: the brake lets go exactly as far as keeps the wheel's braking slip within this
    /// magnitude (a modulator that holds the slip at the limit instead of locking); < 0 turns it off.
    float antiLockSlip() const { return state_.antiLockSlip; }
    void setAntiLockSlip(float slip);
    /// True when the anti-lock held the brake back in the last step.
    bool antiLocked() const { return state_.antiLocked; }
    /// Traction control of a forward driving torque: past a driving slip of `slip` the torque is
    /// motorTorque × max(0, 1 − strength·s)², with s the slip at the end of the step (solved with
    /// the spin; where the cut's jump at `slip` would leave the wheel on neither side, the torque is
    /// what holds the slip there). `slip` < 0 turns it off.
    void setTractionControl(float slip, float strength);
    float tractionSlip() const { return state_.tractionSlip; }
    /// True when traction control cut the motor torque in the last step.
    bool tractionCut() const { return state_.tractionCut; }

    // --- state ---
    /// Signed revolutions per minute; positive rolls forward.
    float rpm() const { return state_.omega * 60.0f / (2.0f * kPi); }
    /// Sets the spin (tests, tools, replays).
    void setRpm(float rpm);
    bool isGrounded() const { return state_.grounded; }
    /// Fills `hit` and returns true when grounded; otherwise clears it and returns false.
    bool GetGroundHit(WheelHit& hit) const;
    /// Wheel centre and rotation (object rotation × steer about up × spin about right).
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    RigidBody* attachedRigidbody() const;
    float sprungMass() const { return state_.sprungMass; }
    /// Current compression from full extension, metres (0 airborne).
    float compression() const { return settings_.suspensionDistance - state_.extension; }

    void internalActivate() override;
    void internalDeactivate() override;
    btCollisionShape* internalCreateShape(const Vector3&, Vector3&, Quaternion&) override { return nullptr; }
    bool internalShapeChanged() const override { return false; }
    float internalVolume(const Vector3&, Vector3& c) const override {
        c = {};
        return 0.0f;
    }

    // --- used by the physics world's wheel solve ---
    struct Solve; ///< per-step scratch, see WheelCollider.cpp
    void internalSanitize();
    /// Asks for the solve's memory ahead of use, one link of the chain at a time: the wheel itself
    /// (its scene object link and the solve's fields), then its scene object, then its transform.
    void internalPrefetch() const {
        const char* from = reinterpret_cast<const char*>(this);
        const char* to = reinterpret_cast<const char*>(&body_ + 1);
        for (; from < to; from += 64) __builtin_prefetch(from);
    }
    void internalPrefetchObject() const {
        const char* o = reinterpret_cast<const char*>(&sceneObject());
        __builtin_prefetch(o);
        __builtin_prefetch(o + 64);
    }
    void internalPrefetchTransform() const {
        // The parent link and flags on the second line, the local and world pose on the third.
        const char* t = reinterpret_cast<const char*>(&transform());
        __builtin_prefetch(t + 64);
        __builtin_prefetch(t + 128);
    }
    RigidBody* internalBody() const { return body_; }
    void internalSetBody(RigidBody* b) {
        body_ = b;
        sanitized_ = false;
    }
    void internalSetSprungMass(float m) { state_.sprungMass = m; }

private:
    friend class WheelSolver;
    bool warn(uint32_t bit, const char* what) const;

    WheelSettings settings_;
    WheelRunState state_;
    RigidBody* body_ = nullptr;
    // GetWorldPose: sines and cosines of the half spin and steer angles they were taken for
    mutable float poseSpin_ = 0.0f, poseSteer_ = 0.0f;
    mutable double poseSx_ = 0.0, poseCx_ = 1.0, poseSy_ = 0.0, poseCy_ = 1.0;
    mutable uint32_t warned_ = 0;  ///< kinds of bad value already reported
    uint32_t sanitizedFields_ = 0; ///< field-write epoch of the last range check
    bool sanitized_ = false;       ///< checked since it was attached or went live
};

} // namespace engine
