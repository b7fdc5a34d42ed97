/*
 * Makes live object trees from two sources: Build turns a template's parsed data into objects
 * through a TreeBuilder, and Copy duplicates a live tree through a TreeCopier. Both create the
 * whole tree first, then fill its fields, then attach and place the root, and activate it last, so
 * activation finds finished objects. The Instantiate overloads only choose the source and whether
 * a world placement is passed.
 */
#include "engine/assets/Template.h"

#include "engine/core/Log.h"

#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

// The position and rotation count only as a pair; with either one null the root keeps the
// placement from the template. A parent also decides the world and the scene.
SceneObject* Build(const Template& source, Transform* parent, const Vector3* position,
                   const Quaternion* rotation) {
    World& world = parent ? parent->sceneObject().world() : World::current();
    TreeBuilder builder(world, parent ? parent->sceneObject().scene() : nullptr);
    SceneObject* root = builder.CreateRoot(source.tree(), source.root());
    std::vector<ContentError> errors;
    // A failed field pass destroys the objects already created, so the caller gets either a
    // complete tree or null.
    if (!builder.ApplyFields(errors)) {
        LogError("Orvik: cannot instantiate template \"" + source.name() + "\":");
        LogContentErrors(errors);
        builder.DestroyAll();
        return nullptr;
    }
    // Parenting comes first because the placement that follows is in world space; done the other
    // way round, the parent's transform would shift it.
    if (parent) root->transform().SetParent(parent, false);
    if (position && rotation) root->transform().SetPositionAndRotation(*position, *rotation);
    builder.Activate();
    return root;
}

/// Copies a live tree: objects first (inactive root), then components, then fields, then the
/// references that pointed inside the original are pointed at the copy.
class TreeCopier {
public:
    explicit TreeCopier(World& world) : world_(world) {}

    // Recurses parent first. The scene argument matters for the root only, since children take the
    // scene of their new parent.
    SceneObject* copy(const SceneObject& original, Transform* parent, Scene* scene) {
        SceneObject* o = world_.CreateObject(original.name(), parent ? parent->sceneObject().scene() : scene);
        map_[&original] = o;
        map_[&original.transform()] = &o->transform();
        if (parent)
            o->transform().SetParent(parent, false);
        else
            o->SetActive(false);
        o->setTag(original.tag());
        o->setLayer(original.layer());
        const Transform& from = original.transform();
        Transform& to = o->transform();
        to.setLocalPosition(from.localPosition());
        to.setLocalRotation(from.localRotation());
        to.setLocalScale(from.localScale());
        // The root is inactive already, so only children take over their own inactive flag here;
        // Copy settles the root's at the end.
        if (parent && !original.activeSelf()) o->SetActive(false);

        for (Component* c : original.componentList()) {
            // The new object already has its transform, whose values were copied above.
            if (c == &original.transform() || !c->alive()) continue;
            const TypeInfo* info = FindType(std::type_index(typeid(*c)));
            if (!info || !info->createComponent) {
                std::string name(c->typeName());
                // The insert succeeds once per type name, so a tree with fifty such components
                // logs one line.
                if (warned_.insert(name).second)
                    LogWarning("Orvik: Instantiate: component type " + name +
                               " is not registered for copying; the copy of \"" + original.name() +
                               "\" lacks it");
                continue;
            }
            Component* added = o->AddComponent(info->createComponent(), info->componentKey);
            if (auto* b = dynamic_cast<const Behaviour*>(c); b && !b->enabled())
                static_cast<Behaviour*>(added)->setEnabled(false);
            map_[c] = added;
            // Fields wait until the whole tree exists, because a reference may point at an object
            // that is copied later.
            pairs_.push_back({info, c, added});
        }
        for (Transform* child : original.transform().children())
            copy(child->sceneObject(), &o->transform(), scene);
        return o;
    }

    // Run after copy() has returned for the root. A copied reference still points at the
    // original's target; if that target has a copy it is redirected, otherwise it stays.
    void copyFields() {
        for (auto& p : pairs_) {
            void* dst = p.info->fromComponent(p.copy);
            CopyFields(*p.info, dst, p.info->fromComponent(const_cast<Component*>(p.original)));
            ForEachRef(*p.info, dst, [this](const ValueType& t, void* ref) {
                Object* target = t.getRef(ref);
                if (!target) return;
                auto it = map_.find(target);
                if (it != map_.end()) t.setRef(ref, it->second);
            });
        }
    }

private:
    struct Pair {
        const TypeInfo* info;
        const Component* original;
        Component* copy;
    };
    World& world_;
    // Original to copy, for objects, transforms and components alike.
    std::unordered_map<const Object*, Object*> map_;
    std::vector<Pair> pairs_;
    std::unordered_set<std::string> warned_;
};

SceneObject* Copy(const SceneObject& original, Transform* parent, const Vector3* position,
                  const Quaternion* rotation) {
    World& world = original.world();
    TreeCopier copier(world);
    // The root is copied without the parent so that it starts inactive. It also keeps the
    // recursion from walking into the new copy when the parent lies inside the original.
    SceneObject* root = copier.copy(original, nullptr, parent ? parent->sceneObject().scene() : nullptr);
    copier.copyFields();
    if (parent) root->transform().SetParent(parent, false);
    if (position && rotation) root->transform().SetPositionAndRotation(*position, *rotation);
    if (original.activeSelf()) root->SetActive(true);
    return root;
}

} // namespace

SceneObject* Instantiate(const Template& source, const Vector3& position, const Quaternion& rotation,
                         Transform* parent) {
    return Build(source, parent, &position, &rotation);
}

SceneObject* Instantiate(const Template& source, Transform* parent) {
    return Build(source, parent, nullptr, nullptr);
}

SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent) {
    return Copy(original, parent, &position, &rotation);
}

SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
    return Copy(original, parent, nullptr, nullptr);
}

// The static initializer runs once, so repeated calls register nothing more.
void RegisterAssetTypes() {
    static const bool once = [] {
        RegisterAsset<Template>("Template");
        return true;
    }();
    (void)once;
}

} // namespace engine
