#pragma once
// The scene's hand-over between walking and driving: the active on-foot character, the known
// characters and enterable vehicles, and the cooldown after each transition. Interact gets the
// active character out of its vehicle, or into the free vehicle in front of it.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Singleton.h"

#include <vector>

class Orvik_EnterExitPlayer;
class Orvik_EnterExitVehicle;

class Orvik_EnterExitManager : public Orvik_Singleton<Orvik_EnterExitManager> {
public:
    std::string_view typeName() const override { return "Orvik_EnterExitManager"; }

    engine::Ref<Orvik_EnterExitPlayer> activePlayer;                 ///< the character Interact moves
    std::vector<engine::Ref<Orvik_EnterExitPlayer>> cachedPlayers;   ///< known characters, each once
    std::vector<engine::Ref<Orvik_EnterExitVehicle>> cachedVehicles; ///< known vehicles, in discovery order
    float waitTime = 0.0f; ///< s of cooldown left; Interact does nothing while above 0

    /// The manager when one exists, without creating one.
    static Orvik_EnterExitManager* Existing();

    /// Gets the active character out, or into the vehicle in front of it.
    void Interact();
    /// Makes `player` get out at once, when given.
    void GetOutImmediately(Orvik_EnterExitPlayer* player);

    static void Describe(engine::Fields<Orvik_EnterExitManager>& f);

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Connection spawned_ = 0, destroyed_ = 0, vehicleSpawned_ = 0;
};
