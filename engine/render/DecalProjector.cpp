/*
 * Keeps a decal listed in the render registry from activation until deactivation or destruction,
 * and on activation settles which material it uses.
 */
#include "engine/render/DecalProjector.h"

#include "engine/render/RenderRegistry.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(DecalProjector)

void DecalProjector::Describe(Fields<DecalProjector>& f) {
    f.field("material", &DecalProjector::materialAsset);
    f.field("size", &DecalProjector::size);
    f.field("fadeFactor", &DecalProjector::fadeFactor);
}

DecalProjector::~DecalProjector() {
    RenderRegistry::remove(RenderRegistry::get().decals, this);
}
void DecalProjector::internalActivate() {
    // A material that is already set wins; the asset's is taken only when there is none.
    if (!material && materialAsset.asset) material = materialAsset.asset;
    RenderRegistry::add(RenderRegistry::get().decals, this);
}
void DecalProjector::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().decals, this);
}

} // namespace engine
