/*
 * Turns navigation data into flat coloured meshes. On each late update while shown, DemoNavOverlay
 * gathers point pairs from the mesh borders and the agents' paths, and BuildRibbons writes them
 * into the mesh of a child object that Layer makes on first use. The borders are kept once built,
 * while the paths are rewritten each time.
 */
#include "apps/orvik-demo/DemoNavOverlay.h"

#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

#include <cmath>
#include <memory>

namespace orvik_demo {

using namespace engine;

void BuildRibbons(const std::vector<Vector3>& points, float width, float lift, Color color, Mesh& out) {
    std::vector<Vector3> v;
    std::vector<Color> c;
    std::vector<uint32_t> t;
    const size_t segments = points.size() / 2;
    v.reserve(segments * 4);
    t.reserve(segments * 12);
    // Points are read in pairs; an odd one left at the end is ignored.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const Vector3 a = points[i] + Vector3{0, lift, 0}, b = points[i + 1] + Vector3{0, lift, 0};
        // For a segment from (0, 0, 0) to (0, 0, 2) this is (2, 0, 0); a width of 0.3 scales it to
        // (0.15, 0, 0), so the corners lie 0.15 to either side.
        Vector3 side{b.z - a.z, 0, a.x - b.x}; // horizontal, square to the segment
        const float len = side.magnitude();
        // Vertical or zero-length segments have no horizontal direction to widen and would divide
        // by almost zero. The negated test also rejects NaN.
        if (!(len > 1e-4f)) continue;
        side = side * (0.5f * width / len);
        const auto base = static_cast<uint32_t>(v.size());
        for (const Vector3& p : {a - side, a + side, b + side, b - side}) v.push_back(p);
        // Two triangles, then the same two with reverse winding, so back-face culling hides
        // neither side.
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u}) t.push_back(base + k);
    }
    // Sized after the loop because skipped segments add no vertices.
    c.assign(v.size(), color);
    out.Clear();
    out.setVertices(std::move(v));
    out.setColors(std::move(c));
    out.setNormals(std::vector<Vector3>(out.vertices().size(), Vector3::up()));
    out.setTriangles(std::move(t));
    out.RecalculateBounds();
}

// Later calls return the existing object, so the name and colour count only the first time.
SceneObject* DemoNavOverlay::Layer(Ref<SceneObject>& slot, const char* name, Color color) {
    if (slot) return slot.get();
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&transform(), false);
    auto mesh = std::make_shared<Mesh>();
    mesh->dynamic = true;
    o->AddComponent<MeshFilter>()->setSharedMesh(mesh);
    auto* r = o->AddComponent<MeshRenderer>();
    auto m = std::make_shared<Material>(ShaderKind::Unlit, name);
    m->color = color;
    r->setSharedMaterial(std::move(m));
    r->castShadows = false;
    r->receiveShadows = false;
    slot = o;
    return o;
}

// Layers are deactivated, not destroyed, so the borders need no rebuilding when shown again.
void DemoNavOverlay::SetShown(bool on) {
    shown_ = on;
    for (Ref<SceneObject>* slot : {&mesh_, &paths_})
        if (*slot) (*slot)->SetActive(on);
}

void DemoNavOverlay::OnLateUpdate() {
    if (!shown_) return;
    World& w = sceneObject().world();
    if (!meshBuilt_) {
        // The first surface with a mesh; a scene without one draws no borders (and tries again).
        for (NavMeshSurface* s : w.FindObjectsOfType<NavMeshSurface>())
            if (const NavMesh* nav = s->navMesh()) {
                const std::vector<Vector3> edges = nav->DebugEdges();
                SceneObject* o = Layer(mesh_, "Navigation mesh", kMeshColor);
                BuildRibbons(edges, meshWidth, lift, kMeshColor, *o->GetComponent<MeshFilter>()->mesh());
                meshSegments_ = edges.size() / 2;
                meshBuilt_ = true;
                break;
            }
    }
    // Every agent's path as it stands this frame: from its place on the mesh through its corners.
    std::vector<Vector3> segments;
    for (NavMeshAgent* agent : w.FindObjectsOfType<NavMeshAgent>()) {
        if (!agent->hasPath()) continue;
        Vector3 from = agent->nextPosition();
        for (const Vector3& corner : agent->PathCorners()) {
            // Each corner ends one segment and starts the next: three corners give three segments
            // and six points.
            segments.push_back(from);
            segments.push_back(corner);
            from = corner;
        }
    }
    SceneObject* o = Layer(paths_, "Navigation paths", kPathColor);
    // Runs even with no segments, which clears the ribbons of paths that have ended.
    BuildRibbons(segments, pathWidth, lift, kPathColor, *o->GetComponent<MeshFilter>()->mesh());
    pathSegments_ = segments.size() / 2;
}

DemoNavOverlay* NavOverlay() {
    if (auto* o = FindObjectOfType<DemoNavOverlay>(true)) return o;
    return SceneObject::Create("Navigation overlay")->AddComponent<DemoNavOverlay>();
}

void ToggleNavOverlay() {
    // A newly created overlay starts hidden, so the first toggle shows it.
    DemoNavOverlay* o = NavOverlay();
    o->SetShown(!o->shown());
}

} // namespace orvik_demo
