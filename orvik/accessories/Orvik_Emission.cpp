#include "orvik/accessories/Orvik_Emission.h"

#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

#include <cmath>
#include <cstring>
#include <string_view>

void Orvik_Emission::Describe(engine::Fields<Orvik_Emission>& f) {
    using E = Orvik_Emission;
    f.field("lightRenderer", &E::lightRenderer);
    f.field("materialIndex", &E::materialIndex);
    f.field("noTexture", &E::noTexture);
    f.field("applyAlpha", &E::applyAlpha);
    f.field("multiplier", &E::multiplier);
    f.field("emissiveColor", &E::emissiveColor);
    f.field("shaderKeywordEmissionEnable", &E::shaderKeywordEmissionEnable);
    f.field("shaderKeywordEmissionColor", &E::shaderKeywordEmissionColor);
    f.field("material", &E::material);
    f.field("targetColor", &E::targetColor);
    f.field("initialized", &E::initialized);
}

// Every failed check returns with initialized still false, so Emission tries again on its next
// call. This lets the renderer or its materials turn up late.
void Orvik_Emission::Initialize() {
    engine::MeshRenderer* renderer = lightRenderer.get();
    if (!renderer || materialIndex < 0) return;
    const auto& own = renderer->materials();
    if (static_cast<size_t>(materialIndex) >= own.size() || !own[size_t(materialIndex)]) return;
    engine::Material* m = own[size_t(materialIndex)].get();
    material = m;
    m->EnableKeyword("_EMISSION");
    initialized = true;
}

void Orvik_Emission::Emission(const engine::Light& light) {
    if (!initialized) {
        Initialize();
        return;
    }
    const float intensity = light.intensity;
    // Zero within a relative tolerance: a light faded to nothing leaves no glow, whatever its state
    // (so the light's enabled flags, on a line of their own, are read only for a lit one).
    const bool dark =
        std::fabs(intensity) <= 1e-6f * std::max(1.0f, std::fabs(intensity)) || !light.isActiveAndEnabled();
    engine::Color target{0, 0, 0, 0};
    if (!dark) {
        const float k = intensity * multiplier;
        if (noTexture) {
            const engine::Color& c = light.color;
            target = engine::Color{c.r * k, c.g * k, c.b * k, c.a * k};
        } else {
            target = engine::Color{k, k, k, k};
        }
        if (applyAlpha) target.a = k;
    }
    targetColor = target;
    engine::Material* m = material.get();
    if (!m || !std::isfinite(target.r + target.g + target.b + target.a)) return;
    // "_EmissionColor" is the material's own member, read and written directly every frame; any
    // other name is a table entry reached through the name.
    constexpr std::string_view kMember = "_EmissionColor";
    const std::string_view name = shaderKeywordEmissionColor;
    const bool member =
        name.size() == kMember.size() && std::memcmp(name.data(), kMember.data(), kMember.size()) == 0;
    const engine::Color now = member ? m->emissionColor : m->GetColor(name);
    const float dr = now.r - target.r, dg = now.g - target.g, db = now.b - target.b, da = now.a - target.a;
    if (dr * dr + dg * dg + db * db + da * da < 1e-10f) return;
    if (member)
        m->emissionColor = target; // finite: checked above
    else
        m->SetColor(name, target);
}

void Orvik_Emission::DestroyMaterial() {
    material = nullptr;
}
