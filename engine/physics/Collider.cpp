/*
 * Ties colliders to a PhysicsWorld and turns box, sphere, capsule, mesh and terrain settings into
 * Bullet collision shapes. A setter stores its value and calls changed(), which informs the world
 * if the collider is registered. Each kind answers the same calls: internalCreateShape builds the
 * shape, internalShapeBuilt records the settings it was built from, and internalShapeChanged
 * compares that record with the present settings. Mesh and terrain shapes also point into arrays
 * held by the collider's Binding, so for them the Binding has to be set before the shape is
 * created and has to outlive it.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/TerrainData.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

namespace engine {

Collider::Collider() = default;
// The derived part is already destroyed here, so a virtual call made on this collider during the
// removal reaches the Collider version, not the override.
Collider::~Collider() {
    if (world_) world_->internalRemoveCollider(*this);
}

void Collider::internalSetBinding(std::unique_ptr<Binding> b) {
    binding_ = std::move(b);
}

void Collider::internalActivate() {
    // Set even when the collider is disabled: setEnabled(true) later relies on it to know that the
    // object is active and that it may register. The world_ test below keeps a second activation
    // from registering twice.
    live_ = true;
    if (!enabled_ || world_) return;
    if (PhysicsWorld* pw = PhysicsWorld::Of(sceneObject().world())) pw->internalAddCollider(*this);
}

void Collider::internalDeactivate() {
    live_ = false;
    if (world_) world_->internalRemoveCollider(*this);
}

void Collider::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (!live_) return;
    // Through the (virtual) activation hooks, so that each kind registers where it belongs: a
    // wheel collider is no shape, and adding it to the world's shapes left a dangling entry there.
    if (e) {
        internalActivate();
    } else {
        internalDeactivate();
        // internalDeactivate cleared live_, but only the collider was switched off, not its
        // object. Without this line the next setEnabled(true) would return at the live_ test and
        // never register again.
        live_ = true;
    }
}

void Collider::setIsTrigger(bool t) {
    if (t == isTrigger_) return;
    isTrigger_ = t;
    changed();
}

void Collider::setSharedMaterial(std::shared_ptr<PhysicsMaterial> m) {
    material_.asset = std::move(m);
    // Path and asset change together, and a null material empties the path, so the described field
    // never pairs an old path with a new asset.
    material_.path = material_.asset ? material_.asset->assetPath() : std::string();
    changed();
}

void Collider::changed() {
    if (world_) world_->internalColliderChanged(*this);
}

// Overrides call this first for the two settings common to all kinds. Their internalShapeBuilt has
// to record builtTrigger_ and builtMaterial_ itself, or the shape would keep reporting a change.
// The material is compared by pointer, so editing the same material in place does not show here.
bool Collider::internalShapeChanged() const {
    return builtTrigger_ != isTrigger_ || builtMaterial_ != material_.get();
}

btCollisionShape* Collider::internalCreateShape(const Vector3&, Vector3&, Quaternion&) {
    return nullptr;
}
float Collider::internalVolume(const Vector3&, Vector3& centre) const {
    centre = {};
    return 0.0f;
}

// The binding answers first. Once it holds an object, its owner's body is final even when null,
// and no search is made. Only an unbound collider, or one still being built, walks up from its own
// object to the nearest ancestor with a RigidBody; MeshCollider asks during shape creation.
RigidBody* Collider::attachedRigidbody() const {
    if (binding_ && binding_->body) return binding_->body;
    if (binding_ && binding_->object) return binding_->owner.body;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (RigidBody* b = t->sceneObject().GetComponent<RigidBody>()) return b;
    return nullptr;
}

Bounds Collider::bounds() const {
    if (!binding_ || !binding_->shape) return Bounds{};
    btVector3 lo, hi;
    binding_->shape->getAabb(ColliderWorldTransform(*this, *binding_), lo, hi);
    const Vector3 a = bt::FromBt(lo), b = bt::FromBt(hi);
    // Corners become centre and size: lo (0,0,0) and hi (2,4,2) give centre (1,2,1) and size
    // (2,4,2).
    return Bounds((a + b) * 0.5f, b - a);
}

Vector3 Collider::ClosestPointOnBounds(const Vector3& p) const {
    return bounds().ClosestPoint(p);
}

void Collider::Describe(Fields<Collider>& f) {
    f.field("enabled", &Collider::enabled_);
    f.field("isTrigger", &Collider::isTrigger_);
    f.field("sharedMaterial", &Collider::material_);
}

// ------------------------------------------------------------------------------------------------

void BoxCollider::setCenter(const Vector3& c) {
    // A non-finite centre is dropped silently; the old one stays and the world is not told.
    if (!IsFinite(c)) return;
    center_ = c;
    changed();
}
void BoxCollider::setSize(const Vector3& s) {
    if (!IsFinite(s)) {
        LogWarning("Physics: BoxCollider size must be finite; ignored");
        return;
    }
    if (s.x < 0 || s.y < 0 || s.z < 0)
        LogWarning("Physics: BoxCollider size must not be negative; made positive");
    size_ = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    changed();
}
btCollisionShape* BoxCollider::internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion&) {
    Vector3 h = Vector3::Scale(size_, scale) * 0.5f;
    // A zero size still gets a half extent of 1 mm, so a flat box remains a solid for Bullet.
    h = {std::max(h.x, 1e-3f), std::max(h.y, 1e-3f), std::max(h.z, 1e-3f)};
    offset = Vector3::Scale(center_, scale);
    auto* s = new btBoxShape(btVector3(h.x, h.y, h.z));
    // The margin is at most a fifth of the thinnest half extent, which keeps the inner box
    // positive. Half extents of 0.5 give margin 0.04 and inner 0.46; a half extent of 0.05 gives
    // margin 0.01 and inner 0.04.
    const float margin = std::min({0.04f, h.x * 0.2f, h.y * 0.2f, h.z * 0.2f});
    s->setMargin(margin);
    // btBoxShape keeps its outer size; shrink the inner box so the margin does not grow it.
    s->setImplicitShapeDimensions(btVector3(h.x - margin, h.y - margin, h.z - margin));
    return s;
}
bool BoxCollider::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtCenter_ != center_ || builtSize_ != size_;
}
void BoxCollider::internalShapeBuilt() {
    builtCenter_ = center_;
    builtSize_ = size_;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}
// The centre is in the same scaled local space as the shape's offset. The 1 mm floor of the shape
// is not applied, so a flat box has volume 0.
float BoxCollider::internalVolume(const Vector3& scale, Vector3& centre) const {
    centre = Vector3::Scale(center_, scale);
    const Vector3 s = Vector3::Scale(size_, scale);
    return s.x * s.y * s.z;
}
void BoxCollider::Describe(Fields<BoxCollider>& f) {
    f.base<Collider>();
    f.field("center", &BoxCollider::center_);
    f.field("size", &BoxCollider::size_);
}

// ------------------------------------------------------------------------------------------------

void SphereCollider::setCenter(const Vector3& c) {
    if (!IsFinite(c)) return;
    center_ = c;
    changed();
}
void SphereCollider::setRadius(float r) {
    if (!std::isfinite(r) || r < 0) {
        LogWarning("Physics: SphereCollider radius must be >= 0; ignored");
        return;
    }
    radius_ = r;
    changed();
}
btCollisionShape* SphereCollider::internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion&) {
    // A Bullet sphere cannot become an ellipsoid, so the largest axis scale wins: radius 0.5 under
    // scale (1,2,1) becomes 1. internalVolume uses the same rule and the two must stay in step.
    const float s = std::max({scale.x, scale.y, scale.z});
    offset = Vector3::Scale(center_, scale);
    return new btSphereShape(std::max(radius_ * s, 1e-3f));
}
bool SphereCollider::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtCenter_ != center_ || builtRadius_ != radius_;
}
void SphereCollider::internalShapeBuilt() {
    builtCenter_ = center_;
    builtRadius_ = radius_;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}
float SphereCollider::internalVolume(const Vector3& scale, Vector3& centre) const {
    centre = Vector3::Scale(center_, scale);
    const float r = radius_ * std::max({scale.x, scale.y, scale.z});
    return 4.0f / 3.0f * kPi * r * r * r;
}
void SphereCollider::Describe(Fields<SphereCollider>& f) {
    f.base<Collider>();
    f.field("center", &SphereCollider::center_);
    f.field("radius", &SphereCollider::radius_);
}

// ------------------------------------------------------------------------------------------------

void CapsuleCollider::setCenter(const Vector3& c) {
    if (!IsFinite(c)) return;
    center_ = c;
    changed();
}
void CapsuleCollider::setRadius(float r) {
    if (!std::isfinite(r) || r < 0) {
        LogWarning("Physics: CapsuleCollider radius must be >= 0; ignored");
        return;
    }
    radius_ = r;
    changed();
}
void CapsuleCollider::setHeight(float h) {
    if (!std::isfinite(h) || h < 0) {
        LogWarning("Physics: CapsuleCollider height must be >= 0; ignored");
        return;
    }
    height_ = h;
    changed();
}
void CapsuleCollider::setDirection(int a) {
    if (a < 0 || a > 2) {
        LogWarning("Physics: CapsuleCollider direction must be 0, 1 or 2; ignored");
        return;
    }
    direction_ = a;
    changed();
}
// Shared by shape and volume so that both see the same capsule. The radius takes the larger scale
// of the two axes across, and the caps are subtracted from the full height: radius 0.5 and height
// 2 leave a cylinder of 1. A height of 0.8 would leave -0.2, which is clamped to 0 and gives a
// sphere of diameter 1.
static void CapsuleDims(int dir, float radius, float height, const Vector3& scale, float& r, float& cyl) {
    const float along = dir == 0 ? scale.x : dir == 1 ? scale.y : scale.z;
    const float across = dir == 0   ? std::max(scale.y, scale.z)
                         : dir == 1 ? std::max(scale.x, scale.z)
                                    : std::max(scale.x, scale.y);
    r = std::max(radius * across, 1e-3f);
    cyl = std::max(height * along - 2 * r, 0.0f);
}
btCollisionShape* CapsuleCollider::internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion&) {
    float r, cyl;
    CapsuleDims(direction_, radius_, height_, scale, r, cyl);
    offset = Vector3::Scale(center_, scale);
    // Bullet has one class per axis, with the plain one along y, and expects the height of the
    // cylinder part alone, without the caps.
    if (direction_ == 0) return new btCapsuleShapeX(r, cyl);
    if (direction_ == 2) return new btCapsuleShapeZ(r, cyl);
    return new btCapsuleShape(r, cyl);
}
bool CapsuleCollider::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtCenter_ != center_ || builtRadius_ != radius_ ||
           builtHeight_ != height_ || builtDirection_ != direction_;
}
void CapsuleCollider::internalShapeBuilt() {
    builtCenter_ = center_;
    builtRadius_ = radius_;
    builtHeight_ = height_;
    builtDirection_ = direction_;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}
float CapsuleCollider::internalVolume(const Vector3& scale, Vector3& centre) const {
    float r, cyl;
    CapsuleDims(direction_, radius_, height_, scale, r, cyl);
    centre = Vector3::Scale(center_, scale);
    // Cylinder plus the two half spheres, with pi r² factored out: r 0.5 and cyl 1 give about
    // 1.31.
    return kPi * r * r * (cyl + 4.0f / 3.0f * r);
}
void CapsuleCollider::Describe(Fields<CapsuleCollider>& f) {
    f.base<Collider>();
    f.field("center", &CapsuleCollider::center_);
    f.field("radius", &CapsuleCollider::radius_);
    f.field("height", &CapsuleCollider::height_);
    f.field("direction", &CapsuleCollider::direction_);
}

// ------------------------------------------------------------------------------------------------

void MeshCollider::setSharedMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    changed();
}
void MeshCollider::setConvex(bool c) {
    convex_ = c;
    changed();
}
// Builds a convex hull or an exact triangle mesh; null means there is nothing to collide with. The
// scale is baked into the vertices, so offset and rotation stay untouched.
btCollisionShape* MeshCollider::internalCreateShape(const Vector3& scale, Vector3&, Quaternion&) {
    if (!mesh_ || mesh_->vertices().empty()) return nullptr;
    const auto& verts = mesh_->vertices();
    bool convex = convex_;
    RigidBody* body = attachedRigidbody();
    // Bullet's BVH triangle mesh is meant for objects the solver does not move, so a dynamic body
    // gets the hull instead. Only the local flag changes: convex_ keeps the user's choice, and a
    // later build under a kinematic body uses the triangles again.
    if (!convex && body && !body->isKinematic()) {
        if (!warnedConcave_)
            LogWarning("Physics: MeshCollider '" + sceneObject().name() +
                       "' on a moving body collides as its convex hull (set convex)");
        warnedConcave_ = true;
        convex = true;
    }
    const auto& tris = mesh_->triangles();
    if (convex || tris.size() < 3) {
        auto* hull = new btConvexHullShape();
        // Hull points have no indices, so non-finite vertices can simply be left out. Passing
        // false postpones the bounding box update to the single recalcLocalAabb after the loop.
        for (const Vector3& v : verts)
            if (IsFinite(v)) hull->addPoint(bt::ToBt(Vector3::Scale(v, scale)), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        return hull;
    }
    Binding* b = internalBinding();
    b->vertices.clear();
    b->indices.clear();
    b->vertices.reserve(verts.size() * 3);
    for (const Vector3& v : verts) {
        // A bad vertex becomes the origin instead of being skipped, because dropping it would
        // shift every later index.
        const Vector3 s = IsFinite(v) ? Vector3::Scale(v, scale) : Vector3{};
        b->vertices.insert(b->vertices.end(), {s.x, s.y, s.z});
    }
    // One or two leftover indices are ignored: 8 indices yield the triangles starting at 0 and 3.
    // Triangles that name a vertex out of range are dropped.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        if (tris[i] >= verts.size() || tris[i + 1] >= verts.size() || tris[i + 2] >= verts.size()) continue;
        b->indices.insert(b->indices.end(), {static_cast<int>(tris[i]), static_cast<int>(tris[i + 1]),
                                             static_cast<int>(tris[i + 2])});
    }
    if (b->indices.empty()) return nullptr;
    // Bullet stores these base pointers and copies nothing, so they are taken only after both
    // arrays are complete; a later insertion could move the storage under the shape.
    btIndexedMesh im;
    im.m_numTriangles = static_cast<int>(b->indices.size() / 3);
    im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(b->indices.data());
    im.m_triangleIndexStride = 3 * sizeof(int);
    im.m_numVertices = static_cast<int>(verts.size());
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(b->vertices.data());
    im.m_vertexStride = 3 * sizeof(btScalar);
    b->meshInterface = std::make_unique<btTriangleIndexVertexArray>();
    b->meshInterface->addIndexedMesh(im, PHY_INTEGER);
    // The shape refers to the mesh interface without owning it, which is why the Binding keeps it.
    // The flag true selects quantized, more compact BVH nodes.
    return new btBvhTriangleMeshShape(b->meshInterface.get(), true);
}
// The pointer reveals a different mesh, the version an edit of the same one.
bool MeshCollider::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtMesh_ != mesh_.get() || builtConvex_ != convex_ ||
           (mesh_ && builtVersion_ != mesh_->version());
}
void MeshCollider::internalShapeBuilt() {
    builtMesh_ = mesh_.get();
    builtVersion_ = mesh_ ? mesh_->version() : 0;
    builtConvex_ = convex_;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}
float MeshCollider::internalVolume(const Vector3& scale, Vector3& centre) const {
    centre = {};
    if (!mesh_ || mesh_->vertices().empty()) return 0.0f;
    Vector3 lo = Vector3::Scale(mesh_->vertices()[0], scale), hi = lo;
    for (const Vector3& v : mesh_->vertices()) {
        lo = Vector3::Min(lo, Vector3::Scale(v, scale));
        hi = Vector3::Max(hi, Vector3::Scale(v, scale));
    }
    centre = (lo + hi) * 0.5f;
    const Vector3 s = hi - lo;
    // An estimate: half the volume of the scaled bounding box, with each side at least 1 mm. A
    // 2×1×1 mesh counts as 1, and a flat 1×1 quad as 0.0005.
    return std::max(s.x, 1e-3f) * std::max(s.y, 1e-3f) * std::max(s.z, 1e-3f) * 0.5f;
}
void MeshCollider::Describe(Fields<MeshCollider>& f) {
    f.base<Collider>();
    f.field("convex", &MeshCollider::convex_);
}

// ------------------------------------------------------------------------------------------------

void TerrainCollider::setTerrainData(std::shared_ptr<TerrainData> d) {
    data_ = std::move(d);
    changed();
}
btCollisionShape* TerrainCollider::internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion&) {
    // Two samples per axis are the least that span a cell; the spacing below divides by the count
    // minus one.
    if (!data_ || data_->heightSamplesX() < 2 || data_->heightSamplesZ() < 2) return nullptr;
    Binding* b = internalBinding();
    const Vector3 size = Vector3::Scale(data_->size(), scale);
    // Bullet keeps a pointer to the samples, so the scaled copy lives in the Binding.
    b->heights.assign(data_->heights().begin(), data_->heights().end());
    float lo = 0, hi = 0;
    for (float& h : b->heights) {
        h *= size.y;
        hi = std::max(hi, h);
    }
    // Gives a completely flat terrain a height range of at least 1 cm.
    hi = std::max(hi, lo + 0.01f);
    const int nx = data_->heightSamplesX(), nz = data_->heightSamplesZ();
    auto* s = new btHeightfieldTerrainShape(nx, nz, b->heights.data(), lo, hi, 1, false);
    // Heights were already multiplied by size.y, so the vertical scale is 1; scaling it here would
    // apply the size twice. Horizontally this is the sample spacing: 5 samples over 100 m lie 25 m
    // apart.
    s->setLocalScaling(
        btVector3(size.x / static_cast<float>(nx - 1), 1.0f, size.z / static_cast<float>(nz - 1)));
    // Precomputes height ranges that speed up ray casts, so the samples have to be final by now.
    s->buildAccelerator();
    // Bullet centres the field on its bounding box; our terrain starts at the object's position.
    offset = {size.x * 0.5f, (lo + hi) * 0.5f, size.z * 0.5f};
    return s;
}
bool TerrainCollider::internalShapeChanged() const {
    return Collider::internalShapeChanged() || builtData_ != data_.get() ||
           (data_ && builtVersion_ != data_->version());
}
// The raw pointer serves only for comparison in internalShapeChanged; ownership stays with data_.
void TerrainCollider::internalShapeBuilt() {
    builtData_ = data_.get();
    builtVersion_ = data_ ? data_->version() : 0;
    builtTrigger_ = isTrigger_;
    builtMaterial_ = material_.get();
}
// A height field is a surface that encloses nothing, so it reports no volume.
float TerrainCollider::internalVolume(const Vector3&, Vector3& centre) const {
    centre = {};
    return 0.0f;
}
void TerrainCollider::Describe(Fields<TerrainCollider>& f) {
    f.base<Collider>();
}

} // namespace engine
