#pragma once
// A zone that slows vehicles: while a vehicle is inside, its body's linear damping is its speed
// (km/h) × 0.02 — 2 at 100 km/h — so the faster it goes the harder it is held back; leaving gives
// it its own damping back.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <utility>
#include <vector>

class Orvik_SpeedLimiter : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_SpeedLimiter"; }

    /// Each vehicle inside with the damping it had on entering.
    std::vector<std::pair<engine::Ref<Orvik_CarControllerV4>, float>> defaultDrags;

    static void Describe(engine::Fields<Orvik_SpeedLimiter>& f);

protected:
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
