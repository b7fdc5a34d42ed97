/*
 * Lists a flare in the shared RenderRegistry while it is active and exposes its tunable fields to
 * reflection.
 */
#include "engine/render/LensFlare.h"

#include "engine/render/RenderRegistry.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(LensFlare)

void LensFlare::Describe(Fields<LensFlare>& f) {
    f.field("brightness", &LensFlare::brightness);
    f.field("color", &LensFlare::color);
    f.field("fadeSpeed", &LensFlare::fadeSpeed);
}

// Repeats the removal so that a flare destroyed while active leaves no dangling pointer in the
// registry.
LensFlare::~LensFlare() {
    RenderRegistry::remove(RenderRegistry::get().flares, this);
}
void LensFlare::internalActivate() {
    RenderRegistry::add(RenderRegistry::get().flares, this);
}
void LensFlare::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().flares, this);
}

} // namespace engine
