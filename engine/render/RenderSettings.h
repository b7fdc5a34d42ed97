#pragma once
// Scene-wide look: ambient light, sky gradient, fog, and the quality level. One set per process;
// a start-up hook restores the defaults at each start of play.
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class Light;

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    // --- ambient ---
    Color ambientSky{0.50f, 0.58f, 0.70f, 1};    ///< light from above
    Color ambientGround{0.28f, 0.26f, 0.22f, 1}; ///< light from below
    float ambientIntensity = 1.0f;

    // --- sky (gradient by view height; a sun disc toward the sun light) ---
    Color skyZenith{0.22f, 0.42f, 0.78f, 1};
    Color skyHorizon{0.72f, 0.82f, 0.92f, 1};
    Color skyGround{0.36f, 0.36f, 0.34f, 1};
    /// The light the sky's sun disc follows; empty = the first directional light.
    Ref<Light> sun;

    // --- fog ---
    bool fog = true;
    FogMode fogMode = FogMode::Exponential;
    Color fogColor{0.70f, 0.78f, 0.86f, 1};
    float fogDensity = 0.004f;      ///< exponential modes, 1/m
    float fogStartDistance = 50.0f; ///< linear mode, metres
    float fogEndDistance = 400.0f;  ///< linear mode, metres

    // --- shadows ---
    float shadowDistance = 80.0f; ///< metres from the camera that receive sun shadows

    static RenderSettings& current();
    static void Reset();
};

/// Quality levels 0 (fastest) … 5 (best). Levels 0–1 draw no shadows and one per-pixel light;
/// 2–3 a 1024² shadow map; 4–5 a 2048² map with wider filtering and more per-pixel lights.
struct QualityLevel {
    int level = 3;
    bool shadows = true;
    int shadowMapSize = 1024;
    int shadowFilterTaps = 2; ///< PCF half-width: (2n+1)² taps
    int pixelLightCount = 4;  ///< point/spot lights per object evaluated per pixel
    float lodBias = 1.0f;
    static QualityLevel For(int level);
};

} // namespace engine
