#pragma once
// Procedural meshes with normals, UVs and bounds, all wound clockwise seen from outside. Boxes and
// planes are subdivided so they can dent; round shapes take a segment count (clamped to 3..256).
#include "engine/core/Mesh.h"
#include "engine/math/Math.h"

#include <memory>
#include <string_view>

namespace engine {

struct Primitives {
    /// Box centred on the origin; every face an n × n grid (n clamped to 1..64).
    static std::shared_ptr<Mesh> Box(const Vector3& size = {1, 1, 1}, int subdivisions = 1);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    /// Upright cylinder (axis y), centred, with caps.
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
    /// A wheel on the x axis (it rolls about x): a dark tyre with tread and sidewalls and a light
    /// rim with five spokes, coloured through vertex colours so one material serves both.
    static std::shared_ptr<Mesh> Wheel(float radius = 0.35f, float width = 0.25f, int segments = 32);
    /// Flat grid in the xz plane facing up, centred, UVs 0..1 (n × m cells, clamped to 1..512).
    static std::shared_ptr<Mesh> Plane(float width = 10, float depth = 10, int cellsX = 1, int cellsZ = 1);
    /// Upright capsule (axis y), total height including the caps.
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16);
    /// A car's lower body in a unit box (scale it to the body's size): rounded shoulders, a
    /// bonnet and a boot that drop toward the ends, the ends pinched in plan, and a dark lower
    /// band (sills and bumpers) and grille through vertex colours; `stations` rings along z
    /// (clamped to 4..128) so it dents smoothly.
    static std::shared_ptr<Mesh> CarBody(int stations = 28);
    /// A car's glasshouse in a unit box: a prism narrowing to the roof with a raked windscreen
    /// and rear window, open at the bottom. `frame` gives the roof panel, pillars and window
    /// sills that sit on it instead (draw them in the body colour, the glass in glass).
    static std::shared_ptr<Mesh> CarCabin(bool frame = false);
    /// A built-in shape by name ("Box", "Sphere", "Cylinder", "Plane", "Capsule", "Wheel",
    /// "CarBody", "CarCabin", "CarCabinFrame"), unit sized; null for an unknown name. `detail`
    /// above 0 replaces the default resolution of the shapes that have one: a box's and a plane's
    /// cells per side, the body's stations, the round shapes' segments.
    static std::shared_ptr<Mesh> ByName(std::string_view name, int detail = 0);
};

} // namespace engine
