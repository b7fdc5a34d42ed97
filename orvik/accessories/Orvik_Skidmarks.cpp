/*
 * Records wheel marks in a ring and turns them into a mesh at most once a frame. AddSkidMark
 * stores a section and returns its running index, which the caller hands back as `lastIndex` to
 * continue the strip. Adding and cleaning only set `updated`; the late update then rebuilds the
 * mesh from the ring. OnCreate has to run first, as it sizes the ring and the buffers.
 */
#include "orvik/accessories/Orvik_Skidmarks.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_Skidmarks)

using engine::Vector3;

namespace {
bool IsZero(const Vector3& v) {
    return v.sqrMagnitude() < 1e-10f;
}
} // namespace

void Orvik_Skidmarks::Describe(engine::Fields<Orvik_Skidmarks>& f) {
    using S = Orvik_Skidmarks;
    f.field("meshFilter", &S::meshFilter);
    f.field("maxMarks", &S::maxMarks);
    f.field("groundOffset", &S::groundOffset);
    f.field("minDistance", &S::minDistance);
    f.field("numMarks", &S::numMarks);
    f.field("updated", &S::updated);
}

void Orvik_Skidmarks::OnCreate() {
    // Sections hold world positions that go into the mesh unchanged, so the object must sit
    // unrotated at the origin for them to appear in place.
    transform().setPosition(Vector3::zero());
    transform().setRotation(engine::Quaternion::identity());
    // A ring of no sections would leave no slot for the next mark: one is the least.
    const size_t count = static_cast<size_t>(std::max<int32_t>(1, maxMarks));
    skidmarks.assign(count, MarkSection{});

    if (!meshFilter) meshFilter = GetComponent<engine::MeshFilter>();
    if (!meshFilter) {
        // An empty ring makes AddSkidMark return -1 at once, so callers need no check of their
        // own.
        skidmarks.clear();
        setEnabled(false);
        return;
    }
    engine::Mesh* m = meshFilter->mesh();
    m->dynamic = true;
    m->setName("Skidmarks");
    mesh = m;
    vertices.assign(4 * count, Vector3::zero());
    normals.assign(4 * count, Vector3::zero());
    tangents.assign(4 * count, engine::Vector4{});
    colors.assign(4 * count, engine::Color{0, 0, 0, 0});
    uvs.assign(4 * count, engine::Vector2{});
    triangles.assign(6 * count, 0u);
    // Quad k owns vertices 4k to 4k + 3, so its texture coordinates and indices are filled once
    // here and Rebuild leaves them alone. Quad 2 has v = 8 and the triangles 8, 10, 9 and 10, 11,
    // 9.
    for (size_t k = 0; k < count; ++k) {
        const uint32_t v = static_cast<uint32_t>(4 * k);
        uvs[v + 0] = {0, 0};
        uvs[v + 1] = {1, 0};
        uvs[v + 2] = {0, 1};
        uvs[v + 3] = {1, 1};
        uint32_t* t = &triangles[6 * k];
        t[0] = v, t[1] = v + 2, t[2] = v + 1;
        t[3] = v + 2, t[4] = v + 3, t[5] = v + 1;
    }
}

bool Orvik_Skidmarks::Exists(int32_t index) const {
    // With a ring of 4 and numMarks = 10, the slots hold sections 6 to 9, yet only 7 to 9 count:
    // the next mark, 10, goes into the slot of 6, and joining to 6 would make a section its own
    // predecessor.
    return index >= 0 && index < numMarks && index > numMarks - ringSize();
}

int32_t Orvik_Skidmarks::AddSkidMark(const Vector3& pos, const Vector3& normal, float intensity, float width,
                                     int32_t lastIndex) {
    if (skidmarks.empty()) return -1;
    if (!(intensity >= 0.0f)) return -1; // negative (or not a number): nothing to draw
    intensity = std::min(intensity, 1.0f);
    if (IsZero(pos) || IsZero(normal) || !engine::IsFinite(pos) || !engine::IsFinite(normal)) return -1;
    if (!std::isfinite(width)) width = 0.0f;

    // Only a section that still exists can be joined to; anything else starts a new strip.
    if (!Exists(lastIndex)) lastIndex = -1;
    // `minDistance` is compared with a squared length, so the default 0.1 means about 0.32 m.
    // Returning `lastIndex` lets the caller carry on the same strip from the old section.
    if (lastIndex >= 0 && (pos - section(lastIndex).pos).sqrMagnitude() < minDistance) return lastIndex;

    MarkSection& s = section(numMarks);
    s.pos = pos + normal * groundOffset;
    s.normal = normal;
    s.intensity = intensity;
    s.lastIndex = lastIndex;
    s.tangent = {};
    // Without a predecessor there is no direction yet, so both edges stay on the centre until a
    // later section joins.
    s.posl = s.posr = s.pos;

    if (lastIndex >= 0) {
        MarkSection& prev = section(lastIndex);
        const Vector3 dir = s.pos - prev.pos;
        // Moving along (0, 0, 1) on a normal of (0, 1, 0) gives side (-1, 0, 0); a width of 0.2
        // then puts the edges 0.1 either way. Movement along the normal has no side, and both
        // edges fall on the centre.
        Vector3 side = Vector3::Cross(dir, normal);
        side = side.magnitude() > 1e-5f ? side.normalized() : Vector3::zero();
        s.tangent = {side.x, side.y, side.z, 1.0f};
        const Vector3 half = side * (width * 0.5f);
        s.posl = s.pos + half;
        s.posr = s.pos - half;
        // The first quad of a strip starts at full width: its first section takes this edge.
        if (prev.lastIndex < 0) {
            prev.tangent = s.tangent;
            prev.posl = prev.pos + half;
            prev.posr = prev.pos - half;
        }
    }
    updated = true;
    return numMarks++;
}

void Orvik_Skidmarks::Clean() {
    // The old sections stay in the ring, but Rebuild reads no more than numMarks of them.
    numMarks = 0;
    updated = true;
}

void Orvik_Skidmarks::OnLateUpdate() {
    if (updated) Rebuild();
}

void Orvik_Skidmarks::Rebuild() {
    updated = false;
    engine::Mesh* m = mesh.get();
    if (!m) return;
    const int32_t capacity = static_cast<int32_t>(triangles.size() / 6);
    int32_t k = 0;
    const int32_t n = std::min(numMarks, ringSize());
    // Slots are read in ring order, not by age; that is enough because each quad carries both of
    // its ends. Skipped sections leave no gap, since k advances only for a quad written.
    for (int32_t i = 0; i < n && k < capacity; ++i) {
        const MarkSection& s = skidmarks[static_cast<size_t>(i)];
        if (s.lastIndex < 0 || s.lastIndex <= numMarks - ringSize()) continue; // predecessor overwritten
        const MarkSection& p = section(s.lastIndex);
        if (IsZero(p.pos) || IsZero(p.normal)) continue;
        // The limit is squared too: 10 m between the two sections.
        if ((s.pos - p.pos).sqrMagnitude() >= 100.0f) continue; // a wheel that jumped: not joined
        const size_t v = static_cast<size_t>(4 * k);
        vertices[v + 0] = p.posl, vertices[v + 1] = p.posr, vertices[v + 2] = s.posl,
                     vertices[v + 3] = s.posr;
        normals[v + 0] = normals[v + 1] = p.normal;
        normals[v + 2] = normals[v + 3] = s.normal;
        tangents[v + 0] = tangents[v + 1] = p.tangent;
        tangents[v + 2] = tangents[v + 3] = s.tangent;
        colors[v + 0] = colors[v + 1] = engine::Color{0, 0, 0, p.intensity};
        colors[v + 2] = colors[v + 3] = engine::Color{0, 0, 0, s.intensity};
        ++k;
    }
    quads_ = k;
    const size_t nv = static_cast<size_t>(4 * k);
    m->SetGeometry(vertices.data(), normals.data(), colors.data(), uvs.data(), nv, triangles.data(),
                   static_cast<size_t>(6 * k));
}
