#pragma once
// A place where AI drivers slow down: within `distance` of it a faster AI brakes fully. The zone is
// found through a collider on its object (usually a small trigger sphere).
#include "engine/core/Component.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}

class Orvik_AIBrakeZone : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_AIBrakeZone"; }
    static void Describe(engine::Fields<Orvik_AIBrakeZone>& f);

    float targetSpeed = 50.0f; ///< km/h, speed cap inside the zone
    float distance = 100.0f;   ///< m, reach of the zone around its position

    /// Every enabled zone on an active object, of every world, in the order they were enabled:
    /// what the drivers' searches look through instead of every object of the world.
    static const std::vector<Orvik_AIBrakeZone*>& Enabled();
    ~Orvik_AIBrakeZone() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};
