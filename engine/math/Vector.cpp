/*
 * Holds the longer vector routines: damped following, angles, and stepping or turning one vector
 * toward another. The 2D and 3D SmoothDamp share one template and keep their state in the caller's
 * currentVelocity, which must be passed back unchanged on the next call. Slerp relies on
 * RotateTowards for direction and blends length itself. Vectors too short to have a direction take
 * separate paths.
 */
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <algorithm>

namespace engine {

namespace {

// Shared body of the vector SmoothDamp: the scalar recipe with the pull limited by length and the
// overshoot test done along the approach direction.
template <typename V>
V SmoothDampVector(const V& current, V target, V& currentVelocity, float smoothTime, float maxSpeed,
                   float deltaTime, float (*dot)(const V&, const V&)) {
    // The lower bound keeps omega finite when smoothTime is zero or negative.
    const float T = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / T;
    const float x = omega * deltaTime;
    // Approximates exp(-x) without calling exp: with T = 1 and deltaTime = 0.1, x is 0.2 and k
    // about 0.819.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    V change = current - target;
    const V originalTarget = target;
    // Limits the speed by shortening the pull: from 0 toward 10 with maxSpeed 2 and T = 1, change
    // goes from -10 to -2 and the working target becomes 2.
    if (maxSpeed < kInfinity) {
        const float maxChange = std::max(0.0f, maxSpeed) * T;
        const float sq = change.sqrMagnitude();
        if (sq > maxChange * maxChange) change = change * (maxChange / std::sqrt(sq));
    }
    target = current - change;
    const V temp = (currentVelocity + change * omega) * deltaTime;
    currentVelocity = (currentVelocity - temp * omega) * k;
    V result = target + (change + temp) * k;
    // Must test against originalTarget, since the working target may lie short of it. A positive
    // dot means the step passed the goal, so the result snaps there and the velocity is cleared to
    // stop it swinging back.
    if (dot(originalTarget - current, result - originalTarget) > 0.0f) {
        result = originalTarget;
        currentVelocity = V{};
    }
    return result;
}

} // namespace

Vector2 Vector2::SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVector<Vector2>(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime,
                                     &Vector2::Dot);
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVector<Vector3>(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime,
                                     &Vector3::Dot);
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    // atan2 of |cross| and dot keeps precision for tiny and near-180 angles, where acos does not.
    const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (!(denom >= 1e-15f)) return 0.0f;
    // Both arguments scale with the product of the two lengths, so neither vector needs
    // normalising.
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * kRad2Deg;
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    // The sign tells whether the turn runs with or against axis: right to up is +90 about forward
    // and -90 about its opposite.
    return Angle(from, to) * Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    const float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
    return v;
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 d = target - current;
    const float sq = d.sqrMagnitude();
    // The sign test matters because squaring would make a negative delta look like enough reach;
    // instead it moves away from target. Returning target itself gives an exact arrival.
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d * (maxDistanceDelta / std::sqrt(sq));
}

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Clamp01(t);
    const float la = a.magnitude();
    const float lb = b.magnitude();
    if (la < 1e-6f || lb < 1e-6f) return LerpUnclamped(a, b, t);
    // RotateTowards supplies only the direction here; its length is normalised away and replaced
    // by the blend, so lengths 2 and 4 at t = 0.5 give 3.
    return RotateTowards(a, b, Angle(a, b) * kDeg2Rad * t, kInfinity).normalized() * (la + (lb - la) * t);
}

Vector3 Vector3::RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
    const float lc = current.magnitude();
    const float lt = target.magnitude();
    // The engine:: prefix is needed because the member MoveTowards hides the scalar function.
    const float newLength = engine::MoveTowards(lc, lt, maxMagnitudeDelta);
    if (lc < 1e-6f || lt < 1e-6f) return MoveTowards(current, target, maxMagnitudeDelta);
    const Vector3 from = current / lc;
    const Vector3 to = target / lt;
    const float angle = Angle(from, to) * kDeg2Rad;
    // Within reach, the target direction is used directly, so the turn neither overshoots nor
    // gathers rounding error.
    if (angle <= maxRadiansDelta || angle < 1e-7f) return to * newLength;
    // Rotation axis; for opposite vectors pick any perpendicular.
    Vector3 axis = Cross(from, to);
    if (axis.sqrMagnitude() < 1e-12f) {
        axis = Cross(from, std::fabs(from.x) < 0.9f ? Vector3::right() : Vector3::up());
    }
    axis.Normalize();
    const Vector3 ortho = Cross(axis, from); // unit, perpendicular to from, in the turning plane
    const float step = maxRadiansDelta;
    // from and ortho span the turning plane like x and y axes: right toward up by 30 degrees gives
    // (0.866, 0.5, 0).
    return (from * std::cos(step) + ortho * std::sin(step)) * newLength;
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
    // normal must be settled first, because tangent is projected onto the plane it defines.
    normal.Normalize();
    if (normal.sqrMagnitude() == 0.0f) normal = Vector3::up();
    tangent = ProjectOnPlane(tangent, normal).normalized();
    if (tangent.sqrMagnitude() == 0.0f) {
        // Reached when tangent was zero or parallel to normal. Right would vanish in the
        // projection too if normal lay along x, so forward replaces it there.
        tangent = ProjectOnPlane(std::fabs(normal.x) < 0.9f ? Vector3::right() : Vector3::forward(), normal)
                      .normalized();
    }
}

} // namespace engine
