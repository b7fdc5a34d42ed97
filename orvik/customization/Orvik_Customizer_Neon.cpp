/*
 * Puts a material on the underglow's projector, which is looked up on first use and kept; while
 * none is found the material is dropped and the next call searches again.
 */
#include "orvik/customization/Orvik_Customizer_Neon.h"

#include "engine/assets/Reflection.h"
#include "engine/render/DecalProjector.h"

void Orvik_Customizer_Neon::Describe(engine::Fields<Orvik_Customizer_Neon>& f) {
    f.field("neonRenderer", &Orvik_Customizer_Neon::neonRenderer);
}

engine::DecalProjector* Orvik_Customizer_Neon::Projector() {
    if (!neonRenderer) neonRenderer = GetComponentInChildren<engine::DecalProjector>(true);
    return neonRenderer.get();
}

void Orvik_Customizer_Neon::SetNeonMaterial(const std::shared_ptr<engine::Material>& material) {
    if (engine::DecalProjector* p = Projector()) p->material = material;
}
