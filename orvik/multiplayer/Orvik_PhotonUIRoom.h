#pragma once
// One entry of the lobby's room list: the room's name and its occupancy; its button joins it.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

namespace engine {
class Text;
}

class Orvik_PhotonUIRoom : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_PhotonUIRoom"; }

    std::string roomNameString;
    engine::Ref<engine::Text> roomName;
    engine::Ref<engine::Text> maxPlayers; ///< shows the occupancy, "3 / 8"

    /// Fills the entry.
    void Check(const std::string& roomName, const std::string& maxPlayers);
    /// Asks the live lobby manager to join this room (bound to the entry's button).
    void JoinRoom();
    /// A button on the same object joins the room when clicked.
    void OnCreate() override;

    static void Describe(engine::Fields<Orvik_PhotonUIRoom>& f);
};
