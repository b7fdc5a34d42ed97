#pragma once
// The demo's multiplayer lobby: a scene with the lobby manager's canvas (nickname field, connect,
// room list, create, exit, chat) and, once in a room, the networked city where every player
// drives a networked car. `--lobby` runs it; with no room server answering at the service
// settings' local address it starts one itself.
#include <string>

namespace engine {
class Button;
class InputField;
class NetServiceSettings;
} // namespace engine
class Orvik_PhotonManager;

namespace orvik_demo {

struct DemoOptions;

constexpr const char* kLobbySceneName = "Orvik_Lobby_Photon_PUN2";
/// The room's gameplay scene: the city with a start place per player.
constexpr const char* kNetworkedCitySceneName = "Orvik_City_Photon_PUN2";

struct LobbyWidgets {
    Orvik_PhotonManager* manager = nullptr;
    engine::InputField* nickField = nullptr;
    engine::InputField* chatField = nullptr;
    engine::Button* connect = nullptr;
    engine::Button* create = nullptr;
    engine::Button* exit = nullptr;
    engine::Button* send = nullptr;
};

/// Loads the lobby scene of the scene table (its canvas, the room-entry and chat-line templates
/// and the manager wired to them) into the current world, the manager loading `gameplayScene` for
/// a room; the widgets are empty when the scene does not load.
LobbyWidgets BuildLobby(const std::string& gameplayScene);

/// True when a room server answers at the settings' address within `seconds`.
bool ServerAnswers(const engine::NetServiceSettings& settings, double seconds);
/// Starts the room server program beside this one on the settings' port when the address is
/// this machine and nothing answers there. False when none could be had.
bool EnsureLocalServer(const engine::NetServiceSettings& settings);

int RunLobby(const DemoOptions& options, bool display);

} // namespace orvik_demo
