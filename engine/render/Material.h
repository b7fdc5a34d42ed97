#pragma once
// Materials: a shader kind plus named properties. The common properties are plain members that
// content files set by name ("_Color" is `color`, "_EmissionColor" is `emissionColor`,
// "_Smoothness", "_Metallic"); any other colour, float or texture property lives in a table.
// Keywords ("_EMISSION") switch features on. Materials are assets shared by many renderers;
// Clone() makes the per-renderer instance copy.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"
#include "engine/render/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ShaderKind {
    Lit,         ///< lit by the lights, casts and receives shadows
    Unlit,       ///< colour × texture × vertex colour, no lighting
    Transparent, ///< lit, alpha-blended, drawn back to front after opaque work
    Additive,    ///< unlit, added onto what is behind (glows, flares, sparks)
};

template <> struct EnumNames<ShaderKind> {
    static constexpr const char* names[] = {"Lit", "Unlit", "Transparent", "Additive"};
};

class Material : public Asset {
public:
    explicit Material(ShaderKind kind = ShaderKind::Lit, std::string name = "Material");
    /// A copy with every property; named "<name> (Instance)".
    std::shared_ptr<Material> Clone() const;

    ShaderKind shader = ShaderKind::Lit;
    Color color{1, 1, 1, 1};         ///< "_Color": tint, alpha for transparent kinds
    Color emissionColor{0, 0, 0, 1}; ///< "_EmissionColor": added light, drawn when "_EMISSION" is on
    float smoothness = 0.3f;         ///< "_Smoothness" 0..1: highlight size and strength
    float metallic = 0.0f;           ///< "_Metallic" 0..1: tints highlights by the colour
    Vector2 mainTextureScale{1, 1};  ///< UV multiplier of "_MainTex"
    /// Draw order bucket: lower first. -1 means by shader kind (opaque 2000, blended 3000).
    int renderQueue = -1;
    std::vector<std::string> keywords;    ///< enabled keywords
    std::shared_ptr<Texture> mainTexture; ///< "_MainTex"; null = white

    // --- named properties ---
    /// Sets (or adds) a colour property. Non-finite channels are refused with a warning.
    void SetColor(std::string_view name, Color value);
    /// The property's value; opaque black (with a warning once) when the material lacks it.
    Color GetColor(std::string_view name) const;
    void SetFloat(std::string_view name, float value); ///< non-finite values refused
    float GetFloat(std::string_view name) const;       ///< 0 when missing
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    /// True for any colour, float or texture property the material has.
    bool HasProperty(std::string_view name) const;

    // --- keywords ---
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;

    int effectiveRenderQueue() const;
    bool blended() const { return shader == ShaderKind::Transparent || shader == ShaderKind::Additive; }

    static void Describe(Fields<Material>& f);

private:
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    mutable bool warnedMissing_ = false;
};

} // namespace engine
