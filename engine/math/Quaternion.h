#pragma once
// Unit quaternions for rotations in the left-handed world frame (x right, y up, z forward).
// Rotations follow the usual component formulas; with this frame a positive angle about +y turns
// +z toward +x, about +x turns +y toward +z (so forward toward down), about +z turns +x toward +y
// (so up toward left). Angles are in degrees.
#include "engine/math/MathUtil.h"
#include "engine/math/Vector3.h"

#include <cmath>

namespace engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    /// Rotation by z degrees about z, then x about x, then y about y (q = qy * qx * qz).
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(const Vector3& eulerDeg) { return Euler(eulerDeg.x, eulerDeg.y, eulerDeg.z); }
    /// Euler angles that rebuild this rotation through Euler(), each in [0, 360). At the poles
    /// (x = 90 or 270) z is 0 and y carries the whole turn about the vertical.
    Vector3 eulerAngles() const;
    void SetEulerAngles(const Vector3& eulerDeg) { *this = Euler(eulerDeg); }

    /// Rotation of angleDeg about axis (any length); identity for a (nearly) zero axis.
    static Quaternion AngleAxis(float angleDeg, const Vector3& axis);
    /// The same about an axis of unit length, in single precision: for poses rebuilt every frame
    /// (gauge needles, a figure's bones), where AngleAxis's double-precision sine and cosine are
    /// most of the cost. The turn is good to about one part in ten million of the angle.
    static Quaternion AngleAxisUnit(float angleDeg, const Vector3& unitAxis) {
        const float half = angleDeg * (0.5f * kDeg2Rad);
        const float s = std::sin(half);
        return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(half)};
    }
    /// Angle in [0, 360] and unit axis; a rotation of zero reports axis right().
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;

    /// Rotation whose forward is along forward and whose up is as close to up as possible.
    /// Zero forward gives identity; forward parallel to up turns forward() onto it the short way.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
    /// Shortest rotation taking direction from onto direction to (180 degrees about some
    /// perpendicular axis when they are opposite; identity when either is zero).
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    /// Rotation with the given basis columns (right, up, forward); they should be orthonormal.
    static Quaternion FromBasis(const Vector3& right, const Vector3& up, const Vector3& forward);

    /// Spherical interpolation along the shorter arc; t clamped to 0..1.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
        return SlerpUnclamped(a, b, Clamp01(t));
    }
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    /// Normalised linear interpolation along the shorter arc; t clamped to 0..1.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
        return LerpUnclamped(a, b, Clamp01(t));
    }
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    /// Angle in degrees between two rotations, 0..180.
    static float Angle(const Quaternion& a, const Quaternion& b);
    /// Turns from toward to by at most maxDegreesDelta, never past it.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    static Quaternion Inverse(const Quaternion& q);
    static float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    /// Unit length; identity when the length is (nearly) zero or not finite.
    static Quaternion Normalize(const Quaternion& q);
    Quaternion normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

/// Composition: (a * b) * v == a * (b * v).
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quaternion& operator*=(Quaternion& a, const Quaternion& b) {
    return a = a * b;
}

/// Rotates v by q (q assumed unit length).
inline Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

/// Approximate equality: dot product above 1 - 1e-6. q and -q (the same rotation) compare
/// unequal; compare rotations with Quaternion::Angle when that matters.
inline bool operator==(const Quaternion& a, const Quaternion& b) {
    return Quaternion::Dot(a, b) > 1.0f - 1e-6f;
}
inline bool operator!=(const Quaternion& a, const Quaternion& b) {
    return !(a == b);
}

inline bool IsFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

} // namespace engine
