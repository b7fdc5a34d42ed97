#pragma once
// In a networked scene: sends the player back to the lobby scene when the client is not connected
// to the room service at the scene's first frame.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

class Orvik_PhotonChecker : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_PhotonChecker"; }

    std::string lobbySceneName = "Orvik_Lobby_Photon_PUN2";

    static void Describe(engine::Fields<Orvik_PhotonChecker>& f);

protected:
    void OnStart() override;
};
