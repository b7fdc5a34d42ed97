/*
 * Lists a light in the shared RenderRegistry from activation to deactivation, and exposes its
 * settings to reflection by field name.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderRegistry.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(Light)

void Light::Describe(Fields<Light>& f) {
    f.field("type", &Light::type);
    f.field("color", &Light::color);
    f.field("intensity", &Light::intensity);
    f.field("range", &Light::range);
    f.field("spotAngle", &Light::spotAngle);
    f.field("renderMode", &Light::renderMode);
    f.field("shadows", &Light::shadows);
    f.field("shadowStrength", &Light::shadowStrength);
    f.field("cullingMask", &Light::cullingMask);
}

// The registry is given a raw pointer, so it has to be withdrawn here too, in case the light is
// destroyed without being deactivated first.
Light::~Light() {
    RenderRegistry::remove(RenderRegistry::get().lights, this);
}
void Light::internalActivate() {
    RenderRegistry::add(RenderRegistry::get().lights, this);
}
void Light::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().lights, this);
}

} // namespace engine
