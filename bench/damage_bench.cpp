// The damage record on a 100,000-vertex body: one impact (nearest-vertex search and dent), the
// octree's nearest-vertex search against a linear scan of the same vertices, and the mesh update
// of a deforming frame (vertices written, normals and bounds recomputed). Targets: an impact
// <= 1 ms, the search >= 20x faster than the scan, a deforming frame's update <= 2 ms.
#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_Damage.h"
#include "orvik/vehicle/Orvik_Octree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

/// A car-sized box (metres) whose six faces are n × n vertex grids.
std::shared_ptr<Mesh> GridBox(const Vector3& size, int n) {
    std::vector<Vector3> v, nrm;
    std::vector<uint32_t> t;
    const Vector3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const uint32_t base = uint32_t(v.size());
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    Vector3 p{};
                    p[axis] = sign * h[axis];
                    p[u] = -h[u] + size[u] * float(i) / float(n - 1);
                    p[w] = -h[w] + size[w] * float(j) / float(n - 1);
                    v.push_back(p);
                    Vector3 k{};
                    k[axis] = sign;
                    nrm.push_back(k);
                }
            for (int i = 0; i + 1 < n; ++i)
                for (int j = 0; j + 1 < n; ++j) {
                    const uint32_t a = base + uint32_t(i * n + j), b = a + 1, c = a + uint32_t(n), d = c + 1;
                    if (sign > 0)
                        t.insert(t.end(), {a, c, b, b, c, d});
                    else
                        t.insert(t.end(), {a, b, c, b, d, c});
                }
        }
    auto m = std::make_shared<Mesh>();
    m->setVertices(std::move(v));
    m->setNormals(std::move(nrm));
    m->setTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
    World world;
    world.BeginPlay();
    SceneObject* obj = SceneObject::Create("Car");
    obj->SetActive(false);
    auto* car = obj->AddComponent<Orvik_CarControllerV4>();
    car->overrideBehavior = true;
    SceneObject* bodyObj = SceneObject::Create("Body");
    bodyObj->transform().SetParent(&obj->transform(), false);
    bodyObj->transform().setLocalPosition({0, 0.7f, 0});
    auto* body = bodyObj->AddComponent<MeshFilter>();
    body->setSharedMesh(GridBox({1.8f, 1.2f, 4.4f}, 130));
    obj->SetActive(true);
    const size_t vertexCount = body->sharedMesh()->vertices().size();

    Orvik_Damage& damage = car->damage;
    damage.Initialize(*car);
    damage.wheelDamage = damage.partDamage = damage.lightDamage = false;

    // Impact points on the body's surface (in the body's space, then the world).
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, vertexCount - 1);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    const std::vector<Vector3> surface = body->sharedMesh()->vertices();
    auto hitPoint = [&] {
        const Vector3 p = surface[pick(rng)];
        return p + Vector3{jitter(rng), jitter(rng), jitter(rng)};
    };

    // The first hit builds the octree (once per mesh).
    const auto b0 = Clock::now();
    damage.OnCollisionWithRay(bodyObj->transform().TransformPoint(hitPoint()), 3.0f);
    const double buildMs = Ms(Clock::now() - b0);

    // One impact: nearest-vertex search and the dent around it.
    const int impacts = 400;
    std::vector<Vector3> hits;
    for (int i = 0; i < impacts; ++i) hits.push_back(bodyObj->transform().TransformPoint(hitPoint()));
    double worstImpact = 0;
    const auto i0 = Clock::now();
    for (const Vector3& p : hits) {
        const auto s = Clock::now();
        damage.OnCollisionWithRay(p, 3.0f);
        worstImpact = std::max(worstImpact, Ms(Clock::now() - s));
    }
    const double impactMs = Ms(Clock::now() - i0) / impacts;

    // Nearest-vertex search: the octree against a scan of the same vertices, same queries.
    const Orvik_Octree& tree = *damage.octrees.at(0);
    const int queries = 2000;
    std::vector<Vector3> q;
    for (int i = 0; i < queries; ++i) q.push_back(hitPoint() * 1.05f);
    float sink = 0;
    const auto o0 = Clock::now();
    for (const Vector3& p : q) sink += tree.FindNearestVertex(p).x;
    const double octreeUs = Ms(Clock::now() - o0) * 1000.0 / queries;
    const auto l0 = Clock::now();
    for (const Vector3& p : q) {
        float best = std::numeric_limits<float>::infinity();
        Vector3 nearest{};
        for (const Vector3& v : surface) {
            const float d = (v - p).sqrMagnitude();
            if (d < best) best = d, nearest = v;
        }
        sink += nearest.x;
    }
    const double linearUs = Ms(Clock::now() - l0) * 1000.0 / queries;

    // A deforming frame's mesh update, both ways of easing the dent in.
    auto frameUpdate = [&](Orvik_Damage::DeformationMode mode) {
        damage.deformationMode = mode;
        const int frames = 60;
        double total = 0;
        for (int i = 0; i < frames; ++i) {
            damage.deformingNow = true;
            damage.deformed = false;
            const auto s = Clock::now();
            damage.UpdateDamage();
            total += Ms(Clock::now() - s);
        }
        return total / frames;
    };
    world.Step(1.0f / 60.0f); // a frame time for the eased mode
    const double fastMs = frameUpdate(Orvik_Damage::DeformationMode::Fast);
    const double accurateMs = frameUpdate(Orvik_Damage::DeformationMode::Accurate);

    std::printf("damage bench: %zu vertices, %zu triangles, octree depth %d (built in %.2f ms)\n",
                vertexCount, body->sharedMesh()->triangles().size() / 3, tree.Depth(), buildMs);
    std::printf("  impact (nearest search + dent): %.3f ms mean, %.3f ms worst of %d  [target <= 1 ms] %s\n",
                impactMs, worstImpact, impacts, impactMs <= 1.0 ? "ok" : "OVER");
    std::printf("  nearest vertex: octree %.2f us, linear scan %.2f us, %.1fx faster  [target >= 20x] %s\n",
                octreeUs, linearUs, linearUs / octreeUs, linearUs / octreeUs >= 20.0 ? "ok" : "UNDER");
    std::printf("  deforming frame's mesh update: %.3f ms Fast, %.3f ms Accurate  [target <= 2 ms] %s\n",
                fastMs, accurateMs, std::max(fastMs, accurateMs) <= 2.0 ? "ok" : "OVER");
    {
        Mesh& m = *body->sharedMesh();
        auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i) m.RecalculateNormals();
        auto t1 = Clock::now();
        for (int i = 0; i < 20; ++i) m.RecalculateBounds();
        auto t2 = Clock::now();
        std::printf("  of which: normals %.3f ms, bounds %.3f ms (each recomputed over the whole mesh)\n",
                    Ms(t1 - t0) / 20, Ms(t2 - t1) / 20);
    }
    std::printf("  (max dent %.3f m; checksum %g)\n", damage.MaxVertexDisplacement(), double(sink));
    return 0;
}
