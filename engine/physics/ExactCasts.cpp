/*
 * Finds where a ray or swept sphere first enters a box, sphere or capsule, working in double in
 * the shape's own frame. Each test first rules out a start inside the shape, then looks for the
 * nearest entry within the length, and writes its result only on a hit. The compound shapes reuse
 * the simpler tests: a capsule is a cylinder side plus two spheres, and a swept box is three grown
 * boxes plus twelve capsules. A caller brings world points and directions in through Frame and
 * turns the resulting normal back with it.
 */
#include "engine/physics/ExactCasts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::exact {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

Vec Shifted(const Vec& o, int axis, double by) {
    Vec s = o;
    s[axis] -= by;
    return s;
}

/// Keeps the nearer of two casts.
bool Nearer(Entry e, const Cast& c, Cast& best, bool& found) {
    // Miss and Inside never replace the best cast, and on equal distances the earlier candidate
    // stays.
    if (e != Entry::Hit || (found && c.t >= best.t)) return false;
    best = c;
    found = true;
    return true;
}

} // namespace

Entry RayBox(const Vec& o, const Vec& d, const Vec& half, double length, Cast& out) {
    if (std::fabs(o.x) <= half.x && std::fabs(o.y) <= half.y && std::fabs(o.z) <= half.z)
        return Entry::Inside;
    // Each axis gives the interval of t spent between its two faces. The box is entered at the
    // latest of the three entries, provided that comes before the earliest exit. From (-5,0,0)
    // along +x with half 1, x gives 4 to 6, so t is 4 and the normal is -x.
    double enter = -kInf, exit = kInf, sign = 1;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces would divide by zero, so it only has to lie between them.
        if (std::fabs(d[i]) < 1e-15) {
            if (std::fabs(o[i]) > half[i]) return Entry::Miss;
            continue;
        }
        double t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
        double s = -1; // entering through the -half face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = s;
        }
        exit = std::min(exit, t1);
    }
    if (axis < 0 || enter > exit || exit < 0 || enter < 0 || enter > length) return Entry::Miss;
    out.t = enter;
    out.normal = Vec{};
    out.normal[axis] = sign;
    return Entry::Hit;
}

Entry RaySphere(const Vec& o, const Vec& d, double radius, double length, Cast& out) {
    const double b = o.x * d.x + o.y * d.y + o.z * d.z;
    const double c = (o.x * o.x + o.y * o.y + o.z * o.z) - radius * radius;
    if (c <= 0) return Entry::Inside;
    if (b >= 0) return Entry::Miss; // outside and moving away
    // With d of unit length the hit solves t² + 2bt + c = 0, whose roots multiply to c, so the
    // near root is c over the far one. From (-5,0,0) along +x with radius 1: b = -5, c = 24, disc
    // = 1, t = 24 / 6 = 4.
    const double disc = b * b - c;
    if (disc < 0) return Entry::Miss;
    const double t = c / (-b + std::sqrt(disc)); // the near root, without cancellation
    if (t > length) return Entry::Miss;
    out.t = t;
    out.normal = {(o.x + d.x * t) / radius, (o.y + d.y * t) / radius, (o.z + d.z * t) / radius};
    return Entry::Hit;
}

Entry RayCapsule(const Vec& o, const Vec& d, int axis, double halfHeight, double radius, double length,
                 Cast& out) {
    // The nearest point of the core segment to the origin; the start is inside when it lies within
    // radius of that point.
    const double s0 = std::clamp(o[axis], -halfHeight, halfHeight);
    const Vec rel = Shifted(o, axis, s0);
    if (rel.x * rel.x + rel.y * rel.y + rel.z * rel.z <= radius * radius) return Entry::Inside;
    bool found = false;
    Cast best;
    // The side: the infinite cylinder, where the entry lies between the end circles.
    double A = 0, B = 0, C = -radius * radius;
    for (int i = 0; i < 3; ++i) {
        if (i == axis) continue;
        A += d[i] * d[i];
        B += o[i] * d[i];
        C += o[i] * o[i];
    }
    // A start within the infinite cylinder but outside the capsule can only enter through an end,
    // and a ray parallel to the axis (A near 0) never crosses the side.
    if (A > 1e-18 && C > 0 && B < 0) {
        const double disc = B * B - A * C;
        if (disc >= 0) {
            const double t = C / (-B + std::sqrt(disc));
            const double s = o[axis] + d[axis] * t;
            if (t <= length && s >= -halfHeight && s <= halfHeight) {
                Cast c;
                c.t = t;
                for (int i = 0; i < 3; ++i) c.normal[i] = i == axis ? 0.0 : (o[i] + d[i] * t) / radius;
                Nearer(Entry::Hit, c, best, found);
            }
        }
    }
    // The rounded ends.
    for (double end : {-halfHeight, halfHeight}) {
        Cast c;
        // Whole spheres are enough, since their inner halves lie within the capsule and cannot
        // give an earlier entry than its surface.
        const Entry e = RaySphere(Shifted(o, axis, end), d, radius, length, c);
        Nearer(e, c, best, found);
    }
    if (!found) return Entry::Miss;
    out = best;
    return Entry::Hit;
}

Entry SweepBox(const Vec& o, const Vec& d, const Vec& half, double r, double length, Cast& out) {
    if (!(r > 0)) return RayBox(o, d, half, length, out);
    // Squared distance from the sphere's centre to the box, zero when the centre is within it.
    double outside2 = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = std::max(std::fabs(o[i]) - half[i], 0.0);
        outside2 += e * e;
    }
    if (outside2 <= r * r) return Entry::Inside;
    // The box rounded by r is the union of the box grown by r along each axis and the capsules
    // of radius r about its twelve edges; the first entry into the union is the nearest entry.
    bool found = false;
    Cast best;
    for (int i = 0; i < 3; ++i) {
        Vec grown = half;
        grown[i] += r;
        Cast c;
        const Entry e = RayBox(o, d, grown, length, c);
        Nearer(e, c, best, found);
    }
    for (int axis = 0; axis < 3; ++axis) {
        const int j = (axis + 1) % 3, k = (axis + 2) % 3;
        for (double sj : {-1.0, 1.0}) {
            for (double sk : {-1.0, 1.0}) {
                Vec rel = o;
                rel[j] -= sj * half[j];
                rel[k] -= sk * half[k];
                Cast c;
                // The capsule ends sit on the box's corners, so these casts round the corners as
                // well as the edges.
                const Entry e = RayCapsule(rel, d, axis, half[axis], r, length, c);
                Nearer(e, c, best, found);
            }
        }
    }
    if (!found) return Entry::Miss;
    out = best;
    return Entry::Hit;
}

Frame::Frame(const btTransform& x) {
    const btVector3& p = x.getOrigin();
    origin = {p.x(), p.y(), p.z()};
    const btMatrix3x3& m = x.getBasis();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) basis[i][j] = m[i][j];
}

Vec Frame::PointToLocal(const btVector3& p) const {
    const Vec v{p.x() - origin.x, p.y() - origin.y, p.z() - origin.z};
    Vec l;
    // Multiplies by the transpose, which inverts a pure rotation; a scaled basis would break this
    // and the unit length the casts rely on.
    for (int j = 0; j < 3; ++j) l[j] = basis[0][j] * v.x + basis[1][j] * v.y + basis[2][j] * v.z;
    return l;
}

Vec Frame::DirToLocal(const btVector3& d) const {
    Vec l;
    for (int j = 0; j < 3; ++j) l[j] = basis[0][j] * d.x() + basis[1][j] * d.y() + basis[2][j] * d.z();
    return l;
}

btVector3 Frame::DirToWorld(const Vec& d) const {
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = basis[i][0] * d.x + basis[i][1] * d.y + basis[i][2] * d.z;
    return btVector3(static_cast<btScalar>(w[0]), static_cast<btScalar>(w[1]), static_cast<btScalar>(w[2]));
}

} // namespace engine::exact
