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
// fully compressed). Force along the wheel's up axis, never pulling:
//     F = max(0, spring × (x_t − x) + damper × compression speed)
// so a body of mass m on four equal wheels settles at the compression (sd − x_t) + m·g / (4k).
// The compression speed is measured from the body's velocity at the wheel relative to the ground.
// Suspension and tyre forces act at the point forceAppPointDistance above the contact point
// (along up). sprungMass = body mass / number of live wheels on the body.
//
// Tyre. At the contact the forward direction is the wheel's forward projected on the ground
// plane, sideways = cross(normal, forward) (the wheel's +x). With v the velocity of the contact
// relative to the ground (v_long along forward, v_lat sideways), ω the spin (rad/s), R the radius
// and D = max(|v_long|, 1 m/s):
//     forward slip  s_x = (ω R − v_long) / D   (> 0 driving, < 0 braking, −1 locked)
//     sideways slip s_y = v_lat / D            (tangent of the slip angle; > 0 when the patch
//                                               moves toward the wheel's +x)
// Force magnitudes are curve(|s|) × stiffness × load (load = suspension force), opposing the
// slip. The curve rises from (0, 0) to (extremumSlip, extremumValue) (a quadratic with zero slope
// at the extremum), blends smoothly to (asymptoteSlip, asymptoteValue) and stays there. The two
// forces are then held inside the friction ellipse whose half-axes are each curve's peak × load.
//
// Spin and solve. Slip forces are stiff (a light wheel at low speed reacts within a fraction of
// a step), so the step is solved implicitly: the tyre impulse of a step is the one consistent with
// the slip at the END of the step, given the motor torque, the brake (a friction torque of at
// most brakeTorque that can stop the wheel exactly but never reverse it), the wheel's damping
// (wheelDampingRate, N·m per rad/s), the wheel's inertia (½·mass·R²) and the body's response at
// the contact point (its full inverse mass matrix). Each wheel's equation is monotone in the
// impulse (slope >= 1) and is solved by Newton's method kept inside a bracket; where the curve
// falls past its extremum the solve uses the extremum value and the real (lower) force is
// applied, so spinning wheels spin up as they should. The wheels of one body are solved together
// in PhysicsWorld::wheelSolverPasses Gauss-Seidel passes (2 by default).
//
// Low-speed regime. Below 0.3 m/s of contact speed and wheel surface speed the tyre is a static
// friction contact instead of a slip curve: it removes the slip velocity of the step outright
// (a closed-form impulse), up to the peak force, and restores the slip distance accumulated
// since the tyre stuck (20 % per step). A braked parked car therefore neither creeps nor jitters, and a
// free-rolling one still rolls. The body's predicted velocity (its gravity and the forces already added this
// step included) is what the tyre cancels.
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

class WheelCollider : public Collider {
public:
    WheelCollider();
    ~WheelCollider() override;
    std::string_view typeName() const override { return "WheelCollider"; }
    static void Describe(Fields<WheelCollider>& f);

    // --- authored tuning ---
    float radius() const { return radius_; }
    void setRadius(float metres); ///< > 0
    float mass() const { return mass_; }
    void setMass(float kg); ///< > 0
    float wheelDampingRate() const { return wheelDampingRate_; }
    void setWheelDampingRate(float nmPerRadPerSecond); ///< >= 0
    float suspensionDistance() const { return suspensionDistance_; }
    void setSuspensionDistance(float metres); ///< > 0
    const JointSpring& suspensionSpring() const { return suspensionSpring_; }
    void setSuspensionSpring(const JointSpring& s); ///< spring, damper >= 0; target clamped 0..1
    float forceAppPointDistance() const { return forceAppPointDistance_; }
    void setForceAppPointDistance(float metres);
    const WheelFrictionCurve& forwardFriction() const { return forwardFriction_; }
    void setForwardFriction(const WheelFrictionCurve& c);
    const WheelFrictionCurve& sidewaysFriction() const { return sidewaysFriction_; }
    void setSidewaysFriction(const WheelFrictionCurve& c);

    // --- per-step inputs ---
    float motorTorque() const { return motorTorque_; }
    void setMotorTorque(float nm); ///< signed; positive drives forward
    float brakeTorque() const { return brakeTorque_; }
    void setBrakeTorque(float nm); ///< magnitude; negative values count as their magnitude
    float steerAngle() const { return steerAngle_; }
    void setSteerAngle(float degrees); ///< positive to the right; never clamped

    // --- state ---
    /// Signed revolutions per minute; positive rolls forward.
    float rpm() const { return omega_ * 60.0f / (2.0f * kPi); }
    /// Sets the spin (tests, tools, replays).
    void setRpm(float rpm);
    bool isGrounded() const { return grounded_; }
    /// Fills `hit` and returns true when grounded; otherwise clears it and returns false.
    bool GetGroundHit(WheelHit& hit) const;
    /// Wheel centre and rotation (object rotation × steer about up × spin about right).
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    RigidBody* attachedRigidbody() const;
    float sprungMass() const { return sprungMass_; }
    /// Current compression from full extension, metres (0 airborne).
    float compression() const { return suspensionDistance_ - extension_; }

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
    RigidBody* internalBody() const { return body_; }
    void internalSetBody(RigidBody* b) { body_ = b; }
    void internalSetSprungMass(float m) { sprungMass_ = m; }

private:
    friend class WheelSolver;
    bool warn(uint32_t bit, const char* what) const;

    // authored
    float radius_ = 0.5f;
    float mass_ = 20.0f;
    float wheelDampingRate_ = 0.25f;
    float suspensionDistance_ = 0.3f;
    float forceAppPointDistance_ = 0.0f;
    JointSpring suspensionSpring_{35000.0f, 4500.0f, 0.5f};
    WheelFrictionCurve forwardFriction_{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction_{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    // inputs
    float motorTorque_ = 0.0f;
    float brakeTorque_ = 0.0f;
    float steerAngle_ = 0.0f;
    // live state
    float omega_ = 0.0f;     ///< rad/s
    float spinAngle_ = 0.0f; ///< degrees, wrapped to 0..360
    float extension_ = 0.3f; ///< metres below the origin
    bool grounded_ = false;
    WheelHit hit_;
    float sprungMass_ = 0.0f;
    bool sticking_ = false;               ///< low-speed regime last step
    float stickX_ = 0.0f, stickY_ = 0.0f; ///< slip distances since the tyre stuck, metres
    float lastP_ = 0.0f, lastQ_ = 0.0f;   ///< tyre impulses of the last step, N·s (first guess of the solve)
    RigidBody* body_ = nullptr;
    // GetWorldPose: sines and cosines of the half spin and steer angles they were taken for
    mutable float poseSpin_ = 0.0f, poseSteer_ = 0.0f;
    mutable double poseSx_ = 0.0, poseCx_ = 1.0, poseSy_ = 0.0, poseCy_ = 1.0;
    // last good values (for fields written directly)
    mutable uint32_t warned_ = 0;
};

} // namespace engine
