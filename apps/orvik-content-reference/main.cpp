// orvik-content-reference: the reference of every type a content file may name (components,
// settings assets, records) with each field's JSON type and default, read from the same field
// tables that load the content, so it cannot drift from what the loader accepts.
//   orvik-content-reference > docs/reference.md
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/ValueJson.h"
#include "engine/core/Core.h"
#include "orvik/input/Orvik_InputManager.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

// Lists and arrays recurse into their element type, so an array of 3 floats reads "3 of number"
// and a list of such arrays "list of 3 of number". Integer kinds carry the range held in the type
// itself.
std::string JsonKind(const engine::ValueType& t) {
    using K = engine::FieldKind;
    switch (t.kind) {
    case K::Bool:
        return "bool";
    case K::Int:
        return "integer " + std::to_string(t.intMin) + ".." + std::to_string(t.intMax);
    case K::Float:
    case K::Double:
        return "number";
    case K::String:
        return "string";
    case K::Enum: {
        std::string names;
        // Without enumInfo the result is just "one of " with no names after it.
        if (t.enumInfo)
            for (std::string_view n : t.enumInfo->names)
                names += (names.empty() ? "" : ", ") + std::string(n);
        return "one of " + names;
    }
    case K::Vector2:
        return "[x, y]";
    case K::Vector3:
        return "[x, y, z]";
    case K::Vector4:
        return "[x, y, z, w]";
    case K::Quaternion:
        return "Euler degrees [x, y, z]";
    case K::Color:
        return "[r, g, b(, a)]";
    case K::Curve:
        return "curve keys [[t, v(, in, out)], ...]";
    case K::LayerMask:
        return "layer mask";
    case K::List:
        return "list of " + JsonKind(*t.element());
    case K::Array:
        return std::to_string(t.fixedSize) + " of " + JsonKind(*t.element());
    case K::Record:
        return "record `" + t.record().name + "`";
    case K::ObjectRef:
        return "local id (" + t.cppName + ")";
    case K::AssetRef:
        return "content path (" + t.cppName + ")";
    }
    // Reached only by a kind that has no case above; the C++ type name then stands in for a
    // description.
    return t.cppName;
}

// A bare pipe would end the Markdown table cell early, so each one gets a backslash. The search
// resumes two characters on, past the pipe just escaped: "a|b" matches at 1, becomes a\|b, and
// goes on from 3 instead of finding the same pipe again.
std::string Cell(std::string s) {
    for (size_t p = 0; (p = s.find('|', p)) != std::string::npos; p += 2) s.replace(p, 1, "\\|");
    return s;
}

} // namespace

int main() {
    // Standard output is the document itself, so errors go to stderr and lower log levels are
    // dropped.
    engine::SetLogSink([](engine::LogLevel level, const std::string& line) {
        if (level == engine::LogLevel::Error) std::fprintf(stderr, "%s\n", line.c_str());
    });
    // Both registrations must run before RegisteredTypes is read, or their types would be absent
    // from the reference.
    orvik_sim::RegisterEverything();
    Orvik_RegisterInputTypes();
    std::vector<const engine::TypeInfo*> types = engine::RegisteredTypes();
    // Sorting by name makes the section order independent of the order of registration.
    std::sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->name < b->name; });

    std::printf("# Content reference\n\n"
                "Every type a content file may name, with its fields in declaration order: the JSON "
                "each takes and the value a file that leaves it out gets. Written by "
                "`./run docs` from the field tables the loader itself uses; the file formats are in "
                "[content-formats.md](content-formats.md).\n\n");
    for (const engine::TypeInfo* t : types) {
        std::string k =
            t->createComponent ? (t->isBehaviour ? "Component (a behaviour: takes `enabled`)." : "Component.")
            : t->createAsset
                ? "Asset: a file of its own, `{\"type\": \"" + t->name + "\", \"fields\": {...}}`."
                : "Record (a value inside other fields).";
        std::printf("## %s\n\n%s", t->name.c_str(), (k + "\n\n").c_str());
        if (t->fields.empty()) {
            std::printf("No fields.\n\n");
            continue;
        }
        // Defaults from a fresh object of the type, where one can be made without a world.
        engine::Json defaults;
        // One of these three owners keeps the fresh object alive for this pass of the loop; the
        // raw pointer below only borrows from it.
        std::shared_ptr<void> record;
        std::unique_ptr<engine::Component> component;
        std::shared_ptr<engine::Asset> asset;
        const void* object = nullptr;
        if (t->createRecord)
            record = t->createRecord(), object = record.get();
        else if (t->createAsset)
            asset = t->createAsset(), object = t->fromAsset(asset.get());
        else if (t->createComponent)
            component = t->createComponent(), object = t->fromComponent(component.get());
        // A type with no factory leaves the pointer null, and its fields then get a blank default
        // cell.
        if (object) defaults = engine::WriteFields(*t, object);
        std::printf("| field | JSON | default |\n|---|---|---|\n");
        for (const engine::FieldInfo& f : t->fields) {
            // A required field shows "(required)" even when the fresh object holds a value for it,
            // since a file cannot leave it out.
            std::string d = f.required                  ? "(required)"
                            : defaults.contains(f.name) ? defaults[f.name].dump()
                                                        : "";
            // 77 characters plus the three dots make exactly 80, the longest default shown whole.
            if (d.size() > 80) d = d.substr(0, 77) + "..."; // long curves and lists: see the type's header
            std::printf("| `%s` | %s | %s |\n", f.name.c_str(), Cell(JsonKind(f.valueType())).c_str(),
                        d.empty() ? "" : ("`" + d + "`").c_str());
        }
        std::printf("\n");
    }
    return 0;
}
