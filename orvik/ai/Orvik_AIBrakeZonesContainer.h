#pragma once
// The brake zones of a course. On creation it moves every listed zone to the "Ignore Raycast"
// layer, so obstacle rays and ground checks look through the zones' colliders.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_AIBrakeZone;

class Orvik_AIBrakeZonesContainer : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_AIBrakeZonesContainer"; }
    static void Describe(engine::Fields<Orvik_AIBrakeZonesContainer>& f);

    std::vector<engine::Ref<Orvik_AIBrakeZone>> brakeZones;

protected:
    void OnCreate() override;
};
