#pragma once
// JSON of plain records by field name, from their Describe tables (loadouts, stored statistics).
//
//   std::string text = engine::ToJson(loadout);         // {"paint": [1, 0, 0, 1], "spoiler": 2, …}
//   if (!engine::FromJson(loadout, text)) …             // unparsable: loadout unchanged
//
// Writing: members in declaration order; floats in the fewest digits that read back to the same
// 32-bit value (0.1f is 0.1, -0.0f is -0.0); quaternions as {"x","y","z","w"}; enums by name.
// Non-finite floats and doubles are written as null.
//
// Reading is forgiving, member by member: a missing member keeps its current value; a member of
// the wrong type, an integer out of the member's range (never truncated), a non-finite or
// out-of-range number, an unknown enum name, and unknown members are skipped (the member keeps its
// value). Lists are read whole or not at all. Text that is not a JSON object leaves the record
// unchanged and returns false. References to scene objects are written as null and never read.
#include "engine/assets/Reflection.h"
#include "engine/assets/ValueJson.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// The record as a JSON object (declaration order).
Json RecordToJsonValue(const TypeInfo& info, const void* record);
/// Reads members of a JSON object into the record; false (record unchanged) when `json` is not
/// an object. Skipped members are described in `skipped` when given ("/mass: expected a number…").
bool RecordFromJsonValue(const TypeInfo& info, void* record, const Json& json,
                         std::vector<std::string>* skipped = nullptr);
/// The same from text; false (record unchanged) for text that does not parse as a JSON object.
bool RecordFromJsonText(const TypeInfo& info, void* record, std::string_view text,
                        std::vector<std::string>* skipped = nullptr);

/// Compact JSON text of a record (`indent` >= 0 pretty-prints).
template <class T> std::string ToJson(const T& record, int indent = -1) {
    return RecordToJsonValue(TypeInfoOf<T>(), &record).dump(indent);
}

template <class T>
bool FromJson(T& record, std::string_view text, std::vector<std::string>* skipped = nullptr) {
    return RecordFromJsonText(TypeInfoOf<T>(), &record, text, skipped);
}

} // namespace engine
