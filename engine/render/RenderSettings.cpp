/*
 * Keeps the process-wide settings and component registry in function-local statics, built on first
 * use, and turns a quality level into concrete limits.
 */
#include "engine/render/RenderSettings.h"

#include "engine/core/StartupHooks.h"
#include "engine/render/RenderRegistry.h"

#include <algorithm>

namespace engine {

RenderSettings& RenderSettings::current() {
    static RenderSettings settings;
    return settings;
}

void RenderSettings::Reset() {
    // Assigns over the one object, so references from current() stay valid.
    current() = RenderSettings{};
}

ORVIK_STARTUP_HOOK(ResetRenderSettings) {
    RenderSettings::Reset();
}

QualityLevel QualityLevel::For(int level) {
    QualityLevel q;
    // Keeps the table lookups in range: level 9 becomes 5, with lodBias 0.5 + 0.25 * 5 = 1.75.
    q.level = std::clamp(level, 0, 5);
    static constexpr int mapSize[] = {0, 0, 1024, 1024, 2048, 2048};
    static constexpr int taps[] = {0, 0, 1, 1, 1, 2};
    static constexpr int pixelLights[] = {1, 1, 2, 4, 6, 8};
    q.shadows = q.level >= 2;
    q.shadowMapSize = mapSize[q.level];
    q.shadowFilterTaps = taps[q.level];
    q.pixelLightCount = pixelLights[q.level];
    q.lodBias = 0.5f + 0.25f * q.level;
    return q;
}

RenderRegistry& RenderRegistry::get() {
    static RenderRegistry registry;
    return registry;
}

} // namespace engine
