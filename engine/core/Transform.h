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
    bool hasChanged() const { return hasChanged_; }
    void setHasChanged(bool changed);
    /// Increments on every change of this transform (not its ancestors); cheap change detection.
    uint32_t version() const { return version_; }
    /// On a root: moves whenever any transform of its tree changes or one joins or leaves it, so a
    /// mirror of many fixed objects can check one number per tree instead of every object.
    uint32_t treeVersion() const { return treeVersion_; }

private:
    friend class SceneObject;
    friend class World;

    /// The link to the parent. Assigning it drops the cached world values of the owner's subtree,
    /// so code that rewires the hierarchy directly (the world, when it destroys an object) keeps
    /// the caches honest without knowing of them.
    class ParentLink {
    public:
        explicit ParentLink(Transform& owner) : owner_(owner) {}
        ParentLink(const ParentLink&) = delete;
        ParentLink& operator=(const ParentLink&) = delete;
        ParentLink& operator=(Transform* parent) {
            if (parent_) {
                if (owner_.listedLive_) owner_.unlistLive();
                owner_.bumpTree(); // the tree it leaves
            }
            parent_ = parent;
            owner_.forgetWorld();
            owner_.bumpTree(); // the tree it joins (or its own, as a root)
            ChangeEpochs::Bump(ChangeEpochs::scales);
            return *this;
        }
        operator Transform*() const { return parent_; }
        Transform* operator->() const { return parent_; }

    private:
        Transform& owner_;
        Transform* parent_ = nullptr;
    };

    /// Which world values are cached.
    enum : uint8_t {
        kWorldPosition = 1,
        kWorldRotation = 2,
        kLossyScale = 4,
        kLocalToWorld = 8,
        kWorldToLocal = 16,
    };

    void changed();
    /// Moves the tree version of this transform's root.
    void bumpTree() {
        Transform* r = this;
        while (r->parent_) r = r->parent_;
        ++r->treeVersion_;
    }
    /// Drops the cached world values of this transform and every descendant (re-parenting).
    void forgetWorld() { markSubtree(); }
    /// Drops the cached world values of the subtree and raises its hasChanged.
    void markSubtree();
    /// Records that this transform now holds a cached value or a cleared flag: it and its
    /// ancestors enter their parents' lists of live children, the only children a move's marking
    /// walk visits (the others, and everything below them, have nothing to reset).
    void holdState() const {
        if (parent_ && !listedLive_) listLive();
    }
    void listLive() const;
    void unlistLive();
    void reportBad(const char* what);
    /// Local point -> parent space, and back.
    Vector3 localToParent(const Vector3& p) const;
    Vector3 parentToLocal(const Vector3& p) const;

    // Every physics step marks the transforms below each moving body and reads many of them again
    // (wheels, parts, markers). With the line alignment of the class the marking walk's flags and
    // live-children list share the object's second cache line with the parent link (the flags go
    // into the tail padding of the component), and a world read's local and cached world pose fill
    // the third, with the versions: two lines per transform where they used to spread over three
    // or four. The first line holds the object's name and handle.
    bool hasChanged_ = true;
    // World values computed on first read after a change, by the same arithmetic as the parent walk
    // they replace (results are bit-identical to an uncached read). Valid where cached_ has the bit.
    mutable uint8_t cached_ = 0;
    mutable bool listedLive_ = false;              ///< in the parent's liveChildren_
    bool reportedBad_ = false;                     ///< a refused non-finite value was logged once
    mutable std::vector<Transform*> liveChildren_; ///< children holding state in their subtree
    ParentLink parent_{*this};
    Quaternion localRotation_{};
    Vector3 localPosition_{};
    mutable Vector3 worldPosition_{};
    mutable Quaternion worldRotation_{};
    uint32_t version_ = 0;
    uint32_t treeVersion_ = 0;

    Vector3 localScale_{1, 1, 1};
    std::vector<Transform*> children_;
    mutable Vector3 lossyScale_{1, 1, 1};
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
