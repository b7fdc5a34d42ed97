/*
 * Ties the damping of each vehicle in a trigger zone to its speed. The two callbacks share
 * defaultDrags, which holds one entry per vehicle from its first stay call until its exit.
 */
#include "orvik/demo/Orvik_SpeedLimiter.h"

#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "orvik/demo/Orvik_FuelStation.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cmath>

void Orvik_SpeedLimiter::Describe(engine::Fields<Orvik_SpeedLimiter>&) {}

void Orvik_SpeedLimiter::OnTriggerStay(engine::Collider& other) {
    Orvik_CarControllerV4* car = Orvik_VehicleOf(other);
    engine::RigidBody* body = car ? car->Rigid() : nullptr;
    if (!body) return;
    const engine::Ref<Orvik_CarControllerV4> ref(car);
    auto it =
        std::find_if(defaultDrags.begin(), defaultDrags.end(), [&](const auto& e) { return e.first == ref; });
    // Saved once, before the first setDrag: a car with damping 0.05 entering at 50 km/h is set to
    // 1.0, and saving again on the next call would make the exit restore 1.0.
    if (it == defaultDrags.end()) defaultDrags.emplace_back(ref, body->drag());
    // Reversing counts as much as driving forwards: damping is never negative.
    body->setDrag(std::fabs(car->speed) * 0.02f);
}

void Orvik_SpeedLimiter::OnTriggerExit(engine::Collider& other) {
    Orvik_CarControllerV4* car = Orvik_VehicleOf(other);
    if (!car) return;
    const engine::Ref<Orvik_CarControllerV4> ref(car);
    auto it =
        std::find_if(defaultDrags.begin(), defaultDrags.end(), [&](const auto& e) { return e.first == ref; });
    if (it == defaultDrags.end()) return;
    if (engine::RigidBody* body = car->Rigid()) body->setDrag(it->second);
    // Removed so that the next visit records the damping afresh.
    defaultDrags.erase(it);
}
