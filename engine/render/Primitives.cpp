/*
 * Builds meshes in code, from simple solids to a wheel and car parts. Sizes and counts passed in
 * are first brought into a usable range; then a local Builder collects vertices and triangles, and
 * finish() turns them into a new mesh. Winding is derived from the vertex normals, so outward
 * normals must be in place before a triangle is added. Vertices are shared where a surface should
 * look smooth and repeated where an edge, a colour or a texture seam must stay sharp. ByName()
 * maps content names to these functions and supplies default resolutions.
 */
#include "engine/render/Primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

// The vertex arrays run in parallel: index i in v, n, uv and c is one vertex, and t holds three
// such indices per triangle. Add vertices through add() to keep the lengths equal.
struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<Color> c;
    std::vector<uint32_t> t;
    // Copied into each vertex as it is added, so it must be set before add(); changing it later
    // leaves earlier vertices alone.
    Color current{1, 1, 1, 1};

    uint32_t add(Vector3 p, Vector3 normal, Vector2 texcoord) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(texcoord);
        c.push_back(current);
        return static_cast<uint32_t>(v.size() - 1);
    }
    /// Adds the triangle wound so its face normal agrees with the vertex normals.
    void tri(uint32_t a, uint32_t b, uint32_t d) {
        Vector3 face = Vector3::Cross(v[b] - v[a], v[d] - v[a]);
        Vector3 avg = n[a] + n[b] + n[d];
        // A negative dot product means the triangle faces against its normals, and swapping two
        // corners turns it round. Callers can thus list corners in either direction, but wrong
        // normals would turn the face as well.
        if (Vector3::Dot(face, avg) < 0) std::swap(b, d);
        t.insert(t.end(), {a, b, d});
    }
    // The corners must go round the outline, since the split runs from a to cc.
    void quad(uint32_t a, uint32_t b, uint32_t cc, uint32_t d) { tri(a, b, cc), tri(a, cc, d); }

    /// A grid patch from origin spanning du, dv (cells × cells), facing `normal`.
    void patch(Vector3 origin, Vector3 du, Vector3 dv, Vector3 normal, int cu, int cv) {
        uint32_t base = static_cast<uint32_t>(v.size());
        for (int j = 0; j <= cv; ++j)
            for (int i = 0; i <= cu; ++i) {
                float s = float(i) / cu, r = float(j) / cv;
                add(origin + du * s + dv * r, normal, {s, r});
            }
        for (int j = 0; j < cv; ++j)
            for (int i = 0; i < cu; ++i) {
                // A row holds cu + 1 vertices. With cu = 2, cell (1, 1) starts at base + 4 and
                // uses offsets 4, 5, 8 and 7.
                uint32_t a = base + j * (cu + 1) + i;
                quad(a, a + 1, a + cu + 2, a + cu + 1);
            }
    }

    // Moves the arrays out, so a Builder serves for one mesh. Without `colors` the recorded vertex
    // colours are dropped. Bounds come last because they depend on the positions.
    std::shared_ptr<Mesh> finish(bool colors = false) {
        auto m = std::make_shared<Mesh>();
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUV(std::move(uv));
        if (colors) m->setColors(std::move(c));
        m->setTriangles(std::move(t));
        m->RecalculateBounds();
        return m;
    }
};

// Three segments are the fewest that enclose an area; the upper limit bounds the vertex count.
int clampSeg(int s) {
    return std::clamp(s, 3, 256);
}
// Zero, negative, infinite and NaN sizes all give the fallback.
float safe(float v, float fallback) {
    return std::isfinite(v) && v > 0 ? v : fallback;
}

} // namespace

std::shared_ptr<Mesh> Primitives::Box(const Vector3& size, int subdivisions) {
    int n = std::clamp(subdivisions, 1, 64);
    Vector3 h{safe(size.x, 1) * 0.5f, safe(size.y, 1) * 0.5f, safe(size.z, 1) * 0.5f};
    Builder b;
    const Vector3 X{2 * h.x, 0, 0}, Y{0, 2 * h.y, 0}, Z{0, 0, 2 * h.z};
    // Each face is its own patch, so corners are not shared and edges stay hard: n = 4 gives 6 ×
    // 25 = 150 vertices. On all six, du × dv points along the normal, so tri() keeps the listed
    // order.
    b.patch({-h.x, -h.y, -h.z}, Z, Y, {-1, 0, 0}, n, n);
    b.patch({h.x, -h.y, h.z}, Z * -1, Y, {1, 0, 0}, n, n);
    b.patch({-h.x, -h.y, -h.z}, X, Z, {0, -1, 0}, n, n);
    b.patch({-h.x, h.y, h.z}, X, Z * -1, {0, 1, 0}, n, n);
    b.patch({h.x, -h.y, -h.z}, X * -1, Y, {0, 0, -1}, n, n);
    b.patch({-h.x, -h.y, h.z}, X, Y, {0, 0, 1}, n, n);
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::Sphere(float radius, int segments, int rings) {
    radius = safe(radius, 0.5f);
    segments = clampSeg(segments);
    rings = std::clamp(rings, 2, 256);
    Builder b;
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * r / rings; // 0 at the top
        // The last column repeats the first position with u = 1; sharing the vertices would
        // squeeze the whole texture backwards into the last strip.
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th)};
            b.add(d * radius, d, {float(s) / segments, 1 - float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = r * (segments + 1) + s, c = a + segments + 1;
            // At a pole a whole ring falls on one point, so one triangle of each cell there would
            // have no area and is left out. With 24 segments and 16 rings, 768 - 48 = 720
            // triangles remain.
            if (r > 0) b.tri(a, a + 1, c);
            if (r < rings - 1) b.tri(a + 1, c + 1, c);
        }
    return b.finish();
}

namespace {
/// Ring of vertices around the y axis at height y (radius r), normals given by `normal(th)`.
void ring(Builder& b, float r, float y, int seg, float v, Vector3 (*normal)(float, float), float slope) {
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        b.add({std::sin(th) * r, y, std::cos(th) * r}, normal(th, slope), {float(s) / seg, v});
    }
}
Vector3 sideNormal(float th, float slope) {
    // slope is the normal's rise against a horizontal part of length 1: 0 suits a straight wall, 1
    // would tilt it 45° upward.
    return Vector3{std::sin(th), slope, std::cos(th)}.normalized();
}
void connect(Builder& b, uint32_t r0, uint32_t r1, int seg) {
    // r0 and r1 are the first vertices of two rings, both of which must have seg + 1 vertices in
    // the same angular order.
    for (int s = 0; s < seg; ++s) b.quad(r0 + s, r0 + s + 1, r1 + s + 1, r1 + s);
}
void cap(Builder& b, float r, float y, int seg, float ny) {
    // The disc has its own vertices with vertical normals, so the edge to the wall stays sharp.
    // `first` must be read after the centre is added, or the fan would begin at the centre itself.
    uint32_t centre = b.add({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(b.v.size());
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        b.add({std::sin(th) * r, y, std::cos(th) * r}, {0, ny, 0},
              {0.5f + 0.5f * std::sin(th), 0.5f + 0.5f * std::cos(th)});
    }
    for (int s = 0; s < seg; ++s) b.tri(centre, first + s, first + s + 1);
}
} // namespace

std::shared_ptr<Mesh> Primitives::Cylinder(float radius, float height, int segments) {
    radius = safe(radius, 0.5f);
    height = safe(height, 1);
    segments = clampSeg(segments);
    Builder b;
    uint32_t r0 = static_cast<uint32_t>(b.v.size());
    ring(b, radius, -height / 2, segments, 0, sideNormal, 0);
    uint32_t r1 = static_cast<uint32_t>(b.v.size());
    ring(b, radius, height / 2, segments, 1, sideNormal, 0);
    connect(b, r0, r1, segments);
    cap(b, radius, height / 2, segments, 1);
    cap(b, radius, -height / 2, segments, -1);
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::Wheel(float radius, float width, int segments) {
    radius = safe(radius, 0.35f);
    width = safe(width, 0.25f);
    segments = clampSeg(segments);
    // Built upright on y, then turned so the axle is x.
    Builder b;
    // The default radius 0.35 and width 0.25 give hw = 0.125, rimR = 0.217 and shoulder = 0.3255.
    const float hw = width / 2, rimR = radius * 0.62f, shoulder = radius * 0.93f;
    const Color tyre{0.07f, 0.07f, 0.075f, 1}, tread{0.05f, 0.05f, 0.055f, 1}, rim{0.78f, 0.79f, 0.82f, 1},
        hub{0.35f, 0.36f, 0.38f, 1};
    // Tread band with alternating blocks so the roll shows.
    for (int s = 0; s < segments; ++s) {
        // Each block gets four vertices of its own; shared ones would blend the two colours across
        // the tread. With an odd segment count the first and last blocks have the same colour.
        b.current = (s % 2) ? tread : tyre;
        float t0 = 2 * kPi * s / segments, t1 = 2 * kPi * (s + 1) / segments;
        Vector3 n0{std::sin(t0), 0, std::cos(t0)}, n1{std::sin(t1), 0, std::cos(t1)};
        uint32_t a = b.add(Vector3{n0.x * radius, -hw * 0.8f, n0.z * radius}, n0, {float(s) / segments, 0});
        uint32_t c =
            b.add(Vector3{n1.x * radius, -hw * 0.8f, n1.z * radius}, n1, {float(s + 1) / segments, 0});
        uint32_t d =
            b.add(Vector3{n1.x * radius, hw * 0.8f, n1.z * radius}, n1, {float(s + 1) / segments, 1});
        uint32_t e = b.add(Vector3{n0.x * radius, hw * 0.8f, n0.z * radius}, n0, {float(s) / segments, 1});
        b.quad(a, c, d, e);
    }
    b.current = tyre;
    // Rounded shoulders and sidewalls down to the rim, both sides.
    for (float side : {-1.0f, 1.0f}) {
        uint32_t outer = static_cast<uint32_t>(b.v.size());
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(th), 0, std::cos(th)};
            // Repeats the tread's edge positions with normals halfway between tread and sidewall,
            // so shading bends around the shoulder.
            b.add(Vector3{d.x * radius, side * hw * 0.8f, d.z * radius},
                  (d + Vector3{0, side, 0}).normalized(), {float(s) / segments, 0});
        }
        uint32_t mid = static_cast<uint32_t>(b.v.size());
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(th), 0, std::cos(th)};
            b.add(Vector3{d.x * shoulder, side * hw, d.z * shoulder},
                  (d * 0.3f + Vector3{0, side, 0}).normalized(), {float(s) / segments, 0.3f});
        }
        uint32_t inner = static_cast<uint32_t>(b.v.size());
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(th), 0, std::cos(th)};
            b.add(Vector3{d.x * rimR, side * hw * 0.92f, d.z * rimR}, Vector3{0, side, 0},
                  {float(s) / segments, 1});
        }
        // The same corner order serves both sides because tri() turns the faces by their normals.
        connect(b, outer, mid, segments);
        connect(b, mid, inner, segments);
        // Rim face: recessed disc with five spokes (light) and dark gaps between them.
        const float rimY = side * hw * 0.55f, hubR = rimR * 0.28f;
        for (int s = 0; s < segments; ++s) {
            float t0 = 2 * kPi * s / segments, t1 = 2 * kPi * (s + 1) / segments;
            // Five periods run around the rim, and a segment belongs to a spoke if its midpoint
            // lies in the first 38% of one. With 32 segments, 0 and 1 (0.08, 0.23) are spoke, 2 to
            // 5 (0.39 to 0.86) are gap, and 6 starts the next spoke.
            float mid01 = std::fmod((s + 0.5f) / segments * 5.0f, 1.0f);
            bool spoke = mid01 < 0.38f;
            Vector3 a0{std::sin(t0), 0, std::cos(t0)}, a1{std::sin(t1), 0, std::cos(t1)};
            Vector3 up{0, side, 0};
            // Rim lip (the wall from the tyre bead down into the recess).
            b.current = rim;
            // The lip faces the axle, hence the reversed radial normals.
            uint32_t l0 = b.add(Vector3{a0.x * rimR, side * hw * 0.92f, a0.z * rimR}, a0 * -1, {0, 0});
            uint32_t l1 = b.add(Vector3{a1.x * rimR, side * hw * 0.92f, a1.z * rimR}, a1 * -1, {0, 0});
            uint32_t l2 = b.add(Vector3{a1.x * rimR, rimY, a1.z * rimR}, a1 * -1, {0, 0});
            uint32_t l3 = b.add(Vector3{a0.x * rimR, rimY, a0.z * rimR}, a0 * -1, {0, 0});
            b.quad(l0, l1, l2, l3);
            b.current = spoke ? rim : Color{0.12f, 0.12f, 0.13f, 1};
            // Same positions as the lip's lower edge, repeated because the disc needs its own
            // normal and colour.
            uint32_t o0 = b.add(Vector3{a0.x * rimR, rimY, a0.z * rimR}, up, {0, 0});
            uint32_t o1 = b.add(Vector3{a1.x * rimR, rimY, a1.z * rimR}, up, {0, 0});
            uint32_t i1 = b.add(Vector3{a1.x * hubR, rimY, a1.z * hubR}, up, {0, 0});
            uint32_t i0 = b.add(Vector3{a0.x * hubR, rimY, a0.z * hubR}, up, {0, 0});
            b.quad(o0, o1, i1, i0);
            b.current = hub;
            // The hub's centre stands out by a tenth of hw, making a shallow cone.
            uint32_t c = b.add(Vector3{0, rimY + side * hw * 0.1f, 0}, up, {0, 0});
            uint32_t h0 = b.add(Vector3{a0.x * hubR, rimY, a0.z * hubR}, up, {0, 0});
            uint32_t h1 = b.add(Vector3{a1.x * hubR, rimY, a1.z * hubR}, up, {0, 0});
            b.tri(c, h0, h1);
        }
        // The second side's shoulder rings take the current colour, which is still the hub's here.
        b.current = tyre;
    }
    // Turn y (axle) onto x: (x, y, z) → (y, -x, z) keeps the frame's handedness.
    for (auto* list : {&b.v, &b.n})
        for (Vector3& p : *list) p = Vector3{p.y, -p.x, p.z};
    // The turn has to come before this call, which empties the arrays and computes the bounds. As
    // a pure rotation it leaves the triangle winding valid.
    return b.finish(true);
}

std::shared_ptr<Mesh> Primitives::Plane(float width, float depth, int cellsX, int cellsZ) {
    width = safe(width, 10);
    depth = safe(depth, 10);
    cellsX = std::clamp(cellsX, 1, 512);
    cellsZ = std::clamp(cellsZ, 1, 512);
    Builder b;
    // Here du × dv points down while the normal points up, so tri() swaps every triangle to face
    // upward.
    b.patch({-width / 2, 0, -depth / 2}, {width, 0, 0}, {0, 0, depth}, {0, 1, 0}, cellsX, cellsZ);
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::Capsule(float radius, float height, int segments) {
    radius = safe(radius, 0.5f);
    // The height includes both round ends, so it cannot be below the diameter: radius 0.5 with
    // height 0.5 becomes height 1, a sphere with half = 0.
    height = std::max(safe(height, 2), 2 * radius);
    segments = clampSeg(segments);
    const int capRings = std::max(2, segments / 4);
    const float half = height / 2 - radius;
    Builder b;
    std::vector<uint32_t> rings;
    auto addRing = [&](float phi, float yCentre) { // phi from the top pole 0..pi
        uint32_t first = static_cast<uint32_t>(b.v.size());
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th)};
            Vector3 p = d * radius + Vector3{0, yCentre, 0};
            b.add(p, d, {float(s) / segments, (p.y + height / 2) / height});
        }
        rings.push_back(first);
    };
    // Each hemisphere brings its own equator ring, at +half and -half, and the strip between those
    // two is the straight wall. With 16 segments capRings is 4, giving 10 rings and 9 strips.
    for (int r = 0; r <= capRings; ++r) addRing(kPi / 2 * r / capRings, half);
    for (int r = 0; r <= capRings; ++r) addRing(kPi / 2 + kPi / 2 * r / capRings, -half);
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        uint32_t a = rings[r], c = rings[r + 1];
        for (int s = 0; s < segments; ++s) {
            // The first and last rings are single points, so each cell there keeps just the
            // triangle that has area.
            bool topPole = r == 0, bottomPole = r + 2 == rings.size();
            if (!topPole) b.tri(a + s, a + s + 1, c + s);
            if (!bottomPole) b.tri(a + s + 1, c + s + 1, c + s);
        }
    }
    return b.finish();
}

// ---------------------------------------------------------------------------------------------
// Car shapes (unit box; the object's scale gives the size)

namespace {

float smoothStep(float e0, float e1, float x) {
    // Holds 0 below e0 and 1 above e1, with no kink at either end; e0 and e1 must differ. For
    // 0.26, 0.5 and x = 0.38, t and the result are both 0.5.
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/// The body's cross-section, right half from the bottom centre over the shoulder to the roof
/// centre. The repeated point splits the dark lower band from the paint with a crisp edge.
struct ProfilePoint {
    float x, y;
    bool dark;
};
// Points must run upward, with the first and last on x = 0: CarBody() mirrors the ones between
// them and pairs neighbouring rows to close the ends.
constexpr ProfilePoint kBodyProfile[] = {
    {0.0f, -0.5f, true},   {0.44f, -0.5f, true}, {0.49f, -0.42f, true}, {0.5f, -0.24f, true},
    {0.5f, -0.24f, false}, {0.5f, 0.16f, false}, {0.49f, 0.34f, false}, {0.46f, 0.45f, false},
    {0.38f, 0.5f, false},  {0.0f, 0.5f, false},
};
constexpr Color kPaint{1, 1, 1, 1};
constexpr Color kDark{0.16f, 0.16f, 0.17f, 1};

/// Face normals summed into the vertex normals of triangles [firstTri, end) (smooth shading).
void smoothNormals(Builder& b, size_t firstVertex, size_t firstTri) {
    // Discards the normals that tri() used for winding, so this runs after the triangles exist. It
    // reaches to the end of the arrays and therefore includes everything added since firstVertex.
    for (size_t i = firstVertex; i < b.n.size(); ++i) b.n[i] = Vector3{};
    for (size_t t = firstTri; t + 2 < b.t.size(); t += 3) {
        const uint32_t a = b.t[t], c = b.t[t + 1], d = b.t[t + 2];
        const Vector3 face = Vector3::Cross(b.v[c] - b.v[a], b.v[d] - b.v[a]);
        // The cross product's length is twice the triangle's area, so large triangles weigh more.
        // Vertices repeated at one position are not merged and keep separate normals.
        b.n[a] = b.n[a] + face, b.n[c] = b.n[c] + face, b.n[d] = b.n[d] + face;
    }
    for (size_t i = firstVertex; i < b.n.size(); ++i) {
        const float m = b.n[i].magnitude();
        // A vertex touched by no triangle with area gets an upward normal instead of a division by
        // zero.
        b.n[i] = m > 1e-12f ? b.n[i] * (1.0f / m) : Vector3{0, 1, 0};
    }
}

/// A flat four-sided patch p00 p10 p11 p01 (cells × cells), facing away from `inside`.
void quadPatch(Builder& b, Vector3 p00, Vector3 p10, Vector3 p01, Vector3 p11, Vector3 inside, int cells) {
    Vector3 normal = Vector3::Cross(p10 - p00, p01 - p00).normalized();
    const Vector3 mid = (p00 + p10 + p01 + p11) * 0.25f;
    // The corner order alone may give either direction; `inside` only has to lie on the inner side
    // of the patch.
    if (Vector3::Dot(normal, mid - inside) < 0) normal = normal * -1.0f;
    const uint32_t base = static_cast<uint32_t>(b.v.size());
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float s = float(i) / cells, r = float(j) / cells;
            // Blends the four corners: s and r at 0.5 give their average.
            const Vector3 p = (p00 * (1 - s) + p10 * s) * (1 - r) + (p01 * (1 - s) + p11 * s) * r;
            b.add(p, normal, {s, r});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint32_t a = base + j * (cells + 1) + i;
            b.quad(a, a + 1, a + cells + 2, a + cells + 1);
        }
}

/// A beam from a to b with half-thickness vectors u and w across it.
void beam(Builder& b, Vector3 a, Vector3 e, Vector3 u, Vector3 w) {
    const Vector3 c = (a + e) * 0.5f;
    // u and w need not be perpendicular to the beam. The slanted pillars pass horizontal ones,
    // which leaves their ends cut level.
    auto corner = [&](const Vector3& end, float su, float sw) { return end + u * su + w * sw; };
    quadPatch(b, corner(a, -1, -1), corner(a, 1, -1), corner(a, -1, 1), corner(a, 1, 1), c, 1);
    quadPatch(b, corner(e, -1, -1), corner(e, 1, -1), corner(e, -1, 1), corner(e, 1, 1), c, 1);
    for (float su : {-1.0f, 1.0f})
        quadPatch(b, corner(a, su, -1), corner(e, su, -1), corner(a, su, 1), corner(e, su, 1), c, 1);
    for (float sw : {-1.0f, 1.0f})
        quadPatch(b, corner(a, -1, sw), corner(e, -1, sw), corner(a, 1, sw), corner(e, 1, sw), c, 1);
}

// The glasshouse: bottom a unit rectangle, the roof narrower and set back.
constexpr float kRoofHalfX = 0.37f, kRoofFront = 0.16f, kRoofBack = -0.3f;

} // namespace

std::shared_ptr<Mesh> Primitives::CarBody(int stations) {
    stations = std::clamp(stations, 4, 128);
    Builder b;
    // One ring: the right half as listed, then the left half mirrored back down (the centre
    // points are shared).
    struct RingPoint {
        float x, y;
        bool dark;
    };
    std::vector<RingPoint> ring;
    constexpr int kHalf = int(std::size(kBodyProfile));
    for (const ProfilePoint& p : kBodyProfile) ring.push_back({p.x, p.y, p.dark});
    // Skips both centre points, which are already in the ring: 10 listed points plus 8 mirrored
    // ones give 18.
    for (int k = kHalf - 2; k >= 1; --k)
        ring.push_back({-kBodyProfile[k].x, kBodyProfile[k].y, kBodyProfile[k].dark});
    const int count = int(ring.size());
    auto shape = [](float z, float x, float y) {
        // The bonnet drops toward the nose, the boot a little less; the ends pinch in plan.
        const float top =
            z > 0 ? 0.5f - 0.25f * smoothStep(0.26f, 0.5f, z) : 0.5f - 0.15f * smoothStep(0.3f, 0.5f, -z);
        const float w = 1.0f - 0.09f * smoothStep(0.34f, 0.5f, std::fabs(z));
        // Only the upper half is lowered, so the underside stays flat. At the nose (z = 0.5) top
        // is 0.25 and w is 0.91: the roof line drops from 0.5 to 0.25 and the side moves from 0.5
        // to 0.455.
        return Vector3{x * w, y > 0 ? y * top / 0.5f : y, z};
    };
    const size_t firstTri = b.t.size();
    for (int i = 0; i < stations; ++i) {
        // Dividing by stations - 1 puts the first and last rings exactly at -0.5 and 0.5, where
        // the end faces join.
        const float z = -0.5f + float(i) / float(stations - 1);
        for (int k = 0; k <= count; ++k) {
            const RingPoint& p = ring[size_t(k % count)];
            b.current = p.dark ? kDark : kPaint;
            // A provisional normal pointing away from the long axis, enough for tri() to choose
            // the winding; smoothNormals() replaces it.
            b.add(shape(z, p.x, p.y), Vector3{p.x, p.y, 0}.normalized(), {float(k) / count, z + 0.5f});
        }
    }
    for (int i = 0; i + 1 < stations; ++i)
        for (int k = 0; k < count; ++k) {
            const uint32_t a = uint32_t(i * (count + 1) + k), c = a + uint32_t(count + 1);
            b.quad(a, a + 1, c + 1, c);
        }
    // Must run before the ends are added, or their flat normals would be recomputed too.
    smoothNormals(b, 0, firstTri);
    // The ends: horizontal strips between the profile's rows, flat.
    for (float z : {-0.5f, 0.5f}) {
        for (int k = 0; k + 1 < kHalf; ++k) {
            const ProfilePoint &lo = kBodyProfile[k], &hi = kBodyProfile[k + 1];
            const Vector3 n{0, 0, z > 0 ? 1.0f : -1.0f};
            b.current = lo.dark ? kDark : kPaint;
            // Going through shape() makes the strip corners land on the hull's end rings. Strips
            // between points of equal height, such as the repeated one, add no area.
            const uint32_t a = b.add(shape(z, lo.x, lo.y), n, {0.5f + lo.x, 0.5f + lo.y});
            const uint32_t c = b.add(shape(z, -lo.x, lo.y), n, {0.5f - lo.x, 0.5f + lo.y});
            b.current = hi.dark ? kDark : kPaint;
            const uint32_t d = b.add(shape(z, -hi.x, hi.y), n, {0.5f - hi.x, 0.5f + hi.y});
            const uint32_t e = b.add(shape(z, hi.x, hi.y), n, {0.5f + hi.x, 0.5f + hi.y});
            b.quad(a, c, d, e);
        }
    }
    return b.finish(true);
}

std::shared_ptr<Mesh> Primitives::CarCabin(bool frame) {
    Builder b;
    // Lies within the glasshouse, midway between the roof's front and back edges, and serves to
    // turn the panes outward.
    const Vector3 inside{0, -0.1f, -0.07f};
    auto bottom = [](float sx, float sz) { return Vector3{sx * 0.5f, -0.5f, sz * 0.5f}; };
    auto top = [](float sx, float sz) {
        return Vector3{sx * kRoofHalfX, 0.5f, sz > 0 ? kRoofFront : kRoofBack};
    };
    // The glass is five panes of 25 vertices each; the bottom stays open.
    if (!frame) {
        const int n = 4;
        quadPatch(b, bottom(-1, 1), bottom(1, 1), top(-1, 1), top(1, 1), inside, n);     // windscreen
        quadPatch(b, bottom(-1, -1), bottom(1, -1), top(-1, -1), top(1, -1), inside, n); // rear window
        for (float sx : {-1.0f, 1.0f})
            quadPatch(b, bottom(sx, -1), bottom(sx, 1), top(sx, -1), top(sx, 1), inside, n); // sides
        quadPatch(b, top(-1, -1), top(1, -1), top(-1, 1), top(1, 1), inside, n);             // roof
        return b.finish();
    }
    // Roof panel a little proud of the glass.
    const float rx = kRoofHalfX + 0.02f, r0 = 0.49f, r1 = 0.55f;
    const Vector3 rc{0, 0.5f * (r0 + r1), 0.5f * (kRoofFront + kRoofBack)};
    // One wide, flat beam running front to back: its centre height is 0.52 and half-height 0.03,
    // so it rises 0.05 above the glass and starts 0.01 below the glass's top.
    beam(b, {0, rc.y, kRoofBack - 0.02f}, {0, rc.y, kRoofFront + 0.02f}, {rx, 0, 0},
         {0, 0.5f * (r1 - r0), 0});
    // Pillars along the glass's corners and down the middle of each side.
    const Vector3 px{0.035f, 0, 0}, pz{0, 0, 0.045f};
    for (float sx : {-1.0f, 1.0f}) {
        beam(b, bottom(sx, 1), top(sx, 1), px, pz);   // A
        beam(b, bottom(sx, -1), top(sx, -1), px, pz); // C
        // The same z at both ends keeps this pillar upright from the side, while x follows the
        // glass inward from 0.5 to 0.37.
        const float zb = -0.07f;
        beam(b, {sx * 0.5f, -0.5f, zb}, {sx * kRoofHalfX, 0.5f, zb}, px, pz * 0.8f); // B
        beam(b, {sx * 0.5f, -0.46f, -0.5f}, {sx * 0.5f, -0.46f, 0.5f}, Vector3{0.03f, 0, 0}, {0, 0.05f, 0});
    }
    // Closes the base frame at front and rear, at the same height as the side rails above.
    for (float sz : {-1.0f, 1.0f})
        beam(b, {-0.5f, -0.46f, sz * 0.5f}, {0.5f, -0.46f, sz * 0.5f}, {0, 0, 0.03f}, {0, 0.05f, 0});
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::ByName(std::string_view name, int detail) {
    // Zero or negative detail selects the shape's default; larger values are clamped by the shape
    // functions.
    auto d = [detail](int fallback) { return detail > 0 ? detail : fallback; };
    if (name == "Box" || name == "Cube") return Box({1, 1, 1}, d(4));
    // Rings are two thirds of the segments, the ratio of the default 24 and 16: detail 36 gives 24
    // rings, and detail 1 is raised to 2.
    if (name == "Sphere") return Sphere(0.5f, d(24), detail > 0 ? std::max(2, detail * 2 / 3) : 16);
    if (name == "Cylinder") return Cylinder(0.5f, 1.0f, d(24));
    if (name == "Plane") return Plane(10, 10, d(10), d(10));
    if (name == "Capsule") return Capsule(0.5f, 2.0f, d(16));
    if (name == "Wheel") return Wheel(0.35f, 0.25f, d(32));
    if (name == "CarBody") return CarBody(d(28));
    if (name == "CarCabin") return CarCabin(false);
    if (name == "CarCabinFrame") return CarCabin(true);
    // Names are case-sensitive. For an unknown one, MeshFilter::internalActivate() is left without
    // a mesh, and MeshFilter::mesh() then creates an empty one.
    return nullptr;
}

} // namespace engine
