#pragma once
// Spawns the remembered demo vehicle ("SelectedOrvikVehicle", see Orvik_CarSelectionExample) at
// this object's place as the player's vehicle, engine running, when a driving scene starts.
// Without demo vehicles, or when the chosen one does not load, it spawns nothing and says why.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_Spawner : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Spawner"; }

    /// The vehicle spawned at the first frame (empty before, or when nothing was spawned).
    engine::Ref<Orvik_CarControllerV4> spawned;

    static void Describe(engine::Fields<Orvik_Spawner>& f);

protected:
    void OnStart() override;
};
