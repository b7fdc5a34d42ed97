#pragma once
// The room service's client: one per world (a subsystem), on ENet. It connects with the service
// settings and a nickname, joins the lobby and rooms, keeps the room's players, master and
// properties, loads the room's level, and carries per-object views: their state streams (at the
// serialization rate, unreliable), calls to all (buffered ones reach late joiners), and networked
// instantiation and destruction by template path.
//
//   engine::NetClient net(world);
//   net.nickName = "Ada";
//   net.Connect(*engine::NetServiceSettings::Load());
//   … world.Step(dt) services it; callbacks reach every registered NetCallbacks behaviour …
//
// Incoming messages wait in a queue while `isMessageQueueRunning` is false (the client pauses it
// itself while it loads a level for the room), so nothing of the new level is dispatched into
// the old one.
#include "engine/assets/Reflection.h"
#include "engine/core/World.h"
#include "engine/net/Wire.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace engine {

class NetView;
class Template;

/// Where the room service is. Content asset "Network/ServiceSettings".
class NetServiceSettings final : public Asset {
public:
    std::string address = "127.0.0.1"; ///< host name or address of a room server
    int32_t port = 5056;               ///< its UDP port
    std::string appVersion = "1";      ///< clients meet only clients of the same app version
    std::string region = "local";      ///< region asked for (the server reports its own)

    static constexpr const char* kPath = "Network/ServiceSettings";
    /// The project's settings from content; the defaults when the asset is missing (logged).
    static std::shared_ptr<NetServiceSettings> Load();
    static void Describe(Fields<NetServiceSettings>& f);
};

/// Why the client is disconnected. The name (DisconnectCauseName) is shown to players.
enum class DisconnectCause {
    None,
    DisconnectByClientLogic, ///< we asked for it
    DisconnectByServerLogic, ///< the server closed the connection
    ServerTimeout,           ///< the server stopped answering
    ConnectFailed,           ///< no server answered at the address
    VersionMismatch,         ///< the server speaks another protocol version
    Redirected,              ///< (internal) moving to another server of the lobby
};
const char* DisconnectCauseName(DisconnectCause cause);

/// What arrived with a state update or a call.
struct NetMessageInfo {
    int32_t sender = 0;        ///< actor number of the sender
    double sentServerTime = 0; ///< service time at which it was sent (seconds)
    Ref<NetView> view;
};

/// The ordered typed values of one state update. The owner's observed components write them in
/// order; every receiver's read them back in the same order.
class NetStream {
public:
    explicit NetStream(bool writing) : writing_(writing) {}
    NetStream(std::vector<net::Value> values) : writing_(false), values_(std::move(values)) {}
    bool isWriting() const { return writing_; }
    bool isReading() const { return !writing_; }

    void SendNext(net::Value v) { values_.push_back(std::move(v)); }
    /// The next value (null past the end).
    net::Value ReceiveNext() { return next_ < values_.size() ? values_[next_++] : net::Value{}; }
    /// The next value as T; false (value untouched) when it is missing or of another type.
    template <class T> bool ReceiveNext(T& out) {
        if (next_ >= values_.size()) return false;
        const net::Value& v = values_[next_++];
        if (const T* t = std::get_if<T>(&v)) {
            out = *t;
            return true;
        }
        return false;
    }
    size_t count() const { return values_.size(); }
    size_t remaining() const { return values_.size() - next_; }
    const std::vector<net::Value>& values() const { return values_; }
    std::vector<net::Value>& values() { return values_; }

private:
    bool writing_;
    std::vector<net::Value> values_;
    size_t next_ = 0;
};

/// A component whose state travels in its view's state stream.
class NetObservable {
public:
    virtual ~NetObservable() = default;
    virtual void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) = 0;
};

/// The service's callbacks. A behaviour that implements this and registers with
/// NetClient::AddCallbackTarget receives them while it lives.
class NetCallbacks {
public:
    virtual ~NetCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<net::RoomInfo>& /*rooms*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    virtual void OnCreateRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int16_t /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(const net::PlayerInfo& /*player*/) {}
    virtual void OnPlayerLeftRoom(const net::PlayerInfo& /*player*/) {}
    virtual void OnMasterClientSwitched(int32_t /*actor*/) {}
    virtual void OnRoomPropertiesUpdate(const net::Properties& /*changed*/) {}
};

/// Counters of what the client dropped.
struct NetClientCounters {
    uint64_t malformed = 0; ///< messages that failed to decode
    uint64_t statesReceived = 0;
    uint64_t statesForUnknownViews = 0;
    uint64_t callsForUnknownViews = 0;
};

class NetClient final : public Subsystem {
public:
    enum class State {
        Disconnected,
        Connecting,
        Connected,
        InLobby,
        JoiningRoom,
        InRoom,
        LeavingRoom,
        Disconnecting
    };

    explicit NetClient(World& world);
    ~NetClient() override;
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    /// The client of the current world; null when it has none.
    static NetClient* Current();
    static NetClient* Of(const World& world);
    World& world() const { return world_; }

    // --- connection ---
    std::string nickName;                ///< sent at connect; SetNickName changes it later
    int sendRate = 30;                   ///< outgoing flushes per second
    int serializationRate = 10;          ///< state updates per second of each owned view
    bool automaticallySyncScene = false; ///< load the room's level ("curScn") when it changes

    /// Starts connecting; false when already connected or the address does not resolve.
    bool Connect(const NetServiceSettings& settings);
    bool Connect(const std::string& address, uint16_t port, const std::string& appVersion = "1");
    void Disconnect();
    /// Drops the connection without a word to the server (as a crashed client would).
    void AbandonConnection();
    void SetNickName(std::string name);

    State state() const { return state_; }
    bool IsConnected() const {
        return state_ != State::Disconnected && state_ != State::Connecting && welcomed_;
    }
    /// Connected and not in the middle of a lobby or room operation.
    bool IsConnectedAndReady() const;
    bool InLobby() const { return state_ == State::InLobby; }
    bool InRoom() const { return state_ == State::InRoom; }
    bool IsMasterClient() const { return InRoom() && localActor_ == master_; }
    DisconnectCause lastDisconnectCause() const { return lastCause_; }

    // --- lobby and rooms ---
    bool JoinLobby();
    bool LeaveLobby();
    bool CreateRoom(const std::string& name, const net::RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool JoinOrCreateRoom(const std::string& name, const net::RoomOptions& options);
    /// Leaves the room. A room keeps no inactive members on this service (their time to live is
    /// zero), so `becomeInactive` leaves as well.
    bool LeaveRoom(bool becomeInactive = false);
    int CountOfPlayers() const { return countOfPlayers_; }
    int CountOfRooms() const { return countOfRooms_; }
    const std::string& CloudRegion() const { return region_; }

    // --- the current room ---
    const std::string& roomName() const { return roomName_; }
    const net::RoomOptions& roomOptions() const { return roomOptions_; }
    const net::Properties& roomProperties() const { return roomProperties_; }
    /// Asks the server to set room properties (a null value removes one). "curScn" is the master's.
    bool SetRoomProperties(const net::Properties& properties);
    int32_t localActor() const { return localActor_; }
    int32_t masterActor() const { return master_; }
    const std::map<int32_t, std::string>& players() const { return players_; }
    std::string NickNameOf(int32_t actor) const;

    // --- levels ---
    /// The master publishes the level as "curScn" and loads it; with automaticallySyncScene
    /// every other member loads it too. The queue is paused during the load.
    void LoadLevel(const std::string& name);
    void LoadLevel(int buildIndex);
    /// Loads a level by name (or build index when the name is empty). Default: the scene table.
    std::function<bool(const std::string& name, int buildIndex)> levelLoader;
    bool isMessageQueueRunning() const { return queueRunning_; }
    void setMessageQueueRunning(bool running);

    // --- time ---
    /// The service time: the server's clock in seconds, estimated from the best recent round trip.
    double Time() const;
    /// Round trip to the server, seconds (ENet's running mean).
    double RoundTripTime() const;

    // --- views ---
    /// A networked object of a template ("Photon Vehicles/…") owned by this client; every client in
    /// the room makes a copy. Null when not in a room, the path is not a networked template path
    /// (a log line), the template is missing or ids ran out.
    SceneObject* Instantiate(const std::string& path, const Vector3& position, const Quaternion& rotation);
    /// Removes a networked object here and on every client (owner, or master for scene views).
    bool Destroy(SceneObject* object);
    bool TransferOwnership(NetView& view, int32_t newOwner);
    /// Calls `method` of `view` on the target clients with the arguments.
    bool Call(NetView& view, const std::string& method, net::CallTarget target, std::vector<net::Value> args);
    NetView* FindView(int32_t viewId) const;
    void RegisterView(NetView& view);
    void UnregisterView(NetView& view);

    // --- callbacks ---
    void AddCallbackTarget(Behaviour& target);
    void RemoveCallbackTarget(Behaviour& target);

    const NetClientCounters& counters() const { return counters_; }
    /// Sends a packet as it is, at once (tests and tools that speak to a server directly).
    bool internalSendRaw(const std::vector<uint8_t>& packet, uint8_t channel);

    // --- subsystem ---
    void PumpEvents() override;
    void FrameEnd() override;

    /// Internal: the placement a view made during Instantiate takes (view id, owner, path).
    struct PendingInstantiation {
        int32_t viewId = 0;
        int32_t owner = 0;
        std::string path;
        bool taken = false;
    };
    PendingInstantiation* internalPending() { return pending_; }

private:
    void Service();
    void Dispatch(const std::vector<uint8_t>& packet);
    void HandleDisconnect(DisconnectCause cause);
    void ClearRoom();
    bool SendReliable(std::vector<uint8_t> bytes);
    void Flush();
    void Serialize();
    void SyncLevel(const net::Value& curScn);
    bool LoadLevelNow(const std::string& name, int buildIndex);
    SceneObject* MakeNetworkedObject(const std::string& path, const Vector3& position,
                                     const Quaternion& rotation, int32_t viewId, int32_t owner);
    template <class F> void Each(F&& f);
    double LocalSeconds() const;
    bool StartConnect(const std::string& address, uint16_t port);

    World& world_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    State state_ = State::Disconnected;
    bool welcomed_ = false;
    bool disconnectRequested_ = false;
    DisconnectCause lastCause_ = DisconnectCause::None;
    std::string appVersion_;
    std::string region_;
    int countOfPlayers_ = 0, countOfRooms_ = 0;
    std::optional<net::RoomRequestMsg> pendingRequest_; ///< repeated on the server we are sent to
    bool redirecting_ = false;

    std::string roomName_;
    net::RoomOptions roomOptions_;
    net::Properties roomProperties_;
    int32_t localActor_ = 0, master_ = 0;
    std::map<int32_t, std::string> players_;
    std::string loadedLevel_;
    int loadedLevelIndex_ = -1;

    bool queueRunning_ = true;
    std::deque<std::vector<uint8_t>> inbox_;
    struct Outgoing {
        std::vector<uint8_t> bytes;
        uint8_t channel;
    };
    std::vector<Outgoing> outbox_;
    double nextFlush_ = 0, nextSerialize_ = 0, nextTimeRequest_ = 0;

    std::chrono::steady_clock::time_point epoch_;
    double timeOffset_ = 0; ///< service time minus local seconds
    double bestRoundTrip_ = 1e9;
    double bestRoundTripAge_ = 0;

    std::map<int32_t, Ref<NetView>> views_;
    int32_t nextViewSlot_ = 1;
    PendingInstantiation* pending_ = nullptr;
    std::vector<Ref<Behaviour>> targets_;
    NetClientCounters counters_;
};

/// A networked object's view: its id (scene views 1..999 are the master's; actor n's objects get
/// n*1000+1 …), owner, template path, observed components and how their state is sent; and the
/// calls it answers.
enum class NetSynchronization { Off, Reliable, Unreliable, UnreliableOnChange };
template <> struct EnumNames<NetSynchronization> {
    static constexpr const char* names[] = {"Off", "Reliable", "Unreliable", "UnreliableOnChange"};
};

class NetView final : public Behaviour {
public:
    std::string_view typeName() const override { return "NetView"; }

    int32_t viewId = 0; ///< content sets it for scene views (1..999); networked objects get theirs
    NetSynchronization synchronization = NetSynchronization::Unreliable;
    std::vector<Ref<Component>> observedComponents;

    int32_t ownerActor() const;
    /// True when this client owns the view (its own object, or a scene view on the master).
    /// Outside a room every view is the local player's.
    bool IsMine() const;
    /// Nickname of the owner, "" when it has none.
    std::string OwnerNickName() const;
    const std::string& templatePath() const { return path_; }
    bool isNetworkedObject() const { return viewId >= net::kViewIdsPerActor; }

    using CallHandler = std::function<void(const std::vector<net::Value>& args, const NetMessageInfo& info)>;
    /// Answers calls of `method` on this view.
    void RegisterCall(const std::string& method, CallHandler handler);
    void UnregisterCall(const std::string& method);
    /// Calls `method` on the target clients (see NetClient::Call). False when not sent.
    bool Call(const std::string& method, net::CallTarget target, std::vector<net::Value> args);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Fields<NetView>& f);

    // internal, used by the client
    void internalSetOwner(int32_t owner) { owner_ = owner; }
    const CallHandler* internalHandler(const std::string& method) const;

private:
    int32_t owner_ = 0;
    std::string path_;
    std::map<std::string, CallHandler> calls_;
    bool registered_ = false;
};

/// Registers the network content types (NetView, NetServiceSettings).
void RegisterNetTypes();

} // namespace engine
