/*
 * Looks up the layer name on each enable and writes its number to the object and, if asked, its
 * direct children; fields changed or children added while it is enabled have no effect here until
 * the next enable.
 */
#include "orvik/accessories/Orvik_SetLayer.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/core/Layers.h"

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_SetLayer)

void Orvik_SetLayer::Describe(engine::Fields<Orvik_SetLayer>& f) {
    f.field("layer", &Orvik_SetLayer::layer);
    f.field("setChildren", &Orvik_SetLayer::setChildren);
}

void Orvik_SetLayer::OnEnable() {
    const int number = engine::Layers::NameToLayer(layer);
    if (number < 0) return;
    sceneObject().setLayer(number);
    if (!setChildren) return;
    engine::Transform& t = transform();
    for (int i = 0; i < t.childCount(); ++i)
        if (engine::Transform* c = t.GetChild(i)) c->sceneObject().setLayer(number);
}
