/*
 * Keeps a world's connection to a room server over ENet and mirrors the room's state for the game.
 * Requests are encoded into outbox_ and leave in Flush, at the send rate driven by FrameEnd.
 * Incoming packets pass from Service to Dispatch, or wait in inbox_ while the message queue is
 * stopped, and Dispatch updates the state and calls the registered callbacks. state_ decides which
 * operations are accepted: a connection must be welcomed before a room can be requested, and a
 * room joined before views send anything. NetView objects register under their id so that relayed
 * calls, states and ownership changes find them.
 */
#include "engine/net/NetClient.h"

#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>

namespace engine {

using namespace net;

namespace {
constexpr uint32_t kTimeoutMs = 5000;          // a silent server is given up after this
constexpr double kTimeRequestSeconds = 1.0;    // clock samples
constexpr double kRoundTripMemorySeconds = 10; // how long the best round trip stays the reference

// A function-local static is made on first use, so the registry exists no matter in which order
// other static objects are initialised.
std::map<const World*, NetClient*>& Clients() {
    static std::map<const World*, NetClient*> clients;
    return clients;
}

// ENet is initialised once per process and the result is remembered, so a failed attempt is not
// repeated.
bool EnetReady() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}
} // namespace

ORVIK_REGISTER_ASSET(NetServiceSettings)
ORVIK_REGISTER_COMPONENT(NetView)

void RegisterNetTypes() {
    RegisterAsset<NetServiceSettings>("NetServiceSettings");
    RegisterComponent<NetView>("NetView");
}

void NetServiceSettings::Describe(Fields<NetServiceSettings>& f) {
    f.field("address", &NetServiceSettings::address);
    f.field("port", &NetServiceSettings::port);
    f.field("appVersion", &NetServiceSettings::appVersion);
    f.field("region", &NetServiceSettings::region);
}

std::shared_ptr<NetServiceSettings> NetServiceSettings::Load() {
    // Load is static and can run before a NetClient exists, so it registers the types itself
    // before asking for the asset.
    RegisterNetTypes();
    auto result = Resources::TryLoad<NetServiceSettings>(kPath);
    if (result.ok()) return result.value;
    for (const ContentError& e : result.errors) LogWarning("Orvik: " + e.text());
    LogWarning(std::string("Orvik: using the default service settings (") + kPath + " could not be loaded)");
    // After a failed load the caller gets default settings and the errors are in the log, so there
    // is no failure result to handle.
    return std::make_shared<NetServiceSettings>();
}

const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
    case DisconnectCause::None:
        return "None";
    case DisconnectCause::DisconnectByClientLogic:
        return "DisconnectByClientLogic";
    case DisconnectCause::DisconnectByServerLogic:
        return "DisconnectByServerLogic";
    case DisconnectCause::ServerTimeout:
        return "ServerTimeout";
    case DisconnectCause::ConnectFailed:
        return "ConnectFailed";
    case DisconnectCause::VersionMismatch:
        return "VersionMismatch";
    case DisconnectCause::Redirected:
        return "Redirected";
    }
    // Reached for a value that matches no enumerator. The switch has no default, which lets
    // compilers warn when a new cause is added without a name.
    return "Unknown";
}

// --- lifetime ----------------------------------------------------------------------------------------

NetClient::NetClient(World& world) : world_(world), epoch_(std::chrono::steady_clock::now()) {
    RegisterNetTypes();
    EnetReady();
    world_.AddSubsystem(this);
    Clients()[&world_] = this;
}

NetClient::~NetClient() {
    // The immediate form sends the notice without waiting for an answer, which fits here because
    // the host goes away next. It must come first, since the peer lives in the host's memory. No
    // OnDisconnected callback is made.
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    if (host_) enet_host_destroy(host_);
    world_.RemoveSubsystem(this);
    Clients().erase(&world_);
}

NetClient* NetClient::Current() {
    World* w = World::currentOrNull();
    return w ? Of(*w) : nullptr;
}

NetClient* NetClient::Of(const World& world) {
    auto it = Clients().find(&world);
    return it == Clients().end() ? nullptr : it->second;
}

double NetClient::LocalSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

// The server's clock as estimated here: Welcome sets the offset and later time replies refine it,
// so the value can jump slightly in either direction.
double NetClient::Time() const {
    return LocalSeconds() + timeOffset_;
}

double NetClient::RoundTripTime() const {
    // ENet keeps the round trip in milliseconds, so 50 becomes 0.05 seconds.
    return peer_ ? peer_->roundTripTime / 1000.0 : 0.0;
}

// Excludes the states in which an answer is still awaited, so a second room request cannot start
// on top of a running one.
bool NetClient::IsConnectedAndReady() const {
    return IsConnected() && state_ != State::JoiningRoom && state_ != State::LeavingRoom &&
           state_ != State::Disconnecting;
}

template <class F> void NetClient::Each(F&& f) {
    // Handlers may destroy objects or (un)register targets: walk a copy, re-check each handle.
    std::vector<Ref<Behaviour>> targets = targets_;
    // A target added by a handler is first called in the next round. One removed during the walk
    // is still called if it is alive, because the copy holds it.
    for (const Ref<Behaviour>& t : targets)
        if (Behaviour* b = t.get(); b && b->alive())
            if (auto* cb = dynamic_cast<NetCallbacks*>(b)) f(*cb);
}

void NetClient::AddCallbackTarget(Behaviour& target) {
    // Handles whose object has died are swept out here, and the loop below makes adding the same
    // target twice harmless.
    std::erase_if(targets_, [](const Ref<Behaviour>& r) { return !r; });
    for (const Ref<Behaviour>& r : targets_)
        if (r.get() == &target) return;
    targets_.push_back(Ref<Behaviour>(&target));
}

void NetClient::RemoveCallbackTarget(Behaviour& target) {
    std::erase_if(targets_, [&](const Ref<Behaviour>& r) { return !r || r.get() == &target; });
}

// --- connection --------------------------------------------------------------------------------------

bool NetClient::Connect(const NetServiceSettings& settings) {
    // Checked before the cast to 16 bits, which would otherwise wrap: 70000 would become port
    // 4464.
    if (settings.port <= 0 || settings.port > 65535) {
        LogError("Orvik: service settings: port " + std::to_string(settings.port) + " is out of range");
        return false;
    }
    return Connect(settings.address, static_cast<uint16_t>(settings.port), settings.appVersion);
}

// True means that the attempt has begun. Success is reported later through OnConnectedToMaster,
// failure through OnDisconnected.
bool NetClient::Connect(const std::string& address, uint16_t port, const std::string& appVersion) {
    if (state_ != State::Disconnected) return false;
    appVersion_ = appVersion;
    // A room request left over from an earlier connection must not be repeated on this one.
    pendingRequest_.reset();
    return StartConnect(address, port);
}

// Shared by Connect and the redirect in Dispatch. The host is created once and reused, so a
// redirect can open the second connection while the first is still closing.
bool NetClient::StartConnect(const std::string& address, uint16_t port) {
    if (!host_) {
        host_ = enet_host_create(nullptr, 2, kChannelCount, 0, 0); // two: the old server while redirected
        if (!host_) {
            LogError("Orvik: the network client could not open a socket");
            return false;
        }
    }
    ENetAddress a{};
    // A host name is looked up synchronously, so this call can block for as long as the resolver
    // takes.
    if (enet_address_set_host(&a, address.c_str()) != 0) {
        LogError("Orvik: cannot resolve the room server address \"" + address + "\"");
        return false;
    }
    a.port = port;
    // The protocol version travels as the data of the connect request, ahead of any message.
    peer_ = enet_host_connect(host_, &a, kChannelCount, kProtocolVersion);
    if (!peer_) return false;
    // Zero selects ENet's default for the retry limit. With the minimum and maximum equal, an
    // unanswered reliable packet ends the connection after 5000 ms.
    enet_peer_timeout(peer_, 0, kTimeoutMs, kTimeoutMs);
    state_ = State::Connecting;
    welcomed_ = false;
    disconnectRequested_ = false;
    lastCause_ = DisconnectCause::None;
    return true;
}

// An established connection closes in two steps: the request goes out here, and HandleDisconnect
// runs when Service receives ENet's disconnect event. An attempt still connecting is dropped at
// once, and the callback comes before this call returns.
void NetClient::Disconnect() {
    if (state_ == State::Disconnected) return;
    disconnectRequested_ = true;
    if (peer_ && state_ != State::Connecting) {
        enet_peer_disconnect(peer_, 0);
        state_ = State::Disconnecting;
        return;
    }
    // A reset peer raises no ENet event, so HandleDisconnect has to be called by hand below.
    if (peer_) enet_peer_reset(peer_);
    peer_ = nullptr;
    HandleDisconnect(DisconnectCause::DisconnectByClientLogic);
}

void NetClient::AbandonConnection() {
    if (host_) enet_host_destroy(host_); // no disconnect is sent: the server finds out by timeout
    // Destroying the host also frees its peers, so both pointers are cleared before any callback
    // can use them.
    host_ = nullptr;
    peer_ = nullptr;
    if (state_ != State::Disconnected) HandleDisconnect(DisconnectCause::DisconnectByClientLogic);
}

// While disconnected the name is just stored; the hello message of the next connection carries it.
void NetClient::SetNickName(std::string name) {
    nickName = std::move(name);
    if (IsConnected()) SendReliable(Encode(SetNickNameMsg{nickName}));
}

// The common end of a connection. State, queues and room data are reset before the callbacks run,
// so a handler may call Connect from OnDisconnected.
void NetClient::HandleDisconnect(DisconnectCause cause) {
    const bool wasInRoom = InRoom() || state_ == State::LeavingRoom;
    peer_ = nullptr;
    state_ = State::Disconnected;
    welcomed_ = false;
    lastCause_ = cause;
    outbox_.clear();
    inbox_.clear();
    ClearRoom();
    (void)wasInRoom;
    Each([&](NetCallbacks& c) { c.OnDisconnected(cause); });
}

// Leaves state_ to the caller and does not touch views_: objects stay registered after the room is
// gone.
void NetClient::ClearRoom() {
    roomName_.clear();
    roomProperties_.clear();
    roomOptions_ = {};
    players_.clear();
    localActor_ = master_ = 0;
    nextViewSlot_ = 1;
}

// --- operations --------------------------------------------------------------------------------------

bool NetClient::SendReliable(std::vector<uint8_t> bytes) {
    // Until the server's Welcome arrives, nothing may be queued this way. True means queued, not
    // delivered; the bytes leave with the next Flush.
    if (!peer_ || !welcomed_) return false;
    outbox_.push_back({std::move(bytes), kReliableChannel});
    return true;
}

bool NetClient::JoinLobby() {
    // Narrower than being ready: the client must be outside lobby and room. The state changes when
    // LobbyJoined arrives, not here.
    if (!IsConnectedAndReady() || state_ != State::Connected) return false;
    return SendReliable(Encode(JoinLobbyMsg{}));
}

bool NetClient::LeaveLobby() {
    if (state_ != State::InLobby) return false;
    return SendReliable(Encode(LeaveLobbyMsg{}));
}

bool NetClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (!IsConnectedAndReady() || InRoom()) return false;
    RoomRequestMsg m{RoomMode::Create, name, options};
    pendingRequest_ = m;
    // Entered before the answer is known, which blocks further room requests. RoomJoined, OpFailed
    // or a disconnect ends it.
    state_ = State::JoiningRoom;
    return SendReliable(Encode(m));
}

bool NetClient::JoinRoom(const std::string& name) {
    if (!IsConnectedAndReady() || InRoom()) return false;
    RoomRequestMsg m{RoomMode::Join, name, {}};
    pendingRequest_ = m;
    state_ = State::JoiningRoom;
    return SendReliable(Encode(m));
}

bool NetClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
    if (!IsConnectedAndReady() || InRoom()) return false;
    // Differs from CreateRoom in the mode alone. A failure is reported through OnJoinRoomFailed,
    // since OpFailed treats everything but Create as a join.
    RoomRequestMsg m{RoomMode::JoinOrCreate, name, options};
    pendingRequest_ = m;
    state_ = State::JoiningRoom;
    return SendReliable(Encode(m));
}

bool NetClient::LeaveRoom(bool becomeInactive) {
    if (!InRoom()) return false;
    // Room name, players and properties remain readable until RoomLeft arrives and ClearRoom runs.
    state_ = State::LeavingRoom;
    return SendReliable(Encode(LeaveRoomMsg{becomeInactive}));
}

// The local copy is not changed here; it follows when the server's PropertiesChanged message is
// dispatched.
bool NetClient::SetRoomProperties(const Properties& properties) {
    if (!InRoom()) return false;
    return SendReliable(Encode(SetPropertiesMsg{properties}));
}

std::string NetClient::NickNameOf(int32_t actor) const {
    auto it = players_.find(actor);
    return it == players_.end() ? std::string() : it->second;
}

// Starting the queue dispatches the waiting packets in order of arrival. The flag is tested on
// each pass because a handler may stop the queue again.
void NetClient::setMessageQueueRunning(bool running) {
    queueRunning_ = running;
    while (queueRunning_ && !inbox_.empty()) {
        std::vector<uint8_t> packet = std::move(inbox_.front());
        // Removed before it is dispatched: a handler that loads a level re-enters this function,
        // and must continue with the next packet instead of meeting this one again.
        inbox_.pop_front();
        Dispatch(packet);
    }
}

// --- levels ------------------------------------------------------------------------------------------

bool NetClient::LoadLevelNow(const std::string& name, int buildIndex) {
    // Nothing that arrives during the load reaches the level being replaced or the half-built one.
    const bool wasRunning = queueRunning_;
    queueRunning_ = false;
    bool ok = false;
    // A custom loader receives both arguments. Otherwise an empty name selects loading by index.
    if (levelLoader)
        ok = levelLoader(name, buildIndex);
    else
        ok = name.empty() ? SceneLoader::LoadScene(buildIndex) : SceneLoader::LoadScene(name);
    if (ok) {
        // Recorded before the queue restarts, so a waiting message that names this same level does
        // not load it a second time.
        loadedLevel_ = name;
        loadedLevelIndex_ = buildIndex;
    }
    // Restores the earlier setting, so a queue that the caller had stopped stays stopped.
    setMessageQueueRunning(wasRunning);
    return ok;
}

void NetClient::LoadLevel(const std::string& name) {
    // The master announces the level before loading it, and the others follow through SyncLevel. A
    // level named by string is stored as a string and one given by index as an int32_t, which is
    // how SyncLevel tells them apart.
    if (IsMasterClient() && automaticallySyncScene) SetRoomProperties({{"curScn", Value(name)}});
    LoadLevelNow(name, -1);
}

void NetClient::LoadLevel(int buildIndex) {
    if (IsMasterClient() && automaticallySyncScene)
        SetRoomProperties({{"curScn", Value(int32_t(buildIndex))}});
    LoadLevelNow({}, buildIndex);
}

void NetClient::SyncLevel(const Value& curScn) {
    if (!automaticallySyncScene || IsMasterClient()) return;
    if (const auto* name = std::get_if<std::string>(&curScn)) {
        if (!name->empty() && *name != loadedLevel_) LoadLevelNow(*name, -1);
    } else if (const auto* index = std::get_if<int32_t>(&curScn)) {
        // Loading by name sets the index to -1, and loading by index leaves the name empty. With
        // index 3 loaded, a curScn of 3 does nothing; after a load by name the same value loads
        // index 3.
        if (*index != loadedLevelIndex_ || !loadedLevel_.empty()) LoadLevelNow({}, *index);
    }
}

// --- views -------------------------------------------------------------------------------------------

NetView* NetClient::FindView(int32_t viewId) const {
    auto it = views_.find(viewId);
    // Null for an unknown id and also for an entry whose view has died.
    return it == views_.end() ? nullptr : it->second.get();
}

// The first live view to register an id keeps it, while an entry with a dead handle is replaced.
// Ids of zero or below mean that none is assigned, and are ignored.
void NetClient::RegisterView(NetView& view) {
    if (view.viewId <= 0) return;
    auto it = views_.find(view.viewId);
    if (it != views_.end() && it->second && it->second.get() != &view) {
        LogWarning("Orvik: two networked views share id " + std::to_string(view.viewId) + " (\"" +
                   view.sceneObject().name() + "\" is not registered)");
        return;
    }
    views_[view.viewId] = Ref<NetView>(&view);
}

void NetClient::UnregisterView(NetView& view) {
    auto it = views_.find(view.viewId);
    // Removes the entry if it is this view's own or dead. A duplicate that RegisterView refused
    // therefore cannot remove the rightful holder when it is disabled.
    if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
}

SceneObject* NetClient::MakeNetworkedObject(const std::string& path, const Vector3& position,
                                            const Quaternion& rotation, int32_t viewId, int32_t owner) {
    // The server's rule, kept on this side too: only templates under "Photon Vehicles/", whether
    // this client asks for one or the room tells it to make one.
    if (!IsNetworkedTemplatePath(path)) {
        LogWarning("Orvik: refused to instantiate \"" + path + "\": not a networked template path");
        return nullptr;
    }
    auto tpl = Resources::LoadShared<Template>(path);
    if (!tpl) {
        LogError("Orvik: no networked template at \"" + path + "\"");
        return nullptr;
    }
    PendingInstantiation pending{viewId, owner, path};
    // NetView::OnCreate picks this up while the object is being made, so the id and owner are set
    // before OnEnable registers the view.
    pending_ = &pending;
    SceneObject* object = engine::Instantiate(*tpl, position, rotation);
    // The pointer refers to a local variable and must not survive this function. Clearing it also
    // keeps unrelated objects made later from taking the id.
    pending_ = nullptr;
    if (!object) return nullptr;
    // Not taken means that no view claimed the id during instantiation, so one is added here.
    if (!pending.taken) {
        NetView* view = object->AddComponent<NetView>();
        if (view->viewId == 0) { // made while nothing was pending: set it now
            view->viewId = viewId;
            view->internalSetOwner(owner);
            // Enabling a view whose id is zero registers nothing, so it is done explicitly once
            // the id is known.
            RegisterView(*view);
        }
    }
    return object;
}

SceneObject* NetClient::Instantiate(const std::string& path, const Vector3& position,
                                    const Quaternion& rotation) {
    if (!InRoom()) return nullptr;
    // The next free id of this actor's range.
    int32_t viewId = 0;
    // Each actor owns a block of kViewIdsPerActor ids and slot 0 is skipped, so actor 2 starts at
    // 2 * kViewIdsPerActor + 1. The loop tries each slot of the block once at most.
    for (int tries = 0; tries < kViewIdsPerActor - 1 && viewId == 0; ++tries) {
        const int32_t candidate = localActor_ * kViewIdsPerActor + nextViewSlot_;
        // Steps through 1 to kViewIdsPerActor - 1 and wraps: the last slot leaves remainder 0 and
        // becomes 1. Continuing from the last slot delays the reuse of freed ids.
        nextViewSlot_ = nextViewSlot_ % (kViewIdsPerActor - 1) + 1;
        if (!FindView(candidate)) viewId = candidate;
    }
    if (viewId == 0) {
        LogError("Orvik: no free networked view id left for instantiate");
        return nullptr;
    }
    SceneObject* object = MakeNetworkedObject(path, position, rotation, viewId, localActor_);
    // Announced after the local object exists, so a path that fails here is not sent to the room.
    if (object) SendReliable(Encode(InstantiateMsg{viewId, path, position, rotation}));
    return object;
}

bool NetClient::Destroy(SceneObject* object) {
    if (!object) return false;
    NetView* view = object->GetComponent<NetView>();
    if (!view) return false;
    // Outside a room the object is destroyed locally without an ownership check or a message.
    if (InRoom()) {
        if (!view->IsMine()) {
            LogWarning("Orvik: cannot destroy \"" + object->name() + "\": its networked view is not ours");
            return false;
        }
        SendReliable(Encode(DestroyMsg{view->viewId}));
    }
    Object::Destroy(object);
    return true;
}

bool NetClient::TransferOwnership(NetView& view, int32_t newOwner) {
    if (!InRoom() || !view.IsMine()) return false;
    // The owner stays as it is until OwnerChanged comes back from the server.
    return SendReliable(Encode(TransferOwnershipMsg{view.viewId, newOwner}));
}

// Runs no handler itself; handlers are run when a CallRelay message is dispatched.
bool NetClient::Call(NetView& view, const std::string& method, CallTarget target, std::vector<Value> args) {
    if (!InRoom() || view.viewId <= 0) return false;
    return SendReliable(Encode(CallMsg{view.viewId, method, target, std::move(args)}));
}

// Bypasses outbox_ and the check for Welcome, so the packet goes out ahead of messages still
// waiting for the next Flush.
bool NetClient::internalSendRaw(const std::vector<uint8_t>& packet, uint8_t channel) {
    if (!peer_ || !host_) return false;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(),
                                       channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer_, channel, p) != 0) {
        // ENet takes ownership of a packet when the send succeeds; after a failure it still
        // belongs to the caller.
        enet_packet_destroy(p);
        return false;
    }
    enet_host_flush(host_);
    return true;
}

// --- the loop ----------------------------------------------------------------------------------------

void NetClient::PumpEvents() {
    Service();
}

// States and the clock request are queued before the flush check, so when a flush is due they
// leave in the same frame.
void NetClient::FrameEnd() {
    if (!host_) return;
    const double now = LocalSeconds();
    if (InRoom() && now >= nextSerialize_) {
        // The clamp rules out division by zero and negative intervals: a rate of 10 gives 0.1 s, a
        // rate of 0 counts as 1. Counting from now means that a long frame is not followed by a
        // burst of catch-up sends.
        nextSerialize_ = now + 1.0 / std::clamp(serializationRate, 1, 1000);
        Serialize();
    }
    if (IsConnected() && now >= nextTimeRequest_) {
        nextTimeRequest_ = now + kTimeRequestSeconds;
        // The stamp is taken when the request is queued, so time spent waiting in outbox_ counts
        // towards the measured round trip.
        outbox_.push_back({Encode(TimeRequestMsg{now}), kReliableChannel});
    }
    if (now >= nextFlush_) {
        nextFlush_ = now + 1.0 / std::clamp(sendRate, 1, 1000);
        Flush();
    }
}

void NetClient::Flush() {
    if (!peer_ || !host_) return;
    for (Outgoing& o : outbox_) {
        ENetPacket* p = enet_packet_create(o.bytes.data(), o.bytes.size(),
                                           o.channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
        // A message that ENet refuses is dropped, not queued again.
        if (enet_peer_send(peer_, o.channel, p) != 0) enet_packet_destroy(p);
    }
    outbox_.clear();
    enet_host_flush(host_);
}

void NetClient::Serialize() {
    // Observers run game code that can create or destroy views, so the walk uses a copy of the
    // handles instead of views_ itself.
    std::vector<Ref<NetView>> views;
    for (auto& [id, ref] : views_) views.push_back(ref);
    for (const Ref<NetView>& ref : views) {
        NetView* view = ref.get();
        if (!view || !view->isActiveAndEnabled() || !view->IsMine() ||
            view->synchronization == NetSynchronization::Off)
            continue;
        // All observed components of a view write into one stream, and the receiver reads it back
        // in list order. The list must therefore have the same order on both sides.
        NetStream stream(true);
        NetMessageInfo info{localActor_, Time(), ref};
        std::vector<Ref<Component>> observed = view->observedComponents;
        for (const Ref<Component>& c : observed)
            if (auto* o = dynamic_cast<NetObservable*>(c.get())) o->OnNetSerializeView(stream, info);
        // Nothing is sent when no observer wrote a value, or when the view died while its
        // observers ran.
        if (stream.count() == 0 || !ref) continue;
        const bool reliable = view->synchronization == NetSynchronization::Reliable;
        outbox_.push_back({Encode(StateMsg{view->viewId, info.sentServerTime, std::move(stream.values())}),
                           reliable ? kReliableChannel : kStateChannel});
    }
}

void NetClient::Service() {
    if (!host_) return;
    ENetEvent event;
    // A timeout of zero handles what is there without waiting. host_ is tested again on each pass
    // because a handler run from Dispatch may call AbandonConnection.
    while (host_ && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // Messages left from before the connection would otherwise follow the hello to a
            // server that has not yet welcomed this client.
            outbox_.clear();
            state_ = State::Connecting;
            // Said at once (not at the send rate): nothing else may go before it.
            {
                ENetPacket* p = enet_packet_create(nullptr, 0, ENET_PACKET_FLAG_RELIABLE);
                std::vector<uint8_t> hello = Encode(HelloMsg{kProtocolVersion, appVersion_, nickName});
                enet_packet_resize(p, hello.size());
                std::copy(hello.begin(), hello.end(), p->data);
                enet_peer_send(event.peer, kReliableChannel, p);
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            if (event.peer != peer_) break; // an earlier server we were sent away from
            // The server says why in the disconnect's data: 1 version, 2 garbage, 3 shut-down.
            DisconnectCause cause = DisconnectCause::ServerTimeout;
            // The order matters. A version mismatch wins, whether told by the data or by an
            // earlier message; then comes the client's own request, then a loss before Welcome.
            // After Welcome, nonzero data means that the server closed, and zero is left as a
            // timeout.
            if (event.data == 1 || lastCause_ == DisconnectCause::VersionMismatch)
                cause = DisconnectCause::VersionMismatch;
            else if (disconnectRequested_)
                cause = DisconnectCause::DisconnectByClientLogic;
            else if (!welcomed_)
                cause = DisconnectCause::ConnectFailed;
            else if (event.data != 0)
                cause = DisconnectCause::DisconnectByServerLogic;
            HandleDisconnect(cause);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            std::vector<uint8_t> packet(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            // After a redirect the old server may still deliver packets, which no longer concern
            // this client.
            if (event.peer != peer_) break;
            // With older packets waiting, a new one joins the end of the queue so that the order
            // of arrival is kept.
            if (queueRunning_ && inbox_.empty())
                Dispatch(packet);
            else
                inbox_.push_back(std::move(packet));
            break;
        }
        default:
            break;
        }
    }
}

void NetClient::Dispatch(const std::vector<uint8_t>& packet) {
    const uint8_t* d = packet.data();
    const size_t n = packet.size();
    const auto type = PeekType(d, n);
    auto bad = [&] {
        ++counters_.malformed;
        // Logs the 1st, 101st, 201st and so on, so a stream of bad packets does not flood the log.
        if (counters_.malformed % 100 == 1)
            LogWarning(std::string("Orvik: dropped a malformed ") + (type ? MsgName(*type) : "empty") +
                       " message from the room server");
    };
    if (!type) return bad();
    switch (*type) {
    case Msg::Welcome: {
        WelcomeMsg m;
        if (!Decode(d, n, m)) return bad();
        welcomed_ = true;
        region_ = m.region;
        // The server's time was read about half a round trip ago. Server time 100, round trip 0.08
        // and local time 20 give an offset of 80.04.
        timeOffset_ = m.serverTime + RoundTripTime() / 2 - LocalSeconds();
        // A huge value makes the first plausible time reply replace this rough estimate.
        bestRoundTrip_ = 1e9;
        state_ = State::Connected;
        if (redirecting_ && pendingRequest_) {
            // Arrived at the server that holds the room: repeat the request there, quietly.
            redirecting_ = false;
            state_ = State::JoiningRoom;
            outbox_.push_back({Encode(*pendingRequest_), kReliableChannel});
            Flush();
            return;
        }
        Each([](NetCallbacks& c) { c.OnConnectedToMaster(); });
        return;
    }
    case Msg::VersionMismatch: {
        VersionMismatchMsg m;
        if (!Decode(d, n, m)) return bad();
        LogError("Orvik: the room server speaks protocol version " + std::to_string(m.serverVersion) +
                 ", this client " + std::to_string(kProtocolVersion) + " (VersionMismatch)");
        // Just noted here; the disconnect event that follows reads it and reports the cause.
        lastCause_ = DisconnectCause::VersionMismatch;
        return;
    }
    case Msg::TimeReply: {
        TimeReplyMsg m;
        if (!Decode(d, n, m)) return bad();
        const double now = LocalSeconds();
        const double rtt = now - m.clientTime;
        // Samples below zero or above ten seconds cannot give a useful offset and are ignored.
        if (rtt < 0 || rtt > 10) return;
        // The sample with the shortest round trip says the most about the offset; an old best
        // gives way so the estimate follows drift.
        if (rtt <= bestRoundTrip_ || now - bestRoundTripAge_ > kRoundTripMemorySeconds) {
            // With a best of 0.04 s, a sample of 0.06 s is ignored until the best is more than 10
            // s old, then accepted as the new reference.
            bestRoundTrip_ = rtt;
            bestRoundTripAge_ = now;
            timeOffset_ = m.serverTime + rtt / 2 - now;
        }
        return;
    }
    case Msg::LobbyJoined: {
        LobbyJoinedMsg m;
        if (!Decode(d, n, m)) return bad();
        state_ = State::InLobby;
        Each([](NetCallbacks& c) { c.OnJoinedLobby(); });
        return;
    }
    case Msg::LobbyLeft: {
        LobbyLeftMsg m;
        if (!Decode(d, n, m)) return bad();
        // A late answer must not undo a state entered since, such as JoiningRoom.
        if (state_ == State::InLobby) state_ = State::Connected;
        Each([](NetCallbacks& c) { c.OnLeftLobby(); });
        return;
    }
    case Msg::RoomList: {
        RoomListMsg m;
        if (!Decode(d, n, m)) return bad();
        if (state_ != State::InLobby) return;
        Each([&](NetCallbacks& c) { c.OnRoomListUpdate(m.rooms); });
        return;
    }
    case Msg::Stats: {
        StatsMsg m;
        if (!Decode(d, n, m)) return bad();
        countOfPlayers_ = m.players;
        countOfRooms_ = m.rooms;
        return;
    }
    case Msg::RoomJoined: {
        RoomJoinedMsg m;
        if (!Decode(d, n, m)) return bad();
        // The whole room is filled in before the level is synchronised or a callback runs.
        // SyncLevel depends on it, since it asks whether this client is the master.
        roomName_ = m.name;
        roomOptions_ = m.options;
        roomProperties_ = m.properties;
        localActor_ = m.actor;
        master_ = m.master;
        players_.clear();
        for (const PlayerInfo& p : m.players) players_[p.actor] = p.nickName;
        state_ = State::InRoom;
        // The request is settled, so a later reconnect has nothing to repeat.
        pendingRequest_.reset();
        nextViewSlot_ = 1;
        // A joiner loads the room's level before anything of the room (its buffered objects and
        // calls follow this message) is dispatched.
        if (auto it = roomProperties_.find("curScn"); it != roomProperties_.end()) SyncLevel(it->second);
        if (m.created) Each([](NetCallbacks& c) { c.OnCreatedRoom(); });
        Each([](NetCallbacks& c) { c.OnJoinedRoom(); });
        return;
    }
    case Msg::RoomLeft: {
        RoomLeftMsg m;
        if (!Decode(d, n, m)) return bad();
        ClearRoom();
        state_ = State::Connected;
        Each([](NetCallbacks& c) { c.OnLeftRoom(); });
        // Back on the server outside any room, as after connecting.
        Each([](NetCallbacks& c) { c.OnConnectedToMaster(); });
        return;
    }
    case Msg::OpFailed: {
        OpFailedMsg m;
        if (!Decode(d, n, m)) return bad();
        // Failures that arrive in other states leave the state alone.
        if (state_ == State::JoiningRoom) state_ = State::Connected;
        pendingRequest_.reset();
        if (m.mode == RoomMode::Create)
            Each([&](NetCallbacks& c) { c.OnCreateRoomFailed(m.code, m.message); });
        else
            Each([&](NetCallbacks& c) { c.OnJoinRoomFailed(m.code, m.message); });
        return;
    }
    case Msg::Redirect: {
        RedirectMsg m;
        if (!Decode(d, n, m)) return bad();
        if (state_ != State::JoiningRoom || m.port == 0) return;
        pendingRequest_ = m.request;
        redirecting_ = true;
        // Whatever is still queued belongs to the old server and is sent before peer_ changes.
        Flush();
        ENetPeer* old = peer_;
        // Cleared before the old connection closes, so its remaining events no longer match peer_
        // and Service ignores them.
        peer_ = nullptr;
        enet_peer_disconnect(old, 0);
        const std::string address = m.address;
        const RoomRequestMsg request = m.request;
        if (!StartConnect(address, m.port)) {
            redirecting_ = false;
            HandleDisconnect(DisconnectCause::ConnectFailed);
            return;
        }
        pendingRequest_ = request;
        redirecting_ = true;
        // The next Welcome finds redirecting_ and pendingRequest_ set and sends the request to the
        // new server, without OnConnectedToMaster.
        state_ = State::Connecting;
        return;
    }
    case Msg::PlayerJoined: {
        PlayerJoinedMsg m;
        if (!Decode(d, n, m)) return bad();
        if (!InRoom()) return;
        players_[m.player.actor] = m.player.nickName;
        Each([&](NetCallbacks& c) { c.OnPlayerEnteredRoom(m.player); });
        return;
    }
    case Msg::PlayerLeft: {
        PlayerLeftMsg m;
        if (!Decode(d, n, m)) return bad();
        if (!InRoom()) return;
        // The name is looked up before the entry is erased, so the callbacks can still show who
        // left.
        PlayerInfo left{m.actor, NickNameOf(m.actor)};
        players_.erase(m.actor);
        // Compared before master_ is overwritten. Handlers of both callbacks then see the new
        // master.
        const bool switched = m.master != master_;
        master_ = m.master;
        Each([&](NetCallbacks& c) { c.OnPlayerLeftRoom(left); });
        if (switched) Each([&](NetCallbacks& c) { c.OnMasterClientSwitched(m.master); });
        return;
    }
    case Msg::PropertiesChanged: {
        PropertiesChangedMsg m;
        if (!Decode(d, n, m)) return bad();
        if (!InRoom()) return;
        for (const auto& [key, value] : m.properties) {
            // An empty value is the request to delete the key. Handlers below receive just the
            // changed entries, with roomProperties_ already merged.
            if (std::holds_alternative<std::monostate>(value))
                roomProperties_.erase(key);
            else
                roomProperties_[key] = value;
        }
        if (auto it = m.properties.find("curScn"); it != m.properties.end()) SyncLevel(it->second);
        Each([&](NetCallbacks& c) { c.OnRoomPropertiesUpdate(m.properties); });
        return;
    }
    case Msg::CallRelay: {
        CallRelayMsg m;
        if (!Decode(d, n, m)) return bad();
        if (!InRoom()) return;
        NetView* view = FindView(m.viewId);
        const NetView::CallHandler* h = view ? view->internalHandler(m.method) : nullptr;
        if (!h) {
            // Also counts calls to a known view that is inactive or has no handler of that name.
            ++counters_.callsForUnknownViews;
            return;
        }
        NetView::CallHandler handler = *h; // the view may die inside its own handler
        handler(m.args, NetMessageInfo{m.sender, m.sentTime, Ref<NetView>(view)});
        return;
    }
    case Msg::InstantiateRelay: {
        InstantiateRelayMsg m;
        if (!Decode(d, n, m)) return bad();
        // An object whose id is already registered is not made twice.
        if (!InRoom() || FindView(m.viewId)) return;
        MakeNetworkedObject(m.path, m.position, m.rotation, m.viewId, m.owner);
        return;
    }
    case Msg::DestroyRelay: {
        DestroyRelayMsg m;
        if (!Decode(d, n, m)) return bad();
        if (NetView* view = FindView(m.viewId)) {
            // Unregistered first, so the id no longer resolves even if the object itself goes away
            // later.
            UnregisterView(*view);
            Object::Destroy(&view->sceneObject());
        }
        return;
    }
    case Msg::OwnerChanged: {
        OwnerChangedMsg m;
        if (!Decode(d, n, m)) return bad();
        if (NetView* view = FindView(m.viewId)) view->internalSetOwner(m.owner);
        return;
    }
    case Msg::StateRelay: {
        StateRelayMsg m;
        if (!Decode(d, n, m)) return bad();
        if (!InRoom()) return;
        ++counters_.statesReceived;
        NetView* view = FindView(m.viewId);
        if (!view || !view->isActiveAndEnabled()) {
            ++counters_.statesForUnknownViews;
            return;
        }
        // The owner's own values are authoritative, so a state that arrives for a view of ours is
        // not applied.
        if (view->IsMine()) return;
        Ref<NetView> ref(view);
        NetStream stream(std::move(m.values));
        NetMessageInfo info{m.sender, m.sentTime, ref};
        std::vector<Ref<Component>> observed = view->observedComponents;
        for (const Ref<Component>& c : observed)
            if (auto* o = dynamic_cast<NetObservable*>(c.get())) o->OnNetSerializeView(stream, info);
        return;
    }
    default:
        return bad(); // a client-to-server type
    }
}

// --- NetView -----------------------------------------------------------------------------------------

void NetView::Describe(Fields<NetView>& f) {
    f.field("viewId", &NetView::viewId);
    f.field("synchronization", &NetView::synchronization);
    f.field("observedComponents", &NetView::observedComponents);
}

int32_t NetView::ownerActor() const {
    NetClient* c = NetClient::Of(world());
    // Ids below kViewIdsPerActor lie outside the blocks of actors numbered from 1 and follow the
    // master. Their owner changes with master_, without a message per view.
    if (viewId > 0 && viewId < net::kViewIdsPerActor) return c ? c->masterActor() : 0;
    return owner_;
}

bool NetView::IsMine() const {
    NetClient* c = NetClient::Of(world());
    // Without a client or outside a room each view counts as ours, so the same gameplay code runs
    // offline.
    if (!c || !c->InRoom()) return true;
    if (viewId > 0 && viewId < net::kViewIdsPerActor) return c->IsMasterClient();
    return owner_ == c->localActor();
}

std::string NetView::OwnerNickName() const {
    NetClient* c = NetClient::Of(world());
    return c ? c->NickNameOf(ownerActor()) : std::string();
}

void NetView::RegisterCall(const std::string& method, CallHandler handler) {
    // Registering a name again replaces its handler.
    calls_[method] = std::move(handler);
}

void NetView::UnregisterCall(const std::string& method) {
    calls_.erase(method);
}

const NetView::CallHandler* NetView::internalHandler(const std::string& method) const {
    // A disabled view receives no calls. The returned pointer leads into calls_, so a caller that
    // lets the handler change the map must copy it first, as Dispatch does.
    if (!isActiveAndEnabled()) return nullptr;
    auto it = calls_.find(method);
    return it == calls_.end() ? nullptr : &it->second;
}

bool NetView::Call(const std::string& method, net::CallTarget target, std::vector<net::Value> args) {
    NetClient* c = NetClient::Of(world());
    return c && c->Call(*this, method, target, std::move(args));
}

void NetView::OnCreate() {
    NetClient* c = NetClient::Of(world());
    if (!c) return;
    if (NetClient::PendingInstantiation* p = c->internalPending(); p && !p->taken) {
        // The first view created takes the pending id; further views of the same template keep the
        // ids they have.
        p->taken = true;
        viewId = p->viewId;
        owner_ = p->owner;
        path_ = p->path;
    }
}

void NetView::OnEnable() {
    if (NetClient* c = NetClient::Of(world())) {
        // Works with the id that OnCreate may just have set, so creation has to come before
        // enabling.
        c->RegisterView(*this);
        registered_ = true;
    }
}

void NetView::OnDisable() {
    if (!registered_) return;
    registered_ = false;
    // The client is looked up again because it may have been destroyed since the view was enabled.
    if (NetClient* c = NetClient::Of(world())) c->UnregisterView(*this);
}

} // namespace engine
