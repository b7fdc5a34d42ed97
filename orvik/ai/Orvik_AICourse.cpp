// The AI course companions: waypoints, their container, brake zones and theirs.
#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/core/EnabledList.h"
#include "engine/core/Layers.h"
#include "orvik/ai/Orvik_AIBrakeZone.h"
#include "orvik/ai/Orvik_AIBrakeZonesContainer.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/ai/Orvik_Waypoint.h"

#include <algorithm>

// Registers the four course components and exposes their tunable fields by name. Brake zones share
// one per-type list, which they join when enabled and which Enabled() hands out. The containers
// only hold references: one refills its waypoints from its children on request, the other changes
// its listed zones' layer once, on creation.
ORVIK_REGISTER_COMPONENT(Orvik_Waypoint)
ORVIK_REGISTER_COMPONENT(Orvik_AIWaypointsContainer)
ORVIK_REGISTER_COMPONENT(Orvik_AIBrakeZone)
ORVIK_REGISTER_COMPONENT(Orvik_AIBrakeZonesContainer)

void Orvik_Waypoint::Describe(engine::Fields<Orvik_Waypoint>& f) {
    f.field("targetSpeed", &Orvik_Waypoint::targetSpeed);
    f.field("radius", &Orvik_Waypoint::radius);
}

void Orvik_AIWaypointsContainer::Describe(engine::Fields<Orvik_AIWaypointsContainer>& f) {
    f.field("waypoints", &Orvik_AIWaypointsContainer::waypoints);
}

// Clearing first makes a repeat call rebuild the list instead of appending duplicates; hand-added
// waypoints from outside this hierarchy are dropped.
void Orvik_AIWaypointsContainer::GetAllWaypoints() {
    waypoints.clear();
    for (Orvik_Waypoint* w : sceneObject().GetComponentsInChildren<Orvik_Waypoint>(true))
        waypoints.emplace_back(w);
}

void Orvik_AIBrakeZone::Describe(engine::Fields<Orvik_AIBrakeZone>& f) {
    f.field("targetSpeed", &Orvik_AIBrakeZone::targetSpeed);
    f.field("distance", &Orvik_AIBrakeZone::distance);
}

const std::vector<Orvik_AIBrakeZone*>& Orvik_AIBrakeZone::Enabled() {
    return engine::EnabledList<Orvik_AIBrakeZone>::All();
}

// Leaves here as well as in OnDisable, so the list keeps no pointer to a destroyed zone; Leave
// must therefore tolerate a zone already gone.
Orvik_AIBrakeZone::~Orvik_AIBrakeZone() {
    engine::EnabledList<Orvik_AIBrakeZone>::Leave(this);
}

void Orvik_AIBrakeZone::OnEnable() {
    engine::EnabledList<Orvik_AIBrakeZone>::Join(this);
}

void Orvik_AIBrakeZone::OnDisable() {
    engine::EnabledList<Orvik_AIBrakeZone>::Leave(this);
}

void Orvik_AIBrakeZonesContainer::Describe(engine::Fields<Orvik_AIBrakeZonesContainer>& f) {
    f.field("brakeZones", &Orvik_AIBrakeZonesContainer::brakeZones);
}

void Orvik_AIBrakeZonesContainer::OnCreate() {
    const int layer = engine::Layers::NameToLayer("Ignore Raycast");
    // Without a layer of that name the zones keep theirs.
    if (layer < 0) return;
    // Empty references are skipped.
    for (auto& zone : brakeZones)
        if (zone) zone->sceneObject().setLayer(layer);
}
