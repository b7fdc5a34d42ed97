/*
 * Reads JSON content into checked object trees and assets, then builds scene objects from the
 * trees. Parsing walks the whole document, collecting errors and local ids, and checks component
 * fields only once the ids are known. Building takes a tree that parsed without errors and runs in
 * order: CreateRoot for the roots, which stay inactive, then ApplyFields, then Activate. Ids
 * belong to a scope, one for a top-level tree and a fresh one for each template instance, so
 * copies of a template do not mix up their references. Parsed data points into the JSON document,
 * which the tree keeps alive.
 */
#include "engine/assets/ContentJson.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace engine {

using namespace std::string_view_literals;

namespace {

/// Whether components of a registered type are the Ref's target type (or derive from it). Asked
/// of a scratch instance once per pair of types.
bool ComponentTypeFits(const TypeInfo& type, const ValueType& ref) {
    static std::mutex mutex;
    static std::map<std::pair<const TypeInfo*, const ValueType*>, bool> known;
    // The lock stays held while the scratch component is made, so a component constructor must not
    // lead back into this function. The cache key is a pair of addresses, so both descriptions
    // must stay where they are for the life of the program.
    std::lock_guard lock(mutex);
    auto key = std::make_pair(&type, &ref);
    if (auto it = known.find(key); it != known.end()) return it->second;
    bool fits = false;
    if (type.createComponent) {
        std::unique_ptr<Component> scratch = type.createComponent();
        fits = ref.accepts(scratch.get());
    }
    known.emplace(key, fits);
    return fits;
}

// Checks one document in two passes: object and component fill the tree and note ids, then
// checkFields reads the queued fields. It keeps raw pointers to tree entries and JSON values, so
// neither may move or be freed while it is in use.
class TreeParser {
public:
    TreeParser(const ObjectTree& tree, const std::string& file, std::vector<ContentError>& errors)
        : tree_(tree), file_(file), errors_(errors) {
        plain_.file = file;
        plain_.errors = &errors;
    }

    void error(const JsonPath& path, std::string message) {
        errors_.push_back({file_, path.str(), std::move(message)});
    }
    void expected(const JsonPath& path, const std::string& what, const Json& got) {
        error(path, "expected " + what + ", got " + std::string(got.type_name()));
    }

    bool id(const Json& j, JsonPath& path, std::optional<int64_t>& out) {
        // An unsigned value above INT64_MAX would change its value when read as int64_t, so it is
        // refused before the conversion.
        if (!j.is_number_integer() || (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX))) {
            expected(path, "a local id (an integer)", j);
            return false;
        }
        const int64_t v = j.get<int64_t>();
        if (auto [it, added] = idPaths_.emplace(v, 0); !added) {
            error(path, "duplicate id " + std::to_string(v) + " (also at " + firstPath(v) + ")");
            return false;
        }
        // The null marks the id as known in this file; no scene object exists while parsing.
        // TreeBuilder keeps its own map with the real targets.
        ids_.emplace(v, nullptr);
        out = v;
        return true;
    }

    template <class T> bool value(const Json& j, JsonPath& path, T& out) {
        return ReadValue(ValueTypeOf<T>(), j, &out, plain_, path);
    }

    void component(const Json& j, JsonPath& path, ComponentData& c, const ObjectData* owner, size_t index) {
        // Owner and index are set before any check, because pathOf needs both to locate the entry.
        c.owner = owner;
        c.index = static_cast<uint32_t>(index);
        if (!j.is_object()) return expected(path, "a component entry (an object)", j);
        bool hasType = false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            JsonPath::Scope s(path, it.key());
            const std::string_view k = it.key();
            const Json& v = it.value();
            if (k == "type"sv) {
                hasType = true;
                if (!v.is_string()) {
                    expected(path, "a component type name", v);
                    continue;
                }
                const std::string& name = v.get_ref<const std::string&>();
                c.type = FindComponentType(name);
                if (name == "Transform")
                    error(path,
                          "the transform is not a component entry: give the object's position, rotation "
                          "and scale");
                else if (!c.type)
                    error(path, "unknown component type \"" + name + "\"");
                else if (!c.type->createComponent) {
                    error(path, "component type \"" + name +
                                    "\" cannot be made from content (abstract or "
                                    "without a default constructor)");
                    // Cleared so that the steps below the loop treat the entry like one of unknown
                    // type and do not queue its fields.
                    c.type = nullptr;
                }
            } else if (k == "id"sv) {
                id(v, path, c.id);
            } else if (k == "enabled"sv) {
                if (v.is_boolean())
                    c.enabled = v.get<bool>();
                else
                    expected(path, "true or false", v);
            } else if (k == "fields"sv) {
                if (v.is_object())
                    c.fields = &v;
                else
                    expected(path, "an object of fields", v);
            } else {
                error(path, "unknown member \"" + it.key() +
                                "\" of a component entry (expected type, id, enabled, fields)");
            }
        }
        if (!hasType) error(path, "missing required member \"type\" of a component entry");
        // Checked after the loop because "enabled" may be met before "type". Only an explicit
        // false on a non-behaviour is an error; true changes nothing and passes.
        if (c.type && !c.enabled && !c.type->isBehaviour) {
            JsonPath::Scope s(path, "enabled"sv);
            error(path, c.type->name + " has no enabled flag (only behaviours do)");
        }
        // Queued rather than read here, since a field may refer to an id that appears later in the
        // file.
        if (c.type && c.fields) fieldChecks_.push_back(&c);
        if (c.id) idInfo_.emplace(*c.id, IdInfo{owner, &c});
    }

    // Fills one entry and recurses into its children. A bad member is reported and the walk goes
    // on, so one load shows as many problems as possible. The has… flags record which members were
    // given and read well, so that build can tell an override from a default.
    void object(const Json& j, JsonPath& path, ObjectData& o, const ObjectData* parent, int index,
                int depth) {
        o.parent = parent;
        o.index = index;
        if (!j.is_object()) return expected(path, "an object entry (an object)", j);
        // Bounds the recursion. Roots are at depth 0, so depth 256 is still read and an entry at
        // 257 is reported and left unread.
        if (depth > 256) return error(path, "objects nested too deeply");
        // Noted before the walk because components and children may be visited ahead of "id" in
        // the loop below. emplace leaves an earlier holder of the same id in place.
        if (auto it = j.find("id"); it != j.end() && it->is_number_integer())
            idInfo_.emplace(it->get<int64_t>(), IdInfo{&o, nullptr});
        ++count_;
        for (auto it = j.begin(); it != j.end(); ++it) {
            JsonPath::Scope s(path, it.key());
            const std::string_view k = it.key();
            const Json& v = it.value();
            if (k == "id"sv) {
                id(v, path, o.id);
            } else if (k == "name"sv) {
                if (v.is_string()) {
                    o.name = v.get<std::string>();
                    o.hasName = true;
                } else {
                    expected(path, "a string", v);
                }
            } else if (k == "active"sv) {
                if (v.is_boolean()) {
                    o.active = v.get<bool>();
                    o.hasActive = true;
                } else {
                    expected(path, "true or false", v);
                }
            } else if (k == "tag"sv) {
                if (v.is_string()) {
                    o.tag = v.get<std::string>();
                    o.hasTag = true;
                } else {
                    expected(path, "a string", v);
                }
            } else if (k == "layer"sv) {
                // -1 means no usable layer. Both the unknown name and the bad number leave it
                // negative, so the entry keeps its default and hasLayer stays false.
                int layer = -1;
                if (v.is_string()) {
                    layer = Layers::NameToLayer(v.get_ref<const std::string&>());
                    if (layer < 0) error(path, "unknown layer name \"" + v.get<std::string>() + "\"");
                } else if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
                           v.get<int64_t>() < Layers::kCount) {
                    layer = static_cast<int>(v.get<int64_t>());
                } else {
                    expected(path, "a layer number 0..31 or a layer name", v);
                }
                if (layer >= 0) {
                    o.layer = layer;
                    o.hasLayer = true;
                }
            } else if (k == "position"sv) {
                o.hasPosition = value(v, path, o.position);
            } else if (k == "rotation"sv) {
                o.hasRotation = value(v, path, o.rotation);
            } else if (k == "scale"sv) {
                o.hasScale = value(v, path, o.scale);
            } else if (k == "template"sv) {
                if (!v.is_string()) {
                    expected(path, "a template path", v);
                    continue;
                }
                const std::string& templatePath = v.get_ref<const std::string&>();
                auto r = Resources::TryLoad<Template>(templatePath);
                o.instanceOf = r.value;
                if (!o.instanceOf) {
                    if (r.errors.size() == 1 && r.errors[0].file == templatePath) {
                        error(path, r.errors[0].message); // a refused or missing path, or another type
                    } else {
                        error(path, "template \"" + templatePath + "\" did not load");
                        // The nested errors keep their own file names and paths, so the report
                        // shows both the entry that uses the template and the cause inside it.
                        errors_.insert(errors_.end(), r.errors.begin(), r.errors.end());
                    }
                    continue;
                }
                const ObjectTree& inner = o.instanceOf->tree();
                // A tree without templates has depth 0 and an entry using it adds 1. If A uses B
                // and B uses C, then C is 0, B is 1 and A is 2.
                if (inner.templateDepth + 1 > ContentLimits::kMaxTemplateNesting) {
                    error(path, "template \"" + templatePath + "\" nests templates " +
                                    std::to_string(inner.templateDepth + 1) + " deep, more than the " +
                                    std::to_string(ContentLimits::kMaxTemplateNesting) + " allowed");
                    o.instanceOf.reset();
                    continue;
                }
                templateDepth_ = std::max(templateDepth_, inner.templateDepth + 1);
                // For a template of 5 objects, the entry was already counted as 1, so 4 are added
                // and the total is 5.
                count_ += inner.objectCount - 1; // the entry itself is the template's root
                // Reported at the first template entry found over the limit and then not again;
                // the flag also stops ParseObjectTree from repeating it. Content that goes over
                // through plain objects alone is caught there instead.
                if (count_ > ContentLimits::kMaxObjectsPerExpansion && !overCap_) {
                    overCap_ = true;
                    error(path, "with template \"" + templatePath + "\" this content would make more than " +
                                    std::to_string(ContentLimits::kMaxObjectsPerExpansion) +
                                    " objects (the most one template or scene may expand to)");
                }
            } else if (k == "components"sv) {
                if (!v.is_array()) {
                    expected(path, "a list of components", v);
                    continue;
                }
                // Sized once before parsing: fieldChecks_ and idInfo_ keep pointers to these
                // elements, and growing the vector later would leave them dangling.
                o.components.resize(v.size());
                for (size_t i = 0; i < v.size(); ++i) {
                    JsonPath::Scope si(path, i);
                    component(v[i], path, o.components[i], &o, i);
                }
            } else if (k == "children"sv) {
                if (!v.is_array()) {
                    expected(path, "a list of objects", v);
                    continue;
                }
                // Sized up front for the same reason: children and components store the address of
                // their parent entry.
                o.children.resize(v.size());
                for (size_t i = 0; i < v.size(); ++i) {
                    JsonPath::Scope si(path, i);
                    object(v[i], path, o.children[i], &o, static_cast<int>(i), depth + 1);
                }
            } else {
                error(path,
                      "unknown member \"" + it.key() +
                          "\" of an object entry (expected id, name, active, layer, tag, position, rotation, "
                          "scale, template, components, children)");
            }
        }
    }

    /// Fields are checked once every local id of the file is known.
    void checkFields() {
        // Runs the same strict read that ApplyFields does later, but with a null target, so values
        // are checked without a component to write to. Bad fields therefore show up when the
        // content loads, before anything is built.
        ReadContext ctx;
        ctx.mode = ReadMode::Strict;
        ctx.file = file_;
        ctx.errors = &errors_;
        ctx.ids = &ids_;
        ctx.loadAsset = ContentAssetLoader(errors_);
        ctx.checkRef = [this](int64_t id, const ValueType& ref) { return checkRef(id, ref); };
        JsonPath path;
        for (const ComponentData* c : fieldChecks_) {
            path.clear();
            // The path is rebuilt from the owner links, since the walk that first reached this
            // component is over.
            tree_.pathOf(*c, path);
            path.push("fields"sv);
            ReadFields(*c->type, *c->fields, nullptr, ctx, path);
        }
    }

    /// Where an id was first given (for the duplicate message).
    std::string firstPath(int64_t id) const {
        auto it = idInfo_.find(id);
        if (it == idInfo_.end()) return "?";
        JsonPath path;
        if (it->second.component)
            tree_.pathOf(*it->second.component, path);
        else
            tree_.pathOf(*it->second.object, path);
        path.push("id"sv);
        return path.str();
    }

    /// Whether the object or component with local id `id` can fill a Ref of type `ref`: an
    /// object stands for its components and a component for its object and siblings.
    std::string checkRef(int64_t id, const ValueType& ref) {
        // An empty result means the reference fits; otherwise the text is the error message. Every
        // scene object is an object with a transform, so those three targets accept any id without
        // a look at components.
        const std::type_info& target = *ref.target;
        if (target == typeid(SceneObject) || target == typeid(Transform) || target == typeid(Object))
            return {};
        auto it = idInfo_.find(id);
        if (it == idInfo_.end() || !it->second.object) return {}; // reported elsewhere
        const ComponentData* named = it->second.component;
        if (named && named->type && ComponentTypeFits(*named->type, ref)) return {};
        // Follows the chain of templates behind the object. An entry that lists no components
        // still fits a Ref<Animator> if its template's root, or the root that one is made from,
        // has an Animator.
        for (const ObjectData* o = it->second.object; o; o = o->instanceOf ? &o->instanceOf->root() : nullptr)
            for (const ComponentData& c : o->components)
                if (c.type && ComponentTypeFits(*c.type, ref)) return {};
        return "id " + std::to_string(id) + " is not (and has no) " + detail::DemangledName(target);
    }

    // Empties the parser's map, so it must come after checkFields, whose context points to it.
    std::unordered_map<int64_t, Object*> takeIds() { return std::move(ids_); }
    size_t count() const { return count_; }
    int templateDepth() const { return templateDepth_; }
    bool overCap() const { return overCap_; }

private:
    const ObjectTree& tree_;
    const std::string& file_;
    std::vector<ContentError>& errors_;
    std::unordered_map<int64_t, Object*> ids_;
    std::unordered_map<int64_t, size_t> idPaths_; ///< ids seen (value unused)
    ReadContext plain_;                           ///< for transform values
    std::vector<const ComponentData*> fieldChecks_;
    // Tells what a local id names, for checkRef's type test and for the path in the duplicate
    // message.
    struct IdInfo {
        const ObjectData* object = nullptr;       ///< the object, or the component's owner
        const ComponentData* component = nullptr; ///< set for component ids
    };
    std::unordered_map<int64_t, IdInfo> idInfo_;
    size_t count_ = 0;
    int templateDepth_ = 0;
    bool overCap_ = false;
};

} // namespace

AssetLoader ContentAssetLoader(std::vector<ContentError>& errors) {
    // The returned loader holds the error list by reference, so the list must outlive it.
    return [&errors](const std::string& path, const std::type_info& type, std::string& whyNot) {
        std::vector<ContentError> nested;
        auto object = Resources::LoadObject(path, type, &nested, false);
        if (object) return object;
        // A single error about the requested path itself goes back through whyNot, letting the
        // caller report it at the field that named the asset. Errors from inside the asset are
        // appended with their own locations, and whyNot just says that the load failed.
        if (nested.size() == 1 && nested[0].file == path) {
            whyNot = nested[0].message; // refused or missing path
        } else {
            whyNot = "\"" + path + "\" did not load";
            errors.insert(errors.end(), nested.begin(), nested.end());
        }
        return object;
    };
}

std::shared_ptr<const Json> ParseJsonText(std::string_view text, const std::string& file,
                                          std::vector<ContentError>& errors) {
    // The JSON library reports bad text by throwing; the exception is turned into a ContentError
    // here, so callers only test for null.
    try {
        return std::make_shared<const Json>(Json::parse(text.begin(), text.end()));
    } catch (const Json::exception& e) {
        std::string what = e.what();
        // Drops the library's bracketed tag: "[json.exception.parse_error.101] parse error at …"
        // becomes "parse error at …".
        if (what.rfind("[json.exception.", 0) == 0) {
            size_t close = what.find("] ");
            if (close != std::string::npos) what.erase(0, close + 2);
        }
        errors.push_back({file, "/", "not valid JSON: " + what});
        return nullptr;
    }
}

void ObjectTree::pathOf(const ObjectData& o, JsonPath& path) const {
    // Recurses to the root first, so the parts come out in reading order, such as
    // /objects/3/children/0. A template's single root has index -1 and gives just /root.
    if (o.parent) {
        pathOf(*o.parent, path);
        path.push("children"sv);
        path.push(static_cast<size_t>(o.index));
    } else {
        path.push(rootKey);
        if (o.index >= 0) path.push(static_cast<size_t>(o.index));
    }
}

void ObjectTree::pathOf(const ComponentData& c, JsonPath& path) const {
    pathOf(*c.owner, path);
    path.push("components"sv);
    path.push(static_cast<size_t>(c.index));
}

bool ParseObjectTree(std::shared_ptr<const Json> document, const Json& objects, std::string_view rootKey,
                     const std::string& file, ObjectTree& out, std::vector<ContentError>& errors) {
    // The caller's list may already hold errors, so success means that this call added none.
    const size_t before = errors.size();
    out.file = file;
    // Stored before parsing because the tree will point into it. The objects argument must be a
    // part of this same document.
    out.document = std::move(document);
    out.rootKey = rootKey == "root" ? "root"sv : "objects"sv; // a view of static storage
    TreeParser parser(out, file, errors);
    JsonPath p;
    JsonPath::Scope top(p, out.rootKey);
    if (objects.is_object()) { // a template's single root
        out.roots.resize(1);
        parser.object(objects, p, out.roots[0], nullptr, -1, 0);
    } else if (objects.is_array()) {
        out.roots.resize(objects.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            JsonPath::Scope s(p, i);
            parser.object(objects[i], p, out.roots[i], nullptr, static_cast<int>(i), 0);
        }
    } else {
        parser.expected(p, "a list of objects", objects);
    }
    // Waits until every root is parsed, so a field in the first root may refer to an id in the
    // last.
    parser.checkFields();
    out.ids = parser.takeIds();
    out.objectCount = parser.count();
    out.templateDepth = parser.templateDepth();
    if (out.objectCount > ContentLimits::kMaxObjectsPerExpansion && !parser.overCap())
        errors.push_back({file, "/",
                          "makes " + std::to_string(out.objectCount) + " objects, more than the " +
                              std::to_string(ContentLimits::kMaxObjectsPerExpansion) +
                              " one template or scene may expand to"});
    return errors.size() == before;
}

// ---------------------------------------------------------------------------------------------
// Building

bool EffectiveActive(const ObjectData& d) {
    // An instance that gives no "active" takes the value from its template's root, through as many
    // nested templates as needed; the first explicit value from the outside wins.
    if (d.instanceOf && !d.hasActive) return EffectiveActive(d.instanceOf->root());
    return d.active;
}

TreeBuilder::Scope& TreeBuilder::scopeOf(const ObjectTree& tree) {
    // Roots of one tree created by separate CreateRoot calls share this scope, which lets them
    // refer to each other by id.
    for (auto& [t, s] : topScopes_)
        if (t == &tree) return *s;
    scopes_.push_back({&tree, {}});
    // Pointers to scopes are kept here and in pending_ while build adds more, so scopes_ must be a
    // container whose elements stay put when it grows.
    topScopes_.emplace_back(&tree, &scopes_.back());
    return scopes_.back();
}

SceneObject* TreeBuilder::CreateRoot(const ObjectTree& tree, const ObjectData& root) {
    SceneObject* o = build(root, nullptr, scopeOf(tree));
    roots_.emplace_back(o);
    // Only remembered for now: the root itself stays inactive until Activate, after the fields
    // have been filled.
    rootActive_.push_back(EffectiveActive(root));
    return o;
}

// Makes the object for one entry with its components and children, leaving their fields for
// ApplyFields. It uses component types unchecked, so the tree must have parsed without errors.
SceneObject* TreeBuilder::build(const ObjectData& d, Transform* parent, Scope& scope) {
    SceneObject* o = nullptr;
    if (d.instanceOf) {
        const ObjectTree& inner = d.instanceOf->tree();
        // A new scope for each instance: two instances that both contain id 3 each resolve it to
        // their own object.
        scopes_.push_back({&inner, {}});
        o = build(inner.roots.front(), parent, scopes_.back());
        // The template's object is complete at this point, so only members given in the entry are
        // written over it. A template root named "Sedan" keeps that name unless the entry has its
        // own.
        if (d.hasName) o->setName(d.name);
        if (d.hasTag) o->setTag(d.tag);
        if (d.hasLayer) o->setLayer(d.layer);
        Transform& t = o->transform();
        if (d.hasPosition) t.setLocalPosition(d.position);
        if (d.hasRotation) t.setLocalRotation(d.rotation);
        if (d.hasScale) t.setLocalScale(d.scale);
        // For an instance at the top level the flag is not applied here, since rootActive_ already
        // carries it and the root must stay inactive for now.
        if (parent && d.hasActive) o->SetActive(d.active);
    } else {
        o = world_.CreateObject(d.name, parent ? parent->sceneObject().scene() : scene_);
        ++objectsCreated_;
        if (parent)
            o->transform().SetParent(parent, false);
        else
            o->SetActive(false); // held until everything is in place
        o->setTag(d.tag);
        if (d.layer != 0) o->setLayer(d.layer);
        Transform& t = o->transform();
        t.setLocalPosition(d.position);
        t.setLocalRotation(d.rotation);
        t.setLocalScale(d.scale);
        if (parent && !d.active) o->SetActive(false);
    }
    // This id goes into the scope of the tree that holds the entry. A template root's own id was
    // recorded in the inner scope, so one object can be known under an id in each.
    if (d.id) scope.ids[*d.id] = Ref<Object>(o);

    // Components in file order; what they require and the file left out comes after them.
    const size_t first = pending_.size();
    for (const ComponentData& c : d.components) {
        Component* added = o->AddComponent(c.type->createComponent(), c.type->componentKey);
        if (!c.enabled)
            if (auto* b = dynamic_cast<Behaviour*>(added)) b->setEnabled(false);
        if (c.id) scope.ids[*c.id] = Ref<Object>(added);
        pending_.push_back({&c, Ref<Component>(added), &scope});
    }
    // Runs after all listed components are on the object, so a requirement the file itself lists
    // is already met. Starting at first skips components from a template built above, which its
    // own build call has handled.
    for (size_t i = first; i < pending_.size(); ++i) pending_[i].data->type->addRequired(*o);

    for (const ObjectData& child : d.children) build(child, &o->transform(), scope);
    return o;
}

bool TreeBuilder::ApplyFields(std::vector<ContentError>& errors) {
    const size_t before = errors.size();
    ReadContext ctx;
    ctx.mode = ReadMode::Strict;
    ctx.errors = &errors;
    ctx.loadAsset = ContentAssetLoader(errors);
    // Local ids resolved now, once per scope: a destroyed target reads as null (an empty field).
    std::unordered_map<const Scope*, std::unordered_map<int64_t, Object*>> resolved;
    // Must run after all roots are created, since a field may refer to an object in a later root.
    // The type check of references is not repeated: checkFields did it when the tree was parsed.
    for (Pending& p : pending_) {
        Component* c = p.component.get();
        // A component may have been destroyed since it was built; its Ref then gives null and the
        // entry is skipped.
        if (!c || !p.data->fields) continue;
        auto [it, fresh] = resolved.try_emplace(p.scope);
        if (fresh)
            for (auto& [id, ref] : p.scope->ids) it->second.emplace(id, ref.get());
        ctx.file = p.scope->tree->file;
        ctx.ids = &it->second;
        JsonPath path;
        p.scope->tree->pathOf(*p.data, path);
        path.push("fields"sv);
        ReadFields(*p.data->type, *p.data->fields, p.data->type->fromComponent(c), ctx, path);
    }
    // Emptied even when there were errors, so a second call does not write the same fields again.
    pending_.clear();
    return errors.size() == before;
}

void TreeBuilder::Activate() {
    // Copies: activation runs user code, which may make or destroy anything.
    const std::vector<Ref<SceneObject>> roots = roots_;
    const std::vector<bool> active = rootActive_;
    for (size_t i = 0; i < roots.size(); ++i)
        if (SceneObject* r = roots[i].get(); r && active[i]) r->SetActive(true);
}

void TreeBuilder::DestroyAll() {
    // Working on a copy keeps the loop valid whatever destruction does to roots_.
    const std::vector<Ref<SceneObject>> refs = roots_;
    for (auto& r : refs)
        if (r) Object::DestroyImmediate(r.get());
    roots_.clear();
    rootActive_.clear();
    pending_.clear();
}

// ---------------------------------------------------------------------------------------------
// .json content files

namespace detail {

// Chooses the reader by the document's "type": a template goes to its own parser, scenes are
// refused, and other names are looked up among the registered asset types. A null result comes
// with at least one added error.
std::shared_ptr<Object> LoadJsonContentFile(const std::filesystem::path& file, const std::string& contentPath,
                                            const std::string& fileName, std::vector<ContentError>& errors) {
    (void)contentPath;
    std::string text, why;
    if (!Resources::ReadFile(file, text, &why)) {
        errors.push_back({fileName, "/", why});
        return nullptr;
    }
    auto doc = ParseJsonText(text, fileName, errors);
    if (!doc) return nullptr;
    if (!doc->is_object()) {
        errors.push_back(
            {fileName, "/", std::string("expected a content object {\"type\": …}, got ") + doc->type_name()});
        return nullptr;
    }
    auto type = doc->find("type");
    if (type == doc->end()) {
        errors.push_back({fileName, "/", "missing required member \"type\""});
        return nullptr;
    }
    if (!type->is_string()) {
        errors.push_back({fileName, "/type", std::string("expected a type name, got ") + type->type_name()});
        return nullptr;
    }
    const std::string& typeName = type->get_ref<const std::string&>();
    if (typeName == "Template") {
        auto r = Template::FromDocument(doc, fileName);
        errors.insert(errors.end(), r.errors.begin(), r.errors.end());
        return r.ok() ? r.value : nullptr;
    }
    if (typeName == "Scene" || typeName == "SceneTable") {
        errors.push_back(
            {fileName, "/type", "a " + typeName + " is loaded by the scene loader, not as an asset"});
        return nullptr;
    }
    const TypeInfo* info = FindAssetType(typeName);
    if (!info) {
        errors.push_back({fileName, "/type", "unknown asset type \"" + typeName + "\""});
        return nullptr;
    }
    if (!info->createAsset) {
        errors.push_back({fileName, "/type", "asset type \"" + typeName + "\" cannot be made from content"});
        return nullptr;
    }
    const size_t before = errors.size();
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "type" && it.key() != "fields")
            errors.push_back(
                {fileName, "/" + it.key(), "unknown member \"" + it.key() + "\" (expected type, fields)"});
    // Made even if unknown members were just reported, so that field errors show up in the same
    // load.
    std::shared_ptr<Asset> asset = info->createAsset();
    if (auto fields = doc->find("fields"); fields != doc->end()) {
        ReadContext ctx;
        ctx.mode = ReadMode::Strict;
        ctx.file = fileName;
        ctx.errors = &errors;
        ctx.loadAsset = ContentAssetLoader(errors);
        JsonPath path;
        path.push("fields"sv);
        ReadFields(*info, *fields, info->fromAsset(asset.get()), ctx, path);
    } else {
        // With no "fields" at all, one error covers the whole file, however many required fields
        // the type has.
        for (const FieldInfo& f : info->fields)
            if (f.required) {
                errors.push_back(
                    {fileName, "/",
                     "missing required member \"fields\" (" + info->name + " has required fields)"});
                break;
            }
    }
    // A partly filled asset is dropped rather than returned.
    if (errors.size() != before) return nullptr;
    return asset;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Template

LoadResult<Template> Template::FromJson(std::string_view text, std::string file) {
    LoadResult<Template> r;
    auto doc = ParseJsonText(text, file, r.errors);
    if (!doc) return r;
    return FromDocument(std::move(doc), std::move(file));
}

LoadResult<Template> Template::FromDocument(std::shared_ptr<const Json> doc, std::string file) {
    LoadResult<Template> r;
    auto err = [&](std::string path, std::string message) {
        r.errors.push_back({file, std::move(path), std::move(message)});
    };
    if (!doc->is_object()) {
        err("/", std::string("expected a template {\"type\": \"Template\", \"root\": {…}}, got ") +
                     doc->type_name());
        return r;
    }
    const Json* root = nullptr;
    // Continues past unknown members so they are all reported. A document without "type" is
    // accepted here; for content files LoadJsonContentFile has already required it.
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (it.key() == "type") {
            if (!it->is_string() || it->get<std::string>() != "Template")
                err("/type", "expected \"Template\"");
        } else if (it.key() == "root") {
            root = &it.value();
        } else {
            err("/" + it.key(), "unknown member \"" + it.key() + "\" of a template (expected type, root)");
        }
    }
    if (!root) {
        err("/", "missing required member \"root\"");
        return r;
    }
    if (!root->is_object()) {
        err("/root", std::string("expected an object entry, got ") + root->type_name());
        return r;
    }
    auto t = std::make_shared<Template>();
    ParseObjectTree(doc, *root, "root", file, t->tree_, r.errors);
    // The value is set only when there are no errors, so a caller never receives a half-parsed
    // template.
    if (!r.errors.empty()) return r;
    // The asset takes its name from the root object, not from the file.
    t->setName(t->root().name);
    r.value = std::move(t);
    return r;
}

} // namespace engine
