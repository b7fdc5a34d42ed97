/*
 * Runs a scene object's component list, activity, layer and messages. components_ owns the
 * components and componentView_ mirrors it index by index with raw pointers, so both must change
 * together. Whether an object is active in the hierarchy depends on its own flag and its parent's;
 * a change is worked out for the whole subtree and then handed to the world. Messages go through
 * handles, because handlers may destroy the receivers.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/ChangeEpochs.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <algorithm>

namespace engine {

SceneObject* SceneObject::Create(std::string name) {
    return World::current().CreateObject(std::move(name));
}

SceneObject::SceneObject(World& world, std::string name) : world_(&world) {
    name_ = std::move(name);
}

SceneObject::~SceneObject() {
    // Callbacks have run (World::destroyObjectNow); free components newest first, transform last.
    while (!components_.empty()) {
        // Both lists drop the component before it is freed, so a destructor that looks through its
        // object no longer finds it.
        std::unique_ptr<Component> c = std::move(components_.back().ptr);
        components_.pop_back();
        componentView_.pop_back();
        c.reset();
    }
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const Transform* parent = transform_->parent();
    // A root counts as having an active parent. Under an inactive parent the new flag is only
    // remembered: false && true leaves the hierarchy state false, and no callback is due.
    refreshActive(parent ? parent->sceneObject().activeInHierarchy_ : true);
}

void SceneObject::internalSetParentActive(bool parentActiveInHierarchy) {
    refreshActive(parentActiveInHierarchy);
}

void SceneObject::refreshActive(bool parentActiveInHierarchy) {
    const bool now = parentActiveInHierarchy && activeSelf_;
    if (now == activeInHierarchy_) return;
    // Flags of the whole subtree first, callbacks after, so callbacks see a consistent hierarchy.
    std::vector<SceneObject*> changed;
    std::vector<std::pair<SceneObject*, bool>> stack{{this, parentActiveInHierarchy}};
    while (!stack.empty()) {
        auto [o, parentActive] = stack.back();
        stack.pop_back();
        const bool v = parentActive && o->activeSelf_;
        // A node whose result is unchanged cannot change anything below it, so its subtree is
        // skipped. For example, a child with activeSelf_ false stays false when its parent is
        // activated.
        if (v == o->activeInHierarchy_) continue;
        o->activeInHierarchy_ = v;
        changed.push_back(o);
        const auto& kids = o->transform_->children();
        // Pushed last to first, so the first child is popped first and the changed list has
        // parents before children, in sibling order.
        for (size_t i = kids.size(); i-- > 0;) stack.push_back({&kids[i]->sceneObject(), v});
    }
    if (now)
        world_->objectsActivated(changed);
    else
        world_->objectsDeactivated(changed);
}

void SceneObject::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        LogWarning("Layer " + std::to_string(layer) + " of \"" + name_ + "\" is out of range 0..31; kept " +
                   std::to_string(layer_));
        return;
    }
    if (layer_ != layer) ChangeEpochs::Bump(ChangeEpochs::layers);
    layer_ = layer;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component, TypeKey key) {
    if (!component) return nullptr;
    return attach(std::move(component), key);
}

Component* SceneObject::attach(std::unique_ptr<Component> component, TypeKey key) {
    // The first Transform passes because transform_ is still null then. A refused one is freed
    // with the parameter.
    if (transform_ && dynamic_cast<Transform*>(component.get())) {
        LogWarning("\"" + name_ + "\" already has a Transform; a second one is not added");
        return nullptr;
    }
    if (component->owner_) {
        LogWarning("A component already belongs to \"" + component->owner_->name() + "\"; not added to \"" +
                   name_ + "\"");
        return nullptr;
    }
    Component* raw = component.get();
    // Owner and both lists are set before the sync, so callbacks it runs can already find the
    // component through its object.
    raw->owner_ = this;
    components_.push_back({std::move(component), key});
    componentView_.push_back(raw);
    Ref<Component> keep(raw);
    world_->syncComponent(*raw);
    return keep.get(); // null if a callback destroyed it at once
}

void SceneObject::removeComponent(Component* component) {
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i].ptr.get() == component) {
            std::unique_ptr<Component> owned = std::move(components_[i].ptr);
            components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
            componentView_.erase(componentView_.begin() + static_cast<std::ptrdiff_t>(i));
            owned.reset();
            return;
        }
}

void SceneObject::SendMessage(std::string_view message, const std::any& argument) const {
    // Handlers may add or destroy components and objects: work from handles, copy each handler.
    std::vector<Ref<Behaviour>> receivers;
    for (Component* c : componentView_) {
        if (!c->isBehaviour_) continue;
        auto* b = static_cast<Behaviour*>(c);
        for (auto& m : b->messages_)
            if (m.first == message) {
                receivers.emplace_back(b);
                break;
            }
    }
    for (auto& r : receivers) {
        for (size_t i = 0;; ++i) {
            // Looked up again on each pass, since the handler before may have destroyed or
            // disabled the behaviour, which ends its turn.
            Behaviour* b = r.get();
            if (!b || i >= b->messages_.size() || !b->isActiveAndEnabled()) break;
            if (b->messages_[i].first != message) continue;
            auto handler = b->messages_[i].second;
            CallbackScope scope(b->owner_);
            handler(argument);
        }
    }
}

void SceneObject::BroadcastMessage(std::string_view message, const std::any& argument) const {
    std::vector<Ref<SceneObject>> targets;
    std::vector<const SceneObject*> stack{this};
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        targets.emplace_back(const_cast<SceneObject*>(o));
        const auto& kids = o->transform_->children();
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]->sceneObject());
    }
    // The targets were fixed before the first handler ran: objects added meanwhile are not
    // visited, and destroyed ones read as null.
    for (auto& r : targets)
        if (SceneObject* o = r.get()) o->SendMessage(message, argument);
}

} // namespace engine
