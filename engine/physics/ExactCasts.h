#pragma once
// Exact ray and sphere-sweep tests against the primitive shapes (box, sphere, capsule), used by
// the scene queries instead of Bullet's iterative convex casts, whose error grows with the size of
// the shape (centimetres and outright misses against boxes of a kilometre). Internal to physics.
//
// Everything is computed in double in the shape's own frame, so a hit lies on the true surface to
// well under a millimetre for shapes of any size a scene holds (tested up to 4 km boxes).
// A ray is o + d·t with d of unit length and 0 <= t <= length (metres).
// Starting inside: a ray whose origin is inside (or on) the shape, or a sweep whose sphere already
// overlaps it, reports Inside and no hit; the queries skip that shape.
#include <btBulletDynamicsCommon.h>

namespace engine::exact {

struct Vec {
    double x = 0, y = 0, z = 0;
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

enum class Entry { Miss, Hit, Inside };

struct Cast {
    double t = 0; ///< distance along the ray, metres
    Vec normal;   ///< unit outward normal of the (swept) surface at the hit, shape frame
};

/// The ray against the box |p_i| <= half_i.
Entry RayBox(const Vec& o, const Vec& d, const Vec& half, double length, Cast& out);
/// The ray against the sphere of `radius` about the origin.
Entry RaySphere(const Vec& o, const Vec& d, double radius, double length, Cast& out);
/// The ray against the capsule of `radius` about the segment ±halfHeight along `axis` (0, 1, 2).
Entry RayCapsule(const Vec& o, const Vec& d, int axis, double halfHeight, double radius, double length,
                 Cast& out);
/// A sphere of radius r swept from o along d against the box: the ray against the box rounded by r.
Entry SweepBox(const Vec& o, const Vec& d, const Vec& half, double r, double length, Cast& out);

/// World → shape frame, in double.
struct Frame {
    Vec origin;
    double basis[3][3]; ///< rows of the world rotation
    explicit Frame(const btTransform& x);
    Vec PointToLocal(const btVector3& p) const;
    Vec DirToLocal(const btVector3& d) const;
    btVector3 DirToWorld(const Vec& d) const;
};

} // namespace engine::exact
