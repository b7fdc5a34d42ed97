#include "orvik/multiplayer/Orvik_Prop.h"

#include "engine/core/Layers.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "orvik/foundation/Orvik_Settings.h"

void Orvik_Prop::Describe(engine::Fields<Orvik_Prop>& f) {
    f.field("destroyAfterCollision", &Orvik_Prop::destroyAfterCollision);
}

namespace {

/// The layer of that name; one of the free user layers is given the name when none has it.
int LayerNamed(const std::string& name) {
    int layer = engine::Layers::NameToLayer(name);
    for (int i = 8; layer < 0 && i < engine::Layers::kCount; ++i)
        if (engine::Layers::LayerToName(i).empty() && engine::Layers::SetLayerName(i, name)) layer = i;
    return layer;
}

} // namespace

void Orvik_Prop::OnEnable() {
    if (const Orvik_Settings* s = Settings(); s && s->setLayers && !s->PropLayer.empty())
        if (const int layer = LayerNamed(s->PropLayer); layer >= 0) sceneObject().setLayer(layer);
    // Asleep until hit: a prop standing on the track costs the solver nothing.
    if (auto* body = GetComponent<engine::RigidBody>()) body->Sleep();
}

void Orvik_Prop::OnContactBegin(const engine::Collision& collision) {
    if (destroyAfterCollision <= 0 || doomed_) return;
    if (collision.impulse.magnitude() < kHardImpact) return;
    doomed_ = true;
    engine::Object::Destroy(&sceneObject(), destroyAfterCollision);
}
