#include "DemoScene.h"

#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace orvik_demo {

using namespace engine;

// ---------------------------------------------------------------------------------------------
// Track path

float TrackPath::length() const {
    return 2 * straight + 2 * kPi * radius;
}

Vector3 TrackPath::point(float s) const {
    const float L = length(), arc = kPi * radius, h = straight * 0.5f;
    s = std::fmod(s, L);
    if (s < 0) s += L;
    if (s < straight) return {radius, 0, -h + s}; // east straight, heading +z
    s -= straight;
    if (s < arc) { // north bend around (0, h)
        float th = s / radius;
        return {radius * std::cos(th), 0, h + radius * std::sin(th)};
    }
    s -= arc;
    if (s < straight) return {-radius, 0, h - s}; // west straight, heading -z
    s -= straight;
    float th = kPi + s / radius; // south bend around (0, -h)
    return {radius * std::cos(th), 0, -h + radius * std::sin(th)};
}

Vector3 TrackPath::tangent(float s) const {
    return (point(s + 0.5f) - point(s - 0.5f)).normalized();
}

float TrackPath::curvature(float s) const {
    const float L = length(), arc = kPi * radius;
    s = std::fmod(s, L);
    if (s < 0) s += L;
    bool bend = (s >= straight && s < straight + arc) || s >= 2 * straight + arc;
    return bend ? 1.0f / radius : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Behaviours

void DemoDriver::Advance(float dt) {
    if (!(dt > 0)) return;
    // Ease off before and through the bends: look a little ahead.
    float k = std::max(path.curvature(distance), path.curvature(distance + speed * 1.5f));
    float target = k > 0 ? std::min(topSpeed, std::sqrt(7.5f / k)) : topSpeed; // ~0.75 g lateral
    float accel = target > speed ? 4.0f : 8.0f;
    speed = MoveTowards(speed, target, accel * dt);
    distance = std::fmod(distance + speed * dt, path.length());
    travelled += speed * dt;

    Vector3 centre = path.point(distance), fwd = path.tangent(distance);
    Vector3 left = Vector3::Cross(fwd, Vector3::up());
    Transform& t = transform();
    roll_ = Lerp(roll_, std::clamp(speed * speed * k * 0.35f, 0.0f, 4.0f), dt * 3);
    t.SetPositionAndRotation(centre + left * lane,
                             Quaternion::LookRotation(fwd) * Quaternion::Euler(0, 0, roll_));

    wheelAngle_ = std::fmod(wheelAngle_ + speed * dt / wheelRadius * kRad2Deg, 360.0f);
    const float steer = std::atan(wheelbase * path.curvature(distance + 2.0f)) * kRad2Deg;
    for (Transform* w : wheels) w->setLocalRotation(Quaternion::Euler(wheelAngle_, 0, 0));
    for (Transform* p : steerPivots) p->setLocalRotation(Quaternion::Euler(0, -steer, 0));
}

void DemoDriver::OnUpdate() {
    Advance(Time::deltaTime());
}

void FollowCamera::Snap() {
    if (!target) return;
    const Vector3 p = target->position(), f = target->forward();
    transform().setPosition(p - f * distance + Vector3::up() * height);
    transform().LookAt(p + Vector3::up() * 1.0f);
}

void FollowCamera::OnLateUpdate() {
    if (!target) return;
    const Vector3 p = target->position(), f = target->forward();
    const Vector3 desired = p - f * distance + Vector3::up() * height;
    const float k = std::clamp(Time::deltaTime() * sharpness, 0.0f, 1.0f);
    transform().setPosition(Vector3::Lerp(transform().position(), desired, k));
    transform().LookAt(p + Vector3::up() * 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Scene building

namespace {

uint32_t gRng = 7;
float rnd() {
    gRng ^= gRng << 13, gRng ^= gRng >> 17, gRng ^= gRng << 5;
    return (gRng & 0xFFFFFF) / float(0xFFFFFF);
}

std::shared_ptr<Material> lit(Color c, float smoothness = 0.3f, std::shared_ptr<Texture> tex = nullptr,
                              Vector2 tiling = {1, 1}) {
    auto m = std::make_shared<Material>(ShaderKind::Lit);
    m->color = c;
    m->smoothness = smoothness;
    m->mainTexture = std::move(tex);
    m->mainTextureScale = tiling;
    return m;
}

SceneObject* meshObject(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                        Transform* parent = nullptr, Vector3 localPos = {}, bool castShadows = true) {
    SceneObject* o = SceneObject::Create(name);
    if (parent) o->transform().SetParent(parent, false);
    o->transform().setLocalPosition(localPos);
    o->AddComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
    auto* r = o->AddComponent<MeshRenderer>();
    r->setSharedMaterial(std::move(mat));
    r->castShadows = castShadows;
    return o;
}

/// A flat strip along the track between two lateral offsets (left positive), optionally only
/// where `keep(s)` holds, coloured per segment by `color`.
std::shared_ptr<Mesh> ribbon(const TrackPath& path, float inner, float outer, float y, float uvPerMetre,
                             const std::function<bool(float)>& keep, const std::function<Color(int)>& color) {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<Color> c;
    std::vector<uint32_t> t;
    const float step = 2.0f, L = path.length();
    const int count = int(std::ceil(L / step));
    for (int i = 0; i < count; ++i) {
        float s0 = i * step, s1 = std::min(L, (i + 1) * step);
        if (keep && !keep(0.5f * (s0 + s1))) continue;
        uint32_t base = uint32_t(v.size());
        for (float s : {s0, s1}) {
            Vector3 p = path.point(s), f = path.tangent(s), left = Vector3::Cross(f, Vector3::up());
            for (float off : {inner, outer}) {
                v.push_back(p + left * off + Vector3{0, y, 0});
                n.push_back(Vector3::up());
                uv.push_back({(off - inner) * uvPerMetre, s * uvPerMetre});
                c.push_back(color ? color(i) : Color{1, 1, 1, 1});
            }
        }
        uint32_t quads[2][3] = {{base, base + 1, base + 3}, {base, base + 3, base + 2}};
        for (auto& q : quads) {
            Vector3 face = Vector3::Cross(v[q[1]] - v[q[0]], v[q[2]] - v[q[0]]);
            if (face.y < 0) std::swap(q[1], q[2]); // face up (clockwise seen from above)
            t.insert(t.end(), {q[0], q[1], q[2]});
        }
    }
    auto m = std::make_shared<Mesh>();
    m->setVertices(std::move(v));
    m->setNormals(std::move(n));
    m->setUV(std::move(uv));
    m->setColors(std::move(c));
    m->setTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

struct Palette {
    std::shared_ptr<Texture> asphalt, grass, sand, gravel;
};

Palette makeTextures() {
    Palette p;
    p.asphalt =
        Texture::Noise(256, Color{0.19f, 0.19f, 0.20f, 1}, Color{0.31f, 0.31f, 0.32f, 1}, 32, 11, 1.0f);
    p.grass = Texture::Noise(256, Color{0.16f, 0.34f, 0.10f, 1}, Color{0.34f, 0.52f, 0.18f, 1}, 8, 23);
    p.sand = Texture::Noise(256, Color{0.74f, 0.64f, 0.44f, 1}, Color{0.88f, 0.80f, 0.60f, 1}, 8, 37);
    p.gravel = Texture::Noise(256, Color{0.36f, 0.33f, 0.29f, 1}, Color{0.64f, 0.60f, 0.55f, 1}, 64, 41);
    return p;
}

void buildGround(const TrackPath& track, const Palette& tex) {
    // Grass everywhere.
    meshObject("Ground (grass)", Primitives::Plane(900, 900, 4, 4),
               lit(Color{1, 1, 1, 1}, 0.05f, tex.grass, {110, 110}), nullptr, {0, 0, 0}, false);
    // Asphalt track with red/white kerbs.
    const float half = 7.0f;
    meshObject("Track (asphalt)", ribbon(track, -half, half, 0.02f, 0.125f, nullptr, nullptr),
               lit(Color{1, 1, 1, 1}, 0.35f, tex.asphalt), nullptr, {}, false);
    auto kerbColor = [](int i) {
        return (i / 2) % 2 ? Color{0.85f, 0.1f, 0.08f, 1} : Color{0.95f, 0.95f, 0.95f, 1};
    };
    auto bends = [&](float s) { return track.curvature(s) > 0; };
    auto kerbMat = lit(Color{1, 1, 1, 1}, 0.2f);
    meshObject("Kerb (outer)", ribbon(track, -half - 1.2f, -half, 0.04f, 0.5f, bends, kerbColor), kerbMat,
               nullptr, {}, false);
    meshObject("Kerb (inner)", ribbon(track, half, half + 1.2f, 0.04f, 0.5f, bends, kerbColor), kerbMat,
               nullptr, {}, false);
    // Gravel traps outside the bends, sand in the infield, a gravel paddock.
    meshObject("Run-off (gravel)", ribbon(track, -half - 16.0f, -half - 1.2f, 0.015f, 0.1f, bends, nullptr),
               lit(Color{1, 1, 1, 1}, 0.05f, tex.gravel), nullptr, {}, false);
    auto sand = meshObject("Infield (sand)", Primitives::Plane(40, 70, 4, 4),
                           lit(Color{1, 1, 1, 1}, 0.05f, tex.sand, {5, 9}), nullptr, {0, 0.015f, 0}, false);
    (void)sand;
    meshObject("Paddock (gravel)", Primitives::Plane(30, 50, 2, 2),
               lit(Color{1, 1, 1, 1}, 0.05f, tex.gravel, {4, 7}), nullptr, {track.radius + 30.0f, 0.015f, 0},
               false);
    // A start line across the east straight.
    meshObject("Start line", Primitives::Plane(2 * half, 1.2f), std::make_shared<Material>(ShaderKind::Unlit),
               nullptr, {track.radius, 0.03f, -track.straight * 0.5f + 20.0f}, false);
}

void buildProps(const TrackPath& track) {
    auto trunkMesh = Primitives::Cylinder(0.25f, 3.0f, 8);
    auto crownMesh = Primitives::Sphere(2.2f, 12, 8);
    auto trunkMat = lit(Color{0.36f, 0.25f, 0.16f, 1}, 0.1f);
    auto crownMat = lit(Color{0.20f, 0.42f, 0.16f, 1}, 0.1f);
    const float outside = track.radius + 28.0f;
    for (int i = 0; i < 36; ++i) {
        // Around the course, outside the run-off, keeping clear of the track.
        float a = rnd() * 2 * kPi, d = outside + rnd() * 60.0f;
        Vector3 p{std::cos(a) * d, 0, std::sin(a) * (d + track.straight * 0.6f)};
        if (std::fabs(p.x) < track.radius + 24.0f &&
            std::fabs(p.z) < track.straight * 0.5f + track.radius + 20.0f)
            continue;
        float s = 0.8f + rnd() * 0.6f;
        SceneObject* tree = SceneObject::Create("Tree");
        tree->transform().setPosition(p);
        tree->transform().setLocalScale({s, s, s});
        meshObject("Trunk", trunkMesh, trunkMat, &tree->transform(), {0, 1.5f, 0});
        meshObject("Crown", crownMesh, crownMat, &tree->transform(), {0, 4.4f, 0});
    }
    // Grandstand along the west straight, outside.
    auto standMat = lit(Color{0.55f, 0.57f, 0.62f, 1}, 0.2f);
    auto roofMat = lit(Color{0.75f, 0.2f, 0.15f, 1}, 0.4f);
    for (int step = 0; step < 4; ++step)
        meshObject("Stand", Primitives::Box({3.0f, 1.0f + step * 1.0f, 60.0f}), standMat, nullptr,
                   {-track.radius - 14.0f - step * 3.0f, 0.5f + step * 0.5f, 0});
    meshObject("Stand roof", Primitives::Box({14.0f, 0.3f, 62.0f}), roofMat, nullptr,
               {-track.radius - 18.5f, 7.5f, 0});
    // Cones and tyre stacks in the infield.
    auto coneMat = lit(Color{1.0f, 0.45f, 0.05f, 1}, 0.3f);
    auto cone = Primitives::Cylinder(0.18f, 0.7f, 10);
    for (int i = 0; i < 10; ++i)
        meshObject("Cone", cone, coneMat, nullptr, {-6.0f + (i % 5) * 3.0f, 0.35f, -20.0f + (i / 5) * 40.0f});
    auto tyreMat = lit(Color{1, 1, 1, 1}, 0.2f);
    auto tyre = Primitives::Wheel(0.45f, 0.3f, 16);
    for (int i = 0; i < 8; ++i) {
        SceneObject* t = meshObject("Tyre stack", tyre, tyreMat, nullptr,
                                    {track.radius + 10.0f + (i % 2) * 1.0f, 0.15f + (i / 4) * 0.3f,
                                     track.straight * 0.5f + 6.0f + (i % 4) * 1.0f});
        t->transform().setLocalRotation(Quaternion::Euler(0, 0, 90));
    }
}

SceneObject* buildCar(int index, const TrackPath& track, std::shared_ptr<Mesh> wheelMesh) {
    static const Color paints[] = {{0.85f, 0.08f, 0.06f, 1}, {0.08f, 0.30f, 0.85f, 1},
                                   {0.95f, 0.75f, 0.05f, 1}, {0.10f, 0.65f, 0.25f, 1},
                                   {0.92f, 0.92f, 0.92f, 1}, {0.55f, 0.10f, 0.65f, 1},
                                   {0.95f, 0.45f, 0.05f, 1}, {0.10f, 0.10f, 0.12f, 1},
                                   {0.20f, 0.75f, 0.85f, 1}, {0.60f, 0.62f, 0.66f, 1}};
    SceneObject* car = SceneObject::Create("Car " + std::to_string(index + 1));
    Transform* root = &car->transform();
    auto paint = lit(paints[index % 10], 0.75f);
    paint->metallic = 0.3f;
    auto glass = lit(Color{0.06f, 0.08f, 0.10f, 1}, 0.9f);
    auto trim = lit(Color{0.08f, 0.08f, 0.08f, 1}, 0.2f);
    meshObject("Body", Primitives::Box({1.84f, 0.62f, 4.3f}, 4), paint, root, {0, 0.62f, 0});
    meshObject("Cabin", Primitives::Box({1.56f, 0.52f, 2.1f}, 2), glass, root, {0, 1.18f, -0.25f});
    meshObject("Bumper", Primitives::Box({1.88f, 0.2f, 0.25f}), trim, root, {0, 0.38f, 2.14f});
    meshObject("Spoiler", Primitives::Box({1.7f, 0.06f, 0.35f}), trim, root, {0, 1.08f, -2.0f});
    auto head = std::make_shared<Material>(ShaderKind::Unlit);
    head->color = Color{1, 0.97f, 0.85f, 1};
    auto tail = std::make_shared<Material>(ShaderKind::Unlit);
    tail->color = Color{0.9f, 0.05f, 0.05f, 1};
    for (float side : {-1.0f, 1.0f}) {
        meshObject("Headlight", Primitives::Box({0.36f, 0.12f, 0.04f}), head, root,
                   {side * 0.6f, 0.7f, 2.15f}, false);
        meshObject("Taillight", Primitives::Box({0.36f, 0.1f, 0.04f}), tail, root,
                   {side * 0.6f, 0.75f, -2.15f}, false);
    }
    auto* driver = car->AddComponent<DemoDriver>();
    driver->path = track;
    const float wheelX = 0.86f, wheelZ = 1.35f, r = 0.34f;
    auto tyreMat = lit(Color{1, 1, 1, 1}, 0.35f);
    for (int w = 0; w < 4; ++w) {
        bool front = w < 2;
        float x = (w % 2 ? 1 : -1) * wheelX, z = front ? wheelZ : -wheelZ;
        SceneObject* pivot = SceneObject::Create(front ? "Steer pivot" : "Axle");
        pivot->transform().SetParent(root, false);
        pivot->transform().setLocalPosition({x, r, z});
        SceneObject* wheel = meshObject("Wheel", wheelMesh, tyreMat, &pivot->transform(), {});
        driver->wheels.push_back(&wheel->transform());
        if (front) driver->steerPivots.push_back(&pivot->transform());
    }
    driver->wheelRadius = r;
    driver->wheelbase = 2 * wheelZ;
    // Staggered grid: two lanes, cars four lengths apart (clear of the chase camera), each with its own pace.
    driver->lane = (index % 2 ? -2.6f : 2.6f);
    driver->distance = std::fmod(track.length() - index * 16.0f + 20.0f, track.length());
    driver->topSpeed = 31.0f - index * 0.7f + rnd() * 1.5f;
    driver->speed = driver->topSpeed * 0.6f;
    driver->Advance(1e-4f);
    // Exhaust smoke: a few soft grey puffs behind.
    SceneObject* exhaust = SceneObject::Create("Exhaust");
    exhaust->transform().SetParent(root, false);
    exhaust->transform().setLocalPosition({0.5f, 0.35f, -2.25f});
    exhaust->transform().setLocalRotation(Quaternion::Euler(0, 180, 0));
    auto* smoke = exhaust->AddComponent<ParticleSystem>();
    smoke->rateOverTime = 12;
    smoke->startSpeed = 1.2f;
    smoke->startSize = 0.35f;
    smoke->sizeOverLifetime = 3.0f;
    smoke->startLifetime = 1.2f;
    smoke->startColor = Color{0.75f, 0.75f, 0.78f, 0.35f};
    smoke->gravityModifier = -0.03f;
    smoke->maxParticles = 40;
    static std::shared_ptr<Material> smokeMat = [] {
        auto m = std::make_shared<Material>(ShaderKind::Transparent, "Smoke");
        m->mainTexture = Texture::SoftDot(64);
        return m;
    }();
    smoke->material = smokeMat;
    return car;
}

} // namespace

DemoScene BuildDemoScene(const DemoSceneOptions& options) {
    gRng = options.seed ? options.seed : 7;
    DemoScene scene;
    RenderSettings& rs = RenderSettings::current();
    rs.fog = true;
    rs.fogMode = FogMode::Exponential;
    rs.fogDensity = 0.0035f;
    rs.fogColor = Color{0.72f, 0.80f, 0.88f, 1};
    rs.skyZenith = Color{0.20f, 0.40f, 0.78f, 1};
    rs.skyHorizon = Color{0.74f, 0.83f, 0.93f, 1};
    rs.ambientSky = Color{0.42f, 0.50f, 0.62f, 1};
    rs.ambientGround = Color{0.26f, 0.24f, 0.20f, 1};
    rs.shadowDistance = 70.0f;

    SceneObject* sunObj = SceneObject::Create("Sun");
    sunObj->transform().setRotation(Quaternion::Euler(48, -40, 0));
    scene.sun = sunObj->AddComponent<Light>();
    scene.sun->type = LightType::Directional;
    scene.sun->color = Color{1.0f, 0.95f, 0.86f, 1};
    scene.sun->intensity = 1.15f;
    scene.sun->shadows = LightShadows::Soft;
    scene.sun->shadowStrength = 0.85f;

    buildGround(scene.track, makeTextures());
    buildProps(scene.track);
    auto wheelMesh = Primitives::Wheel(0.34f, 0.24f, 28);
    const int n = std::clamp(options.vehicles, 1, 64);
    for (int i = 0; i < n; ++i) {
        SceneObject* car = buildCar(i, scene.track, wheelMesh);
        scene.cars.push_back(car);
        scene.drivers.push_back(car->GetComponent<DemoDriver>());
    }

    SceneObject* camObj = SceneObject::Create("Overview Camera");
    camObj->setTag("MainCamera");
    scene.camera = camObj->AddComponent<Camera>();
    scene.camera->fieldOfView = 55;
    scene.camera->nearClipPlane = 0.3f;
    scene.camera->farClipPlane = 900;
    auto* follow = camObj->AddComponent<FollowCamera>();
    follow->target = &scene.cars.front()->transform();
    follow->Snap();
    return scene;
}

} // namespace orvik_demo
