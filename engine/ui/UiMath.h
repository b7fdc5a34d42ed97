#pragma once
// Plane geometry of the widget layer: rectangles and 2D affine maps. Screen space is in pixels
// with the origin at the bottom left and y up (the same as Camera::WorldToScreenPoint).
#include "engine/math/Math.h"

#include <cmath>

namespace engine {

struct Rect {
    float x = 0, y = 0;          ///< bottom-left corner
    float width = 0, height = 0; ///< never negative once laid out

    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Edges included, so adjacent widgets share their border pixels' hits with the topmost one.
    bool Contains(const Vector2& p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
};

/// p' = (a·x + c·y + tx, b·x + d·y + ty)
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vector2 Apply(const Vector2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Linear part only (directions, deltas).
    Vector2 ApplyVector(const Vector2& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float determinant() const { return a * d - b * c; }
    /// False (and `out` unchanged) when the map collapses the plane (zero scale).
    bool Inverse(Affine2& out) const {
        const float det = determinant();
        if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return false;
        const float inv = 1.0f / det;
        Affine2 r;
        r.a = d * inv;
        r.b = -b * inv;
        r.c = -c * inv;
        r.d = a * inv;
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        out = r;
        return true;
    }
    /// Mean length of the axes: how many screen pixels one local unit spans (font sizes).
    float uniformScale() const { return 0.5f * (std::hypot(a, b) + std::hypot(c, d)); }

    static Affine2 Translate(const Vector2& t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine2 Scale(const Vector2& s) { return {s.x, 0, 0, s.y, 0, 0}; }
    /// Counter-clockwise on screen for positive degrees (a positive turn about +z).
    static Affine2 Rotate(float degrees) {
        const float r = degrees * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
};

/// Applies `second` after `first`.
inline Affine2 operator*(const Affine2& second, const Affine2& first) {
    Affine2 r;
    r.a = second.a * first.a + second.c * first.b;
    r.b = second.b * first.a + second.d * first.b;
    r.c = second.a * first.c + second.c * first.d;
    r.d = second.b * first.c + second.d * first.d;
    r.tx = second.a * first.tx + second.c * first.ty + second.tx;
    r.ty = second.b * first.tx + second.d * first.ty + second.ty;
    return r;
}

} // namespace engine
