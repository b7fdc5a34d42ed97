#pragma once
// A capsule moved by code, not by forces: Move(displacement) slides it along what it meets
// (collide and slide, up to four passes), climbs steps up to stepOffset, refuses to walk up
// slopes steeper than slopeLimit and keeps skinWidth of clearance. Other bodies collide with the
// capsule; triggers see it. It leaves the physics world while its object is inactive.
//
// The capsule stands on the object's up axis: its centre is the object's position + center,
// total height `height` (at least 2 × radius).
#include "engine/assets/Reflection.h"
#include "engine/physics/Collider.h"

#include <cstdint>

class btCapsuleShape;

namespace engine {

enum CollisionFlags : uint32_t {
    CollisionNone = 0,
    CollidedSides = 1,
    CollidedAbove = 2,
    CollidedBelow = 4,
};

class CharacterController : public Collider {
public:
    CharacterController();
    ~CharacterController() override;
    std::string_view typeName() const override { return "CharacterController"; }
    static void Describe(Fields<CharacterController>& f);

    float height = 2.0f;      ///< metres
    float radius = 0.5f;      ///< metres
    Vector3 center{};         ///< local
    float slopeLimit = 45.0f; ///< degrees
    float stepOffset = 0.3f;  ///< metres
    float skinWidth = 0.08f;  ///< metres
    float minMoveDistance = 0.001f;

    /// Moves by `displacement` (world, metres), sliding along obstacles. Returns CollisionFlags.
    uint32_t Move(const Vector3& displacement);
    /// Move with a velocity (m/s) over the current delta time, plus gravity when not grounded.
    bool SimpleMove(const Vector3& speed);
    bool isGrounded() const { return grounded_; }
    /// Displacement of the last Move divided by the frame's delta time (m/s).
    Vector3 velocity() const { return velocity_; }
    uint32_t collisionFlags() const { return flags_; }

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    bool internalShapeReadsOutsideData() const override { return true; } ///< public shape fields
    void internalShapeBuilt() override;
    float internalVolume(const Vector3&, Vector3& c) const override {
        c = center;
        return 0.0f;
    }

private:
    bool grounded_ = false;
    Vector3 velocity_{};
    uint32_t flags_ = 0;
    float builtHeight_ = -1, builtRadius_ = -1;
    Vector3 builtCenter_{};
    float fallSpeed_ = 0.0f;
};

} // namespace engine
