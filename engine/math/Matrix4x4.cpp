/*
 * Builds model, view and projection matrices, and combines, inverts and takes apart such
 * transforms. A point goes from object space through a TRS matrix, then the view matrix, then a
 * projection, so the full product reads projection * view * model. The work is plain arithmetic on
 * the sixteen floats in m, with no state kept between calls; inversion and the determinant run in
 * double to limit rounding. Empty projection ranges and singular matrices give a fallback value or
 * a false return.
 */
#include "engine/math/Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

// Each of the first three columns is a rotated axis times its own scale, which yields T * R * S
// without a matrix product. Elements 3, 7 and 11 keep their zero default, so the bottom row is (0,
// 0, 0, 1).
Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    // The formulas below describe a rotation only for a unit quaternion; any other length would
    // distort the columns.
    const Quaternion q = rot.normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r.m[0] = (1.0f - 2.0f * (yy + zz)) * scale.x;
    r.m[1] = 2.0f * (xy + wz) * scale.x;
    r.m[2] = 2.0f * (xz - wy) * scale.x;
    r.m[4] = 2.0f * (xy - wz) * scale.y;
    r.m[5] = (1.0f - 2.0f * (xx + zz)) * scale.y;
    r.m[6] = 2.0f * (yz + wx) * scale.y;
    r.m[8] = 2.0f * (xz + wy) * scale.z;
    r.m[9] = 2.0f * (yz - wx) * scale.z;
    r.m[10] = (1.0f - 2.0f * (xx + yy)) * scale.z;
    r.m[12] = pos.x;
    r.m[13] = pos.y;
    r.m[14] = pos.z;
    r.m[15] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    Matrix4x4 r;
    const float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    const float depth = zNear - zFar;
    r(0, 0) = aspect != 0.0f ? f / aspect : f;
    r(1, 1) = f;
    // With zNear 1 and zFar 3 this row is -2 * z - 3: z = -1 gives -1 over w = 1, and z = -3 gives
    // 3 over w = 3. Equal planes would divide by zero, so they use the limit for an infinitely
    // distant far plane.
    r(2, 2) = depth != 0.0f ? (zFar + zNear) / depth : -1.0f;
    r(2, 3) = depth != 0.0f ? 2.0f * zFar * zNear / depth : -2.0f * zNear;
    // Puts -z into w, so the later divide shrinks things with distance. This needs r(3, 3) to stay
    // 0.
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    const float w = right - left, h = top - bottom, d = zFar - zNear;
    if (w == 0.0f || h == 0.0f || d == 0.0f) return r;
    r(0, 0) = 2.0f / w;
    r(1, 1) = 2.0f / h;
    r(2, 2) = -2.0f / d;
    // The offsets centre the box: left 2 and right 6 give 0.5 * x - 2, taking 2 to -1 and 6 to +1.
    r(0, 3) = -(right + left) / w;
    r(1, 3) = -(top + bottom) / h;
    r(2, 3) = -(zFar + zNear) / d;
    return r;
}

Matrix4x4 Matrix4x4::ViewMatrix(const Vector3& cameraPosition, const Quaternion& cameraRotation) {
    // Inverse of the rigid placement: R^T and -R^T p, then negate the z row for GL.
    const Matrix4x4 rot = Rotate(cameraRotation);
    Matrix4x4 v = identity();
    for (int row = 0; row < 3; ++row) {
        // For an unrotated camera at z = 5, row 2 becomes (0, 0, -1, 5), so a world point at z = 7
        // gets eye z = -2, two units ahead.
        const float flip = row == 2 ? -1.0f : 1.0f;
        float t = 0.0f;
        for (int col = 0; col < 3; ++col) {
            v(row, col) = rot(col, row) * flip;
            t += rot(col, row) * cameraPosition[col];
        }
        v(row, 3) = -t * flip;
    }
    return v;
}

// When eye equals target, the zero direction makes LookRotation return identity, so the camera
// looks along world +z.
Matrix4x4 Matrix4x4::LookAtView(const Vector3& eye, const Vector3& target, const Vector3& up) {
    return ViewMatrix(eye, Quaternion::LookRotation(target - eye, up));
}

// Row operations that turn the left half of [M | I] into the identity turn the right half into the
// inverse. M is copied first and out is written last, so out may be this same matrix.
bool Matrix4x4::TryInverse(Matrix4x4& out) const {
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = (*this)(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    double maxAbs = 0.0;
    for (float v : m) {
        if (!std::isfinite(v)) return false;
        maxAbs = std::max(maxAbs, static_cast<double>(std::fabs(v)));
    }
    if (maxAbs == 0.0) return false;
    // The limit follows the largest element, so a uniformly small matrix still inverts, while a
    // pivot of 1e-13 beside an element of 1 counts as zero.
    const double tiny = maxAbs * 1e-12;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        if (std::fabs(a[pivot][c]) <= tiny) return false;
        if (pivot != c) {
            // Both halves are swapped together, so the row order needs no separate record.
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        }
        // Saved before the loop because a[c][c] itself changes at k = c; f below is saved for the
        // same reason.
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        // Clearing the rows above the pivot as well as below makes back substitution unnecessary.
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out(r, c) = static_cast<float>(a[r][c + 4]);
    }
    return true;
}

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    if (!TryInverse(r)) return zero();
    return r;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    }
    return r;
}

float Matrix4x4::determinant() const {
    // Laplace expansion over 2x2 minors of the top and bottom row pairs, in double.
    auto e = [this](int r, int c) { return static_cast<double>((*this)(r, c)); };
    // The s terms come from rows 0 and 1, the c terms from rows 2 and 3. Each product pairs
    // complementary columns, and its sign is the parity of their order: s1 * c4 uses 0, 2, 1, 3,
    // one swap, hence minus.
    const double s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    const double s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    const double s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    const double s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    const double s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    const double s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    const double c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    const double c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    const double c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    const double c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    const double c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    const double c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    return static_cast<float>(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

bool Matrix4x4::isIdentity() const {
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal. The comparison is exact, unlike operator==.
        if (m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w == 0.0f || w == 1.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    // Scale still applies, so a unit direction may come out with another length.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Vector3 Matrix4x4::lossyScale() const {
    return {ToVector3(GetColumn(0)).magnitude(), ToVector3(GetColumn(1)).magnitude(),
            ToVector3(GetColumn(2)).magnitude()};
}

Quaternion Matrix4x4::rotation() const {
    const Vector3 r = ToVector3(GetColumn(0)).normalized();
    const Vector3 u = ToVector3(GetColumn(1)).normalized();
    // For a scale of (-1, 1, 1) without rotation, Cross(r, u) is (0, 0, -1), so f flips and the
    // result is a half turn about y, not identity.
    Vector3 f = ToVector3(GetColumn(2)).normalized();
    // A mirrored basis has no rotation equivalent; un-mirror it through the forward axis.
    if (Vector3::Dot(Vector3::Cross(r, u), f) < 0.0f) f = -f;
    return Quaternion::FromBasis(r, u, f);
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                                 a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
        }
    }
    return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i) {
        // Written as a negated <= so that a NaN difference counts as unequal.
        if (!(std::fabs(a.m[i] - b.m[i]) <= 1e-5f)) return false;
    }
    return true;
}

} // namespace engine
