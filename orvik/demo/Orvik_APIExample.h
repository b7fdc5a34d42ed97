#pragma once
// Button and toggle targets that exercise the static facade: spawn a vehicle, make it the
// player's, switch its control and engine, and give the player vehicle up again.
#include "engine/assets/Reflection.h"
#include "engine/assets/Template.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_APIExample : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_APIExample"; }

    engine::AssetRef<engine::Template> spawnVehicleTemplate;
    engine::Ref<Orvik_CarControllerV4> currentVehicle; ///< the last spawned
    engine::Ref<engine::Transform> spawnTransform;
    bool playerVehicle = false, controllable = false, engineRunning = false;

    void Spawn();
    void SetPlayer();
    void SetControl(bool state);
    void SetEngine(bool state);
    void DeRegisterPlayer();

    static void Describe(engine::Fields<Orvik_APIExample>& f);
};
