#pragma once
// Scalar helpers: constants, clamping, blending, angle arithmetic, rounding and critically damped
// smoothing. Angles are in degrees unless a name says otherwise.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
/// Smallest normal float; the floor for "is this practically zero" tests on squared lengths.
inline constexpr float kEpsilon = 1.17549435e-38f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline bool IsFinite(float v) {
    return std::isfinite(v);
}

/// lo when v < lo, else hi when v > hi, else v (so a reversed range yields lo or hi, never v outside).
constexpr float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
constexpr int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
/// Mixed argument types (Clamp(speed, 0, 1)): float when any argument is floating point, else int.
template <typename A, typename B, typename C>
requires(std::is_arithmetic_v<A>&& std::is_arithmetic_v<B>&& std::is_arithmetic_v<C>) constexpr auto Clamp(
    A v, B lo, C hi) {
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B> || std::is_floating_point_v<C>)
        return Clamp(static_cast<float>(v), static_cast<float>(lo), static_cast<float>(hi));
    else
        return Clamp(static_cast<int>(v), static_cast<int>(lo), static_cast<int>(hi));
}
constexpr float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}

/// a + (b - a) * t with t clamped to 0..1.
constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
constexpr float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
/// Where v lies between a and b, clamped to 0..1; 0 when a == b.
constexpr float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}

/// 1 for v >= 0 (including +0 and -0), -1 otherwise.
constexpr float Sign(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

/// Steps current toward target by at most maxDelta, never past it. A negative maxDelta moves away.
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

/// t wrapped into [0, length]; 0 when length <= 0 or t is not finite.
inline float Repeat(float t, float length) {
    if (!(length > 0.0f) || !std::isfinite(t)) return 0.0f;
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
/// Bounces t between 0 and length.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

/// Shortest signed difference from current to target, in (-180, 180].
inline float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}
/// Like MoveTowards but across the 0/360 seam the short way.
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}
/// Lerp along the shortest arc; t clamped to 0..1. The result is not wrapped.
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

/// Relative comparison: |b - a| < max(1e-6 * max(|a|, |b|), kEpsilon * 8).
inline bool Approximately(float a, float b) {
    const float scale = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(b - a) < std::fmax(1e-6f * scale, kEpsilon * 8.0f);
}

/// Nearest integral value; exact halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
/// Independent of the floating-point rounding mode. NaN and infinities come back unchanged.
inline float RoundHalfEven(float v) {
    if (!std::isfinite(v)) return v;
    const float f = std::floor(v);
    const float diff = v - f;
    if (diff < 0.5f) return f;
    if (diff > 0.5f) return f + 1.0f;
    return std::fmod(f, 2.0f) == 0.0f ? f : f + 1.0f;
}
/// RoundHalfEven as int, saturated to the int range; NaN gives 0.
inline int RoundToInt(float v) {
    if (std::isnan(v)) return 0;
    const float r = RoundHalfEven(v);
    if (r >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

/// Critically damped approach of current toward target (a spring that does not overshoot).
/// smoothTime: seconds to roughly reach the target (floored at 0.0001). maxSpeed limits how far
/// the target may be pulled per smoothTime (kInfinity: no limit). currentVelocity is carried
/// between calls in units per second. deltaTime 0 leaves current and velocity unchanged.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime);
inline float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float deltaTime) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, kInfinity, deltaTime);
}
/// SmoothDamp for angles in degrees: heads for target the short way round.
inline float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float maxSpeed, float deltaTime) {
    return SmoothDamp(current, current + DeltaAngle(current, target), currentVelocity, smoothTime, maxSpeed,
                      deltaTime);
}
inline float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float deltaTime) {
    return SmoothDampAngle(current, target, currentVelocity, smoothTime, kInfinity, deltaTime);
}

} // namespace engine
