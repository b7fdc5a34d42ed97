#pragma once
// A simulated body. Its shape is the compound of the colliders on its object and descendants
// (down to the next body); its pose is the object's transform, written back after every step.
//
// Semantics (units m, kg, s, N, N·m; angular values rad/s):
//  - drag / angularDrag: any value >= 0; every step v <- v / (1 + dt × drag) (likewise ω). Bullet's
//    own damping is not used.
//  - centerOfMass is local to the object. It follows the colliders (volume-weighted) until set;
//    setting it moves it without touching the inertia tensor. ResetCenterOfMass returns to auto.
//  - inertiaTensor is the diagonal in the body frame (kg·m^2), computed from the colliders
//    (uniform density, parallel-axis shifted to the centre of mass) until set.
//  - Forces and torques accumulate until the next step (Force, Acceleration); impulses and
//    velocity changes act at once. AddForceAtPosition applies its mode to the torque part too.
//  - Angular directions follow the engine's rotations: +ω about +y turns +z toward +x.
//  - A body at rest may sleep (Bullet's thresholds). A non-zero force or torque, a velocity write
//    that changes the velocity, a contact with a moving body or a change of a wheel's input wakes
//    it; a zero push or the same velocity again does not.
//  - mass, inertiaTensor and centerOfMass written directly (content) are checked when the body
//    enters the world and whenever its mass properties are applied: a mass that is not > 0 (or not
//    finite) becomes the last good one (1 kg at first), a bad inertia or centre the colliders' own,
//    each with a log line.
//  - Writing position / rotation teleports (velocities kept); moving the transform does the same.
//    MovePosition / MoveRotation move a kinematic body to the target during the next step (it
//    pushes what it meets); for a dynamic body they teleport at the next step.
//  - interpolation: with Interpolate the transform seen by frame callbacks is blended between the
//    last two physics poses (one step behind); Extrapolate projects the last pose by velocity.
//    Fixed-step callbacks see the blended pose until the next physics step restores the real one;
//    `position` / `rotation` always read the physics pose.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

class btRigidBody;

namespace engine {

class Collider;
class PhysicsWorld;
class WheelCollider;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };
/// Continuous modes sweep the body's core sphere so small fast bodies do not tunnel.
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

/// Freezes of position and rotation axes (bit flags).
enum RigidbodyConstraints : uint32_t {
    ConstraintsNone = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

template <> struct EnumNames<ForceMode> {
    static constexpr const char* names[] = {"Force", "Acceleration", "Impulse", "VelocityChange"};
};
template <> struct EnumNames<RigidbodyInterpolation> {
    static constexpr const char* names[] = {"None", "Interpolate", "Extrapolate"};
};
template <> struct EnumNames<CollisionDetectionMode> {
    static constexpr const char* names[] = {"Discrete", "Continuous", "ContinuousDynamic",
                                            "ContinuousSpeculative"};
};

class RigidBody : public Component {
public:
    RigidBody();
    ~RigidBody() override;
    std::string_view typeName() const override { return "RigidBody"; }
    static void Describe(Fields<RigidBody>& f);

    // --- mass properties ---
    float mass() const { return mass_; }
    void setMass(float kg); ///< > 0; zero, negative or NaN refused (one log line)
    float drag() const { return drag_; }
    void setDrag(float d); ///< >= 0
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d); ///< >= 0
    Vector3 centerOfMass() const;
    void setCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;
    Vector3 inertiaTensor() const;
    void setInertiaTensor(const Vector3& diagonal); ///< components > 0
    void ResetInertiaTensor();

    // --- state ---
    Vector3 velocity() const;
    void setVelocity(const Vector3& v);
    Vector3 angularVelocity() const; ///< rad/s, world frame
    void setAngularVelocity(const Vector3& w);
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void setMaxAngularVelocity(float w); ///< rad/s, >= 0
    /// Largest speed a penetration correction may give the body (m/s).
    float maxDepenetrationVelocity = 10.0f;

    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool k);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool g);
    bool detectCollisions() const { return detectCollisions_; }
    void setDetectCollisions(bool d);
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionDetectionMode() const { return ccd_; }
    void setCollisionDetectionMode(CollisionDetectionMode m);
    uint32_t constraints() const { return constraints_; }
    void setConstraints(uint32_t c);

    // --- forces ---
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPosition,
                            ForceMode mode = ForceMode::Force);
    /// Velocity of the body's material at a world point.
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;
    Vector3 GetRelativePointVelocity(const Vector3& localPoint) const;

    // --- pose ---
    Vector3 position() const;           ///< physics pose of the object's origin
    void setPosition(const Vector3& p); ///< teleport
    Quaternion rotation() const;
    void setRotation(const Quaternion& q);
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void WakeUp();
    void Sleep();
    bool IsSleeping() const;

    /// Wheel colliders riding on this body (live ones).
    const std::vector<WheelCollider*>& wheels() const { return wheels_; }

    void internalActivate() override;
    void internalDeactivate() override;

    // --- used by the physics world ---
    struct Binding;
    Binding* internalBinding() { return binding_.get(); }
    void internalSetBinding(std::unique_ptr<Binding> b);
    btRigidBody* internalBody() const;
    /// Ask for memory ahead of its use by the step's wheel solve, one link of the chain at a time:
    /// this component, then its wheel list and binding, then its Bullet body.
    void internalPrefetch() const {
        __builtin_prefetch(&wheels_);
        __builtin_prefetch(&binding_);
    }
    void internalPrefetchParts() const;
    void internalPrefetchBullet() const;
    PhysicsWorld* internalWorld() const { return world_; }
    void internalSetWorld(PhysicsWorld* w) { world_ = w; }
    std::vector<WheelCollider*>& internalWheels() { return wheels_; }
    /// Local pose of the centre of mass frame used with Bullet (object frame).
    Vector3 internalComLocal() const { return comLocal_; }
    void internalSetMassProperties(const Vector3& autoCom, const Vector3& autoInertia);
    bool live() const { return live_; }
    /// Pushes the flags, mass and kinematic state into Bullet (after a weld came or went).
    void internalPushFlags() { pushFlags(); }

private:
    friend class PhysicsWorld;
    void applyMassProperties();
    void pushFlags();
    void validateMassProperties();

    float mass_ = 1.0f;
    float goodMass_ = 1.0f; ///< kg: the last mass that was valid
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    Vector3 customCom_{};
    bool comSet_ = false;
    Vector3 customInertia_{1, 1, 1};
    bool inertiaSet_ = false;
    float maxAngularVelocity_ = 7.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool detectCollisions_ = true;
    CollisionDetectionMode ccd_ = CollisionDetectionMode::Discrete;
    uint32_t constraints_ = ConstraintsNone;

    // live state / cache
    Vector3 autoCom_{};
    Vector3 autoInertia_{1, 1, 1};
    Vector3 comLocal_{};
    Vector3 pendingVelocity_{}, pendingAngular_{}; ///< kept while not in a world
    bool live_ = false;
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<Binding> binding_;
    std::vector<WheelCollider*> wheels_;
};

} // namespace engine
