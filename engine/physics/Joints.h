#pragma once
// Joints between the body on this object and a connected body (or the world when none is set),
// solved by Bullet's six-axis spring constraint. Anchors and axes are in this body's object
// frame; the connected anchor is computed from where the bodies are when the joint is created
// (autoConfigureConnectedAnchor) unless given. The joint frame's x axis is `axis`, its y axis
// `secondaryAxis` (made orthogonal), z = cross(x, y).
//
// Breaking: when the force the joint transmitted in a step exceeds breakForce (N) or its torque
// breakTorque (N·m), it is removed at the end of that step, the object receives the message
// "OnJointBreak" (argument: the break force magnitude as float) and `broken` signals.
// connectedMassScale 0 means the connected body is not pushed back by the joint: the joint holds
// this body to the connected body's current pose as if that pose were fixed ground.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "engine/physics/WheelCollider.h"

#include <limits>
#include <memory>

class btTypedConstraint;

namespace engine {

class RigidBody;
class PhysicsWorld;

enum class ConfigurableJointMotion { Locked, Limited, Free };
template <> struct EnumNames<ConfigurableJointMotion> {
    static constexpr const char* names[] = {"Locked", "Limited", "Free"};
};

/// A limit: metres for linear limits (symmetric ±limit), degrees for angular ones.
struct SoftJointLimit {
    float limit = 0.0f;
    float bounciness = 0.0f;
    static void Describe(Fields<SoftJointLimit>& f);
};

struct JointLimits {
    float min = 0.0f; ///< degrees
    float max = 0.0f; ///< degrees
    float bounciness = 0.0f;
    static void Describe(Fields<JointLimits>& f);
};

struct JointMotor {
    float targetVelocity = 0.0f; ///< degrees per second
    float force = 0.0f;          ///< N·m, the most the motor may apply
    bool freeSpin = false;       ///< only accelerates, never brakes
    static void Describe(Fields<JointMotor>& f);
};

class Joint : public Component {
public:
    Joint();
    ~Joint() override;
    std::string_view typeName() const override { return "Joint"; }
    static void Describe(Fields<Joint>& f);

    Ref<RigidBody> connectedBody;
    Vector3 anchor{};          ///< this object's frame
    Vector3 axis{1, 0, 0};     ///< this object's frame
    Vector3 connectedAnchor{}; ///< connected body's frame (world frame without a body)
    bool autoConfigureConnectedAnchor = true;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false; ///< the two bodies collide with each other
    float connectedMassScale = 1.0f;

    bool broken() const { return broken_; }
    /// Raised once when the joint breaks, before the message.
    Signal<Joint&> onBreak;
    /// Force and torque the joint applied on this body in the last step.
    Vector3 currentForce() const { return lastForce_; }
    Vector3 currentTorque() const { return lastTorque_; }

    /// Rebuilds the constraint from the current fields (after editing them while live).
    void Rebuild();

    void internalActivate() override;
    void internalDeactivate() override;

    // --- used by the physics world ---
    struct Binding;
    Binding* internalBinding() { return binding_.get(); }
    void internalSetBinding(std::unique_ptr<Binding> b);
    void internalSetBroken() { broken_ = true; }
    void internalSetFeedback(const Vector3& f, const Vector3& t) {
        lastForce_ = f;
        lastTorque_ = t;
    }
    /// Per-axis motion description the world turns into a constraint: index 0..2 linear x, y, z;
    /// 3..5 angular about x, y, z of the joint frame.
    struct AxisSetup {
        ConfigurableJointMotion motion = ConfigurableJointMotion::Locked;
        float lo = 0.0f, hi = 0.0f; ///< metres or radians
        float bounce = 0.0f;
        bool motor = false;
        float motorVelocity = 0.0f; ///< m/s or rad/s
        float motorForce = 0.0f;
        bool spring = false;
        float stiffness = 0.0f, damping = 0.0f, equilibrium = 0.0f;
    };
    virtual void internalDescribe(AxisSetup axes[6], Vector3& secondary) const;

protected:
    bool live_ = false;
    bool broken_ = false;
    Vector3 lastForce_{}, lastTorque_{};
    std::unique_ptr<Binding> binding_;
};

/// Six motions, each locked / limited / free, with linear and angular limits and drives.
class ConfigurableJoint : public Joint {
public:
    std::string_view typeName() const override { return "ConfigurableJoint"; }
    static void Describe(Fields<ConfigurableJoint>& f);

    Vector3 secondaryAxis{0, 1, 0};
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    SoftJointLimit linearLimit{};       ///< metres, ± on every limited linear axis
    SoftJointLimit lowAngularXLimit{};  ///< degrees
    SoftJointLimit highAngularXLimit{}; ///< degrees
    SoftJointLimit angularYLimit{};     ///< degrees, ±
    SoftJointLimit angularZLimit{};     ///< degrees, ±

    void internalDescribe(AxisSetup axes[6], Vector3& secondary) const override;
};

/// Rotation about `axis` only, with optional limits (degrees), spring toward an angle and motor.
class HingeJoint : public Joint {
public:
    std::string_view typeName() const override { return "HingeJoint"; }
    static void Describe(Fields<HingeJoint>& f);

    bool useLimits = false;
    JointLimits limits{};
    bool useSpring = false;
    JointSpring spring{}; ///< targetPosition in degrees
    bool useMotor = false;
    JointMotor motor{};

    /// Current angle (degrees) and speed (degrees per second) about the axis.
    float angle() const;
    float velocity() const;

    void internalDescribe(AxisSetup axes[6], Vector3& secondary) const override;
};

/// Holds the two bodies rigidly together.
class FixedJoint : public Joint {
public:
    std::string_view typeName() const override { return "FixedJoint"; }
    static void Describe(Fields<FixedJoint>& f);
    void internalDescribe(AxisSetup axes[6], Vector3& secondary) const override;
};

/// Translation along `axis` only, with optional limits (metres) and motor (m/s, N).
class SliderJoint : public Joint {
public:
    std::string_view typeName() const override { return "SliderJoint"; }
    static void Describe(Fields<SliderJoint>& f);
    bool useLimits = false;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    bool useMotor = false;
    float motorSpeed = 0.0f; ///< m/s
    float motorForce = 0.0f; ///< N

    /// Current position along the axis (metres from where the joint was created).
    float position() const;
    void internalDescribe(AxisSetup axes[6], Vector3& secondary) const override;
};

} // namespace engine
