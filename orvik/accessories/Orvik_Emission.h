#pragma once
// One emissive material that glows with a vehicle light: a lamp lens, a tail-light strip. The
// light hands itself over each frame; the record turns the light's intensity (times `multiplier`)
// into the material's emission colour, white or tinted by the light's colour.
//
// The record takes the renderer's own copy of the material on its first update, so other cars
// sharing the material do not glow with this one; that first update changes no colour.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <string>

namespace engine {
class Light;
class Material;
class MeshRenderer;
} // namespace engine

class Orvik_Emission {
public:
    // Listed for content and tools in their authored order (Describe); in memory the ones each frame
    // reads come first, within one or two cache lines.
    float multiplier = 1.0f;                ///< glow per unit of light intensity
    bool noTexture = false;                 ///< tint the glow with the light's colour (false: white)
    bool applyAlpha = false;                ///< the glow's alpha = intensity × multiplier
    bool initialized = false;               ///< `material` has been taken
    engine::Ref<engine::Material> material; ///< the renderer's own copy, taken at initialisation
    engine::Color targetColor{0, 0, 0, 0};  ///< last computed glow
    std::string shaderKeywordEmissionColor = "_EmissionColor"; ///< colour that receives the glow
    // Read at initialisation only.
    engine::Ref<engine::MeshRenderer> lightRenderer;       ///< renderer whose material glows with the light
    int32_t materialIndex = 0;                             ///< which of the renderer's materials
    engine::Color emissiveColor{1, 1, 1, 1};               ///< authored colour; not read at run time
    std::string shaderKeywordEmissionEnable = "_EMISSION"; ///< name only: the switch is "_EMISSION"

    /// Per frame: the first call only initialises; later calls set the glow from the light.
    void Emission(const engine::Light& light);
    /// Takes the material when the renderer has one at `materialIndex`; else stays uninitialised.
    void Initialize();
    /// Drops this record's hold on the material copy.
    void DestroyMaterial();

    static void Describe(engine::Fields<Orvik_Emission>& f);
};
