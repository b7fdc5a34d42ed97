/*
 * Creates, converts, blends and compares rotations held as quaternions. Trigonometry works on half
 * angles, because a quaternion stores the sine and cosine of half its turn. LookRotation builds an
 * orthonormal basis and hands it to FromBasis, or falls back to FromToRotation when up gives no
 * usable side axis. The blends first bring both ends into the same hemisphere, since q and -q are
 * one rotation, and then renormalise. Input with no usable direction or length mostly ends in
 * identity, which keeps zero divisions out of the results.
 */
#include "engine/math/Quaternion.h"

#include <algorithm>

namespace engine {

namespace {

// Wraps degrees into [0, 360) in float, mapping anything that rounds up to 360 onto 0.
float WrapDegrees(double deg) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 on the next line. A
    // value such as -1e-9 becomes just under 360 and only reaches 360 when rounded to float.
    double a = std::fmod(deg, 360.0);
    if (a < 0.0) a += 360.0;
    float f = static_cast<float>(a + 0.0); // + 0.0 turns -0 into +0
    if (f >= 360.0f) f = 0.0f;
    return f;
}

} // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Dividing pi by 360 rather than 180 converts to radians and halves the angle in one step.
    const double hx = static_cast<double>(xDeg) * (3.14159265358979323846 / 360.0);
    const double hy = static_cast<double>(yDeg) * (3.14159265358979323846 / 360.0);
    const double hz = static_cast<double>(zDeg) * (3.14159265358979323846 / 360.0);
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx = (cy sx, sy cx, -sy sx, cy cx), then * qz.
    const double ax = cy * sx, ay = sy * cx, az = -sy * sx, aw = cy * cx;
    return {static_cast<float>(ax * cz + ay * sz), static_cast<float>(ay * cz - ax * sz),
            static_cast<float>(aw * sz + az * cz), static_cast<float>(aw * cz - az * sz)};
}

Vector3 Quaternion::eulerAngles() const {
    double qx = x, qy = y, qz = z, qw = w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    // The negated comparison also catches NaN.
    if (!(n > 1e-30) || !std::isfinite(n)) return {};
    qx /= n, qy /= n, qz /= n, qw /= n;
    // Rotation matrix R = Ry Rx Rz. Its row 1 is (cos x sin z, cos x cos z, -sin x) and its
    // column 2 is (sin y cos x, -sin x, cos y cos x).
    const double r10 = 2.0 * (qx * qy + qw * qz);
    const double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double r12 = 2.0 * (qy * qz - qw * qx);
    // This is |cos x|, never negative, so ex lies within -90..90 before wrapping. Angles beyond
    // that come back as an equivalent triple: Euler(100, 0, 0) is reported as (80, 180, 180).
    const double cosX = std::hypot(r10, r11);
    const double ex = std::atan2(-r12, cosX);
    double ey = 0.0, ez = 0.0;
    // The four terms used for y and z all carry a factor cos x; near the pole they shrink to
    // rounding noise and their ratios mean nothing.
    if (cosX > 1e-6) {
        const double r02 = 2.0 * (qx * qz + qw * qy);
        const double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        // Pole: the turns about y and z act about the same axis; y takes it all. With z = 0,
        // column 0 is (cos y, 0, -sin y).
        const double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
        const double r20 = 2.0 * (qx * qz - qw * qy);
        // For Euler(90, 30, 10) the two turns oppose each other and combine into y = 20.
        ey = std::atan2(-r20, r00);
    }
    constexpr double kToDeg = 180.0 / 3.14159265358979323846;
    return {WrapDegrees(ex * kToDeg), WrapDegrees(ey * kToDeg), WrapDegrees(ez * kToDeg)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    const Vector3 n = axis.normalized();
    // A zero axis would otherwise leave (0, 0, 0, cos(half)), which is not unit length.
    if (n.sqrMagnitude() == 0.0f) return identity();
    const double half = static_cast<double>(angleDeg) * (3.14159265358979323846 / 360.0);
    const float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    const Quaternion q = normalized();
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // s is not negative, so atan2 covers 0..180 degrees and doubling gives 0..360. With s = 0.7071
    // and w = -0.7071 it yields 135, hence 270. A negative turn therefore comes back as a positive
    // one about the opposite axis.
    angleDeg = 2.0f * std::atan2(s, q.w) * kRad2Deg;
    axis = s > 1e-7f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3::right();
}

Quaternion Quaternion::FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch takes the square root for a component that is large and divides by it to get the
    // others, which avoids dividing by something near zero. Identity has trace 3, so s = 0.25 and
    // w = 1; a half turn about x has trace -1 and takes the next branch, with s = 4 and x = 1.
    if (trace > 0.0f) {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q = {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m00 - m11 - m22));
        if (s == 0.0f) return identity();
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m11 - m00 - m22));
        if (s == 0.0f) return identity();
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + m22 - m00 - m11));
        if (s == 0.0f) return identity();
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    // Absorbs rounding and small departures from an orthonormal basis.
    return Normalize(q);
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // The length of r is |up| times the sine of the angle to forward. For up of length 1 or more,
    // this catches sines below 1e-6, where the side axis would be mostly noise. The fallback
    // ignores up.
    if (r.sqrMagnitude() < 1e-12f * std::max(1.0f, up.sqrMagnitude())) {
        return FromToRotation(Vector3::forward(), f);
    }
    r.Normalize();
    if (r.sqrMagnitude() == 0.0f) return FromToRotation(Vector3::forward(), f);
    // Recomputed because the given up need not be perpendicular to forward; f and r are, so u is
    // unit length already.
    const Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    // In double: near-opposite directions need 1 + dot and the cross product to full precision.
    const double fl = std::sqrt(double(from.x) * from.x + double(from.y) * from.y + double(from.z) * from.z);
    const double tl = std::sqrt(double(to.x) * to.x + double(to.y) * to.y + double(to.z) * to.z);
    if (!(fl > 1e-20) || !(tl > 1e-20) || !std::isfinite(fl) || !std::isfinite(tl)) return identity();
    const double ax = from.x / fl, ay = from.y / fl, az = from.z / fl;
    const double bx = to.x / tl, by = to.y / tl, bz = to.z / tl;
    const double d = ax * bx + ay * by + az * bz;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    // (cross, 1 + dot) points along the half-angle quaternion, so only its length needs fixing.
    // From +x to +y it is (0, 0, 1, 1), which normalises to 90 degrees about z.
    double qx = cx, qy = cy, qz = cz, qw = 1.0 + d;
    if (qw < 1e-12) {
        // Opposite: half a turn about any axis perpendicular to from.
        if (std::fabs(ax) < 0.9)
            qx = 0.0, qy = -az, qz = ay; // right x a
        else
            qx = az, qy = 0.0, qz = -ax; // up x a
        qw = 0.0;
    }
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    return {float(qx / n), float(qy / n), float(qz / n), float(qw / n)};
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float d = Dot(a, b);
    if (d < 0.0f) { // the other hemisphere describes the same rotation by the shorter way
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Close quaternions make sinTheta tiny, so the division below would lose precision; a straight
    // blend is nearly identical over so short an arc.
    if (d > 0.9995f) {
        return Normalize(Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                                    a.w + (b.w - a.w) * t});
    }
    const float theta = std::acos(std::min(d, 1.0f));
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return Normalize(
        Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float s = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    return Normalize(Quaternion{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t,
                                a.z + (s * b.z - a.z) * t, a.w + (s * b.w - a.w) * t});
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Angle of the relative rotation conj(a) * b, through atan2 so small angles stay exact.
    const Quaternion r = Quaternion{-a.x, -a.y, -a.z, a.w} * b;
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // fabs folds q and -q together, turning 270 degrees into 90. A common scale cancels in atan2,
    // so the inputs' lengths do not matter.
    return 2.0f * std::atan2(s, std::fabs(r.w)) * kRad2Deg;
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Avoids dividing by zero below. Otherwise the allowed share of the arc becomes t: 30 of 90
    // degrees gives 1/3.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n = Dot(q, q);
    if (!(n > 1e-30f) || !std::isfinite(n)) return identity();
    // Dividing the conjugate by the squared length makes this a true inverse for non-unit
    // quaternions too.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    const float m = std::sqrt(Dot(q, q));
    if (!(m > 1e-15f) || !std::isfinite(m)) return identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

} // namespace engine
