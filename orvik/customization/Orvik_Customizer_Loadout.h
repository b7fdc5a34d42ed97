#pragma once
// The loadout of one vehicle: which appearance items and upgrade levels are chosen, plus the tuning
// record. The customizer owns it, stores it as one JSON object under its saveFileName and replaces
// it wholesale on load and delete; managers copy their state into it with UpdateLoadout.
//
// Stored form: the members below by name in declaration order; ints as JSON integers, floats as
// the shortest text that reads back to the same 32-bit value, colours as {"r","g","b","a"},
// customizationData as a nested object of its own fields. Nothing else is written.
#include "orvik/customization/Orvik_CustomizationData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Component;
}

struct Orvik_Customizer_Loadout {
    engine::Color paint = Orvik_UnsetPaint; ///< (1, 1, 1, 0): no paint chosen
    int32_t spoiler = -1;
    int32_t siren = -1;
    int32_t wheel = -1; ///< -1: the vehicle's own wheels
    int32_t engineLevel = 0;
    int32_t handlingLevel = 0;
    int32_t brakeLevel = 0;
    int32_t speedLevel = 0;
    int32_t decalIndexFront = -1;
    int32_t decalIndexBack = -1;
    int32_t decalIndexLeft = -1;
    int32_t decalIndexRight = -1;
    int32_t neonIndex = -1;
    /// Shared with the tuning manager once it has reported (one record for both).
    std::shared_ptr<Orvik_CustomizationData> customizationData = std::make_shared<Orvik_CustomizationData>();

    /// Copies the state of one of the eight managers into the loadout; any other component, and
    /// none, change nothing.
    void UpdateLoadout(engine::Component* component);

    /// The stored JSON text.
    std::string ToJson() const;
    /// Parses stored text. Rejects text that is not one JSON object, members of the wrong type or
    /// range, unknown members and non-finite numbers; missing members keep their fresh values.
    /// On failure returns false with `error` saying what and where, and leaves `out` unchanged.
    static bool FromJson(std::string_view text, Orvik_Customizer_Loadout& out, std::string& error);
};
