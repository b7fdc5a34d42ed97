#pragma once
// The ordered waypoints of an AI course, a closed loop: after the last comes the first again.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_Waypoint;

class Orvik_AIWaypointsContainer : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_AIWaypointsContainer"; }
    static void Describe(engine::Fields<Orvik_AIWaypointsContainer>& f);

    std::vector<engine::Ref<Orvik_Waypoint>> waypoints; ///< in driving order

    /// Refills `waypoints` with every Orvik_Waypoint among the children (inactive ones included) in
    /// hierarchy order.
    void GetAllWaypoints();
};
