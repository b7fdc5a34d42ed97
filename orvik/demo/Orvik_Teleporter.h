#pragma once
// A zone that sends the vehicle driving into it to the spawn point (standing still, in first gear).
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_Teleporter : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Teleporter"; }

    engine::Ref<engine::Transform> spawnPoint;

    static void Describe(engine::Fields<Orvik_Teleporter>& f);

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};
