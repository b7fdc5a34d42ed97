/*
 * Holds a room's name and shows it beside the occupancy. Check fills the entry, and a click on the
 * button of the same object runs JoinRoom, which passes the entry itself to the lobby manager.
 */
#include "orvik/multiplayer/Orvik_PhotonUIRoom.h"

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"

ORVIK_REGISTER_COMPONENT(Orvik_PhotonUIRoom)

void Orvik_PhotonUIRoom::Describe(engine::Fields<Orvik_PhotonUIRoom>& f) {
    f.field("roomNameString", &Orvik_PhotonUIRoom::roomNameString);
    f.field("roomName", &Orvik_PhotonUIRoom::roomName);
    f.field("maxPlayers", &Orvik_PhotonUIRoom::maxPlayers);
}

void Orvik_PhotonUIRoom::Check(const std::string& name, const std::string& occupancy) {
    // Stored apart from the label, so the name is kept even when no text widget is set.
    roomNameString = name;
    if (engine::Text* t = roomName.get()) t->text = name;
    if (engine::Text* t = maxPlayers.get()) t->text = occupancy;
}

void Orvik_PhotonUIRoom::JoinRoom() {
    if (Orvik_PhotonManager* m = Orvik_PhotonManager::Instance.get()) m->JoinSelectedRoom(this);
}

void Orvik_PhotonUIRoom::OnCreate() {
    if (engine::Button* b = GetComponent<engine::Button>()) {
        engine::Ref<Orvik_PhotonUIRoom> self(this);
        b->onClick.Connect([self] {
            if (Orvik_PhotonUIRoom* r = self.get()) r->JoinRoom();
        });
    }
}
