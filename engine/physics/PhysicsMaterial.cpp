/*
 * Reduces a pair of surface materials to the single friction and single restitution a contact
 * uses, with built-in default values standing in for a null material. Describe lists the fields
 * for the asset reflection.
 */
#include "engine/physics/PhysicsMaterial.h"

#include <algorithm>

namespace engine {

namespace {
float Combine(float a, float b, PhysicsMaterialCombine m) {
    switch (m) {
    case PhysicsMaterialCombine::Average:
        return (a + b) * 0.5f;
    case PhysicsMaterialCombine::Minimum:
        return std::min(a, b);
    case PhysicsMaterialCombine::Multiply:
        return a * b;
    case PhysicsMaterialCombine::Maximum:
        return std::max(a, b);
    }
    return (a + b) * 0.5f;
}
const PhysicsMaterial& Default() {
    static const PhysicsMaterial m;
    return m;
}
} // namespace

float PhysicsMaterial::CombinedFriction(const PhysicsMaterial* a, const PhysicsMaterial* b) {
    const PhysicsMaterial& x = a ? *a : Default();
    const PhysicsMaterial& y = b ? *b : Default();
    // The larger enum value decides the mode: 0.6 with Average against 0.2 with Minimum picks
    // Minimum and gives 0.2. Friction has a lower bound only, so values above 1 pass through.
    return std::max(
        0.0f, Combine(x.dynamicFriction, y.dynamicFriction, std::max(x.frictionCombine, y.frictionCombine)));
}

float PhysicsMaterial::CombinedBounciness(const PhysicsMaterial* a, const PhysicsMaterial* b) {
    const PhysicsMaterial& x = a ? *a : Default();
    const PhysicsMaterial& y = b ? *b : Default();
    // Unlike friction, the result is held to 0..1, so no combination returns more speed than came
    // in.
    return std::clamp(Combine(x.bounciness, y.bounciness, std::max(x.bounceCombine, y.bounceCombine)), 0.0f,
                      1.0f);
}

void PhysicsMaterial::Describe(Fields<PhysicsMaterial>& f) {
    f.field("dynamicFriction", &PhysicsMaterial::dynamicFriction);
    f.field("staticFriction", &PhysicsMaterial::staticFriction);
    f.field("bounciness", &PhysicsMaterial::bounciness);
    f.field("frictionCombine", &PhysicsMaterial::frictionCombine);
    f.field("bounceCombine", &PhysicsMaterial::bounceCombine);
}

} // namespace engine
