#pragma once
// Axis-aligned box by centre and half-size (extents).
#include "engine/math/Vector3.h"

#include <cmath>
#include <utility>

namespace engine {

struct Bounds {
    Vector3 center{};
    Vector3 extents{}; ///< half the size on each axis

    Bounds() = default;
    Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    void SetSize(const Vector3& s) { extents = s * 0.5f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& mn, const Vector3& mx) {
        extents = (mx - mn) * 0.5f;
        center = mn + extents;
    }

    /// Grows to include point (non-finite points are skipped).
    void Encapsulate(const Vector3& point) {
        if (!IsFinite(point)) return;
        SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
    }
    void Encapsulate(const Bounds& b) {
        if (!IsFinite(b.center) || !IsFinite(b.extents)) return;
        SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
    }
    /// Adds amount to the size on every axis (half of it on each side).
    void Expand(float amount) { extents += Vector3{amount, amount, amount} * 0.5f; }
    void Expand(const Vector3& amount) { extents += amount * 0.5f; }

    /// Inclusive of the faces.
    bool Contains(const Vector3& p) const {
        const Vector3 mn = min(), mx = max();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    /// True when the boxes overlap or touch.
    bool Intersects(const Bounds& b) const {
        const Vector3 amn = min(), amx = max(), bmn = b.min(), bmx = b.max();
        return amn.x <= bmx.x && amx.x >= bmn.x && amn.y <= bmx.y && amx.y >= bmn.y && amn.z <= bmx.z &&
               amx.z >= bmn.z;
    }
    /// Nearest point of the box to p (p itself when inside).
    Vector3 ClosestPoint(const Vector3& p) const {
        const Vector3 mn = min(), mx = max();
        return {Clamp(p.x, mn.x, mx.x), Clamp(p.y, mn.y, mx.y), Clamp(p.z, mn.z, mx.z)};
    }
    /// Squared distance from p to the box; 0 inside.
    float SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

    /// Slab test of the ray origin + t * direction, t >= 0. On a hit, distance is the entry t
    /// (0 when the origin is inside).
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const {
        const Vector3 mn = min(), mx = max();
        float tNear = 0.0f, tFar = kInfinity;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(direction[i]) < 1e-12f) {
                if (origin[i] < mn[i] || origin[i] > mx[i]) return false;
                continue;
            }
            float t0 = (mn[i] - origin[i]) / direction[i];
            float t1 = (mx[i] - origin[i]) / direction[i];
            if (t0 > t1) std::swap(t0, t1);
            tNear = std::fmax(tNear, t0);
            tFar = std::fmin(tFar, t1);
            if (tNear > tFar) return false;
        }
        distance = tNear;
        return true;
    }
};

inline bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
inline bool operator!=(const Bounds& a, const Bounds& b) {
    return !(a == b);
}

} // namespace engine
