#pragma once
// Object trees in content files (templates and scenes): parsing and checking the JSON into
// plain data, and building live objects from that data. Used by Template and the scene loader;
// see assets/README.md for the file format.
#include "engine/assets/ContentError.h"
#include "engine/assets/ValueJson.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Template;

struct ObjectData;

struct ComponentData {
    const TypeInfo* type = nullptr;
    std::optional<int64_t> id;
    bool enabled = true;
    const Json* fields = nullptr;      ///< into the tree's document; null when the entry has none
    const ObjectData* owner = nullptr; ///< where the entry is: owner's "components", index
    uint32_t index = 0;
};

struct ObjectData {
    std::string name = "Object";
    std::optional<int64_t> id;
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    /// An instance of another template: its root is built here, then the members given in this
    /// entry (has…) override the template root's, and components and children are added.
    std::shared_ptr<Template> instanceOf;
    bool hasName = false, hasActive = false, hasLayer = false, hasTag = false;
    bool hasPosition = false, hasRotation = false, hasScale = false;
    std::vector<ComponentData> components;
    std::vector<ObjectData> children;
    const ObjectData* parent = nullptr; ///< where the entry is: parent's "children", index
    int32_t index = -1;                 ///< -1: the tree's single root
};

/// A checked object tree and the JSON document its component fields still point into.
struct ObjectTree {
    std::string file;
    std::shared_ptr<const Json> document;
    std::vector<ObjectData> roots;
    std::unordered_map<int64_t, Object*> ids; ///< local ids (values unused)
    size_t objectCount = 0;                   ///< objects built, nested templates included
    int templateDepth = 0;                    ///< templates instanced inside templates, deepest chain
    std::string_view rootKey = "root";        ///< member holding the roots ("root" or "objects")

    /// The JSON pointer of an entry (appended to `path`).
    void pathOf(const ObjectData& object, JsonPath& path) const;
    void pathOf(const ComponentData& component, JsonPath& path) const;
};

/// Parses and checks the object entries of `objects` (one object or a list) in `document`.
/// Nested templates are loaded through Resources. Returns false (with errors) on bad content.
/// `rootKey` is the member of the document holding them: "root" (one object) or "objects" (a list).
bool ParseObjectTree(std::shared_ptr<const Json> document, const Json& objects, std::string_view rootKey,
                     const std::string& file, ObjectTree& out, std::vector<ContentError>& errors);

/// Parses JSON text; on failure adds one error naming the line and column.
std::shared_ptr<const Json> ParseJsonText(std::string_view text, const std::string& file,
                                          std::vector<ContentError>& errors);

/// Builds live objects from object trees: every object is created and every component added
/// while the roots are inactive, then fields are set (references resolved), then the roots are
/// activated, so each component's creation callback sees the whole tree.
class TreeBuilder {
public:
    explicit TreeBuilder(World& world, Scene* scene = nullptr) : world_(world), scene_(scene) {}
    /// Creates one root of `tree` (and everything below it), inactive. Roots of one tree share
    /// its local ids.
    SceneObject* CreateRoot(const ObjectTree& tree, const ObjectData& root);
    /// Sets the fields of every component created so far. False with errors on problems (the
    /// objects then stay inactive; DestroyAll removes them).
    bool ApplyFields(std::vector<ContentError>& errors);
    /// Activates the roots whose data says active, in creation order.
    void Activate();
    void DestroyAll();
    /// The roots made so far (an entry is empty once something destroyed that root).
    const std::vector<Ref<SceneObject>>& roots() const { return roots_; }
    size_t objectsCreated() const { return objectsCreated_; }

private:
    // Everything made is held by handle: a build spread over frames runs user code between them
    // (the objects may be destroyed meanwhile), and a field naming a destroyed object is left empty.
    struct Scope {
        const ObjectTree* tree;
        std::unordered_map<int64_t, Ref<Object>> ids;
    };
    struct Pending {
        const ComponentData* data;
        Ref<Component> component;
        Scope* scope;
    };
    SceneObject* build(const ObjectData& d, Transform* parent, Scope& scope);
    Scope& scopeOf(const ObjectTree& tree);

    World& world_;
    Scene* scene_;
    std::deque<Scope> scopes_;
    std::vector<std::pair<const ObjectTree*, Scope*>> topScopes_;
    std::vector<Pending> pending_;
    std::vector<Ref<SceneObject>> roots_;
    std::vector<bool> rootActive_;
    size_t objectsCreated_ = 0;
};

/// Whether an entry's object ends up active (an instance entry without "active" follows its
/// template's root).
bool EffectiveActive(const ObjectData& d);

/// Loads content by path for fields (AssetRef, Ref to assets); nested errors go to `errors`.
AssetLoader ContentAssetLoader(std::vector<ContentError>& errors);

namespace detail {
/// The built-in loader of .json content: settings assets (registered asset types) and templates.
std::shared_ptr<Object> LoadJsonContentFile(const std::filesystem::path& file, const std::string& contentPath,
                                            const std::string& fileName, std::vector<ContentError>& errors);
} // namespace detail

} // namespace engine
