/*
 * Puts a material on the holder's decal projector. SetDecal gets it from Projector, which searches
 * inactive children too and repeats the search while none is cached; without a projector nothing
 * happens.
 */
#include "orvik/customization/Orvik_Customizer_Decal.h"

#include "engine/assets/Reflection.h"
#include "engine/render/DecalProjector.h"

void Orvik_Customizer_Decal::Describe(engine::Fields<Orvik_Customizer_Decal>& f) {
    f.field("decalRenderer", &Orvik_Customizer_Decal::decalRenderer);
}

engine::DecalProjector* Orvik_Customizer_Decal::Projector() {
    if (!decalRenderer) decalRenderer = GetComponentInChildren<engine::DecalProjector>(true);
    return decalRenderer.get();
}

void Orvik_Customizer_Decal::SetDecal(const std::shared_ptr<engine::Material>& material) {
    if (engine::DecalProjector* p = Projector()) p->material = material;
}
