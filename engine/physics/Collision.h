#pragma once
// The record handed to OnContactBegin / OnContactStay / OnContactEnd. It is written from the
// point of view of the receiving object: `collider`, `rigidbody` and `sceneObject` are the other
// side; each contact's `thisCollider` is ours.
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <vector>

namespace engine {

class Collider;
class RigidBody;
class SceneObject;
class Transform;

struct ContactPoint {
    Vector3 point;  ///< world position, midway between the two surfaces
    Vector3 normal; ///< unit, pointing from the other collider toward this one
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
    float separation = 0.0f; ///< metres; negative while penetrating
};

class Collision {
public:
    std::vector<ContactPoint> contacts;
    /// Velocity of the other body relative to this one at the first contact (m/s) as the step
    /// began, so a crash reports its closing speed; zero on end.
    Vector3 relativeVelocity;
    /// Total impulse the contacts applied to this body in the last step (N·s), along the normals.
    Vector3 impulse;
    Ref<Collider> collider;       ///< the other collider (the first one touched)
    Ref<RigidBody> rigidbody;     ///< the other body, empty for static geometry
    Ref<SceneObject> sceneObject; ///< the other object (the body's object when it has one)
    Ref<Transform> transform;     ///< the other object's transform

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

} // namespace engine
