/*
 * Builds input maps, actions and bindings from a JSON text, then polls them against the current
 * devices and raises started, performed and canceled callbacks. Parsing turns each textual path,
 * processor list and interaction into a ready structure and throws InputActionsError, naming the
 * place, when an entry does not fit. At run time EvaluateAll visits the live assets; every enabled
 * action recomputes its value from its bindings and compares it with its stored phase and last
 * value to pick the callbacks. Since a callback may disable, dispose or delete the asset, the
 * loops watch the asset's life token and read no member once it has expired.
 */
#include "engine/input/InputActions.h"

#include "engine/input/InputSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace engine {

namespace {

using json = nlohmann::json;

// The list is a function-local static, so it exists as soon as the first asset registers, even
// during static initialization. The pointers do not own: the asset's constructor adds one and its
// destructor removes it.
std::vector<InputActionAsset*>& LiveAssets() {
    static std::vector<InputActionAsset*> assets;
    return assets;
}

// A text of nothing but white space gives an empty string. The cast to unsigned char is needed
// because isspace is undefined for negative char values.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

/// "Scale(factor=2),InvertVector2" → entries. Throws std::runtime_error with a plain message.
std::vector<InputNamedParams> ParseNamedList(std::string_view text) {
    std::vector<InputNamedParams> out;
    size_t i = 0;
    while (i < text.size()) {
        // A comma ends an entry only at depth 0, so "Scale(factor=2),Invert" splits in two while
        // "ScaleVector2(x=2,y=3)" stays whole.
        size_t end = i;
        int depth = 0;
        while (end < text.size() && !(depth == 0 && text[end] == ',')) {
            if (text[end] == '(') ++depth;
            if (text[end] == ')' && --depth < 0)
                throw std::runtime_error("unbalanced ')' in '" + std::string(text) + "'");
            ++end;
        }
        if (depth != 0) throw std::runtime_error("missing ')' in '" + std::string(text) + "'");
        const std::string entry = Trim(text.substr(i, end - i));
        i = end + 1;
        // Stray commas are tolerated: "Invert,,Normalize" and a trailing comma give no empty
        // entries.
        if (entry.empty()) continue;
        InputNamedParams np;
        const size_t open = entry.find('(');
        // Without a parenthesis `open` is npos, and substr(0, npos) takes the whole entry as the
        // name.
        np.name = Trim(entry.substr(0, open));
        if (np.name.empty())
            throw std::runtime_error("an entry without a name in '" + std::string(text) + "'");
        if (open != std::string::npos) {
            // The depth count above only proves that parentheses balance. "Scale(factor=2)x"
            // balances too and is caught here; it also guarantees that the last character cut off
            // below is the closing parenthesis.
            if (entry.back() != ')') throw std::runtime_error("text after ')' in '" + entry + "'");
            const std::string inner = entry.substr(open + 1, entry.size() - open - 2);
            size_t j = 0;
            // The bound is inclusive so that "Invert()" with an empty inner text runs once, finds
            // an empty pair and leaves through the break below.
            while (j <= inner.size()) {
                size_t comma = inner.find(',', j);
                if (comma == std::string::npos) comma = inner.size();
                const std::string kv = Trim(std::string_view(inner).substr(j, comma - j));
                j = comma + 1;
                if (kv.empty()) {
                    if (comma >= inner.size()) break;
                    continue;
                }
                const size_t eq = kv.find('=');
                if (eq == std::string::npos)
                    throw std::runtime_error("parameter '" + kv + "' of '" + np.name + "' has no value");
                const std::string key = Trim(std::string_view(kv).substr(0, eq));
                const std::string val = Trim(std::string_view(kv).substr(eq + 1));
                float number = 0;
                // Parameters are stored as floats only, so the words true and false become 1 and
                // 0.
                if (val == "true")
                    number = 1;
                else if (val == "false")
                    number = 0;
                else {
                    // strtod stops at the first character it can't use, so "2px" leaves `stop`
                    // short of the end and is refused. It would accept "inf" and "nan", hence the
                    // isfinite test. The 1e9 limit also keeps the later casts of mode, behavior
                    // and whichSideWins within the range of int.
                    char* stop = nullptr;
                    const double d = std::strtod(val.c_str(), &stop);
                    if (val.empty() || stop != val.c_str() + val.size() || !std::isfinite(d) ||
                        std::fabs(d) > 1e9)
                        throw std::runtime_error("parameter '" + key + "' of '" + np.name +
                                                 "' is not a number: '" + val + "'");
                    number = static_cast<float>(d);
                }
                // A repeated key is kept as a second pair; InputNamedParams::get returns the first
                // one.
                np.params.emplace_back(key, number);
                if (comma >= inner.size()) break;
            }
        }
        out.push_back(std::move(np));
    }
    return out;
}

// One accepted name with the parameter names it may carry, used only to check parsed text.
// Defaults are not held here but at the places that read the parameters.
struct KnownEntry {
    const char* name;
    std::vector<const char*> params;
};

// Keep in step with ApplyProcessor: a name listed here without a branch there would parse and then
// leave the value unchanged, and a branch without an entry here could not be reached from JSON.
const std::vector<KnownEntry>& KnownProcessors() {
    static const std::vector<KnownEntry> k = {
        {"Scale", {"factor"}},
        {"ScaleVector2", {"x", "y"}},
        {"InvertVector2", {"invertX", "invertY"}},
        {"Invert", {}},
        {"Normalize", {"min", "max", "zero"}},
        {"NormalizeVector2", {}},
        {"StickDeadzone", {"min", "max"}},
        {"AxisDeadzone", {"min", "max"}},
        {"Clamp", {"min", "max"}},
    };
    return k;
}
// pressPoint is read by PressPoint() and behavior by InputAction::update().
const std::vector<KnownEntry>& KnownInteractions() {
    static const std::vector<KnownEntry> k = {{"Press", {"pressPoint", "behavior"}}};
    return k;
}
// CompositeParts() and evaluate() treat whatever is not 1DAxis as a 2DVector, so a new composite
// needs a branch in both as well as an entry here.
const std::vector<KnownEntry>& KnownComposites() {
    static const std::vector<KnownEntry> k = {{"1DAxis", {"minValue", "maxValue", "whichSideWins"}},
                                              {"2DVector", {"mode"}}};
    return k;
}

// Throws a plain runtime_error with no location; the parser's callers catch it and put the map,
// action and binding in front. Names and parameter names match without regard to case.
void CheckKnown(const std::vector<InputNamedParams>& list, const std::vector<KnownEntry>& known,
                const char* what) {
    for (const InputNamedParams& np : list) {
        auto it = std::find_if(known.begin(), known.end(),
                               [&](const KnownEntry& k) { return EqualsIgnoreCase(k.name, np.name); });
        if (it == known.end())
            throw std::runtime_error(std::string("unknown ") + what + " '" + np.name + "'");
        for (const auto& param : np.params) {
            const std::string& key = param.first;
            if (std::none_of(it->params.begin(), it->params.end(),
                             [&](const char* p) { return EqualsIgnoreCase(p, key); }))
                throw std::runtime_error(std::string("unknown parameter '") + key + "' of " + what + " '" +
                                         np.name + "'");
        }
    }
}

bool IsComposite(const InputNamedParams& c, const char* name) {
    return EqualsIgnoreCase(c.name, name);
}

// The order is a contract with evaluate(), which reads its strength array by these positions: 0
// negative and 1 positive, or 0 up, 1 down, 2 left, 3 right.
std::vector<std::string> CompositeParts(const InputNamedParams& c) {
    if (IsComposite(c, "1DAxis")) return {"negative", "positive"};
    return {"up", "down", "left", "right"};
}

// t outside 0..1 is pulled to the nearer end, so the result never leaves the span between a and b.
float LerpClamped(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// Maps min..max to 0..1, or to -1..1 when zero lies above min. With min 0 and max 1, a value of
// 0.75 gives 0.75 for zero 0 and 0.5 for zero 0.5; zero selects the range and is not itself the
// midpoint. Values beyond max are not clamped.
float NormalizeValue(float value, float min, float max, float zero) {
    if (zero < min) zero = min;
    // A value at min takes the low end directly, before the division, so this case holds even when
    // min and max coincide.
    if (std::fabs(value - min) < 1e-6f) return min < zero ? -1.0f : 0.0f;
    // Guards the division below against an empty range.
    if (std::fabs(max - min) < 1e-12f) return 0.0f;
    const float percentage = (value - min) / (max - min);
    return min < zero ? 2.0f * percentage - 1.0f : percentage;
}

// A scalar is carried in x with y at 0, so one function serves both kinds. Normalize, AxisDeadzone
// and Clamp change x alone, while Scale and Invert act on both components. Parameters left out
// take the defaults written at each get().
Vector2 ApplyProcessor(const InputNamedParams& p, Vector2 v) {
    const std::string& n = p.name;
    if (EqualsIgnoreCase(n, "Scale")) return v * p.get("factor", 1.0f);
    if (EqualsIgnoreCase(n, "ScaleVector2")) return {v.x * p.get("x", 1.0f), v.y * p.get("y", 1.0f)};
    // Inversion is on by default for both axes; "InvertVector2(invertX=false)" flips only y.
    if (EqualsIgnoreCase(n, "InvertVector2"))
        return {p.get("invertX", 1.0f) != 0 ? -v.x : v.x, p.get("invertY", 1.0f) != 0 ? -v.y : v.y};
    if (EqualsIgnoreCase(n, "Invert")) return v * -1.0f;
    if (EqualsIgnoreCase(n, "Normalize"))
        return {NormalizeValue(v.x, p.get("min", 0.0f), p.get("max", 1.0f), p.get("zero", 0.0f)), v.y};
    if (EqualsIgnoreCase(n, "NormalizeVector2")) return v.normalized();
    if (EqualsIgnoreCase(n, "StickDeadzone")) {
        const float lo = p.get("min", 0.125f), hi = p.get("max", 0.925f);
        const float m = v.magnitude();
        // Rescales the length between the limits and keeps the direction: with the defaults a
        // length of 0.525 becomes (0.525 - 0.125) / 0.8 = 0.5. The hi > lo test prevents a
        // division by zero when both limits are equal.
        float scaled = m < lo ? 0.0f : (m > hi ? 1.0f : (hi > lo ? (m - lo) / (hi - lo) : 1.0f));
        return v.normalized() * scaled;
    }
    if (EqualsIgnoreCase(n, "AxisDeadzone")) {
        const float lo = p.get("min", 0.125f), hi = p.get("max", 0.925f);
        const float a = std::fabs(v.x);
        const float s = a < lo ? 0.0f : (a > hi ? 1.0f : (hi > lo ? (a - lo) / (hi - lo) : 1.0f));
        // The deadzone works on the absolute value, so the sign has to be put back: -0.525 gives
        // -0.5 with the default limits.
        return {std::copysign(s, v.x), v.y};
    }
    // std::clamp is undefined when the upper bound is below the lower one, so the upper bound is
    // raised to at least min: min=0.5 with max=0.2 pins x to 0.5.
    if (EqualsIgnoreCase(n, "Clamp"))
        return {std::clamp(v.x, p.get("min", 0.0f), std::max(p.get("min", 0.0f), p.get("max", 0.0f))), v.y};
    return v;
}

// A zero or negative threshold falls back to 0.5; with 0, an engaged control of magnitude 0 would
// already count as pressed.
float PressPoint(const std::optional<InputNamedParams>& interaction) {
    const float p = interaction ? interaction->get("pressPoint", 0.5f) : 0.5f;
    return p > 0.0f ? p : 0.5f;
}

} // namespace

// ------------------------------------------------------------------------------------------ pieces

float InputNamedParams::get(std::string_view param, float fallback) const {
    // Linear search without regard to case; the first of several equal keys wins.
    for (auto& [key, value] : params)
        if (EqualsIgnoreCase(key, param)) return value;
    return fallback;
}

// Tests one group against the semicolon-separated list, trimming both sides and ignoring case. In
// "Keyboard; Gamepad" the second token matches "gamepad". The inclusive bound lets an empty list
// yield one empty token, so a binding without groups does not match a group that has a name.
bool InputBinding::InGroup(std::string_view group) const {
    size_t i = 0;
    while (i <= groups.size()) {
        size_t semi = groups.find(';', i);
        if (semi == std::string::npos) semi = groups.size();
        if (EqualsIgnoreCase(Trim(std::string_view(groups).substr(i, semi - i)), Trim(group))) return true;
        i = semi + 1;
    }
    return false;
}

// Reads through to the action, which evaluates its controls again at this moment; the context
// itself stores no value. An action that has been disabled meanwhile reads as 0.
float InputCallbackContext::ReadFloat() const {
    return action ? action->ReadFloat() : 0.0f;
}
Vector2 InputCallbackContext::ReadVector2() const {
    return action ? action->ReadVector2() : Vector2{};
}

// ------------------------------------------------------------------------------------------- parser

struct InputActionsParser {
    // Builds the location used in error texts, for example: map 'Player', action 'Jump', binding 3
    // '<Keyboard>/space'. A binding of -1 and an empty action or path are left out.
    static std::string Where(const std::string& map, const std::string& action, int binding,
                             const std::string& path) {
        std::string w = "map '" + map + "'";
        if (!action.empty()) w += ", action '" + action + "'";
        if (binding >= 0)
            w += ", binding " + std::to_string(binding) + (path.empty() ? "" : " '" + path + "'");
        return w;
    }

    // An absent key and a JSON null count the same. `required` demands only that the key is there:
    // an empty string passes, so callers that need a non-empty name check that themselves.
    static std::string String(const json& obj, const char* key, const std::string& where, bool required) {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) {
            if (required) throw InputActionsError(where + ": missing \"" + key + "\"");
            return {};
        }
        if (!it->is_string()) throw InputActionsError(where + ": \"" + key + "\" must be a string");
        return it->get<std::string>();
    }

    // Unknown keys are errors, so a misspelled key is reported instead of being silently dropped.
    // The comparison is case-sensitive, unlike that of action and processor names.
    static void OnlyKeys(const json& obj, std::initializer_list<const char*> keys, const std::string& where) {
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
                throw InputActionsError(where + ": unknown key \"" + it.key() + "\"");
    }

    // Splits "<Gamepad>{Left}/stick/x" into layout "Gamepad", usage "Left" and control "stick/x";
    // the usage part is optional. An empty path is accepted and leaves the layout empty, and
    // evaluate() then resolves the binding to no controls.
    static void ParsePath(InputActionMap::ParsedBinding& pb, const std::string& path) {
        if (path.empty()) return;
        if (path[0] != '<') throw std::runtime_error("path '" + path + "' must begin with <Layout>");
        const size_t close = path.find('>');
        if (close == std::string::npos || close == 1)
            throw std::runtime_error("path '" + path + "' has no layout name");
        pb.layout = path.substr(1, close - 1);
        size_t rest = close + 1;
        if (rest < path.size() && path[rest] == '{') {
            const size_t end = path.find('}', rest);
            if (end == std::string::npos || end == rest + 1)
                throw std::runtime_error("path '" + path + "' has a broken {usage}");
            pb.usage = path.substr(rest + 1, end - rest - 1);
            rest = end + 1;
        }
        if (rest >= path.size() || path[rest] != '/' || rest + 1 >= path.size())
            throw std::runtime_error("path '" + path + "' names no control");
        pb.control = path.substr(rest + 1);
    }

    // Handles plain bindings, composites and composite parts. `composite` is -1 at the top level;
    // for a part it is the index of the owning composite, with compositeAction and parts handed
    // down from it. The actions of the map must have been parsed already, because each binding
    // registers itself with its action.
    static void ParseBinding(InputActionMap& map, const json& jb, int composite,
                             const std::string& compositeAction, const std::vector<std::string>& parts) {
        // bindings_ and parsed_ run parallel, so this one index serves for both and for the
        // action's bindingIndices_.
        const int index = static_cast<int>(map.bindings_.size());
        const std::string where0 = Where(map.name_, compositeAction, index, "");
        if (!jb.is_object()) throw InputActionsError(where0 + ": must be an object");
        InputBinding b;
        b.path = String(jb, "path", where0, false);
        // A part takes its composite's action; the key check below refuses an "action" key of its
        // own.
        b.action = composite >= 0 ? compositeAction : String(jb, "action", where0, false);
        const std::string where = Where(map.name_, b.action, index, b.path);
        const bool isComposite = jb.contains("composite");
        // This branch comes first, so a part that itself has a "composite" key is refused and
        // composites can't nest.
        if (composite >= 0)
            OnlyKeys(jb, {"part", "path", "groups", "processors", "interactions", "name", "id"}, where);
        else if (isComposite)
            OnlyKeys(jb, {"action", "name", "composite", "parts", "processors", "interactions", "id"}, where);
        else
            OnlyKeys(jb, {"action", "name", "path", "groups", "processors", "interactions", "id"}, where);
        b.name = String(jb, "name", where, false);
        b.groups = String(jb, "groups", where, false);
        b.processors = String(jb, "processors", where, false);
        b.interactions = String(jb, "interactions", where, false);
        InputActionMap::ParsedBinding pb;
        InputAction* action = map.FindAction(b.action);
        if (!action) throw InputActionsError(where + ": no action named '" + b.action + "' in the map");
        try {
            pb.processors = ParseNamedList(b.processors);
            CheckKnown(pb.processors, KnownProcessors(), "processor");
            auto inter = ParseNamedList(b.interactions);
            CheckKnown(inter, KnownInteractions(), "interaction");
            if (inter.size() > 1) throw std::runtime_error("more than one interaction");
            if (!inter.empty()) pb.interaction = inter.front();
            if (composite >= 0) {
                b.isPartOfComposite = true;
                b.part = String(jb, "part", where, true);
                if (std::none_of(parts.begin(), parts.end(),
                                 [&](const std::string& p) { return EqualsIgnoreCase(p, b.part); }))
                    throw std::runtime_error("'" + b.part + "' is not a part of composite '" +
                                             map.bindings_[composite].path + "'");
                pb.compositeIndex = composite;
                ParsePath(pb, b.path);
            } else if (isComposite) {
                b.isComposite = true;
                // For a composite, path holds its expression, such as "2DVector(mode=1)", in place
                // of a control path. Later error texts and FindBinding() see that text.
                b.path = String(jb, "composite", where, true);
                auto c = ParseNamedList(b.path);
                CheckKnown(c, KnownComposites(), "composite");
                if (c.size() != 1)
                    throw std::runtime_error("a composite binding names exactly one composite");
                pb.composite = c.front();
            } else {
                ParsePath(pb, b.path);
            }
        } catch (const InputActionsError&) {
            // These errors already name their location, so they pass on unchanged; the handler
            // below adds the location to the plain ones.
            throw;
        } catch (const std::exception& e) {
            throw InputActionsError(Where(map.name_, b.action, index, b.path) + ": " + e.what());
        }
        // Nothing is stored until the entry has passed its checks. The composite goes in before
        // its parts, whose error text looks it up by index.
        action->bindingIndices_.push_back(index);
        map.bindings_.push_back(std::move(b));
        map.parsed_.push_back(std::move(pb));
        if (isComposite) {
            const auto partsIt = jb.find("parts");
            if (partsIt == jb.end() || !partsIt->is_array())
                throw InputActionsError(
                    Where(map.name_, map.bindings_[index].action, index, map.bindings_[index].path) +
                    ": a composite needs a \"parts\" array");
            // Names and action are copied out because the recursive calls append to bindings_ and
            // parsed_, which may reallocate and leave references into them dangling.
            const std::vector<std::string> names = CompositeParts(*map.parsed_[index].composite);
            const std::string actionName = map.bindings_[index].action;
            for (const json& part : *partsIt) ParseBinding(map, part, index, actionName, names);
        }
    }

    // Until the name is known, errors identify the action by its position in the array.
    static void ParseAction(InputActionMap& map, const json& ja, int index) {
        std::string where = Where(map.name_, "", -1, "") + ", action " + std::to_string(index);
        if (!ja.is_object()) throw InputActionsError(where + ": must be an object");
        auto a = std::make_unique<InputAction>();
        a->map_ = &map;
        a->name_ = String(ja, "name", where, true);
        where = Where(map.name_, a->name_, -1, "");
        OnlyKeys(ja, {"name", "type", "control", "processors", "interactions", "initialStateCheck", "id"},
                 where);
        if (a->name_.empty()) throw InputActionsError(where + ": empty action name");
        // The lookup ignores case, so "Jump" and "jump" collide; FindAction() could never return
        // the second one.
        if (map.FindAction(a->name_)) throw InputActionsError(where + ": a second action of this name");
        const std::string type = String(ja, "type", where, true);
        if (EqualsIgnoreCase(type, "value"))
            a->type_ = InputActionType::Value;
        else if (EqualsIgnoreCase(type, "button"))
            a->type_ = InputActionType::Button;
        else
            throw InputActionsError(where + ": type must be \"value\" or \"button\", not '" + type + "'");
        std::string control = String(ja, "control", where, false);
        // Without a "control" key a button action reads a button and a value action reads an axis,
        // so two-dimensional actions have to say "vector2".
        if (control.empty()) control = a->type_ == InputActionType::Button ? "button" : "axis";
        if (EqualsIgnoreCase(control, "axis"))
            a->control_ = InputActionControl::Axis;
        else if (EqualsIgnoreCase(control, "vector2"))
            a->control_ = InputActionControl::Vector2;
        else if (EqualsIgnoreCase(control, "button"))
            a->control_ = InputActionControl::Button;
        else
            throw InputActionsError(where + ": control must be \"axis\", \"vector2\" or \"button\", not '" +
                                    control + "'");
        a->processorsText_ = String(ja, "processors", where, false);
        a->interactionsText_ = String(ja, "interactions", where, false);
        if (auto it = ja.find("initialStateCheck"); it != ja.end()) {
            if (!it->is_boolean())
                throw InputActionsError(where + ": \"initialStateCheck\" must be true or false");
            a->initialStateCheck_ = it->get<bool>();
        } else {
            // Value actions check the state on enabling by default; button actions do so only when
            // asked. See InputAction::Enable() for the effect.
            a->initialStateCheck_ = a->type_ == InputActionType::Value;
        }
        try {
            a->processorList_ = ParseNamedList(a->processorsText_);
            CheckKnown(a->processorList_, KnownProcessors(), "processor");
            auto inter = ParseNamedList(a->interactionsText_);
            CheckKnown(inter, KnownInteractions(), "interaction");
            if (inter.size() > 1) throw std::runtime_error("more than one interaction");
            if (!inter.empty()) a->interaction_ = inter.front();
        } catch (const std::exception& e) {
            throw InputActionsError(where + ": " + e.what());
        }
        map.actions_.push_back(std::move(a));
    }

    // Checks and builds the asset in one pass: root keys, then the maps with their actions and
    // bindings, then the control schemes. The first error ends it.
    static std::unique_ptr<InputActionAsset> Parse(std::string_view text) {
        json root;
        try {
            root = json::parse(text.begin(), text.end());
        } catch (const json::exception& e) {
            throw InputActionsError(std::string("the action definition is not valid JSON: ") + e.what());
        }
        if (!root.is_object()) throw InputActionsError("the action definition must be a JSON object");
        // Construction already enters the asset in the live list. If a later step throws, the
        // unique_ptr destroys it and the destructor takes it out again.
        std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
        OnlyKeys(root, {"name", "version", "maps", "controlSchemes"}, "the action definition");
        asset->name_ = String(root, "name", "the action definition", false);
        if (auto it = root.find("version"); it != root.end()) {
            if (!it->is_number_integer())
                throw InputActionsError("the action definition: \"version\" must be an integer");
            // Clamped to 0..1073741824 while still 64 bits wide, so the narrowing to int can't
            // overflow.
            asset->version_ = static_cast<int>(std::clamp<int64_t>(it->get<int64_t>(), 0, 1 << 30));
        }
        auto maps = root.find("maps");
        if (maps == root.end() || !maps->is_array())
            throw InputActionsError("the action definition needs a \"maps\" array");
        int mi = 0;
        for (const json& jm : *maps) {
            std::string where = "map " + std::to_string(mi++);
            if (!jm.is_object()) throw InputActionsError(where + ": must be an object");
            auto map = std::make_unique<InputActionMap>();
            // The back pointer stays valid because the asset lives on the heap and only its owning
            // pointer moves. Actions reach the asset through it.
            map->asset_ = asset.get();
            map->name_ = String(jm, "name", where, true);
            where = Where(map->name_, "", -1, "");
            OnlyKeys(jm, {"name", "actions", "bindings", "id"}, where);
            if (map->name_.empty()) throw InputActionsError(where + ": empty map name");
            // The map is added to the asset only after it is complete, so this search sees the
            // earlier maps and not the map itself.
            if (asset->FindActionMap(map->name_))
                throw InputActionsError(where + ": a second map of this name");
            auto actions = jm.find("actions");
            if (actions == jm.end() || !actions->is_array())
                throw InputActionsError(where + ": needs an \"actions\" array");
            int ai = 0;
            // Actions go first whatever the order of keys in the JSON, since ParseBinding() looks
            // each one up by name.
            for (const json& ja : *actions) ParseAction(*map, ja, ai++);
            if (auto bindings = jm.find("bindings"); bindings != jm.end()) {
                if (!bindings->is_array()) throw InputActionsError(where + ": \"bindings\" must be an array");
                for (const json& jb : *bindings) ParseBinding(*map, jb, -1, "", {});
            }
            asset->maps_.push_back(std::move(map));
        }
        if (auto schemes = root.find("controlSchemes"); schemes != root.end()) {
            if (!schemes->is_array())
                throw InputActionsError("the action definition: \"controlSchemes\" must be an array");
            for (const json& js : *schemes) {
                const std::string where = "control scheme " + std::to_string(asset->schemes_.size());
                if (!js.is_object()) throw InputActionsError(where + ": must be an object");
                OnlyKeys(js, {"name", "bindingGroup", "devices"}, where);
                InputControlScheme s;
                s.name = String(js, "name", where, true);
                s.bindingGroup = String(js, "bindingGroup", where, false);
                // A scheme without a binding group uses its own name as the group.
                if (s.bindingGroup.empty()) s.bindingGroup = s.name;
                if (auto devs = js.find("devices"); devs != js.end()) {
                    if (!devs->is_array())
                        throw InputActionsError(where + " '" + s.name + "': \"devices\" must be an array");
                    for (const json& jd : *devs) {
                        if (!jd.is_object())
                            throw InputActionsError(where + " '" + s.name + "': a device must be an object");
                        InputControlScheme::Requirement r;
                        r.path = String(jd, "path", where + " '" + s.name + "'", true);
                        if (auto o = jd.find("optional"); o != jd.end() && o->is_boolean())
                            r.optional = o->get<bool>();
                        s.devices.push_back(std::move(r));
                    }
                }
                asset->schemes_.push_back(std::move(s));
            }
        }
        return asset;
    }
};

// ------------------------------------------------------------------------------------------- action

void InputAction::Enable() {
    // Enabling twice is a no-op and keeps the current phase. A disposed asset can't be enabled
    // again.
    if (enabled_ || map_->asset_->disposed_) return;
    enabled_ = true;
    phase_ = InputActionPhase::Waiting;
    held_ = false;
    mustRelease_ = false;
    lastValue_ = {};
    const bool pressLike = type_ == InputActionType::Button || interaction_.has_value();
    // update() runs at once, so a control already in use raises its callbacks from inside this
    // call, and the asset may be gone on return. No member may be read after it.
    if (initialStateCheck_) {
        update();
    } else if (pressLike) {
        // Without the state check, a button already down is not a press: mustRelease_ makes
        // update() ignore it until it has been let go.
        const Eval e = evaluate();
        mustRelease_ = e.engaged && e.magnitude >= PressPoint(interaction_);
    }
}

void InputAction::Disable() {
    if (!enabled_) return;
    const bool active = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    held_ = false;
    mustRelease_ = false;
    // Reset before the callback, so that a nested Disable() finds no active phase and does not
    // raise canceled twice.
    phase_ = InputActionPhase::Waiting;
    // enabled_ is still true during the callback: reads of the action go on working there, and an
    // Enable() from it does nothing. The empty Eval means the context has no control.
    if (active && !fire(InputActionPhase::Canceled, Eval{})) return; // freed by its callback
    enabled_ = false;
}

float InputAction::ReadFloat() const {
    // Evaluated anew at each call instead of returning the value seen by the last update(). Scalar
    // values are held in x.
    return enabled_ ? evaluate().value.x : 0.0f;
}
Vector2 InputAction::ReadVector2() const {
    return enabled_ ? evaluate().value : Vector2{};
}
InputControl* InputAction::activeControl() const {
    return enabled_ ? evaluate().control : nullptr;
}
float InputAction::magnitude() const {
    return enabled_ ? evaluate().magnitude : 0.0f;
}

// Returns the binding value with the largest magnitude, or a result with engaged false if no
// permitted control has left its rest position. Though const, it refreshes the resolved control
// lists kept in the map's parsed bindings.
InputAction::Eval InputAction::evaluate() const {
    Eval best;
    InputActionMap& map = *map_;
    InputActionAsset& asset = *map.asset_;
    InputSystem* system = InputSystem::current();
    if (!system || asset.disposed_) return best;
    const bool vector = control_ == InputActionControl::Vector2;

    auto inMask = [&](const InputBinding& b) {
        // A composite passes here because the mask is applied to its parts: its own path is an
        // expression and the parser allows it no groups.
        if (b.isComposite || !asset.bindingMask) return true;
        const auto& m = *asset.bindingMask;
        if (!m.path.empty() && !EqualsIgnoreCase(m.path, b.path)) return false;
        return m.groups.empty() || b.InGroup(m.groups);
    };
    auto controlsOf = [&](int index) -> const std::vector<InputControl*>& {
        InputActionMap::ParsedBinding& pb = map.parsed_[index];
        // Paths are resolved against the devices only when the device generation has changed; in
        // between, the stored control pointers are reused.
        if (pb.generation != system->deviceGeneration()) {
            pb.generation = system->deviceGeneration();
            pb.controls.clear();
            if (!pb.layout.empty())
                for (auto& d : system->devices()) {
                    if (!d->IsA(pb.layout) || (!pb.usage.empty() && !d->HasUsage(pb.usage))) continue;
                    if (InputControl* c = d->find(pb.control)) pb.controls.push_back(c);
                }
        }
        return pb.controls;
    };
    auto allowed = [&](const InputControl* c) {
        // An unset device list permits every device, whereas a list that is set but empty permits
        // none.
        if (!asset.devices) return true;
        return std::find(asset.devices->begin(), asset.devices->end(), &c->device()) != asset.devices->end();
    };
    auto consider = [&](Vector2 v, InputControl* control, const std::vector<InputNamedParams>& processors) {
        // The binding's processors run first and the action's afterwards on their result, so the
        // order changes the outcome when, say, a deadzone follows a scale.
        for (const auto& p : processors) v = ApplyProcessor(p, v);
        for (const auto& p : processorList_) v = ApplyProcessor(p, v);
        // NaN or infinity from a control or processor becomes zero, as it would upset the
        // magnitude comparison.
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) v = {};
        if (!vector) v.y = 0;
        const float m = vector ? v.magnitude() : std::fabs(v.x);
        // The first candidate is taken even at magnitude 0, and a tie keeps the earlier binding.
        // Scalars compare by absolute value but keep their sign: -0.8 beats 0.5.
        if (!best.engaged || m > best.magnitude) {
            best.engaged = true;
            best.value = v;
            best.magnitude = m;
            best.control = control;
        }
    };

    for (int index : bindingIndices_) {
        const InputBinding& b = map.bindings_[index];
        const InputActionMap::ParsedBinding& pb = map.parsed_[index];
        // Parts are read while their composite is handled, never on their own.
        if (b.isPartOfComposite) continue;
        if (!inMask(b)) continue;
        if (!b.isComposite) {
            for (InputControl* c : controlsOf(index)) {
                if (c->atRest() || !allowed(c)) continue;
                consider(vector ? c->ReadVector2() : Vector2{c->ReadFloat(), 0.0f}, c, pb.processors);
            }
            continue;
        }
        // Composite: strength of each part is the largest of its controls, clamped to 0..1.
        const InputNamedParams& comp = *pb.composite;
        const std::vector<std::string> partNames = CompositeParts(comp);
        std::vector<float> strength(partNames.size(), 0.0f);
        bool moved = false;
        InputControl* strongest = nullptr;
        float strongestValue = -1.0f;
        // Parts are found among the same action's bindings, since the parser gives each part its
        // composite's action. Several bindings may feed one part, and several controls one
        // binding; the strongest wins.
        for (int j : bindingIndices_) {
            const InputBinding& pbnd = map.bindings_[j];
            if (!pbnd.isPartOfComposite || map.parsed_[j].compositeIndex != index || !inMask(pbnd)) continue;
            size_t k = 0;
            while (k < partNames.size() && !EqualsIgnoreCase(partNames[k], pbnd.part)) ++k;
            if (k == partNames.size()) continue;
            for (InputControl* c : controlsOf(j)) {
                if (c->atRest() || !allowed(c)) continue;
                // Set even when the processed strength is 0, so the composite counts as engaged as
                // soon as a part's control is off its rest position.
                moved = true;
                float s = c->ReadFloat();
                for (const auto& p : map.parsed_[j].processors) s = ApplyProcessor(p, {s, 0}).x;
                s = std::isfinite(s) ? std::clamp(s, 0.0f, 1.0f) : 0.0f;
                strength[k] = std::max(strength[k], s);
                // strongestValue starts at -1, so a control of strength 0 is still reported if
                // there is none better.
                if (s > strongestValue) {
                    strongestValue = s;
                    strongest = c;
                }
            }
        }
        if (!moved) continue;
        Vector2 v;
        if (IsComposite(comp, "1DAxis")) {
            const float minV = comp.get("minValue", -1.0f), maxV = comp.get("maxValue", 1.0f);
            const int wins = static_cast<int>(comp.get("whichSideWins", 0.0f));
            // The rest value is the middle of the range, not 0: minValue 0 and maxValue 1 rest at
            // 0.5, and a positive strength of 0.6 gives 0.5 + 0.5 * 0.6 = 0.8.
            const float mid = (minV + maxV) * 0.5f;
            const float neg = strength[0], pos = strength[1];
            bool negOn = neg > 1e-6f, posOn = pos > 1e-6f;
            float x = mid;
            // Equal flags mean both sides or neither. With both down, whichSideWins picks one
            // side, or the middle for values other than 1 and 2; with neither, clearing flags
            // changes nothing and x stays in the middle.
            if (negOn == posOn) {
                if (wins == 1)
                    negOn = false; // positive wins
                else if (wins == 2)
                    posOn = false; // negative wins
                else
                    negOn = posOn = false;
            }
            if (negOn)
                x = LerpClamped(mid, minV, neg);
            else if (posOn)
                x = LerpClamped(mid, maxV, pos);
            v = {x, 0.0f};
        } else {
            const int mode = static_cast<int>(comp.get("mode", 0.0f));
            float up = strength[0], down = strength[1], left = strength[2], right = strength[3];
            // Modes other than 2 turn each part into on or off at 0.5. Up and right together give
            // (1, 1) in mode 1 and about (0.71, 0.71) in mode 0, which normalizes. Mode 2 keeps
            // the analog strengths.
            if (mode != 2) {
                up = up >= 0.5f ? 1.0f : 0.0f;
                down = down >= 0.5f ? 1.0f : 0.0f;
                left = left >= 0.5f ? 1.0f : 0.0f;
                right = right >= 0.5f ? 1.0f : 0.0f;
            }
            v = {right - left, up - down};
            if (mode == 0) v = v.normalized();
        }
        consider(v, strongest, pb.processors);
    }
    return best;
}

// A false result means the asset is gone and the caller has to return without reading a member.
// True does not mean the action is still enabled, so callers test enabled_ before a second
// callback.
bool InputAction::fire(InputActionPhase phase, const Eval& e) {
    // A callback may free the whole asset (a menu closing its map): nothing of ours is read after
    // the call unless the asset is still there.
    const std::weak_ptr<const int> life = map_->asset_->life_;
    InputCallbackContext ctx{this, phase, e.control};
    switch (phase) {
    case InputActionPhase::Started:
        started(ctx);
        break;
    case InputActionPhase::Performed:
        performed(ctx);
        break;
    case InputActionPhase::Canceled:
        canceled(ctx);
        break;
    default:
        break;
    }
    return !life.expired();
}

// One polling step: evaluates once and moves the state on. Button actions, and those with an
// interaction, follow the press threshold through held_; other actions follow the value itself
// through phase_ and lastValue_.
void InputAction::update() {
    if (!enabled_) return;
    const Eval e = evaluate();
    const bool pressLike = type_ == InputActionType::Button || interaction_.has_value();
    if (pressLike) {
        const float pressPoint = PressPoint(interaction_);
        // Release lies below press so that a trigger hovering at the threshold does not flicker:
        // with 0.5 the release point is 0.375, and a magnitude of 0.45 leaves the state as it is.
        const float releasePoint = pressPoint * 0.75f;
        const int behavior = interaction_ ? static_cast<int>(interaction_->get("behavior", 0.0f)) : 0;
        const bool pressed = e.engaged && e.magnitude >= pressPoint;
        const bool released = !e.engaged || e.magnitude < releasePoint;
        // The step that sees the release only clears the flag, so a press can count from the next
        // step on.
        if (mustRelease_) {
            if (released) mustRelease_ = false;
            return;
        }
        if (!held_ && pressed) {
            held_ = true;
            // Behavior 0 raises started and performed on press and canceled on release. Behavior 1
            // raises started on press and performed on release. Other values raise started and
            // performed on press, then performed again on release.
            if (behavior == 1) {
                phase_ = InputActionPhase::Started;
                fire(InputActionPhase::Started, e);
            } else {
                // The phase is set before the callbacks, so if the started handler disables the
                // action, Disable() sees an active phase and raises canceled; the enabled_ test
                // then holds back performed.
                phase_ = InputActionPhase::Performed;
                if (!fire(InputActionPhase::Started, e)) return;
                if (enabled_) fire(InputActionPhase::Performed, e);
            }
        } else if (held_ && released) {
            held_ = false;
            phase_ = InputActionPhase::Waiting;
            if (behavior == 0)
                fire(InputActionPhase::Canceled, e);
            else
                fire(InputActionPhase::Performed, e);
        }
        return;
    }
    if (e.engaged) {
        // The comparison is exact: a steady value raises nothing after the first step, while the
        // smallest change raises performed.
        const bool changed = e.value.x != lastValue_.x || e.value.y != lastValue_.y;
        const bool first = phase_ != InputActionPhase::Performed;
        // Stored before the callbacks, since no member may be touched once one of them has freed
        // the asset.
        lastValue_ = e.value;
        phase_ = InputActionPhase::Performed;
        if (first) {
            if (!fire(InputActionPhase::Started, e)) return;
            if (enabled_) fire(InputActionPhase::Performed, e);
        } else if (changed) {
            fire(InputActionPhase::Performed, e);
        }
    } else if (phase_ == InputActionPhase::Performed || phase_ == InputActionPhase::Started) {
        phase_ = InputActionPhase::Waiting;
        // Clearing the last value lets the next engagement start afresh; its first step raises
        // started and performed whatever the value.
        lastValue_ = {};
        fire(InputActionPhase::Canceled, e);
    }
}

// ---------------------------------------------------------------------------------------------- map

InputAction* InputActionMap::FindAction(std::string_view name) const {
    for (auto& a : actions_)
        if (EqualsIgnoreCase(a->name(), name)) return a.get();
    return nullptr;
}

void InputActionMap::Enable() {
    const std::weak_ptr<const int> life = asset_->life_;
    // The life test comes first in the condition because even actions_.size() would read freed
    // memory once an action's callback has deleted the asset.
    for (size_t i = 0; !life.expired() && i < actions_.size(); ++i) actions_[i]->Enable();
}

void InputActionMap::Disable() {
    const std::weak_ptr<const int> life = asset_->life_;
    for (size_t i = 0; !life.expired() && i < actions_.size(); ++i) actions_[i]->Disable();
}

bool InputActionMap::enabled() const {
    // A map without actions reports disabled, where all_of alone would return true for an empty
    // list.
    return !actions_.empty() &&
           std::all_of(actions_.begin(), actions_.end(), [](auto& a) { return a->enabled(); });
}

// -------------------------------------------------------------------------------------------- asset

InputActionAsset::InputActionAsset() {
    LiveAssets().push_back(this);
}

InputActionAsset::~InputActionAsset() {
    auto& live = LiveAssets();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text) {
    return InputActionsParser::Parse(text);
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
    for (auto& m : maps_)
        if (EqualsIgnoreCase(m->name(), name)) return m.get();
    return nullptr;
}

// "Player/Jump" looks in that one map, with everything after the first slash taken as the action
// name. A bare name returns the first match in map order, so actions sharing a name across maps
// need the path form.
InputAction* InputActionAsset::FindAction(std::string_view nameOrPath) const {
    const size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        InputActionMap* m = FindActionMap(nameOrPath.substr(0, slash));
        return m ? m->FindAction(nameOrPath.substr(slash + 1)) : nullptr;
    }
    for (auto& m : maps_)
        if (InputAction* a = m->FindAction(nameOrPath)) return a;
    return nullptr;
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
    for (size_t i = 0; i < schemes_.size(); ++i)
        if (EqualsIgnoreCase(schemes_[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The index counts within the matching map's bindings, not across the asset; the action handed
// back tells which map that is. An empty mask field matches everything. If nothing matches, the
// result is -1 and *action is set to null.
int InputActionAsset::FindBinding(const BindingMask& mask, InputAction** action) const {
    for (auto& m : maps_)
        for (size_t i = 0; i < m->bindings_.size(); ++i) {
            const InputBinding& b = m->bindings_[i];
            if (!mask.path.empty() && !EqualsIgnoreCase(mask.path, b.path)) continue;
            if (!mask.groups.empty() && !b.InGroup(mask.groups)) continue;
            if (action) *action = m->FindAction(b.action);
            return static_cast<int>(i);
        }
    if (action) *action = nullptr;
    return -1;
}

// Null gives false, and so does every action once the asset is disposed. The pointer is followed
// to its map, so it has to refer to an action that still exists.
bool InputActionAsset::Contains(const InputAction* action) const {
    return action && &action->actionMap().asset() == this && !disposed_;
}

std::vector<InputAction*> InputActionAsset::allActions() const {
    std::vector<InputAction*> out;
    for (auto& m : maps_)
        for (auto& a : m->actions_) out.push_back(a.get());
    return out;
}

void InputActionAsset::Enable() {
    const std::weak_ptr<const int> life = life_;
    // disposed_ is tested too, because a callback raised while enabling one map may dispose the
    // asset without freeing it.
    for (size_t i = 0; !life.expired() && i < maps_.size() && !disposed_; ++i) maps_[i]->Enable();
}

void InputActionAsset::Disable() {
    const std::weak_ptr<const int> life = life_;
    for (size_t i = 0; !life.expired() && i < maps_.size(); ++i) maps_[i]->Disable();
}

bool InputActionAsset::enabled() const {
    // True only when every map is enabled; an asset without maps counts as disabled.
    return !disposed_ && !maps_.empty() &&
           std::all_of(maps_.begin(), maps_.end(), [](auto& m) { return m->enabled(); });
}

void InputActionAsset::Dispose() {
    if (disposed_) return;
    const std::weak_ptr<const int> life = life_;
    // Disabling comes before disposed_ is set and the handlers are cleared, so that active actions
    // can still deliver canceled and be read from it. Maps and actions stay allocated, so pointers
    // to them remain valid until the asset is destroyed.
    Disable();
    if (life.expired()) return;
    disposed_ = true;
    for (auto& m : maps_)
        for (auto& a : m->actions_) {
            a->started.Clear();
            a->performed.Clear();
            a->canceled.Clear();
        }
}

void InputActionAsset::evaluate() {
    const std::weak_ptr<const int> life = life_;
    for (size_t i = 0; i < maps_.size() && !disposed_; ++i) {
        InputActionMap& m = *maps_[i];
        for (size_t j = 0; j < m.actions_.size() && !disposed_; ++j) {
            if (m.actions_[j]->enabled()) m.actions_[j]->update();
            // This has to come straight after update(): the loop conditions read disposed_ and the
            // map, which are gone if a callback deleted the asset.
            if (life.expired()) return; // freed by a callback
        }
    }
}

void InputActionAsset::EvaluateAll() {
    // Callbacks may create or delete assets and so change the live list; walking a copy keeps the
    // iteration valid. Assets created during the pass wait for the next one.
    const std::vector<InputActionAsset*> snapshot = LiveAssets();
    for (InputActionAsset* a : snapshot) {
        auto& live = LiveAssets();
        // Only the pointer value is compared, so an asset already deleted is skipped without being
        // dereferenced.
        if (std::find(live.begin(), live.end(), a) == live.end()) continue; // deleted by a callback
        a->evaluate();
    }
}

} // namespace engine
