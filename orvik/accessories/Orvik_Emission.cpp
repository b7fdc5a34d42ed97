#include "orvik/accessories/Orvik_Emission.h"

#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

#include <cmath>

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
    // Zero within a relative tolerance: a light faded to nothing leaves no glow.
    const bool dark =
        !light.isActiveAndEnabled() || std::fabs(intensity) <= 1e-6f * std::max(1.0f, std::fabs(intensity));
    if (dark) {
        targetColor = engine::Color{0, 0, 0, 0};
    } else {
        const float k = intensity * multiplier;
        if (noTexture) {
            const engine::Color& c = light.color;
            targetColor = engine::Color{c.r * k, c.g * k, c.b * k, c.a * k};
        } else {
            targetColor = engine::Color{k, k, k, k};
        }
        if (applyAlpha) targetColor.a = k;
    }
    engine::Material* m = material.get();
    if (!m || !std::isfinite(targetColor.r + targetColor.g + targetColor.b + targetColor.a)) return;
    // "_EmissionColor" is the material's own member, read and written directly every frame; any
    // other name is a table entry reached through the name.
    const bool member = shaderKeywordEmissionColor == "_EmissionColor";
    const engine::Color now = member ? m->emissionColor : m->GetColor(shaderKeywordEmissionColor);
    const float dr = now.r - targetColor.r, dg = now.g - targetColor.g, db = now.b - targetColor.b,
                da = now.a - targetColor.a;
    if (dr * dr + dg * dg + db * db + da * da < 1e-10f) return;
    if (member)
        m->emissionColor = targetColor; // finite: checked above
    else
        m->SetColor(shaderKeywordEmissionColor, targetColor);
}

void Orvik_Emission::DestroyMaterial() {
    material = nullptr;
}
