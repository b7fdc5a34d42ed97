#include "apps/orvik-demo/DemoDressing.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orvik_demo {

using namespace engine;

namespace {

/// Many small shapes merged into one mesh (one draw), coloured through vertex colours.
struct Batch {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<Color> c;
    std::vector<uint32_t> t;

    /// Appends `mesh` scaled, turned and moved, tinted by `tint` (times its own colours).
    void Append(const Mesh& mesh, Vector3 at, Quaternion rot, Vector3 scale, Color tint) {
        const uint32_t base = uint32_t(v.size());
        const auto& mv = mesh.vertices();
        const auto& mn = mesh.normals();
        const auto& mc = mesh.colors();
        const auto& muv = mesh.uv();
        for (size_t i = 0; i < mv.size(); ++i) {
            v.push_back(at + rot * Vector3{mv[i].x * scale.x, mv[i].y * scale.y, mv[i].z * scale.z});
            Vector3 nn = i < mn.size() ? mn[i] : Vector3{0, 1, 0};
            nn = Vector3{nn.x / scale.x, nn.y / scale.y, nn.z / scale.z}.normalized();
            n.push_back(rot * nn);
            uv.push_back(i < muv.size() ? muv[i] : Vector2{});
            const Color own = i < mc.size() ? mc[i] : Color{1, 1, 1, 1};
            c.push_back(Color{own.r * tint.r, own.g * tint.g, own.b * tint.b, own.a * tint.a});
        }
        for (uint32_t i : mesh.triangles()) t.push_back(base + i);
    }
    /// A flat quad on the ground from a to b (centre line), `width` across, facing up.
    void Strip(Vector3 a, Vector3 b, float width, Color color, float y = 0.02f) {
        Vector3 d = b - a;
        d.y = 0;
        if (d.magnitude() < 1e-4f) return;
        const Vector3 side = Vector3{d.z, 0, -d.x}.normalized() * (0.5f * width);
        const uint32_t base = uint32_t(v.size());
        const Vector3 lift{0, y, 0};
        for (const Vector3& p : {a - side, a + side, b + side, b - side}) {
            v.push_back(Vector3{p.x, 0, p.z} + lift);
            n.push_back({0, 1, 0});
            uv.push_back({p.x * 0.25f, p.z * 0.25f});
            c.push_back(color);
        }
        // Clockwise seen from above (left-handed, y up): front faces up.
        uint32_t q[2][3] = {{base, base + 1, base + 2}, {base, base + 2, base + 3}};
        for (auto& tri : q) {
            const Vector3 face = Vector3::Cross(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
            if (face.y < 0) std::swap(tri[1], tri[2]);
            t.insert(t.end(), {tri[0], tri[1], tri[2]});
        }
    }
    /// A dashed line: `on` metres painted, `off` metres gap.
    void Dashes(Vector3 a, Vector3 b, float width, float on, float off, Color color) {
        const float len = (b - a).magnitude();
        if (!(len > 0)) return;
        const Vector3 dir = (b - a) * (1.0f / len);
        for (float s = 0; s < len; s += on + off)
            Strip(a + dir * s, a + dir * std::min(len, s + on), width, color);
    }
    bool empty() const { return t.empty(); }
    std::shared_ptr<Mesh> Finish() {
        auto m = std::make_shared<Mesh>();
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUV(std::move(uv));
        m->setColors(std::move(c));
        m->setTriangles(std::move(t));
        m->RecalculateBounds();
        *this = Batch{};
        return m;
    }
};

std::shared_ptr<Material> Lit(Color c, float smoothness) {
    auto m = std::make_shared<Material>(ShaderKind::Lit, "Dressing");
    m->color = c;
    m->smoothness = smoothness;
    return m;
}

SceneObject* Show(SceneObject* parent, const std::string& name, std::shared_ptr<Mesh> mesh,
                  std::shared_ptr<Material> material, bool castShadows) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&parent->transform(), false);
    o->AddComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
    auto* r = o->AddComponent<MeshRenderer>();
    r->setSharedMaterial(std::move(material));
    r->castShadows = castShadows;
    return o;
}

uint32_t gSeed = 1;
float Rnd() { // 0..1, repeatable
    gSeed ^= gSeed << 13, gSeed ^= gSeed >> 17, gSeed ^= gSeed << 5;
    return float(gSeed & 0xFFFFFF) / float(0xFFFFFF);
}

// ---------------------------------------------------------------------------------------------
// Grounds

struct GroundLook {
    const char* prefix; ///< renderer object names starting with this
    Color dark, light;  ///< texture range (multiplies the material's colour)
    int cells;          ///< noise cells across the image
    uint32_t seed;
    float streaks;
    float tile; ///< m per image
};

void TextureGrounds() {
    static const GroundLook looks[] = {
        {"Asphalt", {0.76f, 0.76f, 0.78f, 1}, {1.0f, 1.0f, 1.0f, 1}, 48, 11, 1.0f, 6.0f},
        {"Grass", {0.66f, 0.80f, 0.58f, 1}, {1.0f, 1.0f, 0.92f, 1}, 12, 23, 0.0f, 9.0f},
        {"Sand", {0.84f, 0.80f, 0.74f, 1}, {1.0f, 1.0f, 1.0f, 1}, 8, 37, 2.5f, 5.0f},
        {"Gravel", {0.52f, 0.50f, 0.48f, 1}, {1.0f, 1.0f, 1.0f, 1}, 96, 41, 0.0f, 3.0f},
    };
    std::shared_ptr<Texture> textures[std::size(looks)];
    for (MeshRenderer* r : World::current().FindObjectsOfType<MeshRenderer>()) {
        const std::string& name = r->sceneObject().name();
        for (size_t i = 0; i < std::size(looks); ++i) {
            const GroundLook& g = looks[i];
            if (name.rfind(g.prefix, 0) != 0 || !r->sharedMaterial()) continue;
            if (!textures[i]) textures[i] = Texture::Noise(256, g.dark, g.light, g.cells, g.seed, g.streaks);
            auto m = r->sharedMaterial()->Clone();
            m->mainTexture = textures[i];
            const Vector3 s = r->transform().lossyScale();
            m->mainTextureScale = {std::max(1.0f, s.x / g.tile), std::max(1.0f, s.z / g.tile)};
            r->setSharedMaterial(m);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Paint

constexpr Color kWhite{0.80f, 0.80f, 0.78f, 1};
constexpr Color kYellow{0.95f, 0.78f, 0.15f, 1};
constexpr Color kRed{0.80f, 0.10f, 0.08f, 1};

/// Strips along a course between two offsets from its centre line (left positive), optionally
/// only in its bends, alternating colours every `every` metres.
void AlongPath(Batch& b, const TrackPath& path, float offset, float width, bool bendsOnly, float every,
               Color c0, Color c1) {
    const float L = path.length(), step = every > 0 ? every : 4.0f;
    int i = 0;
    for (float s = 0; s < L; s += step, ++i) {
        const float s1 = std::min(L, s + step);
        if (bendsOnly && path.curvature(0.5f * (s + s1)) <= 0) continue;
        auto at = [&](float d) {
            const Vector3 f = path.tangent(d), left = Vector3::Cross(f, Vector3::up());
            return path.point(d) + left * offset;
        };
        b.Strip(at(s), at(s1), width, i % 2 ? c1 : c0, 0.025f);
    }
}

void PaintPad(SceneObject* parent, const TrackPath& oval, const Vector3& start) {
    Batch b;
    // Kerbs round the pad's rim and a white edge line inside them.
    const float rim = 600.0f, kerb = 1.6f;
    for (int side = 0; side < 4; ++side) {
        const int n = 400; // 3 m blocks
        for (int i = 0; i < n; ++i) {
            const float a = -rim + 2 * rim * float(i) / n, e = -rim + 2 * rim * float(i + 1) / n;
            const float o = rim - kerb * 0.5f;
            Vector3 p0, p1;
            switch (side) {
            case 0:
                p0 = {a, 0, o}, p1 = {e, 0, o};
                break;
            case 1:
                p0 = {a, 0, -o}, p1 = {e, 0, -o};
                break;
            case 2:
                p0 = {o, 0, a}, p1 = {o, 0, e};
                break;
            default:
                p0 = {-o, 0, a}, p1 = {-o, 0, e};
                break;
            }
            b.Strip(p0, p1, kerb, i % 2 ? kRed : kWhite, 0.03f);
        }
    }
    const float edge = rim - kerb - 1.0f;
    b.Strip({-edge, 0, edge}, {edge, 0, edge}, 0.25f, kWhite);
    b.Strip({-edge, 0, -edge}, {edge, 0, -edge}, 0.25f, kWhite);
    b.Strip({edge, 0, -edge}, {edge, 0, edge}, 0.25f, kWhite);
    b.Strip({-edge, 0, -edge}, {-edge, 0, edge}, 0.25f, kWhite);

    // The launch lane from the spawn point north to the braking zone: edge lines, a dashed
    // centre line, a start line and the braking box in yellow.
    for (float x : {-6.0f, 6.0f}) b.Strip({x, 0, -585}, {x, 0, -25}, 0.2f, kWhite);
    b.Dashes({0, 0, -500}, {0, 0, -30}, 0.15f, 3.0f, 6.0f, kWhite);
    b.Strip({-6, 0, -504}, {6, 0, -504}, 0.5f, kWhite);
    for (float x : {-8.0f, 8.0f}) b.Strip({x, 0, -20}, {x, 0, 20}, 0.3f, kYellow);
    for (float z : {-20.0f, 20.0f}) b.Strip({-8.15f, 0, z}, {8.15f, 0, z}, 0.3f, kYellow);
    for (float z = -16; z <= 16; z += 8) b.Strip({-7.5f, 0, z}, {7.5f, 0, z}, 0.12f, kYellow);

    // The start grid between the gravel and the grass patches: lane edges up to the pad's rim
    // and a grid box at each of the first slots.
    for (float x : {start.x - 24.0f, start.x + 24.0f})
        b.Strip({x, 0, start.z - 40}, {x, 0, edge - 1}, 0.25f, kWhite);
    b.Strip({start.x - 24, 0, start.z + 4}, {start.x + 24, 0, start.z + 4}, 0.6f, kWhite);
    for (const Vector3 slot : {start, start + Vector3{5, 0, 22}, start + Vector3{-6, 0, -10}}) {
        const float hw = 1.5f, front = slot.z + 2.9f, back = slot.z - 2.9f;
        b.Strip({slot.x - hw, 0, front}, {slot.x + hw, 0, front}, 0.2f, kWhite);
        b.Strip({slot.x - hw, 0, front}, {slot.x - hw, 0, back}, 0.15f, kWhite);
        b.Strip({slot.x + hw, 0, front}, {slot.x + hw, 0, back}, 0.15f, kWhite);
    }

    // The oval: edge lines, a dashed centre line and red-and-white kerbs in the bends.
    AlongPath(b, oval, 6.0f, 0.2f, false, 4.0f, kWhite, kWhite);
    AlongPath(b, oval, -6.0f, 0.2f, false, 4.0f, kWhite, kWhite);
    TrackPath lane = oval;
    for (float s = 0; s < lane.length(); s += 9.0f) {
        const Vector3 a = lane.point(s), e = lane.point(s + 3.0f);
        b.Strip(a, e, 0.12f, kWhite);
    }
    AlongPath(b, oval, 7.0f, 1.2f, true, 2.0f, kRed, kWhite);
    AlongPath(b, oval, -7.0f, 1.2f, true, 2.0f, kRed, kWhite);

    Show(parent, "Paint", b.Finish(), Lit({1, 1, 1, 1}, 0.3f), false);
}

// ---------------------------------------------------------------------------------------------
// Props

/// A traffic cone: a tapered ring with a white band on a square base, about 0.7 m tall.
std::shared_ptr<Mesh> ConeMesh() {
    Batch b;
    constexpr Color orange{1.0f, 0.42f, 0.05f, 1}, white{0.95f, 0.95f, 0.95f, 1};
    auto body = Primitives::Cylinder(0.5f, 1.0f, 12);
    // Taper the cylinder: scale each vertex's radius by its height.
    std::vector<Vector3> vs = body->vertices();
    for (Vector3& p : vs) {
        const float k = 1.0f - 0.8f * (p.y + 0.5f);
        p.x *= k, p.z *= k;
    }
    body->setVertices(vs);
    body->RecalculateNormals();
    b.Append(*body, {0, 0.38f, 0}, Quaternion::identity(), {0.32f, 0.66f, 0.32f}, orange);
    auto band = Primitives::Cylinder(0.5f, 1.0f, 12);
    b.Append(*band, {0, 0.42f, 0}, Quaternion::identity(), {0.19f, 0.1f, 0.19f}, white);
    auto base = Primitives::Box({1, 1, 1}, 1);
    b.Append(*base, {0, 0.025f, 0}, Quaternion::identity(), {0.4f, 0.05f, 0.4f}, orange);
    return b.Finish();
}

void PlaceProps(SceneObject* parent, const TrackPath& oval) {
    gSeed = 20261223u;
    // Trees on the grass round the pad, in four batches (one per side) so each can be culled.
    auto trunk = Primitives::Cylinder(0.5f, 1.0f, 7);
    auto crown = Primitives::Sphere(1.0f, 10, 7);
    auto treeMat = Lit({1, 1, 1, 1}, 0.08f);
    for (int side = 0; side < 4; ++side) {
        Batch b;
        for (int i = 0; i < 22; ++i) {
            const float along = -640.0f + 1280.0f * (float(i) + Rnd()) / 22.0f;
            const float out = 618.0f + Rnd() * 70.0f;
            const Vector3 p = side == 0   ? Vector3{along, 0, out}
                              : side == 1 ? Vector3{along, 0, -out}
                              : side == 2 ? Vector3{out, 0, along}
                                          : Vector3{-out, 0, along};
            const float s = 0.8f + Rnd() * 0.7f;
            const Color leaf{0.16f + 0.08f * Rnd(), 0.34f + 0.12f * Rnd(), 0.12f + 0.05f * Rnd(), 1};
            b.Append(*trunk, p + Vector3{0, 1.6f * s, 0}, Quaternion::identity(),
                     Vector3{0.45f, 3.2f, 0.45f} * s, {0.36f, 0.25f, 0.16f, 1});
            b.Append(*crown, p + Vector3{0, 4.6f * s, 0}, Quaternion::Euler(0, Rnd() * 360, 0),
                     Vector3{2.6f, 3.0f, 2.6f} * s, leaf);
            b.Append(*crown, p + Vector3{0.8f * s, 6.2f * s, 0.3f * s}, Quaternion::identity(),
                     Vector3{1.7f, 2.0f, 1.7f} * s, leaf * 1.15f);
        }
        Show(parent, "Trees", b.Finish(), treeMat, true);
    }

    // Tyre stacks outside the oval's bends and at the far end of the braking box.
    Batch tyres;
    auto tyre = Primitives::Cylinder(0.34f, 0.26f, 14);
    auto stack = [&](Vector3 p, int high) {
        for (int k = 0; k < high; ++k)
            tyres.Append(*tyre, p + Vector3{0, 0.13f + 0.26f * float(k), 0},
                         Quaternion::Euler(0, 30.0f * k, 0), {1, 1, 1},
                         k % 2 ? Color{0.10f, 0.10f, 0.11f, 1} : Color{0.16f, 0.16f, 0.17f, 1});
    };
    for (float s = 0; s < oval.length(); s += 6.0f) {
        if (oval.curvature(s) <= 0) continue;
        const Vector3 f = oval.tangent(s), left = Vector3::Cross(f, Vector3::up());
        // The course turns left: the bends' outside is to the right.
        const Vector3 p = oval.point(s) - left * 14.0f;
        stack(p, 3), stack(p + f * 0.7f, 3), stack(p + f * 0.35f + Vector3{0, 0.78f, 0}, 1);
    }
    for (float x = -9; x <= 9; x += 0.72f) stack({x, 0, 150}, 2);
    Show(parent, "Tyre stacks", tyres.Finish(), Lit({1, 1, 1, 1}, 0.25f), true);

    // Cones along the launch lane and round the braking box.
    Batch cones;
    auto cone = ConeMesh();
    for (float z = -580; z <= -40; z += 30)
        for (float x : {-7.5f, 7.5f})
            cones.Append(*cone, {x, 0, z}, Quaternion::identity(), {1, 1, 1}, {1, 1, 1, 1});
    for (float z = -20; z <= 20; z += 5)
        for (float x : {-9.5f, 9.5f})
            cones.Append(*cone, {x, 0, z}, Quaternion::identity(), {1, 1, 1}, {1, 1, 1, 1});
    Show(parent, "Cones", cones.Finish(), Lit({1, 1, 1, 1}, 0.35f), true);
}

} // namespace

void DressDemoTrack(const TrackPath& oval, const Vector3& start) {
    TextureGrounds();
    SceneObject* dressing = SceneObject::Create("Dressing (render only)");
    PaintPad(dressing, oval, start);
    PlaceProps(dressing, oval);
}

} // namespace orvik_demo
