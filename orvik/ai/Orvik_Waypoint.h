#pragma once
// One point of an AI course: the speed to hold when arriving and how close counts as reached.
#include "engine/core/Component.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Waypoint : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_Waypoint"; }
    static void Describe(engine::Fields<Orvik_Waypoint>& f);

    float targetSpeed = 240.0f; ///< km/h, speed to hold when near it
    float radius = 20.0f;       ///< m, capture radius: closer than this counts as reached
};
