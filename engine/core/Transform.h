#pragma once
// Placement in the hierarchy: local position, rotation and scale relative to the parent.
// World values are derived through the parent chain and kept until this transform or an ancestor
// changes, so repeated reads between moves cost no walk.
#include "engine/core/ChangeEpochs.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Math.h"

#include <string_view>
#include <vector>

namespace engine {

enum class Space { Self, World };

class alignas(64) Transform final : public Component {
public:
    Transform() = default;
    ~Transform() override;
    std::string_view typeName() const override { return "Transform"; }

    // --- hierarchy ---
    Transform* parent() const { return parent_; }
    /// Re-parents; with keepWorld the world placement is kept, else the local values are.
    /// A null parent makes it a root of its scene. Parenting under a descendant is refused.
    void SetParent(Transform* parent, bool keepWorld = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    /// Direct child by name, or a path of names separated by '/' ("All Audio Sources/Indicator Sound").
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform& other) const; ///< true for itself too
    void DetachChildren();

    // --- local ---
    const Vector3& localPosition() const { return localPosition_; }
    void setLocalPosition(const Vector3& p); ///< non-finite values are refused
    const Quaternion& localRotation() const { return localRotation_; }
    void setLocalRotation(const Quaternion& q); ///< normalised; non-finite values are refused
    const Vector3& localScale() const { return localScale_; }
    void setLocalScale(const Vector3& s); ///< non-finite values are refused
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(const Vector3& e) { setLocalRotation(Quaternion::Euler(e)); }

    // --- world ---
    Vector3 position() const;
    void setPosition(const Vector3& p);
    Quaternion rotation() const;
    void setRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); } ///< each in [0, 360)
    void setEulerAngles(const Vector3& e) { setRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    /// World scale as far as a scale can be read from a possibly skewed matrix.
    Vector3 lossyScale() const;
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;

    // --- axes (world) ---
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }

    // --- conversions ---
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const; ///< rotation only
    Vector3 InverseTransformDirection(const Vector3& d) const;
    Vector3 TransformVector(const Vector3& v) const; ///< rotation and scale
    Vector3 InverseTransformVector(const Vector3& v) const;

    // --- motion ---
    void Translate(const Vector3& delta, Space relativeTo = Space::Self);
    void Rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angleDegrees, Space relativeTo = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angleDegrees);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up());
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up());

    /// Raised whenever this transform or an ancestor moves (or it is re-parented); cleared by
    /// whoever reads it, with setHasChanged(false).
    bool hasChanged() const { return hasChanged_ || !unchangedSince(clearedAt_); }
    void setHasChanged(bool changed);
    /// Increments on every change of this transform (not its ancestors); cheap change detection.
    uint32_t version() const { return version_; }
    /// On a root: moves whenever any transform of its tree changes or one joins or leaves it, so a
    /// mirror of many fixed objects can check one number per tree instead of every object.
    uint32_t treeVersion() const { return treeVersion_; }

private:
    friend class SceneObject;
    friend class World;

    /// Which world values are cached.
    enum : uint8_t {
        kWorldPosition = 1,
        kWorldRotation = 2,
        kLossyScale = 4,
        kLocalToWorld = 8,
        kWorldToLocal = 16,
    };

    /// Records a change of this transform's own placement (its subtree's world values follow).
    void changed();
    /// Sets the parent link and stamps the change; the world uses it directly when it unlinks a
    /// dying object, so every way of rewiring the hierarchy leaves the caches below honest.
    void linkParent(Transform* parent);
    /// Moves the tree version of this transform's root.
    void bumpTree() {
        Transform* r = this;
        while (r->parent_) r = r->parent_;
        ++r->treeVersion_;
    }
    /// True when neither this transform nor any ancestor changed after `stamp`.
    bool unchangedSince(uint64_t stamp) const {
        for (const Transform* t = this; t; t = t->parent_)
            if (t->changedAt_ > stamp) return false;
        return true;
    }
    /// Drops the cached world values when this transform or an ancestor changed since they were
    /// computed. A move stamps only the transform that moved (with the process-wide change count),
    /// and a read compares the stamps up its chain: a body moved by every physics step no longer
    /// walks the ~200 transforms below it to reset them, most of which nobody reads before the next
    /// step moves it again.
    void dropStale() const;
    void reportBad(const char* what);
    /// Local point -> parent space, and back.
    Vector3 localToParent(const Vector3& p) const;
    Vector3 parentToLocal(const Vector3& p) const;

    // With the class aligned to a cache line: the first line holds the object's name and handle;
    // the second the component's owner and flags, and what a cached world read needs (the cache
    // bits and stamp, world rotation and position); the third everything a walk up the chain reads
    // of each ancestor (parent link, change stamp, local pose and scale, version) and a move writes.
    // So a move writes one line, and a read costs its own two lines and one line per ancestor.
    mutable uint8_t cached_ = 0;    ///< which world values are cached (valid as of cachedAt_)
    bool hasChanged_ = true;        ///< raised by setHasChanged(true) and at birth
    bool reportedBad_ = false;      ///< a refused non-finite value was logged once
    mutable uint64_t cachedAt_ = 0; ///< the change count when the cached values were computed
    // World values computed on first read after a change, by the same arithmetic as the parent walk
    // they replace (results are bit-identical to an uncached read). Valid where cached_ has the bit.
    mutable Quaternion worldRotation_{};
    mutable Vector3 worldPosition_{};

    Transform* parent_ = nullptr;
    uint64_t changedAt_ = 0; ///< the change count of this transform's last own change
    Quaternion localRotation_{};
    Vector3 localPosition_{};
    Vector3 localScale_{1, 1, 1};
    uint32_t version_ = 0;
    uint32_t treeVersion_ = 0;

    uint64_t clearedAt_ = 0; ///< the change count when hasChanged was last cleared
    mutable Vector3 lossyScale_{1, 1, 1};
    std::vector<Transform*> children_;
    mutable Matrix4x4 localToWorld_{};
    mutable Matrix4x4 worldToLocal_{};
};

} // namespace engine

// Hierarchy queries of SceneObject; here because they need Transform complete.
namespace engine {

template <class T> T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
        if (T* t = child->sceneObject().template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    std::vector<const SceneObject*> stack{this}; // depth first, children in order
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (!includeInactive && !o->activeInHierarchy()) continue;
        o->GetComponents(out);
        const auto& kids = o->transform().children();
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]->sceneObject());
    }
    return out;
}

template <class T> T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (T* c = t->sceneObject().template GetComponent<T>()) return c;
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::GetComponentsInParent() const {
    std::vector<T*> out;
    for (const Transform* t = transform_; t; t = t->parent()) t->sceneObject().GetComponents(out);
    return out;
}

} // namespace engine
