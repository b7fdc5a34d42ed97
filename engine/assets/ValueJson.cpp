/*
 * Converts between JSON and C++ values described by TypeInfo and ValueType. ReadFields walks an
 * object's members and ReadValue picks a reader by kind; lists and records lead back into these
 * two, while one shared JsonPath grows and shrinks with the nesting to locate errors. Each reader
 * accepts a null destination and then only checks the input. Strict mode fails on unknown or
 * missing fields, whereas Tolerant mode reports what does not fit and keeps the old value of that
 * field. WriteValue and WriteFields go the other way, and CopyFields and ForEachRef walk the same
 * descriptions without any JSON.
 */
#include "engine/assets/ValueJson.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace engine {

void LogContentErrors(const std::vector<ContentError>& errors) {
    for (const ContentError& e : errors) LogError("Orvik: " + e.text());
}

// Without an error list the message is dropped, and the reader's false result is all the caller
// gets. An empty path stands for the document root and is shown as a slash.
void ReadContext::error(const std::string& jsonPath, std::string message) const {
    if (errors) errors->push_back({file, jsonPath.empty() ? "/" : jsonPath, std::move(message)});
}

// Escapes as JSON Pointer does, so a slash inside a member name cannot be taken for a separator:
// the member a/b~c is appended as /a~1b~0c. Names without either character are appended in one go.
void AppendPointer(std::string& path, std::string_view member) {
    path += '/';
    bool plain = true;
    for (char c : member) plain = plain && c != '~' && c != '/';
    if (plain) {
        path.append(member);
        return;
    }
    for (char c : member) {
        if (c == '~')
            path += "~0";
        else if (c == '/')
            path += "~1";
        else
            path += c;
    }
}

void AppendPointer(std::string& path, size_t index) {
    // Room for the slash and the 20 digits of the largest 64-bit index, so the conversion cannot
    // run out of space.
    char buf[24];
    buf[0] = '/';
    auto end = std::to_chars(buf + 1, buf + sizeof buf, index).ptr;
    path.append(buf, static_cast<size_t>(end - buf));
}

// The text is built only on request; reading itself just keeps segments. The segments objects, 3,
// name give /objects/3/name.
std::string JsonPath::str() const {
    if (segments_.empty()) return "/";
    std::string s;
    for (const Segment& seg : segments_) {
        if (seg.isIndex)
            AppendPointer(s, seg.index);
        else
            AppendPointer(s, seg.key);
    }
    return s;
}

// Widening 0.1f directly would print as 0.10000000149011612. Here the shortest text, 0.1, is
// parsed as a double, which prints as 0.1 and still converts back to the same float. NaN and the
// infinities become null, as JSON has no number for them.
Json FloatToJson(float value) {
    if (!std::isfinite(value)) return nullptr;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value); // shortest text that reads back as this float
    double d = static_cast<double>(value);
    double shortest = 0;
    // Going from text to double to float rounds twice, so the result is compared with the original
    // float. The sign is checked separately because -0.0 equals 0.0.
    if (res.ec == std::errc() && std::from_chars(buf, res.ptr, shortest).ec == std::errc() &&
        static_cast<float>(shortest) == value && std::signbit(shortest) == std::signbit(value))
        d = shortest; // the double nearest that text: printed in as few digits
    // else the float's exact value as a double, which always converts back exactly
    return Json(d);
}

// On failure the output is left untouched.
bool JsonToFloat(const Json& json, float& out) {
    if (!json.is_number()) return false;
    const double d = json.get<double>();
    if (!std::isfinite(d)) return false;
    // Doubles up to FLT_MAX plus half a float step round to FLT_MAX; beyond that is overflow.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 127 - 24);
    // Floats just below the top of the range are 2^104 apart, so the limit is FLT_MAX plus 2^103.
    // A value exactly at the limit would already round up to 2^128, hence the inclusive
    // comparison.
    if (std::fabs(d) >= limit) return false;
    // Values in the narrow band between FLT_MAX and the limit are clamped by hand, so the cast
    // below only sees values inside the float range.
    if (std::fabs(d) > static_cast<double>(FLT_MAX))
        out = std::signbit(d) ? -FLT_MAX : FLT_MAX;
    else
        out = static_cast<float>(d);
    return true;
}

namespace {

// Words the offending value for a message. Numbers, booleans and null appear as written, while
// strings, arrays and objects appear by type name only, which keeps the message short. Non-finite
// numbers are spelled out because dump() would print them as null.
std::string Got(const Json& j) {
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        return j.dump();
    }
    if (j.is_number() || j.is_boolean() || j.is_null()) return j.dump();
    return j.type_name();
}

// Returns false in every case, so a reader can report and leave in one statement.
bool Fail(ReadContext& ctx, const JsonPath& path, std::string expected, const Json& got) {
    ctx.error(path, "expected " + expected + ", got " + Got(got));
    return false;
}

// The number goes through a local, so the destination changes only on success.
bool ReadFloat(const Json& j, float* out, ReadContext& ctx, JsonPath& path) {
    float f = 0;
    if (!j.is_number()) return Fail(ctx, path, "a number", j);
    if (!JsonToFloat(j, f)) {
        ctx.error(path, "expected a finite number within the float range, got " + Got(j));
        return false;
    }
    if (out) *out = f;
    return true;
}

bool ReadDouble(const Json& j, double* out, ReadContext& ctx, JsonPath& path) {
    if (!j.is_number()) return Fail(ctx, path, "a number", j);
    const double d = j.get<double>();
    if (!std::isfinite(d)) return Fail(ctx, path, "a finite number", j);
    if (out) *out = d;
    return true;
}

/// A tangent: a number or "Infinity" / "-Infinity".
bool ReadTangent(const Json& j, float* out, ReadContext& ctx, JsonPath& path) {
    // JSON has no literal for infinity, so these two strings stand for it; TangentToJson writes
    // the same ones.
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "Infinity" || s == "-Infinity") {
            if (out) *out = s[0] == '-' ? -INFINITY : INFINITY;
            return true;
        }
        return Fail(ctx, path, "a number, \"Infinity\" or \"-Infinity\"", j);
    }
    return ReadFloat(j, out, ctx, path);
}

// Infinities are handled before FloatToJson, which would turn them into null.
Json TangentToJson(float t) {
    if (std::isinf(t)) return t > 0 ? "Infinity" : "-Infinity";
    return FloatToJson(t);
}

/// Reads N floats from [a, b, …] (with `minCount` .. N elements) or from {"names[0]": …}.
/// Missing trailing array elements keep `out`'s values (the caller's defaults).
bool ReadFloats(const Json& j, float* out, const char* const* names, size_t n, size_t minCount,
                const char* what, ReadContext& ctx, JsonPath& path) {
    // Holds four floats, so n must not exceed 4. Reading into this buffer leaves the destination
    // as it was when any component is bad.
    float tmp[4];
    for (size_t i = 0; i < n; ++i) tmp[i] = out ? out[i] : 0.0f;
    bool ok = true;
    if (j.is_array()) {
        if (j.size() < minCount || j.size() > n) {
            std::string count =
                minCount == n ? std::to_string(n) : std::to_string(minCount) + " to " + std::to_string(n);
            ctx.error(path, std::string("expected ") + what + " (" + count + " numbers), got " +
                                std::to_string(j.size()) + " elements");
            return false;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            JsonPath::Scope scope(path, i);
            // The call stands to the left of the && so that it runs even after an earlier failure;
            // one pass then reports every bad element. The other loops that collect errors use the
            // same order.
            ok = ReadFloat(j[i], &tmp[i], ctx, path) && ok;
        }
    } else if (j.is_object()) {
        // Members may come in any order, as each is matched by name to its slot.
        for (auto it = j.begin(); it != j.end(); ++it) {
            size_t i = 0;
            while (i < n && it.key() != names[i]) ++i;
            JsonPath::Scope scope(path, it.key());
            if (i == n) {
                ctx.error(path, std::string("unknown member \"") + it.key() + "\" of " + what);
                ok = false;
                continue;
            }
            ok = ReadFloat(it.value(), &tmp[i], ctx, path) && ok;
        }
        // The first minCount names are required. For a colour that is r, g and b, so a may be left
        // out and keeps the caller's default.
        for (size_t i = 0; i < minCount; ++i)
            if (!j.contains(names[i])) {
                ctx.error(path, std::string("missing required member \"") + names[i] + "\" of " + what);
                ok = false;
            }
    } else {
        return Fail(ctx, path, std::string(what) + " (an array of numbers)", j);
    }
    if (ok && out)
        for (size_t i = 0; i < n; ++i) out[i] = tmp[i];
    return ok;
}

const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

// Three numbers in an array are Euler angles in degrees; the four components of a quaternion are
// accepted only as a named object. An array of four is refused.
bool ReadQuaternion(const Json& j, Quaternion* out, ReadContext& ctx, JsonPath& path) {
    if (j.is_array() && j.size() == 3) {
        float e[3] = {0, 0, 0};
        if (!ReadFloats(j, e, kXYZW, 3, 3, "Euler angles in degrees", ctx, path)) return false;
        if (out) *out = Quaternion::Euler(e[0], e[1], e[2]);
        return true;
    }
    if (j.is_object()) {
        float q[4] = {0, 0, 0, 1};
        if (!ReadFloats(j, q, kXYZW, 4, 4, "a quaternion", ctx, path)) return false;
        // Summed in doubles, because the square of a large float would overflow a float.
        const double len2 =
            double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3];
        // Rejects lengths up to about a millionth, for which a direction cannot be recovered by
        // dividing.
        if (!(len2 > 1e-12)) {
            ctx.error(path, "expected a rotation, got a zero-length quaternion");
            return false;
        }
        // A quaternion that is already close to unit length keeps its exact components, so written
        // values read back unchanged. For {0, 0, 0, 2} the squared length is 4, the factor 0.5 and
        // the resulting w is 1.
        if (std::fabs(len2 - 1.0) > 1e-4) { // renormalize only what is visibly off
            const double inv = 1.0 / std::sqrt(len2);
            for (float& c : q) c = static_cast<float>(c * inv);
        }
        if (out) *out = Quaternion{q[0], q[1], q[2], q[3]};
        return true;
    }
    return Fail(ctx, path, "a rotation ([x, y, z] Euler degrees or {\"x\", \"y\", \"z\", \"w\"})", j);
}

// Starts from a default Keyframe, so tangents that are not given keep its values. The short array
// form has two elements and the full one four; three are refused, since a lone tangent would be
// ambiguous.
bool ReadKey(const Json& j, Keyframe* out, ReadContext& ctx, JsonPath& path) {
    Keyframe k;
    bool ok = true;
    if (j.is_array()) {
        if (j.size() != 2 && j.size() != 4) {
            ctx.error(path, "expected a key [time, value] or [time, value, inTangent, outTangent], got " +
                                std::to_string(j.size()) + " elements");
            return false;
        }
        {
            // Each scope gets its own block so that its index leaves the path before the next one
            // is added; otherwise an error in the second element would be located at /0/1.
            JsonPath::Scope s(path, size_t(0));
            ok = ReadFloat(j[0], &k.time, ctx, path) && ok;
        }
        {
            JsonPath::Scope s(path, size_t(1));
            ok = ReadFloat(j[1], &k.value, ctx, path) && ok;
        }
        if (j.size() == 4) {
            {
                JsonPath::Scope s(path, size_t(2));
                ok = ReadTangent(j[2], &k.inTangent, ctx, path) && ok;
            }
            JsonPath::Scope s(path, size_t(3));
            ok = ReadTangent(j[3], &k.outTangent, ctx, path) && ok;
        }
    } else if (j.is_object()) {
        bool hasTime = false, hasValue = false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            JsonPath::Scope s(path, it.key());
            const std::string& key = it.key();
            if (key == "time") {
                hasTime = true;
                ok = ReadFloat(it.value(), &k.time, ctx, path) && ok;
            } else if (key == "value") {
                hasValue = true;
                ok = ReadFloat(it.value(), &k.value, ctx, path) && ok;
            } else if (key == "inTangent") {
                ok = ReadTangent(it.value(), &k.inTangent, ctx, path) && ok;
            } else if (key == "outTangent") {
                ok = ReadTangent(it.value(), &k.outTangent, ctx, path) && ok;
            } else {
                ctx.error(path, "unknown member \"" + key + "\" of a curve key");
                ok = false;
            }
        }
        // Time and value are mandatory in the object form too, while the tangents stay optional.
        if (!hasTime || !hasValue) {
            ctx.error(path, std::string("missing required member \"") + (hasTime ? "value" : "time") +
                                "\" of a curve key");
            ok = false;
        }
    } else {
        return Fail(ctx, path, "a curve key ([time, value, inTangent, outTangent])", j);
    }
    if (ok && out) *out = k;
    return ok;
}

// Keys are gathered in a separate vector and replace the curve's keys only if all of them were
// read. The file's key order is not checked, so the keys are sorted after the move.
bool ReadCurve(const Json& j, AnimationCurve* out, ReadContext& ctx, JsonPath& path) {
    if (!j.is_array()) return Fail(ctx, path, "a curve (an array of keys)", j);
    std::vector<Keyframe> keys(j.size());
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPath::Scope s(path, i);
        ok = ReadKey(j[i], &keys[i], ctx, path) && ok;
    }
    if (ok && out) {
        out->keys = std::move(keys);
        out->SortKeys();
    }
    return ok;
}

bool ReadLayerMask(const Json& j, LayerMask* out, ReadContext& ctx, JsonPath& path) {
    if (j.is_number_integer()) {
        // The unsigned case is tested on its own, because a number above INT64_MAX would turn
        // negative as int64_t and could slip through the signed test.
        bool inRange = j.is_number_unsigned()
                           ? j.get<uint64_t>() <= 0xFFFFFFFFull
                           : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= 0xFFFFFFFFll;
        if (!inRange) return Fail(ctx, path, "a layer mask (32 bits)", j);
        // Negative numbers keep their bit pattern, so -1 becomes 4294967295, the mask with all 32
        // bits set.
        if (out) out->value = static_cast<uint32_t>(j.get<int64_t>());
        return true;
    }
    // Each name sets the bit of its layer: names on layers 3 and 5 give 8 | 32 = 40. An empty list
    // gives an empty mask, and one unknown name leaves the old mask in place.
    if (j.is_array()) {
        uint32_t bits = 0;
        bool ok = true;
        for (size_t i = 0; i < j.size(); ++i) {
            JsonPath::Scope s(path, i);
            if (!j[i].is_string()) {
                ok = Fail(ctx, path, "a layer name", j[i]);
                continue;
            }
            int layer = Layers::NameToLayer(j[i].get_ref<const std::string&>());
            if (layer < 0) {
                ctx.error(path, "unknown layer name \"" + j[i].get<std::string>() + "\"");
                ok = false;
                continue;
            }
            // Needs a layer index below 32, the width of the mask.
            bits |= 1u << layer;
        }
        if (ok && out) out->value = bits;
        return ok;
    }
    return Fail(ctx, path, "a layer mask (a number or a list of layer names)", j);
}

// The limits come from the field's type. A number written with a fraction, even 3.0, is refused
// because the parser stores it as floating point.
bool ReadInt(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    auto range = [&] {
        return "an integer in [" + std::to_string(t.intMin) + ", " + std::to_string(t.intMax) + "]";
    };
    if (!j.is_number_integer()) return Fail(ctx, path, j.is_number() ? range() : "an integer", j);
    int64_t v = 0;
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > t.intMax) return Fail(ctx, path, range(), j);
        // Values above INT64_MAX pass through as the same 64 bits: for a 64-bit unsigned field
        // 18446744073709551615 is handed on as -1, and WriteValue casts it back.
        v = static_cast<int64_t>(u);
    } else {
        v = j.get<int64_t>();
        // The upper limit is compared as unsigned and only for positive values; a negative one
        // would become a huge number in that cast.
        if (v < t.intMin || (v > 0 && static_cast<uint64_t>(v) > t.intMax))
            return Fail(ctx, path, range(), j);
    }
    if (value) t.setInt(value, v);
    return true;
}

// Accepts an enumerator's name or its number, but the number must belong to a listed enumerator.
// Both forms end as an index into the enum's value table.
bool ReadEnum(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    const EnumInfo& e = *t.enumInfo;
    auto names = [&] {
        std::string s;
        for (auto n : e.names) s += (s.empty() ? "" : ", ") + std::string(n);
        return s;
    };
    int index = -1;
    if (j.is_string()) {
        index = e.indexOfName(j.get_ref<const std::string&>());
        if (index < 0) {
            ctx.error(path, "unknown " + e.typeName + " \"" + j.get<std::string>() + "\" (expected one of " +
                                names() + ")");
            return false;
        }
    } else if (j.is_number_integer()) {
        // A number above INT64_MAX skips the lookup, since wrapped to a negative value it could
        // match an enumerator such as -1. The index then stays negative and the error below
        // reports it.
        if (!j.is_number_unsigned() || j.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
            index = e.indexOfValue(j.get<int64_t>());
        if (index < 0) {
            ctx.error(path, "no " + e.typeName + " has the value " + j.dump() + " (expected one of " +
                                names() + ")");
            return false;
        }
    } else {
        return Fail(ctx, path, "a " + e.typeName + " name (" + names() + ")", j);
    }
    if (value) t.setInt(value, e.values[static_cast<size_t>(index)]);
    return true;
}

/// "Transform" for Ref<Transform>.
std::string TargetName(const ValueType& t) {
    return detail::DemangledName(*t.target);
}

// Accepts null, a content path when the target type is an asset, or the local id of an object or
// component in the same file. With a null destination the id is checked but nothing is resolved.
bool ReadObjectRef(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    if (j.is_null()) {
        if (value) t.setRef(value, nullptr);
        return true;
    }
    if (j.is_string()) {
        if (!t.targetIsAsset) return Fail(ctx, path, "a local id (number) or null for " + t.cppName, j);
        if (!ctx.loadAsset) return true; // paths are not followed here
        std::string why;
        auto object = ctx.loadAsset(j.get<std::string>(), *t.target, why);
        if (!object) {
            ctx.error(path, why);
            return false;
        }
        if (!t.accepts(object.get())) {
            ctx.error(path, "\"" + j.get<std::string>() + "\" is not a " + TargetName(t));
            return false;
        }
        if (value) t.setRef(value, object.get());
        return true;
    }
    if (!j.is_number_integer()) return Fail(ctx, path, "a local id (number) or null for " + t.cppName, j);
    if (!ctx.ids) {
        // Tolerant reads without an id table give up silently: no error is recorded, and the false
        // result makes ReadFields keep the field's present value.
        if (ctx.mode == ReadMode::Tolerant) return false;
        ctx.error(path, "references by local id are not allowed here");
        return false;
    }
    // An id too large for int64_t is looked up as -1 rather than as whatever negative number the
    // cast would produce.
    const int64_t id = j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                           ? -1
                           : j.get<int64_t>();
    auto it = ctx.ids->find(id);
    if (it == ctx.ids->end()) {
        ctx.error(path, "dangling id " + j.dump() + " (no object or component in this file has it)");
        return false;
    }
    // A check-only pass leaves the decision to checkRef, which gets just the id and the field's
    // type and answers with an empty string when they fit. Without that callback a known id is
    // enough.
    if (!value) {
        if (!ctx.checkRef) return true;
        std::string why = ctx.checkRef(id, t);
        if (why.empty()) return true;
        ctx.error(path, why);
        return false;
    }
    Object* target = it->second;
    // setRef refuses a target of the wrong type, so its result doubles as the type test here and
    // in the fallbacks below.
    if (t.setRef(value, target)) return true;
    // An object id stands for its matching component and a component id for its object, so
    // Ref<Transform> may name an object and Ref<SceneObject> a component.
    if (auto* object = dynamic_cast<SceneObject*>(target)) {
        for (Component* c : object->componentList())
            if (t.setRef(value, c)) return true;
    } else if (auto* component = dynamic_cast<Component*>(target)) {
        // A component id tries the owning object first and then its components, so a reference may
        // name one component and bind to a sibling of the wanted type. The first match in list
        // order wins.
        if (t.setRef(value, &component->sceneObject())) return true;
        for (Component* c : component->sceneObject().componentList())
            if (t.setRef(value, c)) return true;
    }
    ctx.error(path, "id " + j.dump() + " is not (and has no) " + TargetName(t));
    return false;
}

// The field holds both a content path and the loaded asset, and null clears the two together.
bool ReadAssetRef(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    if (j.is_null()) {
        if (value) {
            t.assetPath(value)->clear();
            t.setAsset(value, nullptr);
        }
        return true;
    }
    if (!j.is_string()) return Fail(ctx, path, "a content path (string) or null", j);
    const std::string& p = j.get_ref<const std::string&>();
    std::shared_ptr<Object> object;
    if (ctx.loadAsset) {
        std::string why;
        object = ctx.loadAsset(p, *t.target, why);
        if (object && !t.accepts(object.get())) {
            why = "\"" + p + "\" is not a " + TargetName(t);
            object.reset();
        }
        // A failed load is an error only in Strict mode. In Tolerant mode the path is still stored
        // with a null asset, so a later save writes the same path again.
        if (!object && ctx.mode == ReadMode::Strict) {
            ctx.error(path, why);
            return false;
        }
    }
    if (value) {
        *t.assetPath(value) = p;
        // If the object is not accepted the slot is set to null, so it cannot go on holding the
        // asset of the former path.
        if (!t.setAsset(value, object)) t.setAsset(value, nullptr);
    }
    return true;
}

bool ReadList(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    if (!j.is_array()) return Fail(ctx, path, "a list", j);
    const ValueType& element = *t.element();
    // A fixed array must match its size exactly, whereas a list takes on the length of the JSON
    // array.
    if (t.kind == FieldKind::Array && j.size() != t.fixedSize) {
        ctx.error(path,
                  "expected " + std::to_string(t.fixedSize) + " elements, got " + std::to_string(j.size()));
        return false;
    }
    // Check everything before writing anything, so a bad element leaves the value as it was.
    bool ok = true;
    // The separate check pass runs for Tolerant reads and for calls without a destination. A
    // Strict read with a destination goes straight to writing and signals a bad element through
    // its result.
    if (ctx.mode == ReadMode::Tolerant || !value) {
        for (size_t i = 0; i < j.size(); ++i) {
            JsonPath::Scope s(path, i);
            ok = ReadValue(element, j[i], nullptr, ctx, path) && ok;
        }
        if (!ok || !value) return ok;
    }
    // Must come before the loop, which asks for the address of each element up to the new size.
    if (t.resize) t.resize(value, j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPath::Scope s(path, i);
        ok = ReadValue(element, j[i], t.at(value, i), ctx, path) && ok;
    }
    return ok;
}

} // namespace

// Fields that the JSON does not mention keep the values they have in the record. A null record
// makes this a check of the names and values alone.
bool ReadFields(const TypeInfo& info, const Json& j, void* record, ReadContext& ctx, JsonPath& path) {
    if (!j.is_object()) return Fail(ctx, path, "an object with the fields of " + info.name, j);
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        JsonPath::Scope s(path, it.key());
        const FieldInfo* f = info.find(it.key());
        if (!f) {
            ctx.error(path, "unknown field \"" + it.key() + "\" of " + info.name);
            // An unknown field is reported in both modes but fails the read only in Strict mode.
            if (ctx.mode == ReadMode::Strict) ok = false;
            continue;
        }
        const ValueType& type = f->valueType();
        void* member = record ? f->in(record) : nullptr;
        // Nested records are left out of this branch because they come back through ReadFields and
        // apply the same rule to their own members; checked as a whole, one bad member would
        // discard its good siblings. Results are ignored here, so a field that does not fit leaves
        // the overall result true.
        if (ctx.mode == ReadMode::Tolerant && record && type.kind != FieldKind::Record) {
            // per member: check first, write only what fits
            if (ReadValue(type, it.value(), nullptr, ctx, path))
                ReadValue(type, it.value(), member, ctx, path);
            continue;
        }
        ok = ReadValue(type, it.value(), member, ctx, path) && ok;
    }
    // Tolerant reads accept missing required fields without a message.
    if (ctx.mode == ReadMode::Strict) {
        for (const FieldInfo& f : info.fields)
            if (f.required && !j.contains(f.name)) {
                ctx.error(path, "missing required field \"" + f.name + "\" of " + info.name);
                ok = false;
            }
    }
    return ok;
}

// The destination must point to the C++ type that the kind stands for, as the casts below do not
// verify it.
bool ReadValue(const ValueType& t, const Json& j, void* value, ReadContext& ctx, JsonPath& path) {
    constexpr size_t kMaxDepth =
        200; // records that hold lists of themselves end here, not in a stack overflow
    // Only arrays and objects are stopped, since scalars cannot nest further: at depth 201 a
    // number is still read but a list is refused.
    if (path.depth() > kMaxDepth && (j.is_array() || j.is_object())) {
        ctx.error(path, "nested too deeply");
        return false;
    }
    switch (t.kind) {
    case FieldKind::Bool:
        if (!j.is_boolean()) return Fail(ctx, path, "true or false", j);
        if (value) *static_cast<bool*>(value) = j.get<bool>();
        return true;
    case FieldKind::Int:
        return ReadInt(t, j, value, ctx, path);
    case FieldKind::Float:
        return ReadFloat(j, static_cast<float*>(value), ctx, path);
    case FieldKind::Double:
        return ReadDouble(j, static_cast<double*>(value), ctx, path);
    case FieldKind::String:
        if (!j.is_string()) return Fail(ctx, path, "a string", j);
        if (value) *static_cast<std::string*>(value) = j.get<std::string>();
        return true;
    case FieldKind::Enum:
        return ReadEnum(t, j, value, ctx, path);
    case FieldKind::Vector2: {
        auto* v = static_cast<Vector2*>(value);
        float f[2] = {v ? v->x : 0, v ? v->y : 0};
        if (!ReadFloats(j, f, kXYZW, 2, 2, "a Vector2", ctx, path)) return false;
        if (v) *v = Vector2{f[0], f[1]};
        return true;
    }
    case FieldKind::Vector3: {
        auto* v = static_cast<Vector3*>(value);
        float f[3] = {v ? v->x : 0, v ? v->y : 0, v ? v->z : 0};
        if (!ReadFloats(j, f, kXYZW, 3, 3, "a Vector3", ctx, path)) return false;
        if (v) *v = Vector3{f[0], f[1], f[2]};
        return true;
    }
    case FieldKind::Vector4: {
        auto* v = static_cast<Vector4*>(value);
        float f[4] = {v ? v->x : 0, v ? v->y : 0, v ? v->z : 0, v ? v->w : 0};
        if (!ReadFloats(j, f, kXYZW, 4, 4, "a Vector4", ctx, path)) return false;
        if (v) *v = Vector4{f[0], f[1], f[2], f[3]};
        return true;
    }
    case FieldKind::Quaternion:
        return ReadQuaternion(j, static_cast<Quaternion*>(value), ctx, path);
    case FieldKind::Color: {
        auto* c = static_cast<Color*>(value);
        // Alpha starts at 1 rather than at the colour's present value, so [1, 0, 0] always gives
        // opaque red.
        float f[4] = {0, 0, 0, 1};
        if (!ReadFloats(j, f, kRGBA, 4, 3, "a colour [r, g, b, a]", ctx, path)) return false;
        if (c) *c = Color{f[0], f[1], f[2], f[3]};
        return true;
    }
    case FieldKind::Curve:
        return ReadCurve(j, static_cast<AnimationCurve*>(value), ctx, path);
    case FieldKind::LayerMask:
        return ReadLayerMask(j, static_cast<LayerMask*>(value), ctx, path);
    case FieldKind::List:
    case FieldKind::Array:
        return ReadList(t, j, value, ctx, path);
    case FieldKind::Record:
        return ReadFields(t.record(), j, value, ctx, path);
    case FieldKind::ObjectRef:
        return ReadObjectRef(t, j, value, ctx, path);
    case FieldKind::AssetRef:
        return ReadAssetRef(t, j, value, ctx, path);
    }
    // Reached only if the kind is none of the listed ones, as each case above returns.
    return false;
}

// Mirrors ReadValue. The context is needed only for references to objects other than assets with a
// path; without it those are written as null.
Json WriteValue(const ValueType& t, const void* value, const WriteContext* ctx) {
    switch (t.kind) {
    case FieldKind::Bool:
        return *static_cast<const bool*>(value);
    case FieldKind::Int: {
        const int64_t v = t.getInt(value);
        // A type without negative values is cast back to unsigned, so the 64 bits that getInt
        // returns as -1 are written as 18446744073709551615.
        if (t.intMin >= 0) return static_cast<uint64_t>(v);
        return v;
    }
    case FieldKind::Float:
        return FloatToJson(*static_cast<const float*>(value));
    case FieldKind::Double: {
        const double d = *static_cast<const double*>(value);
        return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case FieldKind::String:
        return *static_cast<const std::string*>(value);
    case FieldKind::Enum: {
        const int64_t v = t.getInt(value);
        const int index = t.enumInfo->indexOfValue(v);
        if (index < 0) return v; // a value without a name still round-trips
        return std::string(t.enumInfo->names[static_cast<size_t>(index)]);
    }
    case FieldKind::Vector2: {
        auto& v = *static_cast<const Vector2*>(value);
        return Json::array({FloatToJson(v.x), FloatToJson(v.y)});
    }
    case FieldKind::Vector3: {
        auto& v = *static_cast<const Vector3*>(value);
        return Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z)});
    }
    case FieldKind::Vector4: {
        auto& v = *static_cast<const Vector4*>(value);
        return Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z), FloatToJson(v.w)});
    }
    case FieldKind::Quaternion: {
        auto& q = *static_cast<const Quaternion*>(value);
        // Written as a named object because ReadQuaternion takes arrays only as Euler angles, and
        // the four components avoid a conversion to angles.
        Json o = Json::object();
        o["x"] = FloatToJson(q.x);
        o["y"] = FloatToJson(q.y);
        o["z"] = FloatToJson(q.z);
        o["w"] = FloatToJson(q.w);
        return o;
    }
    case FieldKind::Color: {
        auto& c = *static_cast<const Color*>(value);
        return Json::array({FloatToJson(c.r), FloatToJson(c.g), FloatToJson(c.b), FloatToJson(c.a)});
    }
    case FieldKind::Curve: {
        Json a = Json::array();
        // Always uses the four-element key form, so both tangents are kept, with infinite ones as
        // strings.
        for (const Keyframe& k : static_cast<const AnimationCurve*>(value)->keys)
            a.push_back(Json::array({FloatToJson(k.time), FloatToJson(k.value), TangentToJson(k.inTangent),
                                     TangentToJson(k.outTangent)}));
        return a;
    }
    case FieldKind::LayerMask:
        return static_cast<const LayerMask*>(value)->value;
    case FieldKind::List:
    case FieldKind::Array: {
        Json a = Json::array();
        const ValueType& element = *t.element();
        // at() takes a non-const pointer, but the elements are only read here.
        void* v = const_cast<void*>(value);
        const size_t n = t.size(value);
        for (size_t i = 0; i < n; ++i) a.push_back(WriteValue(element, t.at(v, i), ctx));
        return a;
    }
    case FieldKind::Record:
        return WriteFields(t.record(), value, ctx);
    case FieldKind::ObjectRef: {
        Object* o = t.getRef(value);
        if (!o) return nullptr;
        // An asset with a content path is written as that path, which ReadObjectRef can load
        // again. Other targets go to the writeRef callback, which decides how they are named.
        if (auto* asset = dynamic_cast<Asset*>(o); asset && !asset->assetPath().empty())
            return asset->assetPath();
        if (ctx && ctx->writeRef) return ctx->writeRef(o);
        return nullptr;
    }
    case FieldKind::AssetRef: {
        // The stored path is written whether or not its asset is loaded.
        const std::string& p = *t.assetPath(const_cast<void*>(value));
        if (p.empty()) return nullptr;
        return p;
    }
    }
    return nullptr;
}

// Writes every described field, including those that still have their default value.
Json WriteFields(const TypeInfo& info, const void* record, const WriteContext* ctx) {
    Json o = Json::object();
    for (const FieldInfo& f : info.fields) o[f.name] = WriteValue(f.valueType(), f.in(record), ctx);
    return o;
}

// Both pointers must refer to records of the type that info describes. References are copied as
// they are, which is why TreeCopier redirects them afterwards.
void CopyFields(const TypeInfo& info, void* dst, const void* src) {
    for (const FieldInfo& f : info.fields) {
        const ValueType& t = f.valueType();
        // A type's own copy function takes precedence; a record without one is copied field by
        // field, so its nested fields get the same choice.
        if (t.copy)
            t.copy(f.in(dst), f.in(src));
        else if (t.kind == FieldKind::Record)
            CopyFields(t.record(), f.in(dst), f.in(src));
    }
}

namespace {
// Passes the visitor the address of each reference so that it can be replaced in place. Null
// references are visited too, so the visitor has to test for them.
void VisitRefs(const ValueType& t, void* value, const std::function<void(const ValueType&, void*)>& visit) {
    switch (t.kind) {
    case FieldKind::ObjectRef:
        visit(t, value);
        break;
    case FieldKind::List:
    case FieldKind::Array: {
        const ValueType& element = *t.element();
        const size_t n = t.size(value);
        for (size_t i = 0; i < n; ++i) VisitRefs(element, t.at(value, i), visit);
        break;
    }
    // Goes back through ForEachRef, so references at any depth of records and lists are found.
    case FieldKind::Record:
        ForEachRef(t.record(), value, visit);
        break;
    // Asset references end here as well: they are not reported, so a copied tree keeps the same
    // assets.
    default:
        break;
    }
}
} // namespace

// The callback may change references but must not resize a list, because the element count is
// taken before its loop starts.
void ForEachRef(const TypeInfo& info, void* record,
                const std::function<void(const ValueType&, void*)>& visit) {
    for (const FieldInfo& f : info.fields) VisitRefs(f.valueType(), f.in(record), visit);
}

} // namespace engine
