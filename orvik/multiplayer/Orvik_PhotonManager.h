#pragma once
// The lobby manager: takes the player from the lobby scene into a room of the room service and
// keeps the connection while the room's gameplay scene is loaded. It connects with a nickname,
// joins the lobby, lists the open rooms, creates or joins one, loads the gameplay scene for the
// whole room, relays chat lines through its networked view ("RPCChat", buffered for late
// joiners), and leaves rooms, the lobby and the service. Each step shows a status text and the
// same on the info line, and switches a fixed set of panels.
#include "engine/assets/Reflection.h"
#include "engine/net/NetClient.h"
#include "orvik/foundation/Orvik_Core.h"

#include <deque>
#include <map>
#include <set>
#include <string>

namespace engine {
class InputField;
class Text;
class Scene;
} // namespace engine
class Orvik_PhotonUIRoom;
class Orvik_PhotonUIChatLine;

class Orvik_PhotonManager;

/// The one live manager of the current world (several client worlds in one process, as in tests,
/// each have their own).
class Orvik_PhotonManagerInstance {
public:
    Orvik_PhotonManager* get() const;
    Orvik_PhotonManager* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    Orvik_PhotonManagerInstance& operator=(Orvik_PhotonManager* manager);
    void reset() { *this = nullptr; }
    /// Forgets `manager` in whichever world it was the live one.
    void Forget(const Orvik_PhotonManager* manager);

private:
    std::map<const engine::World*, engine::Ref<Orvik_PhotonManager>> byWorld_;
};

class Orvik_PhotonManager : public Orvik_Core, public engine::NetCallbacks {
public:
    std::string_view typeName() const override { return "Orvik_PhotonManager"; }

    static inline Orvik_PhotonManagerInstance Instance;
    static constexpr const char* SyncedScenePropertyKey = "curScn";
    /// The scene view id of the manager's own networked view (chat calls go through it).
    static constexpr int32_t kViewId = 1;

    std::string gameplaySceneName = "Gameplay Scene Name";
    bool disconnectOnOtherScenes = true;
    engine::Ref<engine::InputField> nickPanel;
    engine::Ref<engine::SceneObject> browseRoomsPanel, roomsContent, chatLinesPanel, chatLinesContent,
        noRoomsYet;
    engine::Ref<engine::SceneObject> connectButton, createRoomButton, exitRoomButton, titleText;
    engine::Ref<engine::Text> status, totalOnlinePlayers, totalRooms, region;
    engine::Ref<Orvik_PhotonUIRoom> roomTemplate;
    engine::Ref<Orvik_PhotonUIChatLine> chatLineTemplate;
    std::string lobbySceneName;
    std::set<std::string> networkedSceneRequests;
    std::map<std::string, engine::net::RoomInfo> cachedRoomList;
    std::map<std::string, engine::Ref<engine::SceneObject>> roomListEntries;
    std::deque<engine::Ref<Orvik_PhotonUIChatLine>> liveChatLines;

    // --- bound to the lobby canvas ---
    void Connect();
    void CreateRoom();
    void ExitRoom();
    void ExitLobby();
    void Chat(engine::InputField* inputField);
    void JoinSelectedRoom(Orvik_PhotonUIRoom* room);

    // --- internal ---
    void LoadLevel(const std::string& level);
    void LeaveNetwork();
    void ApplyNickName();
    void ResetRoomList();
    void ClearChatLines();
    void RPCChat(const std::string& nickName, const std::string& text);
    /// True when loading `scene` keeps the connection (see the scene rules in the source).
    bool IsNetworkedScene(const engine::Scene& scene) const;

    static void EditorLog(const std::string& message);
    static void EditorLogError(const std::string& message, const engine::Object* context);

    // --- service callbacks ---
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnRoomListUpdate(const std::vector<engine::net::RoomInfo>& rooms) override;
    void OnCreatedRoom() override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(engine::DisconnectCause cause) override;
    void OnCreateRoomFailed(int16_t code, const std::string& message) override;
    void OnJoinRoomFailed(int16_t code, const std::string& message) override;
    void OnJoinRandomFailed(int16_t code, const std::string& message) override;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnUpdate() override;

    static void Describe(engine::Fields<Orvik_PhotonManager>& f);

private:
    /// One row of the status table: the panels on or off.
    struct Panels {
        bool nick, browse, create, connect, exit, chat, title;
    };
    void Apply(const std::string& statusText, const char* info, const Panels& panels);
    void ConnectToServer();
    void OnSceneLoaded(engine::Scene& scene);
    engine::NetView* View();
    bool inert_ = false;
    engine::Connection sceneLoaded_ = 0;
};

/// Points the demo's room-service hooks (networked spawning) at the current world's room client.
void Orvik_InstallRoomServiceHooks();
