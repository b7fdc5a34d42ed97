/*
 * Converts records described by a TypeInfo to and from JSON; the text reader parses, then hands
 * over to the value reader, which collects field problems instead of failing on them.
 */
#include "engine/assets/RecordJson.h"

namespace engine {

Json RecordToJsonValue(const TypeInfo& info, const void* record) {
    return WriteFields(info, record);
}

bool RecordFromJsonValue(const TypeInfo& info, void* record, const Json& json,
                         std::vector<std::string>* skipped) {
    // The only case that returns false, and it adds nothing to skipped; field problems still
    // return true.
    if (!json.is_object()) return false;
    std::vector<ContentError> problems;
    ReadContext ctx;
    ctx.mode = ReadMode::Tolerant;
    ctx.errors = &problems;
    JsonPath path;
    ReadFields(info, json, record, ctx, path);
    if (skipped)
        for (const ContentError& p : problems) skipped->push_back(p.jsonPath + ": " + p.message);
    return true;
}

bool RecordFromJsonText(const TypeInfo& info, void* record, std::string_view text,
                        std::vector<std::string>* skipped) {
    Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        if (skipped) skipped->push_back("/: not valid JSON");
        return false;
    }
    // Tested here too because the value reader rejects a non-object without a message; the text
    // "[1]" reports "got array".
    if (!json.is_object()) {
        if (skipped) skipped->push_back(std::string("/: expected an object, got ") + json.type_name());
        return false;
    }
    return RecordFromJsonValue(info, record, json, skipped);
}

} // namespace engine
