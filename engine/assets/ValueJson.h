#pragma once
// Reading and writing serialized values as JSON, driven by the field tables of Reflection.h.
// Shared by content files (strict: every problem is an error) and record JSON (tolerant: a bad
// member is skipped and keeps its current value).
//
// JSON forms of the field kinds:
//   bool            true / false
//   integers        whole numbers, range-checked against the C++ type
//   float, double   numbers; non-finite values are written as null (JSON has no NaN) and a
//                   non-finite or out-of-range number is never read into a field
//   string          "text"
//   enum            "Name" (written), or the value's number
//   Vector2/3/4     [x, y(, z(, w))] or {"x": …, "y": …}
//   Quaternion      [x, y, z] Euler degrees, or {"x", "y", "z", "w"} (written)
//   Color           [r, g, b(, a)] (a = 1 when left out) or {"r", "g", "b"(, "a")}
//   AnimationCurve  [[time, value(, inTangent, outTangent)], …] or [{"time", "value", …}, …];
//                   tangents may be "Infinity" / "-Infinity" (a step)
//   LayerMask       a bit mask number (-1: everything) or a list of layer names
//   lists, arrays   [ … ] (arrays: exactly N elements)
//   records         {"field": value, …}
//   Ref<T>          null, a local id (number) of an object or component in the same file, or a
//                   content path (string) when T is an asset
//   AssetRef<T>     null or a content path "Orvik Assets/Orvik_Settings" (no extension)
#include "engine/assets/ContentError.h"
#include "engine/assets/Reflection.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

using Json = nlohmann::ordered_json;

enum class ReadMode {
    Strict,   ///< content: wrong types, unknown fields, dangling ids are errors
    Tolerant, ///< record JSON: a bad or unknown member is skipped (reported, value kept)
};

/// Loads content by path for AssetRef and Ref-to-asset fields. Returns null and sets `whyNot`
/// when there is nothing of that type at the path.
using AssetLoader = std::function<std::shared_ptr<Object>(const std::string& path, const std::type_info& type,
                                                          std::string& whyNot)>;

/// A JSON pointer kept as segments while reading, made into text only for messages. Keys are
/// views: they must outlive their segment (keys of the document being read, literals).
class JsonPath {
public:
    JsonPath() { segments_.reserve(16); }
    void push(std::string_view key) { segments_.push_back({key, 0, false}); }
    void push(size_t index) { segments_.push_back({{}, index, true}); }
    void pop() { segments_.pop_back(); }
    void clear() { segments_.clear(); }
    size_t depth() const { return segments_.size(); }
    /// "/objects/0/components/1/fields/mass"; "/" for the document itself.
    std::string str() const;

    /// Pushes a segment for the scope's lifetime.
    class Scope {
    public:
        Scope(JsonPath& path, std::string_view key) : path_(path) { path.push(key); }
        Scope(JsonPath& path, size_t index) : path_(path) { path.push(index); }
        ~Scope() { path_.pop(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        JsonPath& path_;
    };

private:
    struct Segment {
        std::string_view key;
        size_t index;
        bool isIndex;
    };
    std::vector<Segment> segments_;
};

struct ReadContext {
    ReadMode mode = ReadMode::Strict;
    std::string file;                            ///< named in errors
    std::vector<ContentError>* errors = nullptr; ///< where problems go (may be null)
    /// Local ids of the file. While validating (value == nullptr) only the keys matter; while
    /// applying they map to the created objects or components. Null: local ids are not allowed.
    const std::unordered_map<int64_t, Object*>* ids = nullptr;
    AssetLoader loadAsset; ///< null: paths are kept, nothing is loaded
    /// While validating: why local id `id` cannot fill a Ref of this type ("" when it can).
    std::function<std::string(int64_t id, const ValueType& ref)> checkRef;

    void error(const std::string& jsonPath, std::string message) const;
    void error(const JsonPath& jsonPath, std::string message) const {
        error(jsonPath.str(), std::move(message));
    }
};

/// Reads `json` into the value (of `type`) at `value`. With `value == nullptr` it only checks.
/// Returns false when the JSON does not fit; in that case nothing was written (tolerant mode
/// checks before it writes). `path` is the JSON pointer of `json`; it is restored on return.
bool ReadValue(const ValueType& type, const Json& json, void* value, ReadContext& ctx, JsonPath& path);

/// Reads the members of a JSON object into a record's fields (see ReadMode).
bool ReadFields(const TypeInfo& info, const Json& json, void* record, ReadContext& ctx, JsonPath& path);

struct WriteContext {
    /// Writes a reference to a scene object or component (by default: null).
    std::function<Json(Object*)> writeRef;
};

Json WriteValue(const ValueType& type, const void* value, const WriteContext* ctx = nullptr);
/// All fields of a record as one JSON object, in declaration order.
Json WriteFields(const TypeInfo& info, const void* record, const WriteContext* ctx = nullptr);

/// A float as JSON so that it reads back to the same 32-bit value, in the fewest digits that
/// do (0.1f is written 0.1); null when not finite.
Json FloatToJson(float value);
/// A JSON number as a float: false for non-numbers, non-finite values and values beyond the
/// float range (values that round to ±FLT_MAX are accepted).
bool JsonToFloat(const Json& json, float& out);

/// Appends a member name to a JSON pointer, escaping '~' and '/'.
void AppendPointer(std::string& path, std::string_view member);
void AppendPointer(std::string& path, size_t index);

/// Copies every field of a record from `src` to `dst` (same type).
void CopyFields(const TypeInfo& info, void* dst, const void* src);
/// Calls `visit` for every Ref<T> value inside the record's fields (through lists, arrays and
/// nested records); used to point copied references into a copy.
void ForEachRef(const TypeInfo& info, void* record,
                const std::function<void(const ValueType&, void*)>& visit);

} // namespace engine
