/*
 * Drives the lobby as requests and callbacks: a button method asks the room client for something,
 * and a callback later sets status and panels through Apply and may start the next step.
 * Connecting leads on to the lobby by itself, and creating a room leads on to loading the gameplay
 * scene. OnCreate has to run first, because OnEnable and OnStart skip their work when it marked
 * the manager inert. The room cache, its rows and the chat rows are shared between callbacks and
 * emptied when the player leaves the place they belong to. Loading a scene that is not networked
 * ends both the connection and the manager.
 */
#include "orvik/multiplayer/Orvik_PhotonManager.h"

#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "orvik/multiplayer/Orvik_PhotonUIChatLine.h"
#include "orvik/multiplayer/Orvik_PhotonUIRoom.h"
#include "orvik/multiplayer/Orvik_RoomServiceHooks.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"

#include <algorithm>

namespace net = engine::net;

ORVIK_REGISTER_COMPONENT(Orvik_PhotonManager)

void Orvik_PhotonManager::Describe(engine::Fields<Orvik_PhotonManager>& f) {
    f.field("gameplaySceneName", &Orvik_PhotonManager::gameplaySceneName);
    f.field("disconnectOnOtherScenes", &Orvik_PhotonManager::disconnectOnOtherScenes);
    f.field("nickPanel", &Orvik_PhotonManager::nickPanel);
    f.field("browseRoomsPanel", &Orvik_PhotonManager::browseRoomsPanel);
    f.field("roomsContent", &Orvik_PhotonManager::roomsContent);
    f.field("chatLinesPanel", &Orvik_PhotonManager::chatLinesPanel);
    f.field("chatLinesContent", &Orvik_PhotonManager::chatLinesContent);
    f.field("noRoomsYet", &Orvik_PhotonManager::noRoomsYet);
    f.field("connectButton", &Orvik_PhotonManager::connectButton);
    f.field("createRoomButton", &Orvik_PhotonManager::createRoomButton);
    f.field("exitRoomButton", &Orvik_PhotonManager::exitRoomButton);
    f.field("titleText", &Orvik_PhotonManager::titleText);
    f.field("status", &Orvik_PhotonManager::status);
    f.field("totalOnlinePlayers", &Orvik_PhotonManager::totalOnlinePlayers);
    f.field("totalRooms", &Orvik_PhotonManager::totalRooms);
    f.field("region", &Orvik_PhotonManager::region);
    f.field("roomTemplate", &Orvik_PhotonManager::roomTemplate);
    f.field("chatLineTemplate", &Orvik_PhotonManager::chatLineTemplate);
}

namespace {
// An empty string counts as blank, since all_of holds over no characters. The unsigned char
// parameter matters: isspace is undefined for negative values, which bytes above 127 can become as
// plain char.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
// Narrows the half-open range [b, e) from both ends: "  hi " stops at b = 2, e = 4 and gives "hi".
// Text of spaces only ends with b == e and gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
/// The state on the dashboard's message line (when the scene has one), and in the log.
void ShowInfo(const std::string& text) {
    engine::Log("Orvik: " + text);
    if (Orvik_InfoLabel* label = Orvik_InfoLabel::Instance()) label->ShowInfo(text);
}
void SetActive(const engine::Ref<engine::SceneObject>& o, bool on) {
    if (engine::SceneObject* s = o.get()) s->SetActive(on);
}
// Climbs to the topmost ancestor, so that keeping or destroying the manager applies to the whole
// hierarchy it sits in.
engine::SceneObject* Root(engine::SceneObject& o) {
    engine::Transform* t = &o.transform();
    while (t->parent()) t = t->parent();
    return &t->sceneObject();
}
} // namespace

// Null both when the current world has no entry and when its entry refers to a manager that is
// gone.
Orvik_PhotonManager* Orvik_PhotonManagerInstance::get() const {
    const engine::World* w = engine::World::currentOrNull();
    auto it = byWorld_.find(w);
    return it == byWorld_.end() ? nullptr : it->second.get();
}

// Files a manager under its own world, which need not be the current one. Assigning null erases
// the current world's entry instead.
Orvik_PhotonManagerInstance& Orvik_PhotonManagerInstance::operator=(Orvik_PhotonManager* manager) {
    const engine::World* w = manager ? &manager->world() : engine::World::currentOrNull();
    // Entries of destroyed managers are dropped here too, so the map does not collect keys of
    // worlds that no longer matter.
    std::erase_if(byWorld_, [](const auto& kv) { return !kv.second; });
    if (manager)
        byWorld_[w] = engine::Ref<Orvik_PhotonManager>(manager);
    else
        byWorld_.erase(w);
    return *this;
}

// Searches by manager, not by world, so it works whichever world is current. A duplicate that was
// never stored leaves the live manager's entry in place.
void Orvik_PhotonManagerInstance::Forget(const Orvik_PhotonManager* manager) {
    std::erase_if(byWorld_, [&](const auto& kv) { return !kv.second || kv.second.get() == manager; });
}

void Orvik_InstallRoomServiceHooks() {
    // The demo's networked commands reach the current world's room client.
    Orvik_RoomServiceHooks& h = Orvik_RoomServiceHooks::Current();
    // Each client hook looks the client up when it is called, not when it is installed, so one set
    // serves whichever world is current. Without a client the queries give false, instantiate
    // gives null and destroy does nothing.
    h.isConnected = [] {
        engine::NetClient* c = engine::NetClient::Current();
        return c && c->IsConnected();
    };
    h.inRoom = [] {
        engine::NetClient* c = engine::NetClient::Current();
        return c && c->InRoom();
    };
    h.usesDefaultPool = [] { return true; };
    h.instantiate = [](const std::string& path, const engine::Vector3& p, const engine::Quaternion& q) {
        engine::NetClient* c = engine::NetClient::Current();
        return c ? c->Instantiate(path, p, q) : nullptr;
    };
    h.destroy = [](engine::SceneObject* o) {
        if (engine::NetClient* c = engine::NetClient::Current()) c->Destroy(o);
    };
    // A networked dashboard shows its options menu (the spawn controls) once the client is in a room.
    Orvik_UI_DashboardDisplay::isInRoom = h.inRoom;
}

void Orvik_PhotonManager::EditorLog(const std::string& message) {
    engine::Log(message);
}

void Orvik_PhotonManager::EditorLogError(const std::string& message, const engine::Object* context) {
    engine::LogError(context ? message + " (" + context->name() + ")" : message);
}

// --- lifecycle ---------------------------------------------------------------------------------------

void Orvik_PhotonManager::OnCreate() {
    // A second manager in the same world, such as the lobby scene's own copy when that scene is
    // loaded again, gives way to the first and takes its hierarchy with it. The inert mark stops
    // OnEnable and OnStart from doing work for it.
    if (Instance && Instance.get() != this) {
        inert_ = true;
        engine::Object::Destroy(Root(sceneObject()));
        return;
    }
    // One unset reference is enough to disable the component. This comes before Instance is
    // claimed, so an incompletely wired manager does not take the place of a usable one.
    const bool missing = !nickPanel || !browseRoomsPanel || !roomsContent || !chatLinesPanel ||
                         !chatLinesContent || !noRoomsYet || !connectButton || !createRoomButton ||
                         !exitRoomButton || !titleText || !status || !totalOnlinePlayers || !totalRooms ||
                         !region || !roomTemplate || !chatLineTemplate;
    if (missing) {
        inert_ = true;
        setEnabled(false);
        return;
    }
    Instance = this;
    Orvik_InstallRoomServiceHooks();
    // Recorded while the manager still belongs to the scene it was created in; IsNetworkedScene
    // later compares against this name to keep the connection when the lobby is loaded.
    lobbySceneName = sceneObject().scene() ? sceneObject().scene()->name() : "";
    world().DontDestroyOnLoad(Root(sceneObject()));
    // The manager's own networked view, for the chat.
    engine::NetView* view = GetComponent<engine::NetView>();
    if (!view) view = sceneObject().AddComponent<engine::NetView>();
    // Only a view without an id gets the fixed one; an id already set is kept. A constant gives
    // the chat view the same id on each client, which calls between them depend on.
    if (view->viewId == 0) {
        view->viewId = kViewId;
        if (engine::NetClient* c = engine::NetClient::Current(); c && view->isActiveAndEnabled())
            c->RegisterView(*view);
    }
    engine::Ref<Orvik_PhotonManager> self(this);
    // The arguments arrive over the network, so their number and types are checked and a call that
    // is not exactly two strings is dropped. The captured reference yields null once the manager
    // is gone, which makes a late call harmless.
    view->RegisterCall("RPCChat", [self](const std::vector<net::Value>& args, const engine::NetMessageInfo&) {
        Orvik_PhotonManager* m = self.get();
        if (!m || args.size() != 2) return;
        const auto* nick = std::get_if<std::string>(&args[0]);
        const auto* text = std::get_if<std::string>(&args[1]);
        if (nick && text) m->RPCChat(*nick, *text);
    });
}

void Orvik_PhotonManager::OnDestroy() {
    Instance.Forget(this);
}

void Orvik_PhotonManager::OnEnable() {
    if (inert_) return;
    // The callback target and the scene-load connection last only while the manager is enabled.
    // OnDisable takes both back, so enabling again does not register them twice.
    if (engine::NetClient* c = engine::NetClient::Current()) c->AddCallbackTarget(*this);
    engine::Ref<Orvik_PhotonManager> self(this);
    sceneLoaded_ = world().sceneLoaded.Connect([self](engine::Scene& s) {
        if (Orvik_PhotonManager* m = self.get()) m->OnSceneLoaded(s);
    });
}

void Orvik_PhotonManager::OnDisable() {
    if (engine::NetClient* c = engine::NetClient::Current()) c->RemoveCallbackTarget(*this);
    world().sceneLoaded.Disconnect(sceneLoaded_);
    sceneLoaded_ = 0;
}

engine::NetView* Orvik_PhotonManager::View() {
    return GetComponent<engine::NetView>();
}

void Orvik_PhotonManager::OnStart() {
    if (inert_) return;
    // The seven flags follow the field order of Panels: nick, browse, create, connect, exit, chat,
    // title. This row therefore shows the nickname field, the connect button and the title, and
    // hides the rest.
    Apply("Ready to connect", nullptr, {true, false, false, true, false, false, true});
    cachedRoomList.clear();
    roomListEntries.clear();
    // Offers a random default name that the player can overwrite, without triggering the field's
    // change handlers.
    if (engine::InputField* f = nickPanel.get())
        f->SetTextWithoutNotify("Orvik Player " + std::to_string(engine::Random::Global().Range(0, 99999)));
}

void Orvik_PhotonManager::OnUpdate() {
    engine::NetClient* c = engine::NetClient::Current();
    // The null check is part of this flag, so the lines below may use the client whenever it is
    // true. Outside the lobby the three labels are blanked instead of keeping old numbers.
    const bool live = c && c->IsConnected() && c->InLobby();
    if (engine::Text* t = totalOnlinePlayers.get())
        t->text = live ? "Total Online Players: " + std::to_string(c->CountOfPlayers()) : "";
    if (engine::Text* t = totalRooms.get())
        t->text = live ? "Total Online Rooms: " + std::to_string(c->CountOfRooms()) : "";
    if (engine::Text* t = region.get()) t->text = live ? "Region: " + c->CloudRegion() : "";
}

// --- status and panels -------------------------------------------------------------------------------

void Orvik_PhotonManager::Apply(const std::string& statusText, const char* info, const Panels& p) {
    // The status is written on each call, the info line only when info is not null. All seven
    // panels are then set, the hidden ones too, so the result does not depend on which step came
    // before.
    if (engine::Text* t = status.get()) t->text = statusText;
    if (info) ShowInfo(info);
    if (engine::InputField* f = nickPanel.get()) f->sceneObject().SetActive(p.nick);
    SetActive(browseRoomsPanel, p.browse);
    SetActive(createRoomButton, p.create);
    SetActive(connectButton, p.connect);
    SetActive(exitRoomButton, p.exit);
    SetActive(chatLinesPanel, p.chat);
    SetActive(titleText, p.title);
}

// --- operations --------------------------------------------------------------------------------------

void Orvik_PhotonManager::ApplyNickName() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c) return;
    const std::string typed = nickPanel ? nickPanel->text() : std::string();
    // Only an empty or all-space entry is replaced, for example by "Player_42"; other names are
    // passed on as typed, surrounding spaces included.
    c->SetNickName(Blank(typed) ? "Player_" + std::to_string(engine::Random::Global().Range(0, 999)) : typed);
}

// Relies on Connect having checked that a client exists. The nickname and rates are set before the
// connection is requested, and the outcome arrives later in OnConnectedToMaster or OnDisconnected.
void Orvik_PhotonManager::ConnectToServer() {
    engine::NetClient* c = engine::NetClient::Current();
    if (engine::Text* t = status.get()) t->text = "Connecting to server";
    ApplyNickName();
    // Makes clients in a room follow the scene its master loads, which is why joining a room does
    // not call LoadLevel itself. LeaveNetwork turns it off again.
    c->automaticallySyncScene = true;
    c->sendRate = 40;
    c->serializationRate = 40;
    c->Connect(*engine::NetServiceSettings::Load());
    Apply("Connecting to server", "Connecting to server", {false, false, false, false, false, false, true});
}

void Orvik_PhotonManager::Connect() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c) return;
    // A fully disconnected client goes through the whole sequence. One that is connected but in
    // neither lobby nor room, as after ExitLobby, only needs to join the lobby again. In other
    // states, such as a connection still under way, just the nickname field is hidden.
    if (!c->IsConnected() && c->state() == engine::NetClient::State::Disconnected) return ConnectToServer();
    if (c->IsConnectedAndReady() && !c->InLobby() && !c->InRoom()) {
        ApplyNickName();
        c->JoinLobby();
        return;
    }
    if (engine::InputField* f = nickPanel.get()) f->sceneObject().SetActive(false);
}

void Orvik_PhotonManager::CreateRoom() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c) return;
    // All panels are hidden while the request is pending, so it cannot be repeated from them.
    // OnCreatedRoom or one of the failure callbacks brings the fitting ones back.
    Apply("Creating room", nullptr, {false, false, false, false, false, false, false});
    net::RoomOptions options;
    options.isVisible = true;
    options.isOpen = true;
    options.maxPlayers = 8;
    // Join-or-create tolerates a name already in use: if "New Orvik Room 17" exists, drawing 17
    // again enters that room instead of failing.
    c->JoinOrCreateRoom("New Orvik Room " + std::to_string(engine::Random::Global().Range(0, 999)), options);
}

void Orvik_PhotonManager::JoinSelectedRoom(Orvik_PhotonUIRoom* room) {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c || !room) return;
    if (engine::Text* t = status.get()) t->text = "Joining room";
    engine::Text* name = room->roomName.get();
    // The visible label takes precedence over the stored string, so its text has to be the exact
    // room name with nothing added.
    c->JoinRoom(name ? name->text : room->roomNameString);
}

void Orvik_PhotonManager::LoadLevel(const std::string& level) {
    engine::NetClient* c = engine::NetClient::Current();
    if (engine::Text* t = status.get()) t->text = "Loading the level";
    // Noted before the load begins, so that OnSceneLoaded recognizes the level as networked and
    // keeps the connection. An empty name is not recorded.
    if (!level.empty()) networkedSceneRequests.insert(level);
    if (c) c->LoadLevel(level);
}

// Only requests the departure; the panels change and the chat rows are removed when OnLeftRoom
// arrives. Outside a room it does nothing.
void Orvik_PhotonManager::ExitRoom() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c || !c->InRoom()) return;
    if (engine::Text* t = status.get()) t->text = "Leaving the room";
    c->LeaveRoom(true);
    ShowInfo("Leaving the room");
}

// Like ExitRoom, this only sends the request. The room list is emptied and the connect button
// returns in OnLeftLobby.
void Orvik_PhotonManager::ExitLobby() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c || !c->InLobby()) return;
    if (engine::Text* t = status.get()) t->text = "Leaving the lobby";
    c->LeaveLobby();
    ShowInfo("Leaving the lobby");
}

void Orvik_PhotonManager::Chat(engine::InputField* inputField) {
    engine::NetClient* c = engine::NetClient::Current();
    if (!inputField || !c || !c->InRoom() || Blank(inputField->text())) return;
    // No row is added here: the call also reaches the sender, whose own RPCChat adds it, so each
    // client builds its chat the same way.
    if (engine::NetView* v = View())
        v->Call("RPCChat", net::CallTarget::AllBuffered, {c->nickName, Trim(inputField->text())});
    inputField->SetTextWithoutNotify("");
}

// Runs on each receiving client and adds one row, copied from the template, under the chat
// content. Without a template or parent the line is dropped.
void Orvik_PhotonManager::RPCChat(const std::string& nickName, const std::string& text) {
    Orvik_PhotonUIChatLine* tpl = chatLineTemplate.get();
    engine::SceneObject* parent = chatLinesContent.get();
    if (!tpl || !parent) return;
    engine::SceneObject* o = engine::Instantiate(tpl->sceneObject(), &parent->transform());
    if (!o) return;
    o->SetActive(true);
    Orvik_PhotonUIChatLine* line = o->GetComponent<Orvik_PhotonUIChatLine>();
    if (!line) return;
    line->Line(nickName + " : " + text);
    liveChatLines.push_back(engine::Ref<Orvik_PhotonUIChatLine>(line));
    // Keeps the newest seven rows: the eighth makes the size 8, so the front one is destroyed and
    // removed. An entry whose row is already gone is just removed.
    while (liveChatLines.size() > 7) {
        if (Orvik_PhotonUIChatLine* old = liveChatLines.front().get())
            engine::Object::Destroy(&old->sceneObject());
        liveChatLines.pop_front();
    }
}

void Orvik_PhotonManager::ClearChatLines() {
    while (!liveChatLines.empty()) {
        if (Orvik_PhotonUIChatLine* old = liveChatLines.front().get())
            engine::Object::Destroy(&old->sceneObject());
        liveChatLines.pop_front();
    }
}

// Cache and rows are emptied together. A cache left behind would bring old rooms back at the next
// OnRoomListUpdate, which merges into it.
void Orvik_PhotonManager::ResetRoomList() {
    cachedRoomList.clear();
    for (auto& [name, entry] : roomListEntries)
        if (engine::SceneObject* o = entry.get()) engine::Object::Destroy(o);
    roomListEntries.clear();
    SetActive(noRoomsYet, true);
}

// Scene syncing is switched off even when there is no connection left to close; ConnectToServer
// switches it on again for the next session.
void Orvik_PhotonManager::LeaveNetwork() {
    engine::NetClient* c = engine::NetClient::Current();
    if (!c) return;
    c->automaticallySyncScene = false;
    if (c->IsConnected()) c->Disconnect();
}

// --- callbacks ---------------------------------------------------------------------------------------

void Orvik_PhotonManager::OnConnectedToMaster() {
    Apply("Connected to server, entering to lobby", "Connected to server, entering to lobby",
          {false, false, false, false, false, false, true});
    // Enters the lobby without another click; OnJoinedLobby then shows the room browser and the
    // create button.
    if (engine::NetClient* c = engine::NetClient::Current()) c->JoinLobby();
}

void Orvik_PhotonManager::OnJoinedLobby() {
    Apply("Entered to lobby", "Entered to lobby", {false, true, true, false, false, false, true});
}

void Orvik_PhotonManager::OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) {
    // The rows are rebuilt from nothing on each update, while the cache behind them is kept and
    // only amended.
    for (auto& [name, entry] : roomListEntries)
        if (engine::SceneObject* o = entry.get()) engine::Object::Destroy(o);
    roomListEntries.clear();
    // The list is treated as changes, not as the full set: rooms it does not mention stay cached.
    // With A and B cached, an update holding B as removed and C as open leaves A and C. Closed or
    // hidden rooms are erased as well.
    for (const net::RoomInfo& r : rooms) {
        if (r.isOpen && r.isVisible && !r.removedFromList)
            cachedRoomList[r.name] = r;
        else
            cachedRoomList.erase(r.name);
    }
    Orvik_PhotonUIRoom* tpl = roomTemplate.get();
    engine::SceneObject* parent = roomsContent.get();
    for (const auto& [name, r] : cachedRoomList) {
        if (!tpl || !parent) break;
        engine::SceneObject* o = engine::Instantiate(tpl->sceneObject(), &parent->transform());
        if (!o) continue;
        o->transform().setLocalScale({1, 1, 1});
        // The copy is switched on explicitly, so the template itself can stay inactive in the
        // scene.
        o->SetActive(true);
        if (Orvik_PhotonUIRoom* entry = o->GetComponent<Orvik_PhotonUIRoom>())
            entry->Check(name, std::to_string(r.playerCount) + " / " + std::to_string(r.maxPlayers));
        roomListEntries[name] = engine::Ref<engine::SceneObject>(o);
    }
    // Goes by the rows actually built, so the notice also appears when rooms are cached but no row
    // could be made.
    SetActive(noRoomsYet, roomListEntries.empty());
}

void Orvik_PhotonManager::OnCreatedRoom() {
    Apply("Created room", "Created room\nYou can spawn your vehicle from the 'Options' menu",
          {false, false, false, false, true, true, false});
    // Only the client that created the room starts the load; those who join an existing room
    // follow through scene syncing.
    LoadLevel(gameplaySceneName);
}

void Orvik_PhotonManager::OnJoinedRoom() {
    // The rows are of no use inside a room, and a later return to the lobby starts from an empty
    // cache instead of outdated rooms.
    ResetRoomList();
    Apply("Joined room", "Joined room\nYou can spawn your vehicle from the 'Options' menu",
          {false, false, false, false, true, true, false});
}

void Orvik_PhotonManager::OnLeftRoom() {
    ClearChatLines();
    Apply("Exited room", "Exited room", {false, true, true, false, false, false, false});
}

void Orvik_PhotonManager::OnLeftLobby() {
    ResetRoomList();
    Apply("Exited to lobby", "Exited lobby", {true, false, false, true, false, false, false});
}

void Orvik_PhotonManager::OnDisconnected(engine::DisconnectCause cause) {
    // A disconnect can come in the lobby or in a room, so both the room list and the chat are
    // emptied. The nickname field and connect button return for another try.
    ResetRoomList();
    ClearChatLines();
    const std::string text = std::string("Disconnected: ") + engine::DisconnectCauseName(cause);
    Apply(text, text.c_str(), {true, false, false, true, false, false, true});
}

// The code and message are ignored. As in the two failure callbacks below, the browser and create
// button come back, so the player can choose again.
void Orvik_PhotonManager::OnCreateRoomFailed(int16_t, const std::string&) {
    Apply("Create room failed, returning to lobby", "Create room failed, returning to lobby",
          {false, true, true, false, false, false, false});
}

void Orvik_PhotonManager::OnJoinRoomFailed(int16_t, const std::string&) {
    Apply("Join room failed, returning to lobby", "Join room failed, returning to lobby",
          {false, true, true, false, false, false, false});
}

void Orvik_PhotonManager::OnJoinRandomFailed(int16_t, const std::string&) {
    Apply("Join random room failed, returning to lobby", "Join random room failed, returning to lobby",
          {false, true, true, false, false, false, false});
}

// --- scenes ------------------------------------------------------------------------------------------

bool Orvik_PhotonManager::IsNetworkedScene(const engine::Scene& scene) const {
    // Stays empty when the build index lies outside the scene table; the scene can then be matched
    // by name only.
    std::string path;
    if (const engine::SceneTable* table = engine::SceneLoader::Table();
        table && scene.buildIndex() >= 0 && scene.buildIndex() < static_cast<int>(table->scenes().size()))
        path = table->scenes()[static_cast<size_t>(scene.buildIndex())].file;
    auto matches = [&](const std::string& text) {
        // The empty check keeps an unset name from matching a scene whose path was not found, as
        // both would be empty strings.
        return !text.empty() && (text == scene.name() || text == path);
    };
    if (scene.name() == lobbySceneName || matches(gameplaySceneName)) return true;
    for (const std::string& r : networkedSceneRequests)
        if (matches(r)) return true;
    engine::NetClient* c = engine::NetClient::Current();
    if (!c) return false;
    // A paused message queue is taken as the sign of a network-driven load in progress, so the
    // scene counts as networked whatever its name.
    if (!c->isMessageQueueRunning()) return true;
    // A client that is not the master finds the expected scene in the room's properties, stored as
    // a build index or as a name or path. With the value 2, only the scene with build index 2
    // keeps the connection. The master is covered by its own recorded requests above.
    if (c->InRoom() && !c->IsMasterClient() && !c->roomProperties().empty()) {
        auto it = c->roomProperties().find(SyncedScenePropertyKey);
        if (it != c->roomProperties().end()) {
            if (const auto* i = std::get_if<int32_t>(&it->second)) return *i == scene.buildIndex();
            if (const auto* s = std::get_if<std::string>(&it->second)) return matches(*s);
        }
    }
    return false;
}

void Orvik_PhotonManager::OnSceneLoaded(engine::Scene& scene) {
    // Acts only for the live manager, and leaves the connection alone when the option is off or
    // the scene is networked.
    if (Instance.get() != this || !disconnectOnOtherScenes || IsNetworkedScene(scene)) return;
    LeaveNetwork();
    world().sceneLoaded.Disconnect(sceneLoaded_);
    sceneLoaded_ = 0;
    // Clears the entry at once instead of waiting for OnDestroy, so a manager created meanwhile is
    // not taken for a duplicate.
    Instance.Forget(this);
    engine::Object::Destroy(Root(sceneObject()));
}
