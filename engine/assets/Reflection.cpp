/*
 * Keeps the process-wide table of described types, plus the small lookups on enum, field and type
 * descriptions. RegisterTypeInfo fills one vector and two maps under a mutex. The FindType
 * overloads and RegisteredTypes read them under the same mutex, and the component and asset
 * lookups filter what FindType by name returns. The table holds pointers to the caller's TypeInfo,
 * not copies, so a registered object has to outlive every lookup.
 */
#include "engine/assets/Reflection.h"

#include "engine/core/Log.h"

#include <cxxabi.h>
#include <mutex>
#include <unordered_map>

namespace engine {

int EnumInfo::indexOfName(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Returns a position in `values`, not the value itself. The first match wins: with values {0, 4,
// 4}, looking up 4 gives 1, so the second name for 4 is not reported.
int EnumInfo::indexOfValue(int64_t value) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return static_cast<int>(i);
    return -1;
}

const char* FieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Bool:
        return "bool";
    case FieldKind::Int:
        return "integer";
    case FieldKind::Float:
        return "float";
    case FieldKind::Double:
        return "double";
    case FieldKind::String:
        return "string";
    case FieldKind::Enum:
        return "enum";
    case FieldKind::Vector2:
        return "Vector2";
    case FieldKind::Vector3:
        return "Vector3";
    case FieldKind::Vector4:
        return "Vector4";
    case FieldKind::Quaternion:
        return "Quaternion";
    case FieldKind::Color:
        return "Color";
    case FieldKind::Curve:
        return "AnimationCurve";
    case FieldKind::LayerMask:
        return "LayerMask";
    case FieldKind::List:
        return "list";
    case FieldKind::Array:
        return "array";
    case FieldKind::Record:
        return "record";
    case FieldKind::ObjectRef:
        return "object reference";
    case FieldKind::AssetRef:
        return "asset reference";
    }
    return "?";
}

const FieldInfo* TypeInfo::find(std::string_view fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

namespace detail {

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && raw) ? raw : type.name();
    // __cxa_demangle allocates its result with malloc, so it is released with free, after `name`
    // has copied it; null is fine here.
    std::free(raw);
    // "engine::Vector3" reads better as "Vector3" in messages.
    if (name.rfind("engine::", 0) == 0) name.erase(0, 8);
    return name;
}

} // namespace detail

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<TypeInfo*> ordered;
    std::unordered_map<std::string, TypeInfo*> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
};

// Built on first use, so registrations made by static initializers in other source files work
// whatever order those run in.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void RegisterTypeInfo(TypeInfo& info, std::string name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The type is checked before the name. Otherwise registering the same type again would find
    // its own entry and report a name clash.
    if (auto it = r.byType.find(info.type); it != r.byType.end()) {
        if (it->second->name != name)
            LogWarning("Orvik: type " + it->second->name + " is already registered; second name \"" + name +
                       "\" ignored");
        return;
    }
    if (auto it = r.byName.find(name); it != r.byName.end()) {
        LogError("Orvik: two types registered under the name \"" + name + "\"; the second is ignored");
        return;
    }
    // Set only once both checks have passed, so a refused type keeps the name it had.
    info.name = std::move(name);
    r.ordered.push_back(&info);
    r.byName.emplace(info.name, &info);
    r.byType.emplace(info.type, &info);
}

const TypeInfo* FindType(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

// A name registered for a record or an asset gives null here. An abstract component is found, but
// its createComponent is null.
const TypeInfo* FindComponentType(std::string_view name) {
    const TypeInfo* t = FindType(name);
    return t && t->componentKey ? t : nullptr;
}

const TypeInfo* FindAssetType(std::string_view name) {
    const TypeInfo* t = FindType(name);
    return t && t->fromAsset ? t : nullptr;
}

const TypeInfo* FindType(std::type_index type) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> RegisteredTypes() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return {r.ordered.begin(), r.ordered.end()};
}

} // namespace engine
