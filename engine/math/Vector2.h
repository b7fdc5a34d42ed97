/*
 * Gives 2D float arithmetic as a small value type. Comparisons of length work on squared values
 * and take a square root only when a real length is needed. The in-place forms change the object,
 * while the static helpers and free operators return new values and leave their inputs alone.
 * Clamped variants such as Lerp are thin wrappers over the unclamped maths. Equality is a distance
 * test, so it follows different rules from comparing the two floats.
 */
#pragma once
// Two-component float vector (screen positions, stick axes, UVs).
#include "engine/math/MathUtil.h"

#include <cmath>

namespace engine {

// Stays an aggregate: the brace returns below fill x then y in declaration order.
struct Vector2 {
    float x = 0, y = 0;

    /// 0 -> x, anything else -> y (out-of-range indices never read outside the vector).
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction; zero when the magnitude is 1e-5 or less.
    Vector2 normalized() const {
        // A NaN length fails the > test, so such a vector normalises to zero too.
        const float m = magnitude();
        return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
    }
    void Normalize() { *this = normalized(); }

    Vector2& operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 down() { return {0, -1}; }
    static constexpr Vector2 left() { return {-1, 0}; }
    static constexpr Vector2 right() { return {1, 0}; }

    static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) {
        return Vector2{a.x - b.x, a.y - b.y}.magnitude();
    }
    // t is not limited: from 2 to 6 with t = 1.5 a component gives 8, past b.
    static Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Clamp01(t));
    }
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    // Works per component, so the result can mix a and b. std::fmin returns the other operand when
    // one is NaN.
    static Vector2 Min(const Vector2& a, const Vector2& b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y)};
    }
    static Vector2 Max(const Vector2& a, const Vector2& b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    }
    /// Turned 90 degrees counter-clockwise.
    static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    // Expects a unit normal. (1, -1) off (0, 1) has dot -1, so f = 2 and the result is (1, 1).
    static Vector2 Reflect(const Vector2& inDirection, const Vector2& normal) {
        const float f = -2.0f * Dot(normal, inDirection);
        return {f * normal.x + inDirection.x, f * normal.y + inDirection.y};
    }
    /// Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
    static float Angle(const Vector2& from, const Vector2& to) {
        // One square root of the product replaces two separate magnitudes.
        const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denom < 1e-15f) return 0.0f;
        // Rounding can push the quotient slightly past 1, where acos would return NaN, hence the
        // clamp.
        return std::acos(Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
    }
    /// Angle in degrees, positive when to lies counter-clockwise of from.
    static float SignedAngle(const Vector2& from, const Vector2& to) {
        // The sign comes from the 2D cross product: (1, 0) to (0, 1) gives 1, so the angle is +90.
        return Angle(from, to) * Sign(from.x * to.y - from.y * to.x);
    }
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
        const float sq = v.sqrMagnitude();
        if (sq > maxLength * maxLength) {
            // For (3, 4) and a limit of 2, 25 > 4 holds, s is 0.4 and the result is (1.2, 1.6).
            const float s = maxLength / std::sqrt(sq);
            return {v.x * s, v.y * s};
        }
        return v;
    }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
        const Vector2 d{target.x - current.x, target.y - current.y};
        const float sq = d.sqrMagnitude();
        // The zero test prevents a division by zero below. The sign test is needed because
        // squaring hides a negative delta, which steps away from target: from 0 toward 10 on one
        // axis, 3 gives 3 and -3 gives -3.
        if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta))
            return target;
        const float s = maxDistanceDelta / std::sqrt(sq);
        return {current.x + d.x * s, current.y + d.y * s};
    }
    /// Vector form of engine::SmoothDamp; maxSpeed limits the length of the pull.
    static Vector2 SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity,
                              float smoothTime, float maxSpeed, float deltaTime);
    static Vector2 SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity,
                              float smoothTime, float deltaTime) {
        return SmoothDamp(current, target, currentVelocity, smoothTime, kInfinity, deltaTime);
    }
};

inline Vector2 operator+(const Vector2& a, const Vector2& b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vector2 operator-(const Vector2& a, const Vector2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vector2 operator-(const Vector2& a) {
    return {-a.x, -a.y};
}
inline Vector2 operator*(const Vector2& a, float s) {
    return {a.x * s, a.y * s};
}
inline Vector2 operator*(float s, const Vector2& a) {
    return {a.x * s, a.y * s};
}
inline Vector2 operator/(const Vector2& a, float s) {
    return {a.x / s, a.y / s};
}
/// Approximate: equal when the squared distance is below 1e-10.
inline bool operator==(const Vector2& a, const Vector2& b) {
    // The limit is a distance of 1e-5. Closeness does not chain: a == b and b == c do not imply a
    // == c. A NaN component makes the test false.
    return (a - b).sqrMagnitude() < 1e-10f;
}
inline bool operator!=(const Vector2& a, const Vector2& b) {
    // Being the exact negation, this holds for a NaN vector compared with itself.
    return !(a == b);
}

inline bool IsFinite(const Vector2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace engine
