/*
 * Keeps a material's properties and resolves them by name. Setters and getters first compare the
 * name with the built-in ones, which live in plain members, and then fall back to a table per
 * value type, so direct member access and named access see the same value. Cloning copies both
 * stores, and the draw order falls back to the shader kind when no explicit queue is set.
 */
#include "engine/render/Material.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_ASSET(Material)

void Material::Describe(Fields<Material>& f) {
    f.field("shader", &Material::shader);
    f.field("color", &Material::color);
    f.field("emissionColor", &Material::emissionColor);
    f.field("smoothness", &Material::smoothness);
    f.field("metallic", &Material::metallic);
    f.field("mainTextureScale", &Material::mainTextureScale);
    f.field("renderQueue", &Material::renderQueue);
    f.field("keywords", &Material::keywords);
}

Material::Material(ShaderKind kind, std::string name) : shader(kind) {
    name_ = std::move(name);
}

std::shared_ptr<Material> Material::Clone() const {
    // From the object pool, next to the renderer that asked for its own copy.
    auto m = std::allocate_shared<Material>(ObjectPoolAllocator<Material>(), shader, name_ + " (Instance)");
    // Copied member by member, so a property added to the class must be added here too. The tables
    // are duplicated, but textures are shared pointers: both materials still refer to the same
    // texture objects.
    m->color = color;
    m->emissionColor = emissionColor;
    m->smoothness = smoothness;
    m->metallic = metallic;
    m->mainTextureScale = mainTextureScale;
    m->renderQueue = renderQueue;
    m->keywords = keywords;
    m->mainTexture = mainTexture;
    m->colors_ = colors_;
    m->floats_ = floats_;
    m->textures_ = textures_;
    return m;
}

namespace {
bool finite(Color c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
} // namespace

void Material::SetColor(std::string_view name, Color value) {
    if (!finite(value)) {
        LogWarning("Material '" + name_ + "': refused a non-finite colour for " + std::string(name));
        return;
    }
    // Table lookups take the string_view directly because the maps use std::less<>; a std::string
    // key is built only when a new entry is inserted.
    if (name == "_Color")
        color = value;
    else if (name == "_EmissionColor")
        emissionColor = value;
    else if (auto it = colors_.find(name); it != colors_.end())
        it->second = value;
    else
        colors_.emplace(std::string(name), value);
}

Color Material::GetColor(std::string_view name) const {
    if (name == "_Color") return color;
    if (name == "_EmissionColor") return emissionColor;
    if (auto it = colors_.find(name); it != colors_.end()) return it->second;
    // One flag covers all names: after a miss on "_A", a later miss on "_B" returns black
    // silently. It is mutable so that this const getter can set it.
    if (!warnedMissing_) {
        warnedMissing_ = true;
        LogWarning("Material '" + name_ + "' has no colour property " + std::string(name));
    }
    return Color{0, 0, 0, 1};
}

void Material::SetFloat(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        LogWarning("Material '" + name_ + "': refused a non-finite value for " + std::string(name));
        return;
    }
    // Two names share one member: setting "_Glossiness" to 0.8 makes "_Smoothness" read 0.8.
    // Values are not clamped.
    if (name == "_Smoothness" || name == "_Glossiness")
        smoothness = value;
    else if (name == "_Metallic")
        metallic = value;
    else if (auto it = floats_.find(name); it != floats_.end())
        it->second = value;
    else
        floats_.emplace(std::string(name), value);
}

float Material::GetFloat(std::string_view name) const {
    if (name == "_Smoothness" || name == "_Glossiness") return smoothness;
    if (name == "_Metallic") return metallic;
    // A missing float gives 0 without a warning, so only HasProperty tells it from a stored 0.
    auto it = floats_.find(name);
    return it != floats_.end() ? it->second : 0.0f;
}

// A null texture is stored like any other, so its table entry remains and HasProperty still
// reports it.
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    if (name == "_MainTex")
        mainTexture = std::move(texture);
    else if (auto it = textures_.find(name); it != textures_.end())
        it->second = std::move(texture);
    else
        textures_.emplace(std::string(name), std::move(texture));
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    if (name == "_MainTex") return mainTexture;
    auto it = textures_.find(name);
    return it != textures_.end() ? it->second : nullptr;
}

bool Material::HasProperty(std::string_view name) const {
    static constexpr std::string_view builtIn[] = {"_Color",      "_EmissionColor", "_Smoothness",
                                                   "_Glossiness", "_Metallic",      "_MainTex"};
    // Built-in names count as present even while mainTexture is null.
    for (auto b : builtIn)
        if (name == b) return true;
    return colors_.count(name) || floats_.count(name) || textures_.count(name);
}

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) keywords.emplace_back(keyword);
}
void Material::DisableKeyword(std::string_view keyword) {
    // Erases every copy, since the public keywords list can be filled without EnableKeyword's
    // duplicate check.
    keywords.erase(std::remove(keywords.begin(), keywords.end(), keyword), keywords.end());
}
bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

int Material::effectiveRenderQueue() const {
    // Any negative value selects the default, while 0 is a valid explicit queue: -1 on an Additive
    // material gives 3000, but 2500 stays 2500.
    if (renderQueue >= 0) return renderQueue;
    return blended() ? 3000 : 2000;
}

} // namespace engine
