#include "engine/render/Primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<Color> c;
    std::vector<uint32_t> t;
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
        if (Vector3::Dot(face, avg) < 0) std::swap(b, d);
        t.insert(t.end(), {a, b, d});
    }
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
                uint32_t a = base + j * (cu + 1) + i;
                quad(a, a + 1, a + cu + 2, a + cu + 1);
            }
    }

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

int clampSeg(int s) {
    return std::clamp(s, 3, 256);
}
float safe(float v, float fallback) {
    return std::isfinite(v) && v > 0 ? v : fallback;
}

} // namespace

std::shared_ptr<Mesh> Primitives::Box(const Vector3& size, int subdivisions) {
    int n = std::clamp(subdivisions, 1, 64);
    Vector3 h{safe(size.x, 1) * 0.5f, safe(size.y, 1) * 0.5f, safe(size.z, 1) * 0.5f};
    Builder b;
    const Vector3 X{2 * h.x, 0, 0}, Y{0, 2 * h.y, 0}, Z{0, 0, 2 * h.z};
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
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vector3 d{std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th)};
            b.add(d * radius, d, {float(s) / segments, 1 - float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = r * (segments + 1) + s, c = a + segments + 1;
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
    return Vector3{std::sin(th), slope, std::cos(th)}.normalized();
}
void connect(Builder& b, uint32_t r0, uint32_t r1, int seg) {
    for (int s = 0; s < seg; ++s) b.quad(r0 + s, r0 + s + 1, r1 + s + 1, r1 + s);
}
void cap(Builder& b, float r, float y, int seg, float ny) {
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
    const float hw = width / 2, rimR = radius * 0.62f, shoulder = radius * 0.93f;
    const Color tyre{0.07f, 0.07f, 0.075f, 1}, tread{0.05f, 0.05f, 0.055f, 1}, rim{0.78f, 0.79f, 0.82f, 1},
        hub{0.35f, 0.36f, 0.38f, 1};
    // Tread band with alternating blocks so the roll shows.
    for (int s = 0; s < segments; ++s) {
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
        connect(b, outer, mid, segments);
        connect(b, mid, inner, segments);
        // Rim face: recessed disc with five spokes (light) and dark gaps between them.
        const float rimY = side * hw * 0.55f, hubR = rimR * 0.28f;
        for (int s = 0; s < segments; ++s) {
            float t0 = 2 * kPi * s / segments, t1 = 2 * kPi * (s + 1) / segments;
            float mid01 = std::fmod((s + 0.5f) / segments * 5.0f, 1.0f);
            bool spoke = mid01 < 0.38f;
            Vector3 a0{std::sin(t0), 0, std::cos(t0)}, a1{std::sin(t1), 0, std::cos(t1)};
            Vector3 up{0, side, 0};
            // Rim lip (the wall from the tyre bead down into the recess).
            b.current = rim;
            uint32_t l0 = b.add(Vector3{a0.x * rimR, side * hw * 0.92f, a0.z * rimR}, a0 * -1, {0, 0});
            uint32_t l1 = b.add(Vector3{a1.x * rimR, side * hw * 0.92f, a1.z * rimR}, a1 * -1, {0, 0});
            uint32_t l2 = b.add(Vector3{a1.x * rimR, rimY, a1.z * rimR}, a1 * -1, {0, 0});
            uint32_t l3 = b.add(Vector3{a0.x * rimR, rimY, a0.z * rimR}, a0 * -1, {0, 0});
            b.quad(l0, l1, l2, l3);
            b.current = spoke ? rim : Color{0.12f, 0.12f, 0.13f, 1};
            uint32_t o0 = b.add(Vector3{a0.x * rimR, rimY, a0.z * rimR}, up, {0, 0});
            uint32_t o1 = b.add(Vector3{a1.x * rimR, rimY, a1.z * rimR}, up, {0, 0});
            uint32_t i1 = b.add(Vector3{a1.x * hubR, rimY, a1.z * hubR}, up, {0, 0});
            uint32_t i0 = b.add(Vector3{a0.x * hubR, rimY, a0.z * hubR}, up, {0, 0});
            b.quad(o0, o1, i1, i0);
            b.current = hub;
            uint32_t c = b.add(Vector3{0, rimY + side * hw * 0.1f, 0}, up, {0, 0});
            uint32_t h0 = b.add(Vector3{a0.x * hubR, rimY, a0.z * hubR}, up, {0, 0});
            uint32_t h1 = b.add(Vector3{a1.x * hubR, rimY, a1.z * hubR}, up, {0, 0});
            b.tri(c, h0, h1);
        }
        b.current = tyre;
    }
    // Turn y (axle) onto x: (x, y, z) → (y, -x, z) keeps the frame's handedness.
    for (auto* list : {&b.v, &b.n})
        for (Vector3& p : *list) p = Vector3{p.y, -p.x, p.z};
    return b.finish(true);
}

std::shared_ptr<Mesh> Primitives::Plane(float width, float depth, int cellsX, int cellsZ) {
    width = safe(width, 10);
    depth = safe(depth, 10);
    cellsX = std::clamp(cellsX, 1, 512);
    cellsZ = std::clamp(cellsZ, 1, 512);
    Builder b;
    b.patch({-width / 2, 0, -depth / 2}, {width, 0, 0}, {0, 0, depth}, {0, 1, 0}, cellsX, cellsZ);
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::Capsule(float radius, float height, int segments) {
    radius = safe(radius, 0.5f);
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
    for (int r = 0; r <= capRings; ++r) addRing(kPi / 2 * r / capRings, half);
    for (int r = 0; r <= capRings; ++r) addRing(kPi / 2 + kPi / 2 * r / capRings, -half);
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        uint32_t a = rings[r], c = rings[r + 1];
        for (int s = 0; s < segments; ++s) {
            bool topPole = r == 0, bottomPole = r + 2 == rings.size();
            if (!topPole) b.tri(a + s, a + s + 1, c + s);
            if (!bottomPole) b.tri(a + s + 1, c + s + 1, c + s);
        }
    }
    return b.finish();
}

std::shared_ptr<Mesh> Primitives::ByName(std::string_view name) {
    if (name == "Box" || name == "Cube") return Box({1, 1, 1}, 4);
    if (name == "Sphere") return Sphere();
    if (name == "Cylinder") return Cylinder();
    if (name == "Plane") return Plane(10, 10, 10, 10);
    if (name == "Capsule") return Capsule();
    if (name == "Wheel") return Wheel();
    return nullptr;
}

} // namespace engine
