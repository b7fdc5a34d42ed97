/*
 * Keeps one process-wide table of layer names and builds masks from it. Lookups, renaming and
 * Reset all go through table(), with no locking, and a startup hook restores the built-in names.
 */
#include "engine/core/Layers.h"

#include "engine/core/StartupHooks.h"

#include <array>

namespace engine {
namespace {

constexpr int kDefaultLayer = 0;
constexpr int kIgnoreRaycastLayer = 2;

// A function-local static is built on first use, so lookups work even before the startup hook has
// run.
std::array<std::string, Layers::kCount>& table() {
    static std::array<std::string, Layers::kCount> names = [] {
        std::array<std::string, Layers::kCount> t;
        t[kDefaultLayer] = "Default";
        t[kIgnoreRaycastLayer] = "Ignore Raycast";
        return t;
    }();
    return names;
}

bool isBuiltIn(int layer) {
    return layer == kDefaultLayer || layer == kIgnoreRaycastLayer;
}

} // namespace

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t bits = 0;
    for (std::string_view name : names) {
        int layer = Layers::NameToLayer(name);
        // "Default" and "Ignore Raycast" together give 1 | 4 = 5.
        if (layer >= 0) bits |= 1u << layer;
    }
    return LayerMask(bits);
}

int Layers::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match one of them. With
    // duplicate names the lowest layer wins.
    if (name.empty()) return -1;
    const auto& t = table();
    for (int i = 0; i < kCount; ++i)
        if (t[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return table()[layer];
}

bool Layers::SetLayerName(int layer, std::string name) {
    if (layer < 1 || layer >= kCount || isBuiltIn(layer)) return false;
    table()[layer] = std::move(name);
    return true;
}

void Layers::Reset() {
    auto& t = table();
    for (auto& n : t) n.clear();
    t[kDefaultLayer] = "Default";
    t[kIgnoreRaycastLayer] = "Ignore Raycast";
}

ORVIK_STARTUP_HOOK(ResetLayerNames) {
    Layers::Reset();
}

} // namespace engine
