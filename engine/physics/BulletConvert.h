#pragma once
// Conversions between engine math types and Bullet's.
//
// Axis mapping: components are copied one to one, for vectors and for quaternions. Our frame is
// left-handed (x right, y up, z forward) while Bullet's docs picture a right-handed one, but the
// physics never sees a picture: it sees component formulas. Both libraries use the same cross
// product formula and the same quaternion product and rotation formulas, so every relation the
// solver relies on (torque = r x F, v = w x r, dq/dt = 1/2 w q) holds in our components exactly
// as in Bullet's. Consequences, all pinned by tests in tests/engine/physics:
//  - an angular velocity of +1 rad/s about +y turns +z toward +x, the same way a positive
//    Quaternion::AngleAxis(angle, up) or Transform::Rotate about +y does;
//  - a force along +x applied at a point above the centre of mass (+y) gives a torque about
//    -z, i.e. it rolls the body so that its up axis leans toward +x;
//  - mirroring an axis would flip these and is therefore not done.
// Only the GL camera matrices flip z; the physics never does.
#include "engine/math/Math.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace engine::bt {

inline btVector3 ToBt(const Vector3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vector3 FromBt(const btVector3& v) {
    return Vector3{v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion{q.x(), q.y(), q.z(), q.w()};
}
inline btTransform ToBt(const Vector3& p, const Quaternion& q) {
    return btTransform(ToBt(q), ToBt(p));
}

} // namespace engine::bt
