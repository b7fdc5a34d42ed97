#pragma once
// A scene object: a named node of the scene hierarchy that owns its components. Its transform
// is always its first component.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/TypeKey.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace engine {

class Component;
class Transform;
class Scene;
class World;

/// A component class may declare `using Requires = std::tuple<A, B>;` so that adding it first adds
/// any of A, B the object lacks.
template <class T, class = void> struct ComponentRequires { using type = std::tuple<>; };
template <class T> struct ComponentRequires<T, std::void_t<typename T::Requires>> {
    using type = typename T::Requires;
};

class SceneObject final : public Object {
public:
    /// Creates an active, empty object (with its transform) in the current world's active scene.
    static SceneObject* Create(std::string name = "Object");
    ~SceneObject() override;

    Transform& transform() const { return *transform_; }

    // --- activity ---
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activating runs creation (first time) and enable callbacks of the subtree's components —
    /// every OnCreate of the subtree before the first OnEnable; deactivating disables them and
    /// stops their routines (those of disabled behaviours too).
    void SetActive(bool active);

    // --- layer and tag ---
    int layer() const { return layer_; }
    void setLayer(int layer);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    Scene* scene() const { return scene_; }
    World& world() const { return *world_; }

    // --- components ---
    /// Adds a component of type T (and first what T requires). Creation and enable callbacks run
    /// at once when the object is active in the hierarchy, else when it is first activated.
    template <class T, class... Args> T* AddComponent(Args&&... args) {
        addRequired<T>(static_cast<typename ComponentRequires<T>::type*>(nullptr));
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        InitStepCallbacks(*owned);
        return static_cast<T*>(attach(std::move(owned), TypeKeyOf<T>()));
    }
    /// Adds a component created elsewhere (content loading). `key` is the exact-type key.
    Component* AddComponent(std::unique_ptr<Component> component, TypeKey key);

    /// First component of type T (exact type first, then anything derived from T); null if none.
    template <class T> T* GetComponent() const {
        TypeKey key = TypeKeyOf<T>();
        for (auto& c : components_)
            if (c.key == key && c.ptr->alive()) return static_cast<T*>(c.ptr.get());
        if constexpr (std::is_polymorphic_v<T>)
            for (auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.ptr.get()); t && c.ptr->alive()) return t;
        return nullptr;
    }
    template <class T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.ptr.get()); t && c.ptr->alive()) out.push_back(t);
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    /// Self first, then children depth first in hierarchy order.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// Self first, then each ancestor; inactive objects are searched too.
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInParent() const;

    const std::vector<Component*>& componentList() const { return componentView_; }

    // --- messages ---
    /// Calls every handler named `message` registered by this object's enabled behaviours
    /// (see Behaviour::OnMessage). A message nobody receives is not an error.
    void SendMessage(std::string_view message, const std::any& argument = {}) const;
    /// Same for this object and all its descendants.
    void BroadcastMessage(std::string_view message, const std::any& argument = {}) const;

    // internal, used by World and Transform
    void internalSetParentActive(bool parentActiveInHierarchy);

private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend class Behaviour;
    friend class CallbackScope;
    SceneObject(World& world, std::string name);

    struct Slot {
        std::unique_ptr<Component> ptr;
        TypeKey key;
    };

    /// Takes ownership and runs the lifecycle; null when refused (a second transform).
    Component* attach(std::unique_ptr<Component> component, TypeKey key);
    template <class T> void addRequired(std::tuple<>*) {}
    template <class T, class... R> void addRequired(std::tuple<R...>*) {
        (void)std::initializer_list<int>{(GetComponent<R>() ? 0 : (AddComponent<R>(), 0))...};
    }
    void refreshActive(bool parentActiveInHierarchy);
    void removeComponent(Component* component); // after its destruction callbacks

    // What a component's callback reads first (its world, its transform) sits together.
    World* world_;
    Transform* transform_ = nullptr;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool dying_ = false; ///< destruction callbacks are running
    Scene* scene_ = nullptr;
    std::vector<Slot> components_;
    std::vector<Component*> componentView_;
    std::string tag_ = "Untagged";
};

inline Transform& Component::transform() const {
    return owner_->transform();
}
inline World& Component::world() const {
    return owner_->world();
}

template <class T> T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const {
    return owner_->GetComponentInParent<T>();
}

} // namespace engine

// The hierarchy queries (GetComponentInChildren, …) are defined at the end of Transform.h.
#include "engine/core/Transform.h"
