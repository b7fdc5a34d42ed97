#pragma once
// The 32 named layers and layer masks. Layer 0 is "Default" and 2 "Ignore Raycast"; the settings
// can name the others at start-up.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
    uint32_t value = 0xFFFFFFFFu;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t bits) : value(bits) {}
    static constexpr LayerMask Everything() { return LayerMask(0xFFFFFFFFu); }
    static constexpr LayerMask Nothing() { return LayerMask(0u); }
    constexpr bool contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }

    /// Mask of the named layers; unknown names are ignored.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

class Layers {
public:
    static constexpr int kCount = 32;
    /// Layer number of a name, -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    /// Name of a layer number, "" when unnamed or out of range.
    static std::string LayerToName(int layer);
    /// Names a layer (1..31 except the built-in ones); returns false when out of range.
    static bool SetLayerName(int layer, std::string name);
    /// Restores the built-in table (start-up hook).
    static void Reset();
};

} // namespace engine
