/*
 * Implements the transform hierarchy: re-parenting and sibling order, local and world placement,
 * space conversions and movement helpers. World setters convert their input into the parent's
 * space and store it as local values, which are the only source of truth. Each stored change
 * passes through changed() or linkParent(), which stamp this transform alone. World getters call
 * dropStale() first, which compares the stamps up the parent chain, and then recompute just the
 * value that was asked for. Code that writes the local fields directly must therefore call
 * changed() afterwards, or readers keep stale world values.
 */
#include "engine/core/Transform.h"

#include "engine/core/Log.h"
#include "engine/core/TransformEpoch.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Component-wise division; a zero scale axis maps to 0 instead of infinity.
Vector3 divideScale(const Vector3& v, const Vector3& s) {
    // Dividing (2, 3, 4) by (2, 0, -4) gives (1, 0, -1): the flattened axis cannot be recovered,
    // so it yields 0 and keeps infinities out of the stored values.
    auto d = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

} // namespace

Transform::~Transform() = default;

void Transform::changed() {
    ++version_;
    changedAt_ = TransformEpoch::Advance();
    bumpTree();
}

// The first bump has to come before the assignment, because bumpTree() finds the root by climbing
// parent_. The children lists and version_ are left alone here; SetParent() handles both.
void Transform::linkParent(Transform* parent) {
    if (parent_) bumpTree(); // the tree it leaves
    parent_ = parent;
    changedAt_ = TransformEpoch::Advance();
    bumpTree(); // the tree it joins (or its own, as a root)
    ChangeEpochs::Bump(ChangeEpochs::scales);
}

// Values cached at count 10 survive a move elsewhere at 11, since no stamp in this chain exceeds
// 10. A parent moving at 12 clears all the bits at once, because one cachedAt_ covers every cached
// value. With nothing cached, the stamp is simply renewed for the value about to be computed.
void Transform::dropStale() const {
    if (cached_ == 0) {
        cachedAt_ = TransformEpoch::Now();
    } else if (cachedAt_ != TransformEpoch::Now() && !unchangedSince(cachedAt_)) {
        cached_ = 0;
        cachedAt_ = TransformEpoch::Now();
    }
}

// Clearing also records the current count, so earlier moves of ancestors stop counting while later
// ones raise hasChanged() again through their stamps.
void Transform::setHasChanged(bool changed) {
    hasChanged_ = changed;
    if (!changed) clearedAt_ = TransformEpoch::Now();
}

// The flag is shared by position, rotation and scale, so after one refused value further refusals
// on this transform are silent.
void Transform::reportBad(const char* what) {
    if (reportedBad_) return;
    reportedBad_ = true;
    LogWarning(std::string("Non-finite ") + what + " refused on \"" + sceneObject().name() + "\"");
}

// --- hierarchy ---

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    // IsChildOf() is true for the transform itself, so this also refuses making it its own parent.
    // A cycle would make every walk up the chain endless.
    if (parent && parent->IsChildOf(*this)) {
        LogWarning("Cannot parent \"" + sceneObject().name() + "\" under its own descendant \"" +
                   parent->sceneObject().name() + "\"");
        return;
    }
    SceneObject& self = sceneObject();
    if (parent && &parent->sceneObject().world() != &self.world()) {
        LogWarning("Cannot parent \"" + self.name() + "\" under an object of another world");
        return;
    }
    // Read before any relinking, while the chain still leads through the old parent.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();

    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (self.scene_) {
        auto& roots = self.scene_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), &self), roots.end());
    }
    linkParent(parent);
    Scene* scene = parent ? parent->sceneObject().scene_ : self.scene_;
    if (parent) {
        parent->children_.push_back(this);
        // The whole subtree has to follow into the new parent's scene, not just this object. An
        // explicit stack avoids deep recursion.
        if (scene != self.scene_) {
            std::vector<Transform*> stack{this};
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                t->sceneObject().scene_ = scene;
                for (Transform* c : t->children_) stack.push_back(c);
            }
        }
    } else if (scene) {
        scene->roots_.push_back(&self);
    }

    // All three conversions use only the new parent's world values, so their order is free. A
    // world scale of 2 under a parent of scale 4 becomes a local 0.5. Under a skewed parent, or
    // one with a zero scale axis, the old placement may not be reproduced exactly.
    if (keepWorld) {
        localRotation_ =
            parent ? Quaternion::Normalize(Quaternion::Inverse(parent->rotation()) * worldRot) : worldRot;
        localScale_ = parent ? divideScale(worldScale, parent->lossyScale()) : worldScale;
        localPosition_ = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
    }
    changed();
    // Done last, once links, scene and placement are settled. A root has no parent to switch it
    // off, hence true.
    self.internalSetParentActive(parent ? parent->sceneObject().activeInHierarchy() : true);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    if (const Scene* s = sceneObject().scene()) {
        auto it = std::find(s->roots_.begin(), s->roots_.end(), &sceneObject());
        if (it != s->roots_.end()) return static_cast<int>(it - s->roots_.begin());
    }
    // An object without a scene, or not listed among its roots, reports 0.
    return 0;
}

namespace {
// The index counts positions after the item is taken out: moving A to 2 in A B C D gives B C A D.
// Negative indices go to the front, too large ones to the end.
template <class T> void moveTo(std::vector<T*>& list, T* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    const int n = static_cast<int>(list.size());
    index = index < 0 ? 0 : (index > n ? n : index);
    list.insert(list.begin() + index, item);
}
} // namespace

void Transform::SetSiblingIndex(int index) {
    if (parent_)
        moveTo(parent_->children_, this, index);
    else if (Scene* s = sceneObject().scene_)
        moveTo(s->roots_, &sceneObject(), index);
}

// Each segment takes the first child with that name and never backtracks: with two children "A"
// where only the second holds "B", "A/B" finds nothing. Inactive children match too.
Transform* Transform::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    const Transform* at = this;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->sceneObject().name() == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        if (slash == std::string_view::npos) return const_cast<Transform*>(next);
        at = next;
        path.remove_prefix(slash + 1);
    }
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Working from the back, children A B C are appended to the scene roots as C B A.
void Transform::DetachChildren() {
    while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

// --- local ---

void Transform::setLocalPosition(const Vector3& p) {
    if (!IsFinite(p)) return reportBad("position");
    localPosition_ = p;
    changed();
}

void Transform::setLocalRotation(const Quaternion& q) {
    if (!IsFinite(q)) return reportBad("rotation");
    localRotation_ = Quaternion::Normalize(q);
    changed();
}

void Transform::setLocalScale(const Vector3& s) {
    if (!IsFinite(s)) return reportBad("scale");
    localScale_ = s;
    // World scales below this transform change too, so the shared scale count moves, as it does in
    // linkParent().
    ChangeEpochs::Bump(ChangeEpochs::scales);
    changed();
}

// Scale, then rotate, then translate: with scale 2, no rotation and position (10, 0, 0), the point
// (1, 0, 0) becomes (12, 0, 0). parentToLocal() undoes the steps in reverse order.
Vector3 Transform::localToParent(const Vector3& p) const {
    return localPosition_ + localRotation_ * Vector3::Scale(localScale_, p);
}

Vector3 Transform::parentToLocal(const Vector3& p) const {
    return divideScale(Quaternion::Inverse(localRotation_) * (p - localPosition_), localScale_);
}

// --- world ---

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    dropStale();
    if (!(cached_ & kWorldPosition)) {
        // Starts at the parent because localPosition_ is already in its space; this transform's
        // own rotation and scale do not affect where it sits.
        worldPosition_ = parent_->TransformPoint(localPosition_);
        cached_ |= kWorldPosition;
    }
    return worldPosition_;
}

void Transform::setPosition(const Vector3& p) {
    if (!IsFinite(p)) return reportBad("position");
    // setLocalPosition() checks again, which catches a finite input whose conversion overflowed.
    setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    dropStale();
    if (!(cached_ & kWorldRotation)) {
        // Composed from this end of the chain outward, as it always was: the product is not
        // associative in floats, so the parent's cached rotation cannot stand in for the walk.
        Quaternion q = localRotation_;
        for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
        worldRotation_ = q;
        cached_ |= kWorldRotation;
    }
    return worldRotation_;
}

void Transform::setRotation(const Quaternion& q) {
    if (!IsFinite(q)) return reportBad("rotation");
    setLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    // Both local values first, then one change: the subtree is marked once (bodies call this every
    // physics step). The parent is untouched, so the order of the two conversions does not matter.
    bool moved = false;
    // A non-finite p skips the conversion and is caught by the check below, together with a
    // conversion that overflowed. Position and rotation are judged separately, so a bad one does
    // not block the other.
    const Vector3 localP = IsFinite(p) && parent_ ? parent_->InverseTransformPoint(p) : p;
    if (!IsFinite(localP)) {
        reportBad("position");
    } else {
        localPosition_ = localP;
        moved = true;
    }
    if (!IsFinite(q)) {
        reportBad("rotation");
    } else {
        const Quaternion local = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
        if (!IsFinite(local)) {
            reportBad("rotation");
        } else {
            localRotation_ = Quaternion::Normalize(local);
            moved = true;
        }
    }
    if (moved) changed();
}

Vector3 Transform::lossyScale() const {
    dropStale();
    if (!(cached_ & kLossyScale)) {
        // The world images of the local axes, measured along the world-rotated axes: exact without
        // skew, the nearest axis-aligned reading with it.
        const Quaternion r = rotation();
        // With local scale (2, 3, 4) on a root, the x axis maps to the rotated (2, 0, 0), and its
        // dot product with the rotated unit axis gives 2. Mirrored axes keep their negative sign.
        lossyScale_ = {Vector3::Dot(TransformVector(Vector3::right()), r * Vector3::right()),
                       Vector3::Dot(TransformVector(Vector3::up()), r * Vector3::up()),
                       Vector3::Dot(TransformVector(Vector3::forward()), r * Vector3::forward())};
        cached_ |= kLossyScale;
    }
    return lossyScale_;
}

Matrix4x4 Transform::localToWorldMatrix() const {
    dropStale();
    if (!(cached_ & kLocalToWorld)) {
        const Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // The recursion fills the cache of every ancestor on the way, so siblings read afterwards
        // reuse the parent's matrix.
        localToWorld_ = parent_ ? parent_->localToWorldMatrix() * m : m;
        cached_ |= kLocalToWorld;
    }
    return localToWorld_;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
    dropStale();
    if (!(cached_ & kWorldToLocal)) {
        worldToLocal_ = localToWorldMatrix().inverse();
        cached_ |= kWorldToLocal;
    }
    return worldToLocal_;
}

// --- conversions ---
// Points and vectors of the caller's choosing walk the chain each time: routing them through the
// cached world values would round differently from the walk.

Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 v = localToParent(p);
    for (const Transform* t = parent_; t; t = t->parent_) v = t->localToParent(v);
    return v;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // Recurses to the root first and then undoes one transform at a time on the way back down, the
    // reverse of TransformPoint().
    return parentToLocal(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Vector3 Transform::TransformDirection(const Vector3& d) const {
    // Scale is left out, so the length of d is kept; TransformVector() is the variant that applies
    // it.
    return rotation() * d;
}

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
    return Quaternion::Inverse(rotation()) * d;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
    Vector3 r = v;
    for (const Transform* t = this; t; t = t->parent_)
        r = t->localRotation_ * Vector3::Scale(t->localScale_, r);
    return r;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    const Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
    return divideScale(Quaternion::Inverse(localRotation_) * inParent, localScale_);
}

// --- motion ---

void Transform::Translate(const Vector3& delta, Space relativeTo) {
    // Self turns delta by the world rotation without scaling it, so (0, 0, 1) moves one world unit
    // even on an object of scale 5.
    setPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space relativeTo) {
    const Quaternion e = Quaternion::Euler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (relativeTo == Space::Self)
        setLocalRotation(localRotation_ * e);
    else
        setRotation(e * rotation());
}

void Transform::Rotate(const Vector3& axis, float angleDegrees, Space relativeTo) {
    const Quaternion q = Quaternion::AngleAxis(angleDegrees, axis);
    if (relativeTo == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angleDegrees) {
    const Quaternion q = Quaternion::AngleAxis(angleDegrees, axis);
    // Orbits the offset from the pivot: 180 degrees about y around the origin takes (1, 0, 0) to
    // (-1, 0, 0). Moving leaves the rotation untouched, so the next line still starts from the
    // original one.
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    const Vector3 dir = worldPoint - position();
    // Closer than about 1e-6 units there is no usable direction, so the current rotation stays.
    if (!IsFinite(dir) || dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::LookAt(const Transform& target, const Vector3& worldUp) {
    LookAt(target.position(), worldUp);
}

} // namespace engine
