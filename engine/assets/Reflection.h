#pragma once
// Serialized fields. Records, components and settings assets declare their fields once, in
// declaration order, with a static Describe function; the same table drives content loading,
// instantiation, record JSON and the telemetry panel.
//
//   struct BehaviorType {
//       std::string behaviorName = "New Behavior";
//       bool steeringHelper = true;
//       float steerHelperLinearVelStrength = 0.1f;
//       SteeringType steeringType = SteeringType::Curve;
//       engine::AnimationCurve steeringCurve;
//       static void Describe(engine::Fields<BehaviorType>& f) {
//           f.field("behaviorName", &BehaviorType::behaviorName);
//           f.field("steeringHelper", &BehaviorType::steeringHelper);
//           f.field("steerHelperLinearVelStrength", &BehaviorType::steerHelperLinearVelStrength);
//           f.field("steeringType", &BehaviorType::steeringType);
//           f.field("steeringCurve", &BehaviorType::steeringCurve);
//       }
//   };
//
// Enums name their values once (values are 0, 1, 2 … unless `values` is given too):
//
//   template <> struct engine::EnumNames<SteeringType> {
//       static constexpr const char* names[] = {"Curve", "Simple", "Constant"};
//   };
//
// Components and assets describe themselves the same way and are registered by type name so
// content files can name them:
//
//   class RigidBody : public engine::Component { … static void Describe(engine::Fields<RigidBody>&); };
//   ORVIK_REGISTER_COMPONENT(RigidBody)          // in RigidBody.cpp
//
// Registration objects in a static library are dropped by the linker when nothing else in their
// object file is used, so every library also exposes one plain function that registers all its
// types (`engine::RegisterPhysicsTypes()`, …) and programs call those at start-up. Registering
// twice is harmless.
//
// Supported field types: bool; integers up to 64 bits (range-checked); float; double;
// std::string; enums with EnumNames; Vector2/3/4; Quaternion; Color; AnimationCurve; LayerMask;
// std::vector<T> and std::array<T, N> of any supported T (not bool: use std::vector<char>);
// nested records (types with a static Describe); Ref<T> to scene objects, components or assets
// (weak); AssetRef<T> (content by path, holding the loaded object).
#include "engine/core/ChangeEpochs.h"
#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/TypeKey.h"
#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Content objects

/// Base of settings assets and other content loaded by path (Resources::Load). Assets are engine
/// objects, so Ref<T> to them works; the resource cache owns them.
class Asset : public Object {
public:
    Asset() = default;
    ~Asset() override = default;
    /// Content path it was loaded from ("Orvik Assets/Orvik_Settings"), empty when made in code.
    const std::string& assetPath() const { return assetPath_; }
    void internalSetAssetPath(std::string path) { assetPath_ = std::move(path); }

private:
    std::string assetPath_;
};

/// A reference to content by path (a settings asset, a template, a mesh …) with the loaded object.
/// In files it is the path string (without extension) or null. Loading resolves it through
/// Resources; a path that is missing or holds another type leaves `asset` empty.
template <class T> struct AssetRef {
    static_assert(std::is_base_of_v<Object, T>, "AssetRef<T>: T must derive from engine::Object");
    std::string path;
    std::shared_ptr<T> asset;

    AssetRef() = default;
    explicit AssetRef(std::string p) : path(std::move(p)) {}
    T* get() const { return asset.get(); }
    T* operator->() const { return asset.get(); }
    explicit operator bool() const { return asset != nullptr; }
};

// ---------------------------------------------------------------------------------------------
// Enum names

/// Specialize for every serialized enum: `static constexpr const char* names[] = {…};` and, when
/// the values are not 0, 1, 2 …, `static constexpr long long values[] = {…};` of the same length.
template <class E> struct EnumNames;

struct EnumInfo {
    std::string typeName;
    std::vector<std::string_view> names;
    std::vector<int64_t> values;
    /// Index of a name or value, -1 when unknown.
    int indexOfName(std::string_view name) const;
    int indexOfValue(int64_t value) const;
};

// ---------------------------------------------------------------------------------------------
// Value types (type-erased description of one C++ type that can be serialized)

enum class FieldKind {
    Bool,
    Int,
    Float,
    Double,
    String,
    Enum,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Curve,
    LayerMask,
    List,  ///< std::vector<T>
    Array, ///< std::array<T, N>
    Record,
    ObjectRef, ///< Ref<T>
    AssetRef,  ///< AssetRef<T>
};

const char* FieldKindName(FieldKind kind);

struct TypeInfo;

/// What a serializer needs to know about one C++ type. Values are passed as `void*` to an object
/// of that type. Built once per type by ValueTypeOf<T>().
struct ValueType {
    FieldKind kind{};
    std::string cppName; ///< for messages: "float", "std::vector<Vector3>", "Ref<Transform>"

    void (*copy)(void* dst, const void* src) = nullptr; ///< null for non-copyable records

    // Int
    int64_t intMin = 0;
    uint64_t intMax = 0;
    int64_t (*getInt)(const void*) = nullptr;
    void (*setInt)(void*, int64_t) = nullptr;

    // Enum
    const EnumInfo* enumInfo = nullptr;

    // List / Array
    const ValueType* (*element)() = nullptr; ///< lazily, so records may hold lists of themselves
    size_t fixedSize = 0;                    ///< Array only
    size_t (*size)(const void*) = nullptr;
    void (*resize)(void*, size_t) = nullptr; ///< List only
    void* (*at)(void*, size_t) = nullptr;

    // Record
    const TypeInfo& (*record)() = nullptr;

    // ObjectRef / AssetRef: the referenced type
    const std::type_info* target = nullptr;
    bool targetIsAsset = false;         ///< Ref<T> with T an Asset: written in files as a content path
    bool (*accepts)(Object*) = nullptr; ///< the object is a T
    Object* (*getRef)(const void*) = nullptr;
    /// Points the handle at `object` when it has the target type; false (handle unchanged) else.
    bool (*setRef)(void*, Object*) = nullptr;
    /// AssetRef: its path member, and storing a loaded object (false when of another type).
    std::string* (*assetPath)(void*) = nullptr;
    bool (*setAsset)(void*, const std::shared_ptr<Object>&) = nullptr;
};

template <class T> const ValueType& ValueTypeOf();

// ---------------------------------------------------------------------------------------------
// Type info

struct FieldInfo {
    std::string name;
    const ValueType* (*type)() = nullptr;
    std::function<void*(void*)> address; ///< member of an object of the described type
    bool required = false;               ///< content files must give it

    const ValueType& valueType() const { return *type(); }
    /// The field of `object` for writing (counted in ChangeEpochs::fieldWrites).
    void* in(void* object) const {
        ChangeEpochs::Bump(ChangeEpochs::fieldWrites);
        return address(object);
    }
    const void* in(const void* object) const { return address(const_cast<void*>(object)); }
};

struct TypeInfo {
    std::string name; ///< registered name, else the C++ name
    std::type_index type{typeid(void)};
    std::vector<FieldInfo> fields; ///< declaration order, base fields first

    /// Components: makes a new one, and converts a component of this exact type to the
    /// described object. Null for types that are not (concrete, default-constructible) components.
    std::unique_ptr<Component> (*createComponent)() = nullptr;
    void* (*fromComponent)(Component*) = nullptr;
    TypeKey componentKey = nullptr;
    /// Adds to an object what the component type declares in `using Requires = std::tuple<…>`
    /// and the object lacks (as the typed AddComponent does).
    void (*addRequired)(SceneObject&) = nullptr;
    bool isBehaviour = false; ///< has an enabled flag
    /// Assets: makes a new one, and converts one to the described object.
    std::shared_ptr<Asset> (*createAsset)() = nullptr;
    void* (*fromAsset)(Asset*) = nullptr;
    /// Records: a fresh default-constructed value (tests, tools); null for engine objects.
    std::function<std::shared_ptr<void>()> createRecord;

    const FieldInfo* find(std::string_view fieldName) const;
};

template <class T> class Fields;

namespace detail {
template <class T, class = void> struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(T::Describe(std::declval<Fields<T>&>()))>> : std::true_type {};
std::string DemangledName(const std::type_info& type);
} // namespace detail

/// True for types that declare `static void Describe(engine::Fields<T>&)`.
template <class T> inline constexpr bool IsRecord = detail::HasDescribe<T>::value;

/// Options of one declared field: `f.field("mass", &RigidBody::mass).required();`
class FieldOptions {
public:
    explicit FieldOptions(FieldInfo& info) : info_(&info) {}
    FieldOptions& required(bool value = true) {
        info_->required = value;
        return *this;
    }

private:
    FieldInfo* info_;
};

/// The table a Describe function fills, in declaration order.
template <class T> class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}

    template <class M> FieldOptions field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = [] { return &ValueTypeOf<std::remove_cv_t<M>>(); };
        f.address = [member](void* object) -> void* { return &(static_cast<T*>(object)->*member); };
        info_.fields.push_back(std::move(f));
        return FieldOptions(info_.fields.back());
    }

    /// A member of a plain struct member, listed flat under its own name:
    /// `f.field("radius", &WheelCollider::settings_, &WheelSettings::radius);`
    template <class S, class M> FieldOptions field(std::string name, S T::*outer, M S::*inner) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = [] { return &ValueTypeOf<std::remove_cv_t<M>>(); };
        f.address = [outer, inner](void* object) -> void* {
            return &((static_cast<T*>(object)->*outer).*inner);
        };
        info_.fields.push_back(std::move(f));
        return FieldOptions(info_.fields.back());
    }

    /// Includes the fields of a described base class first: `f.base<VehicleComponent>();`
    template <class B> void base() {
        static_assert(std::is_base_of_v<B, T> && IsRecord<B>, "base<B>(): B must be a described base of T");
        TypeInfo baseInfo;
        Fields<B> inner(baseInfo);
        B::Describe(inner);
        for (FieldInfo& f : baseInfo.fields) {
            auto inBase = std::move(f.address);
            f.address = [inBase](void* object) -> void* {
                return inBase(static_cast<B*>(static_cast<T*>(object)));
            };
            info_.fields.push_back(std::move(f));
        }
    }

private:
    TypeInfo& info_;
};

/// Type info of a record, component or asset type (built once; thread-safe).
template <class T> const TypeInfo& TypeInfoOf();
namespace detail {
template <class T> TypeInfo& MutableTypeInfo();
}

// ---------------------------------------------------------------------------------------------
// Registry by name

/// Adds a type to the tables content files name types by, and gives it that name. Safe to call
/// more than once; a second name for the same type is refused with a log line.
void RegisterTypeInfo(TypeInfo& info, std::string name);
/// Registered component / asset / any type by name, null when unknown.
const TypeInfo* FindComponentType(std::string_view name);
const TypeInfo* FindAssetType(std::string_view name);
const TypeInfo* FindType(std::string_view name);
/// Registered type by C++ type (e.g. of a live component), null when unknown.
const TypeInfo* FindType(std::type_index type);
/// Every registered type, in registration order.
std::vector<const TypeInfo*> RegisteredTypes();

template <class T> const TypeInfo& RegisterComponent(std::string name) {
    static_assert(std::is_base_of_v<Component, T>,
                  "RegisterComponent<T>: T must derive from engine::Component");
    TypeInfo& info = detail::MutableTypeInfo<T>();
    RegisterTypeInfo(info, std::move(name));
    return info;
}
template <class T> const TypeInfo& RegisterAsset(std::string name) {
    static_assert(std::is_base_of_v<Asset, T>, "RegisterAsset<T>: T must derive from engine::Asset");
    TypeInfo& info = detail::MutableTypeInfo<T>();
    RegisterTypeInfo(info, std::move(name));
    return info;
}
/// Plain records may be registered too (tools list them by name); not needed for loading.
template <class T> const TypeInfo& RegisterRecord(std::string name) {
    TypeInfo& info = detail::MutableTypeInfo<T>();
    RegisterTypeInfo(info, std::move(name));
    return info;
}

/// Registers this library's own types (Template, …). The loader calls it itself; every other
/// library has one such function and programs call them all at start-up.
void RegisterAssetTypes();

// ---------------------------------------------------------------------------------------------
// Implementation of ValueTypeOf / TypeInfoOf

namespace detail {

template <class T> struct IsStdVector : std::false_type {};
template <class U, class A> struct IsStdVector<std::vector<U, A>> : std::true_type { using element = U; };
template <class T> struct IsStdArray : std::false_type {};
template <class U, size_t N> struct IsStdArray<std::array<U, N>> : std::true_type {
    using element = U;
    static constexpr size_t size = N;
};
template <class T> struct IsRef : std::false_type {};
template <class U> struct IsRef<Ref<U>> : std::true_type { using target = U; };
template <class T> struct IsAssetRef : std::false_type {};
template <class U> struct IsAssetRef<AssetRef<U>> : std::true_type { using target = U; };

template <class E, class = void> struct HasEnumValues : std::false_type {};
template <class E> struct HasEnumValues<E, std::void_t<decltype(EnumNames<E>::values)>> : std::true_type {};
template <class E, class = void> struct HasEnumNames : std::false_type {};
template <class E> struct HasEnumNames<E, std::void_t<decltype(EnumNames<E>::names)>> : std::true_type {};

template <class T> constexpr bool kUnsupported = false;

template <class E> const EnumInfo& EnumInfoOf() {
    static const EnumInfo info = [] {
        EnumInfo e;
        e.typeName = DemangledName(typeid(E));
        for (const char* n : EnumNames<E>::names) e.names.emplace_back(n);
        if constexpr (HasEnumValues<E>::value) {
            static_assert(std::size(EnumNames<E>::values) == std::size(EnumNames<E>::names),
                          "EnumNames<E>: names and values must have the same length");
            for (auto v : EnumNames<E>::values) e.values.push_back(static_cast<int64_t>(v));
        } else {
            for (size_t i = 0; i < e.names.size(); ++i) e.values.push_back(static_cast<int64_t>(i));
        }
        return e;
    }();
    return info;
}

template <class T> ValueType MakeValueType() {
    ValueType t;
    if constexpr (std::is_copy_assignable_v<T>)
        t.copy = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };

    if constexpr (std::is_same_v<T, bool>) {
        t.kind = FieldKind::Bool;
        t.cppName = "bool";
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) <= 8, "integers up to 64 bits");
        t.kind = FieldKind::Int;
        t.cppName = DemangledName(typeid(T));
        t.intMin = static_cast<int64_t>(std::numeric_limits<T>::min());
        if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long>)
            t.intMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()); // stored through int64
        else
            t.intMax = static_cast<uint64_t>(std::numeric_limits<T>::max());
        t.getInt = [](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
        t.setInt = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
    } else if constexpr (std::is_same_v<T, float>) {
        t.kind = FieldKind::Float;
        t.cppName = "float";
    } else if constexpr (std::is_same_v<T, double>) {
        t.kind = FieldKind::Double;
        t.cppName = "double";
    } else if constexpr (std::is_same_v<T, std::string>) {
        t.kind = FieldKind::String;
        t.cppName = "string";
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(HasEnumNames<T>::value,
                      "serialized enum: specialize engine::EnumNames<E> with names[]");
        t.kind = FieldKind::Enum;
        t.enumInfo = &EnumInfoOf<T>();
        t.cppName = t.enumInfo->typeName;
        using U = std::underlying_type_t<T>;
        t.getInt = [](const void* p) {
            return static_cast<int64_t>(static_cast<U>(*static_cast<const T*>(p)));
        };
        t.setInt = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(static_cast<U>(v)); };
    } else if constexpr (std::is_same_v<T, Vector2>) {
        t.kind = FieldKind::Vector2;
        t.cppName = "Vector2";
    } else if constexpr (std::is_same_v<T, Vector3>) {
        t.kind = FieldKind::Vector3;
        t.cppName = "Vector3";
    } else if constexpr (std::is_same_v<T, Vector4>) {
        t.kind = FieldKind::Vector4;
        t.cppName = "Vector4";
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        t.kind = FieldKind::Quaternion;
        t.cppName = "Quaternion";
    } else if constexpr (std::is_same_v<T, Color>) {
        t.kind = FieldKind::Color;
        t.cppName = "Color";
    } else if constexpr (std::is_same_v<T, AnimationCurve>) {
        t.kind = FieldKind::Curve;
        t.cppName = "AnimationCurve";
    } else if constexpr (std::is_same_v<T, LayerMask>) {
        t.kind = FieldKind::LayerMask;
        t.cppName = "LayerMask";
    } else if constexpr (IsStdVector<T>::value) {
        using U = typename IsStdVector<T>::element;
        static_assert(!std::is_same_v<U, bool>,
                      "std::vector<bool> is not serializable: use std::vector<char>");
        t.kind = FieldKind::List;
        t.element = [] { return &ValueTypeOf<U>(); };
        t.cppName = "std::vector<" + ValueTypeOf<U>().cppName + ">";
        t.size = [](const void* p) { return static_cast<const T*>(p)->size(); };
        t.resize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
        t.at = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    } else if constexpr (IsStdArray<T>::value) {
        using U = typename IsStdArray<T>::element;
        t.kind = FieldKind::Array;
        t.element = [] { return &ValueTypeOf<U>(); };
        t.fixedSize = IsStdArray<T>::size;
        t.cppName = "std::array<" + ValueTypeOf<U>().cppName + ", " + std::to_string(t.fixedSize) + ">";
        t.size = [](const void*) { return IsStdArray<T>::size; };
        t.at = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    } else if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::target;
        t.kind = FieldKind::ObjectRef;
        t.target = &typeid(U);
        t.targetIsAsset = std::is_base_of_v<Asset, U>;
        t.accepts = [](Object* o) { return dynamic_cast<U*>(o) != nullptr; };
        t.cppName = "Ref<" + DemangledName(typeid(U)) + ">";
        t.getRef = [](const void* p) -> Object* { return static_cast<const T*>(p)->get(); };
        t.setRef = [](void* p, Object* o) {
            if (!o) {
                static_cast<T*>(p)->reset();
                return true;
            }
            U* u = dynamic_cast<U*>(o);
            if (!u) return false;
            *static_cast<T*>(p) = Ref<U>(u);
            return true;
        };
    } else if constexpr (IsAssetRef<T>::value) {
        using U = typename IsAssetRef<T>::target;
        t.kind = FieldKind::AssetRef;
        t.target = &typeid(U);
        t.targetIsAsset = true;
        t.accepts = [](Object* o) { return dynamic_cast<U*>(o) != nullptr; };
        t.cppName = "AssetRef<" + DemangledName(typeid(U)) + ">";
        t.getRef = [](const void* p) -> Object* { return static_cast<const T*>(p)->asset.get(); };
        t.assetPath = [](void* p) { return &static_cast<T*>(p)->path; };
        t.setAsset = [](void* p, const std::shared_ptr<Object>& o) {
            auto typed = std::dynamic_pointer_cast<U>(o);
            if (o && !typed) return false;
            static_cast<T*>(p)->asset = std::move(typed);
            return true;
        };
    } else if constexpr (IsRecord<T>) {
        t.kind = FieldKind::Record;
        t.record = &TypeInfoOf<T>;
        t.cppName = DemangledName(typeid(T));
    } else {
        static_assert(kUnsupported<T>,
                      "this member type cannot be serialized (see engine/assets/Reflection.h)");
    }
    return t;
}

template <class... R> void AddRequiredComponents(SceneObject& object, std::tuple<R...>*) {
    ((object.GetComponent<R>() ? void() : void(object.AddComponent<R>())), ...);
}

template <class T> TypeInfo MakeTypeInfo() {
    TypeInfo info;
    info.type = std::type_index(typeid(T));
    info.name = DemangledName(typeid(T));
    if constexpr (IsRecord<T>) {
        Fields<T> fields(info);
        T::Describe(fields);
    }
    if constexpr (std::is_base_of_v<Component, T>) {
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info.createComponent = []() -> std::unique_ptr<Component> {
                auto made = std::make_unique<T>();
                InitStepCallbacks(*made);
                return made;
            };
        info.fromComponent = [](Component* c) -> void* { return static_cast<T*>(c); };
        info.componentKey = TypeKeyOf<T>();
        info.isBehaviour = std::is_base_of_v<Behaviour, T>;
        info.addRequired = [](SceneObject& object) {
            AddRequiredComponents(object, static_cast<typename ComponentRequires<T>::type*>(nullptr));
        };
    } else if constexpr (std::is_base_of_v<Asset, T>) {
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info.createAsset = []() -> std::shared_ptr<Asset> { return std::make_shared<T>(); };
        info.fromAsset = [](Asset* a) -> void* { return static_cast<T*>(a); };
    } else if constexpr (!std::is_base_of_v<Object, T> && std::is_default_constructible_v<T>) {
        info.createRecord = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
    }
    return info;
}

} // namespace detail

template <class T> const ValueType& ValueTypeOf() {
    static const ValueType type = detail::MakeValueType<T>();
    return type;
}

namespace detail {
template <class T> TypeInfo& MutableTypeInfo() {
    static TypeInfo info = MakeTypeInfo<T>();
    return info;
}
} // namespace detail

template <class T> const TypeInfo& TypeInfoOf() {
    return detail::MutableTypeInfo<T>();
}

} // namespace engine

#define ORVIK_DETAIL_CONCAT2(a, b) a##b
#define ORVIK_DETAIL_CONCAT(a, b) ORVIK_DETAIL_CONCAT2(a, b)

/// Registers a component type under its C++ name, in the type's source file. Also call the
/// library's Register…Types() function from start-up code (see the top of this header).
#define ORVIK_REGISTER_COMPONENT(Type) ORVIK_REGISTER_COMPONENT_AS(Type, #Type)
#define ORVIK_REGISTER_COMPONENT_AS(Type, Name)                                                              \
    [[maybe_unused]] static const ::engine::TypeInfo& ORVIK_DETAIL_CONCAT(orvikComponentType_, __LINE__) =   \
        ::engine::RegisterComponent<Type>(Name);

/// Registers a settings asset type under its C++ name.
#define ORVIK_REGISTER_ASSET(Type) ORVIK_REGISTER_ASSET_AS(Type, #Type)
#define ORVIK_REGISTER_ASSET_AS(Type, Name)                                                                  \
    [[maybe_unused]] static const ::engine::TypeInfo& ORVIK_DETAIL_CONCAT(orvikAssetType_, __LINE__) =       \
        ::engine::RegisterAsset<Type>(Name);
