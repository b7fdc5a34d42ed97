#pragma once
// 4x4 float matrix, column-major (m[col * 4 + row]) so it uploads to GL as is. Vectors are
// columns: p' = M * p, and A * B applies B first.
//
// World and object space are left-handed (z forward); GL eye space is right-handed and looks down
// -z. Model matrices (TRS) stay in the world's frame; the z flip happens once, in the view matrix
// (ViewMatrix / LookAtView). Perspective and Ortho then take GL eye space to GL clip space, with
// depth -1 at the near plane and +1 at the far plane.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Matrix4x4 {
    float m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    static Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }
    static Matrix4x4 zero() { return {}; }

    /// Element at row, column (both 0..3; other indices are masked into range).
    float& operator()(int row, int col) { return m[(col & 3) * 4 + (row & 3)]; }
    float operator()(int row, int col) const { return m[(col & 3) * 4 + (row & 3)]; }

    Vector4 GetColumn(int i) const {
        i &= 3;
        return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]};
    }
    void SetColumn(int i, const Vector4& c) {
        i &= 3;
        m[i * 4] = c.x, m[i * 4 + 1] = c.y, m[i * 4 + 2] = c.z, m[i * 4 + 3] = c.w;
    }
    Vector4 GetRow(int i) const {
        i &= 3;
        return {m[i], m[4 + i], m[8 + i], m[12 + i]};
    }
    void SetRow(int i, const Vector4& r) {
        i &= 3;
        m[i] = r.x, m[4 + i] = r.y, m[8 + i] = r.z, m[12 + i] = r.w;
    }

    /// Translation of position, then rotation, then scale: M = T * R * S.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& v) { return TRS(v, Quaternion::identity(), Vector3::one()); }
    static Matrix4x4 Rotate(const Quaternion& q) { return TRS(Vector3::zero(), q, Vector3::one()); }
    static Matrix4x4 Scale(const Vector3& s) { return TRS(Vector3::zero(), Quaternion::identity(), s); }

    /// GL perspective projection of right-handed eye space (looking down -z): a point at eye depth
    /// -near maps to NDC z = -1, at -far to +1. fovYDeg is the full vertical field of view.
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    /// GL orthographic projection of right-handed eye space; depth -near -> -1, -far -> +1.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// GL view matrix of a camera placed in the left-handed world: the inverse of the camera's
    /// rigid placement followed by a z flip, so the camera's forward becomes eye -z.
    static Matrix4x4 ViewMatrix(const Vector3& cameraPosition, const Quaternion& cameraRotation);
    /// ViewMatrix of a camera at eye looking at target with the given up.
    static Matrix4x4 LookAtView(const Vector3& eye, const Vector3& target, const Vector3& up = Vector3::up());

    /// General inverse; the zero matrix when this one is singular (or not finite).
    Matrix4x4 inverse() const;
    /// General inverse; false (out untouched) when singular.
    bool TryInverse(Matrix4x4& out) const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;

    /// Full transform with perspective divide (no divide when w comes out 0).
    Vector3 MultiplyPoint(const Vector3& p) const;
    /// Affine transform of a point (bottom row ignored).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    /// Upper 3x3 only: directions, no translation.
    Vector3 MultiplyVector(const Vector3& v) const;

    /// Translation column.
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    /// Lengths of the first three columns (scale of a TRS matrix; sign is lost).
    Vector3 lossyScale() const;
    /// Rotation of the upper 3x3 with scale divided out (assumes no shear).
    Quaternion rotation() const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, const Vector4& v);
/// Approximate: every element within 1e-5.
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
    return !(a == b);
}

} // namespace engine
