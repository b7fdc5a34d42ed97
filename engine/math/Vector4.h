/*
 * Gives four-component float arithmetic in which w is treated like the other three components in
 * lengths, dot products, interpolation and comparison. No operation divides by w, so callers
 * working with homogeneous points must do that themselves. Methods either change the object in
 * place or return a new value, and the free functions at the end convert to and from the shorter
 * vectors, filling or dropping the trailing components.
 */
#pragma once
// Four-component float vector: homogeneous points, matrix columns, packed parameters.
#include "engine/math/MathUtil.h"
#include "engine/math/Vector3.h"

#include <cmath>

namespace engine {

// An aggregate whose brace returns rely on the order x, y, z, w.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    /// 0 -> x, 1 -> y, 2 -> z, anything else -> w.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // Includes w, so a point (0, 0, 0, 1) has length 1, not 0.
    float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction; zero when the magnitude is 1e-5 or less.
    Vector4 normalized() const {
        // normalized() divides w as well, so it does not keep a point's w at 1. A NaN length fails
        // the > test and yields zero.
        const float m = magnitude();
        return m > 1e-5f ? Vector4{x / m, y / m, z / m, w / m} : Vector4{};
    }
    void Normalize() { *this = normalized(); }

    Vector4& operator+=(const Vector4& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    Vector4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vector4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4 one() { return {1, 1, 1, 1}; }

    // With w = 1 on both sides the product gains 1: (1, 0, 0, 1) and (0, 1, 0, 1) give 1 although
    // their xyz parts are perpendicular.
    static float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // When both w values are equal they cancel, and this is the plain 3D distance.
    static float Distance(const Vector4& a, const Vector4& b) {
        return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}.magnitude();
    }
    // Values of t outside 0..1 extrapolate along the line; Lerp is the limited form.
    static Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
    static Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, Clamp01(t));
    }
    static Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    static Vector4 Min(const Vector4& a, const Vector4& b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
    }
    static Vector4 Max(const Vector4& a, const Vector4& b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
    }
    static Vector4 Project(const Vector4& v, const Vector4& onNormal) {
        const float sq = Dot(onNormal, onNormal);
        // Guards the division below. The threshold is compared with the squared length, not the
        // length.
        if (sq < kEpsilon) return {};
        // Dividing by the squared length lets onNormal have a length other than 1: (2, 3, 0, 0)
        // onto (4, 0, 0, 0) gives f = 8 / 16 = 0.5 and the result (2, 0, 0, 0).
        const float f = Dot(v, onNormal) / sq;
        return {onNormal.x * f, onNormal.y * f, onNormal.z * f, onNormal.w * f};
    }
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
        const Vector4 d{target.x - current.x, target.y - current.y, target.z - current.z,
                        target.w - current.w};
        const float sq = d.sqrMagnitude();
        // Returning target itself avoids both overshoot and a zero division. A negative delta
        // skips the squared comparison and moves away from target.
        if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta))
            return target;
        const float s = maxDistanceDelta / std::sqrt(sq);
        return {current.x + d.x * s, current.y + d.y * s, current.z + d.z * s, current.w + d.w * s};
    }
};

inline Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator-(const Vector4& a) {
    return {-a.x, -a.y, -a.z, -a.w};
}
inline Vector4 operator*(const Vector4& a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline Vector4 operator*(float s, const Vector4& a) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline Vector4 operator/(const Vector4& a, float s) {
    return {a.x / s, a.y / s, a.z / s, a.w / s};
}
/// Approximate: equal when the squared distance is below 1e-10.
inline bool operator==(const Vector4& a, const Vector4& b) {
    // Differences in w count too, so a point and a direction with the same xyz are unequal.
    return (a - b).sqrMagnitude() < 1e-10f;
}
inline bool operator!=(const Vector4& a, const Vector4& b) {
    return !(a == b);
}

inline bool IsFinite(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

/// Explicit conversions; a point takes w = 1, a direction w = 0.
inline Vector4 ToVector4(const Vector3& v, float w = 0.0f) {
    return {v.x, v.y, v.z, w};
}
// The second argument is z, not w: a 2D point needs ToVector4(v, 0, 1).
inline Vector4 ToVector4(const Vector2& v, float z = 0.0f, float w = 0.0f) {
    return {v.x, v.y, z, w};
}
// No perspective divide: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3).
inline Vector3 ToVector3(const Vector4& v) {
    return {v.x, v.y, v.z};
} ///< drops w
// Drops both z and w.
inline Vector2 ToVector2(const Vector4& v) {
    return {v.x, v.y};
}

} // namespace engine
