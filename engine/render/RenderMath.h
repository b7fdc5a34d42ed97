/*
 * Supplies the vector and 4x4 matrix arithmetic used to build view, projection and shadow matrices
 * and to carry points into clip space. The functions are pure: they take values or const
 * references, return new values and share no state. Matrices act on column vectors, so in a
 * product the right-hand factor applies first, as in projection * view. Both projections expect an
 * eye looking down -z, which is what viewFromAxes delivers, and map depth to -1..1. project leaves
 * the divide by w to its caller, which can instead compare against w.
 */
#pragma once
// Small float matrices for the draw path: column-major like GL, no allocation. The world is
// left-handed (z forward); GL views are right-handed, so view matrices flip z at the end.
#include <cmath>
#include <cstring>

namespace engine::rmath {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// With left-handed axes cross(up, forward) gives right: (0,1,0) x (0,0,1) = (1,0,0). Swapping the
// arguments negates the result.
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) {
    return std::sqrt(dot(a, a));
}
inline V3 normalize(V3 a) {
    // A length of 1e-20 or less, or NaN, fails the test and gives the zero vector, so callers
    // can't count on a unit result for degenerate input.
    float l = length(a);
    return l > 1e-20f ? a * (1.0f / l) : V3{0, 0, 0};
}

struct M4 {
    // There is no default initialiser: M4 r{} zeroes the elements, while a plain M4 r must have
    // all sixteen written before it is read.
    float m[16]; ///< column-major: m[col * 4 + row]
    static M4 identity() {
        M4 r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

// Applies b first, then a. The result is built in its own matrix, so assigning it back to an
// operand works.
inline M4 operator*(const M4& a, const M4& b) {
    M4 r{};
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(rr, k) * b.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

// Ignores the bottom row, so it suits affine matrices only; a projection has to go through project
// to keep w.
inline V3 transformPoint(const M4& a, V3 p) {
    return {a.at(0, 0) * p.x + a.at(0, 1) * p.y + a.at(0, 2) * p.z + a.at(0, 3),
            a.at(1, 0) * p.x + a.at(1, 1) * p.y + a.at(1, 2) * p.z + a.at(1, 3),
            a.at(2, 0) * p.x + a.at(2, 1) * p.y + a.at(2, 2) * p.z + a.at(2, 3)};
}
// Leaves out the translation column. Scale still applies, so a unit direction may come back with
// another length.
inline V3 transformDir(const M4& a, V3 p) {
    return {a.at(0, 0) * p.x + a.at(0, 1) * p.y + a.at(0, 2) * p.z,
            a.at(1, 0) * p.x + a.at(1, 1) * p.y + a.at(1, 2) * p.z,
            a.at(2, 0) * p.x + a.at(2, 1) * p.y + a.at(2, 2) * p.z};
}
/// Clip-space transform of a point: x, y, z, w.
inline void project(const M4& a, V3 p, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = a.at(r, 0) * p.x + a.at(r, 1) * p.y + a.at(r, 2) * p.z + a.at(r, 3);
}

/// Translation · rotation (unit quaternion x, y, z, w) · scale.
inline M4 trs(V3 t, float qx, float qy, float qz, float qw, V3 s) {
    M4 r = M4::identity();
    float xx = qx * qx, yy = qy * qy, zz = qz * qz, xy = qx * qy, xz = qx * qz, yz = qy * qz, wx = qw * qx,
          wy = qw * qy, wz = qw * qz;
    // Each column is a rotated axis times its scale. A quarter turn about y (qy = qw = 0.7071)
    // gives xx = 0, yy = wy = 0.5, so the first column is (0, 0, -1) * s.x: x turns to -z. A
    // quaternion that isn't unit length would distort the result.
    r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r.at(1, 0) = (2 * (xy + wz)) * s.x;
    r.at(2, 0) = (2 * (xz - wy)) * s.x;
    r.at(0, 1) = (2 * (xy - wz)) * s.y;
    r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r.at(2, 1) = (2 * (yz + wx)) * s.y;
    r.at(0, 2) = (2 * (xz + wy)) * s.z;
    r.at(1, 2) = (2 * (yz - wx)) * s.z;
    r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

/// GL view matrix of an eye at `pos` with orthonormal world axes right/up/forward (left-handed):
/// world → eye with z flipped so the eye looks down -z.
inline M4 viewFromAxes(V3 pos, V3 right, V3 up, V3 fwd) {
    M4 r = M4::identity();
    // The axes go in as rows because the inverse of an orthonormal rotation is its transpose; the
    // last column moves the eye to the origin.
    r.at(0, 0) = right.x, r.at(0, 1) = right.y, r.at(0, 2) = right.z, r.at(0, 3) = -dot(right, pos);
    r.at(1, 0) = up.x, r.at(1, 1) = up.y, r.at(1, 2) = up.z, r.at(1, 3) = -dot(up, pos);
    // The negated row does the flip: a point 5 units ahead of the eye gets z = -5.
    r.at(2, 0) = -fwd.x, r.at(2, 1) = -fwd.y, r.at(2, 2) = -fwd.z, r.at(2, 3) = dot(fwd, pos);
    return r;
}

inline M4 perspective(float fovYDeg, float aspect, float zn, float zf) {
    M4 r{};
    // Dividing by 360 both halves the angle and converts it to radians: 90 degrees gives tan(45) =
    // 1, so f = 1.
    float f = 1.0f / std::tan(fovYDeg * 3.14159265f / 360.0f);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // Together with the next line and w = -z, this sends z = -zn to -1 and z = -zf to 1 after the
    // divide. zn and zf must differ, and zn must not be 0.
    r.at(2, 2) = (zf + zn) / (zn - zf);
    r.at(2, 3) = 2 * zf * zn / (zn - zf);
    r.at(3, 2) = -1;
    return r;
}

// Maps the box to -1..1 on each axis and leaves w at 1. zn and zf are distances in front of the
// eye, and each pair of bounds must differ or the divisions fail.
inline M4 ortho(float l, float rr, float b, float t, float zn, float zf) {
    M4 r = M4::identity();
    r.at(0, 0) = 2 / (rr - l);
    r.at(1, 1) = 2 / (t - b);
    r.at(2, 2) = -2 / (zf - zn);
    r.at(0, 3) = -(rr + l) / (rr - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(zf + zn) / (zf - zn);
    return r;
}

/// General inverse; identity when singular.
inline M4 inverse(const M4& a) {
    const float* m = a.m;
    float inv[16];
    // Cofactor expansion into the transposed cofactor matrix; it is divided by the determinant at
    // the end, so inv isn't yet the inverse here.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The negated comparison also catches a NaN determinant. The limit is absolute: a uniform
    // scale of 1e-11 has determinant 1e-33 and yields identity, while 0.001 has 1e-9 and inverts
    // normally.
    if (!(std::fabs(det) > 1e-30f)) return M4::identity();
    M4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

} // namespace engine::rmath
