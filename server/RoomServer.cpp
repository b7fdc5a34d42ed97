/*
 * Runs one room server over ENet: clients connect, say hello, list the lobby, enter rooms and have
 * their calls, objects and state streams checked and relayed to the other players. After a
 * successful Start, Run repeats Service, which feeds each ENet event to OnConnect, OnPacket or
 * OnDisconnect and then runs Tick when it is due. OnPacket filters a message and passes it to
 * Handle, which decodes it and answers or hands over to a room method. Room changes go to the
 * directory at once and set listDirty_, from which Tick works out the changes to send to the
 * lobby. The shared state is held without locks, so these methods count on running one at a time.
 */
#include "server/RoomServer.h"

#include <enet/enet.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace orvik::server {

using namespace engine::net;
using engine::Quaternion;
using engine::Vector3;

namespace {
constexpr double kTickSeconds = 0.1;          // lobby deltas at most ten times a second
constexpr double kDirectoryReadSeconds = 0.5; // other servers' rooms
constexpr double kStatsSeconds = 1.0;         // player and room counts to the lobby
constexpr size_t kMaxBuffered = 2000;         // buffered calls and objects per room
constexpr int kRefusalLogsPerSecond = 20;     // log lines per peer per second; the rest are counted

// The function-local static runs enet_initialize once per process, however many servers are
// started. A failure is remembered too and is not tried again.
bool EnetReady() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}
} // namespace

// One record per accepted connection, owned by peers_ and also reached through the raw pointer in
// the ENet peer's data field. That pointer has to be cleared before the record is erased.
struct RoomServer::Peer {
    ENetPeer* enet = nullptr;
    bool hello = false;
    std::string nickName;
    std::string appVersion;
    bool inLobby = false;
    // Room and actor change together: JoinRoom sets both and LeaveRoom resets both, so an empty
    // room goes with actor 0.
    std::string room; ///< name of its room, empty when in none
    int32_t actor = 0;
    double tokens = 0, lastRefill = 0;
    int garbage = 0;
    uint64_t rateDropped = 0;
    // Far in the past, so that the first message dropped by the rate limit is logged at once
    // although Now() starts near zero.
    double lastRateLog = -1e9;
    double logWindow = 0;
    int logsInWindow = 0, suppressed = 0;
    std::string label() const {
        return "peer " + std::to_string(actor ? actor : 0) + " \"" + nickName + "\"";
    }
};

// A room exists from its creator's join until its last player leaves. It is owned by rooms_ under
// its name.
struct RoomServer::Room {
    std::string name;
    RoomOptions options;
    std::string appVersion;
    std::map<int32_t, ENetPeer*> players; ///< actor -> peer, ascending actor numbers
    // Numbers are not reused within a room: when actor 2 leaves a room of two, the next to join is
    // actor 3. A view id range therefore belongs to one player for the life of the room.
    int32_t nextActor = 1;
    int32_t master = 0;
    Properties properties;
    // Relay packets already encoded, in the order they were sent, ready to be replayed to a
    // newcomer.
    std::vector<Buffered> buffer;
    // Holds instantiated objects only. The scene's views are not entered here, because ViewOwner
    // derives their owner from the current master.
    std::map<int32_t, int32_t> viewOwner; ///< networked objects' view id -> owning actor
};

RoomServer::RoomServer(ServerOptions options)
    : options_(std::move(options)), start_(std::chrono::steady_clock::now()) {
    // The id tells this server's entries from those of others in a shared directory. Tick skips
    // the entries that carry it when it reads the list back.
    std::random_device rd;
    serverId_ = std::to_string(rd()) + "-" + std::to_string(rd());
}

// Withdraw comes first so that other servers stop listing these rooms. The host and the log file
// are null when Start failed early, hence the checks.
RoomServer::~RoomServer() {
    if (directory_) directory_->Withdraw(serverId_);
    if (host_) enet_host_destroy(host_);
    if (logFile_) std::fclose(logFile_);
}

// Seconds since this object was constructed, on a clock that does not go backwards. Relays, the
// welcome and time replies carry this value, so times from two servers cannot be compared.
double RoomServer::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RoomServer::LogLine(const std::string& line) {
    const std::string text = "Orvik: room server: " + line + "\n";
    if (!options_.quiet) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    if (logFile_) {
        std::fputs(text.c_str(), logFile_);
        std::fflush(logFile_);
    }
}

// Yields names such as "Photon Vehicles/Car" for a file Car.json whose type is "Template". A
// missing or unreadable folder gives an empty set instead of an exception, since the iterator
// reports through ec.
std::set<std::string> RoomServer::FindTemplates(const std::string& contentRoot) {
    std::set<std::string> out;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(contentRoot) / "Photon Vehicles";
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        // Only templates can be instantiated; a list asset beside them (the demo's vehicle list)
        // or an unreadable file is not one.
        std::ifstream in(it->path());
        // With exceptions turned off, text that is not JSON gives a discarded value, which is no
        // object and is skipped by the next check.
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object() || doc.value("type", std::string()) != "Template") continue;
        out.insert("Photon Vehicles/" + it->path().stem().string());
    }
    return out;
}

// On failure it sets error and returns false, leaving whatever was already opened to the
// destructor. Run and Service use host_ unchecked, so they may only be called after this has
// returned true.
bool RoomServer::Start(std::string& error) {
    if (!EnetReady()) {
        error = "ENet could not be initialised";
        return false;
    }
    if (!options_.logPath.empty()) {
        logFile_ = std::fopen(options_.logPath.c_str(), "a");
        if (!logFile_) {
            error = "cannot open the log file " + options_.logPath;
            return false;
        }
    }
    if (options_.directoryUrl.empty()) {
        directory_ = MakeEmbeddedDirectory();
    } else {
        directory_ = MakeRedisDirectory(options_.directoryUrl, error);
        if (!directory_) return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (!options_.bindAddress.empty() && enet_address_set_host(&address, options_.bindAddress.c_str()) != 0) {
        error = "cannot resolve the bind address " + options_.bindAddress;
        return false;
    }
    address.port = options_.port;
    // ENet cannot create a host with more than 4095 peers, and zero would leave no slot for a
    // client. A setting of 10000 becomes 4095, and 0 becomes 1.
    const size_t peers = static_cast<size_t>(std::clamp(options_.maxPlayers, 1, 4095));
    host_ = enet_host_create(&address, peers, kChannelCount, 0, 0);
    if (!host_) {
        error = "cannot open UDP port " + std::to_string(options_.port) + " (in use?)";
        return false;
    }
    // The port is read back from the socket because a configured port 0 lets the system pick one.
    // Directory entries need the real number to send clients here.
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
    LogLine("listening on port " + std::to_string(port_) + " (region " + options_.region + ", " +
            std::to_string(options_.templates.size()) + " networked templates, directory " +
            (options_.directoryUrl.empty() ? std::string("embedded") : options_.directoryUrl) + ")");
    return true;
}

void RoomServer::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) Service(5);
    // The number reaches the client with its disconnect event: 1 for a version mismatch, 2 for too
    // many malformed messages, 3 for a shutdown. The disconnect is only queued here, so without
    // the flush nothing would be sent, as Service is not called again.
    for (auto& [enet, p] : peers_) enet_peer_disconnect(enet, 3);
    enet_host_flush(host_);
    LogLine("stopped");
}

void RoomServer::Service(int timeoutMs) {
    ENetEvent event;
    // Only the first poll may block. After an event the wait drops to zero, so the rest of the
    // queue is drained without delay and Tick is not held up by a further wait.
    int wait = std::max(0, timeoutMs);
    while (enet_host_service(host_, &event, static_cast<enet_uint32>(wait)) > 0) {
        wait = 0;
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer, "disconnected");
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // The handlers read straight from ENet's buffer, so the packet may be destroyed only
            // after OnPacket returns. Anything kept longer, such as a buffered call, has to be a
            // copy.
            OnPacket(event.peer, event.channelID, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
    if (Now() >= nextTick_) Tick();
    // Sends what the handlers and Tick have queued now, instead of at the next poll.
    enet_host_flush(host_);
}

// --- connections -----------------------------------------------------------------------------------

void RoomServer::OnConnect(ENetPeer* peer, uint32_t data) {
    // The protocol version travels in the connect request itself, so a client of another version
    // is told before it sends anything the server might misread.
    if (data != kProtocolVersion) {
        LogLine("refused a client of protocol version " + std::to_string(data) +
                " (VersionMismatch; this is " + std::to_string(kProtocolVersion) + ")");
        Send(peer, VersionMismatchMsg{});
        // The "later" form lets the queued mismatch message go out before the connection closes.
        // No Peer record is made, so OnPacket ignores whatever this client still sends and
        // OnDisconnect finds nothing to remove.
        enet_peer_disconnect_later(peer, 1);
        return;
    }
    // Limit 0 keeps ENet's default. Equal minimum and maximum mean that a connection which stops
    // acknowledging is given up after timeoutMs, whatever its round-trip time.
    enet_peer_timeout(peer, 0, static_cast<enet_uint32>(options_.timeoutMs),
                      static_cast<enet_uint32>(options_.timeoutMs));
    auto p = std::make_unique<Peer>();
    p->enet = peer;
    // A new peer starts with a full bucket, so the burst of messages around joining is not
    // dropped.
    p->tokens = options_.rateBurst;
    p->lastRefill = Now();
    peer->data = p.get();
    peers_[peer] = std::move(p);
}

void RoomServer::OnDisconnect(ENetPeer* peer, const char* why) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    if (!p.room.empty()) {
        // Logged before LeaveRoom, which clears the room name and the actor number that this line
        // prints.
        LogLine(p.label() + " left room \"" + p.room + "\" (" + why + ")");
        LeaveRoom(p, false);
    }
    // ENet reuses its peer slots, so a pointer left here would lead the next connection in this
    // slot to a freed record.
    peer->data = nullptr;
    peers_.erase(it);
    listDirty_ = true;
}

// A token bucket: tokens grow by rateLimit per second up to rateBurst, and each message costs one.
// With a limit of 100 and a burst of 200, a drained peer that stays quiet for half a second may
// send 50 messages at once.
bool RoomServer::TakeToken(Peer& p) {
    const double now = Now();
    p.tokens = std::min(options_.rateBurst, p.tokens + (now - p.lastRefill) * options_.rateLimit);
    p.lastRefill = now;
    if (p.tokens < 1) return false;
    p.tokens -= 1;
    return true;
}

// Counts and logs a message that was well formed but not allowed. It does not add to the garbage
// count, so refusals alone do not disconnect a peer.
void RoomServer::Refuse(Peer& p, const std::string& why) {
    ++counters_.refused;
    const double now = Now();
    // The log window opens at the first refusal after the previous one has run out, and the
    // suppressed count is written only then. Of 25 refusals within one window, 20 are logged and 5
    // are reported with the next refusal after it.
    if (now - p.logWindow >= 1.0) {
        if (p.suppressed > 0)
            LogLine(p.label() + ": " + std::to_string(p.suppressed) + " more refusals in the last second");
        p.logWindow = now;
        p.logsInWindow = 0;
        p.suppressed = 0;
    }
    if (p.logsInWindow++ < kRefusalLogsPerSecond)
        LogLine("refused from " + p.label() + ": " + why);
    else
        ++p.suppressed;
}

void RoomServer::Malformed(Peer& p, const char* what) {
    ++counters_.malformed;
    Refuse(p, std::string("malformed ") + what);
    // The count is not reset while the connection lasts, so malformed messages add up over its
    // whole life.
    if (++p.garbage >= options_.garbageLimit) {
        ++counters_.disconnectedForGarbage;
        LogLine("disconnected " + p.label() + " after " + std::to_string(p.garbage) + " malformed messages");
        ENetPeer* enet = p.enet;
        // Leaving now, before the disconnect event arrives, frees the player's place and objects
        // at once. When the event does come, OnDisconnect finds the room name empty and does not
        // leave a second time.
        if (!p.room.empty()) LeaveRoom(p, false);
        enet_peer_disconnect(enet, 2);
    }
}

void RoomServer::OnPacket(ENetPeer* peer, uint8_t channel, const uint8_t* data, size_t size) {
    // The peer's record hangs on its ENet peer from connect to disconnect (null for a client
    // refused at connect), which spares a map search for every message.
    if (!peer->data) return;
    Peer& p = *static_cast<Peer*>(peer->data);
    ++counters_.received;
    if (p.garbage >= options_.garbageLimit) return; // on its way out
    // The limit is applied before any decoding, so a flood costs little. Dropped messages get no
    // answer and do not count as malformed.
    if (!TakeToken(p)) {
        ++counters_.rateLimited;
        ++p.rateDropped;
        if (Now() - p.lastRateLog >= 1.0) { // one line a second per flooding peer, with the count
            p.lastRateLog = Now();
            LogLine("dropped " + std::to_string(p.rateDropped) + " messages from " + p.label() +
                    " over the message rate limit");
            p.rateDropped = 0;
        }
        return;
    }
    const auto type = PeekType(data, size);
    if (!type) return Malformed(p, size == 0 ? "empty message" : "oversized message");
    if (!p.hello && *type != Msg::Hello) return Malformed(p, "message before hello");
    // State streams must use the state channel and every other type must stay off it. Either
    // mismatch counts as malformed.
    if ((*type == Msg::State) != (channel == kStateChannel))
        return Malformed(p, "message on the wrong channel");
    if (!Handle(p, *type, data, size)) Malformed(p, MsgName(*type));
}

// --- messages --------------------------------------------------------------------------------------

template <class M> void RoomServer::Send(ENetPeer* to, const M& message, uint8_t channel) {
    SendPacket(to, Encode(message), channel, channel == kReliableChannel);
}

void RoomServer::SendPacket(ENetPeer* to, const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable) {
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet only when the send succeeds. After a failure it still belongs to
    // the caller and would leak.
    if (enet_peer_send(to, channel, packet) != 0) enet_packet_destroy(packet);
}

// Sends to every player of the room but `except`; null means everybody. The early return skips
// building a packet when nobody is left to receive it, which covers an empty room or one holding
// just the excepted player.
void RoomServer::Broadcast(Room& room, const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable,
                           ENetPeer* except) {
    if (room.players.size() <= (except ? 1u : 0u)) return;
    // One packet shared by every receiver; ENet frees it after the last send.
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    for (auto& [actor, peer] : room.players)
        if (peer != except) enet_peer_send(peer, channel, packet);
    // Each successful send raises the reference count. Zero means that no send took the packet, so
    // it has to be freed here.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

// Returns false only when the message itself is wrong, which OnPacket counts toward the garbage
// limit. A valid message that the rules forbid goes through Refuse or gets a failure reply, and
// still returns true.
bool RoomServer::Handle(Peer& p, Msg type, const uint8_t* data, size_t size) {
    switch (type) {
    case Msg::Hello: {
        HelloMsg m;
        // A second hello counts as malformed. The version and names are fixed by the first one,
        // though SetNickName can change the nickname later.
        if (!Decode(data, size, m) || p.hello) return false;
        if (m.version != kProtocolVersion) {
            LogLine("refused a hello of protocol version " + std::to_string(m.version) +
                    " (VersionMismatch)");
            Send(p.enet, VersionMismatchMsg{});
            enet_peer_disconnect_later(p.enet, 1);
            return true;
        }
        p.hello = true;
        p.appVersion = SanitizeText(m.appVersion, kMaxNickNameChars);
        p.nickName = SanitizeText(m.nickName, kMaxNickNameChars);
        Send(p.enet, WelcomeMsg{Now(), options_.region, p.nickName});
        listDirty_ = true;
        return true;
    }
    case Msg::SetNickName: {
        SetNickNameMsg m;
        if (!Decode(data, size, m)) return false;
        p.nickName = SanitizeText(m.nickName, kMaxNickNameChars);
        return true;
    }
    case Msg::JoinLobby: {
        JoinLobbyMsg m;
        if (!Decode(data, size, m)) return false;
        if (!p.room.empty()) {
            Refuse(p, "joining the lobby from inside a room");
            return true;
        }
        p.inLobby = true;
        Send(p.enet, LobbyJoinedMsg{});
        // The full list comes from lastListed_, the same base that Tick compares against, so the
        // next delta fits onto it exactly. A room made since the last Tick is missing here and
        // arrives with that delta.
        Send(p.enet, RoomListMsg{true, ListedRooms(p.appVersion)});
        Send(p.enet, StatsMsg{totalPlayers_, static_cast<int32_t>(lastListed_.size())});
        return true;
    }
    case Msg::LeaveLobby: {
        LeaveLobbyMsg m;
        if (!Decode(data, size, m)) return false;
        if (p.inLobby) {
            p.inLobby = false;
            Send(p.enet, LobbyLeftMsg{});
        }
        return true;
    }
    case Msg::RoomRequest: {
        RoomRequestMsg m;
        if (!Decode(data, size, m) || m.mode > RoomMode::JoinOrCreate) return false;
        HandleRoomRequest(p, m);
        return true;
    }
    case Msg::LeaveRoom: {
        LeaveRoomMsg m;
        if (!Decode(data, size, m)) return false;
        if (!p.room.empty()) {
            LeaveRoom(p, true);
            Send(p.enet, RoomLeftMsg{});
        }
        return true;
    }
    case Msg::SetProperties: {
        SetPropertiesMsg m;
        if (!Decode(data, size, m)) return false;
        HandleSetProperties(p, m);
        return true;
    }
    case Msg::Call: {
        CallMsg m;
        if (!Decode(data, size, m) || m.target > CallTarget::OthersBuffered) return false;
        HandleCall(p, m);
        return true;
    }
    case Msg::Instantiate: {
        InstantiateMsg m;
        if (!Decode(data, size, m)) return false;
        HandleInstantiate(p, m);
        return true;
    }
    case Msg::Destroy: {
        DestroyMsg m;
        if (!Decode(data, size, m)) return false;
        HandleDestroy(p, m);
        return true;
    }
    case Msg::State:
        // HandleState reports a bad stream itself, so this returns true to keep it from being
        // counted twice.
        HandleState(p, data, size);
        return true;
    case Msg::TimeRequest: {
        TimeRequestMsg m;
        if (!Decode(data, size, m)) return false;
        Send(p.enet, TimeReplyMsg{m.clientTime, Now()});
        return true;
    }
    case Msg::TransferOwnership: {
        TransferOwnershipMsg m;
        if (!Decode(data, size, m)) return false;
        HandleTransfer(p, m);
        return true;
    }
    default:
        return false; // a server-to-client type, or no type at all
    }
}

// --- rooms -----------------------------------------------------------------------------------------

void RoomServer::HandleRoomRequest(Peer& p, const RoomRequestMsg& m) {
    auto fail = [&](FailCode code, const std::string& message) {
        Send(p.enet, OpFailedMsg{m.mode, static_cast<int16_t>(code), message});
    };
    if (!p.room.empty()) return fail(FailCode::BadRequest, "already in a room");
    // The cleaned name is used from here on, for lookups, the directory and the redirect, so that
    // all of them agree on the key.
    std::string name = SanitizeText(m.name, kMaxNickNameChars);
    if (name.empty()) return fail(FailCode::BadRequest, "a room needs a name");

    auto local = rooms_.find(name);
    // A room of another app version counts as not found, so a client cannot enter it.
    if (local != rooms_.end() && local->second->appVersion != p.appVersion) local = rooms_.end();
    if (local != rooms_.end()) {
        Room& room = *local->second;
        if (m.mode == RoomMode::Create) return fail(FailCode::RoomExists, "a room of that name exists");
        if (!room.options.isOpen) return fail(FailCode::RoomClosed, "the room is closed");
        if (room.players.size() >= room.options.maxPlayers)
            return fail(FailCode::RoomFull, "the room is full");
        return JoinRoom(p, room, false);
    }
    // On another server of the same lobby?
    for (const DirectoryEntry& e : remote_) {
        if (e.info.name != name || e.appVersion != p.appVersion) continue;
        if (m.mode == RoomMode::Create) return fail(FailCode::RoomExists, "a room of that name exists");
        // Whether the room is open or has a free place is left to the server that holds it, since
        // remote_ is only a periodic snapshot.
        RedirectMsg r;
        r.address = e.address;
        r.port = e.port;
        r.request = m;
        r.request.name = name;
        // Turned into a plain Join so that a JoinOrCreate does not create a second room over there
        // if this one has closed in the meantime.
        r.request.mode = RoomMode::Join;
        LogLine(p.label() + " sent to " + e.address + ":" + std::to_string(e.port) + " for room \"" + name +
                "\"");
        Send(p.enet, r);
        return;
    }
    if (m.mode == RoomMode::Join) return fail(FailCode::NoSuchRoom, "no such room");
    if (static_cast<int>(rooms_.size()) >= options_.maxRooms)
        return fail(FailCode::ServerFull, "too many rooms");

    auto room = std::make_unique<Room>();
    room->name = name;
    room->options = m.options;
    room->appVersion = p.appVersion;
    // Zero stands for no limit of its own and becomes 255, the largest count that fits the
    // one-byte player count of a directory entry.
    if (room->options.maxPlayers == 0) room->options.maxPlayers = 255;
    const DirectoryEntry entry = directoryEntry(*room, 0);
    // remote_ can lag behind, so two servers may both believe that a name is free. The claim
    // settles it, and has to succeed before the room is entered in rooms_.
    if (!directory_->Claim(entry)) return fail(FailCode::RoomExists, "a room of that name exists");
    Room& r = *room;
    rooms_[name] = std::move(room);
    LogLine("room \"" + name + "\" created by " + p.label());
    JoinRoom(p, r, true);
}

// Expects a peer that is in no room; HandleRoomRequest checks this. The full and closed checks
// also belong to the caller.
void RoomServer::JoinRoom(Peer& p, Room& room, bool created) {
    p.inLobby = false;
    p.room = room.name;
    p.actor = room.nextActor++;
    // Only the first player finds no master. Later ones get higher numbers and LeaveRoom promotes
    // the lowest, so the master is the lowest actor present.
    if (room.master == 0) room.master = p.actor;
    // Everybody else hears of the newcomer first, then the newcomer gets the room and its buffer.
    Broadcast(room, Encode(PlayerJoinedMsg{{p.actor, p.nickName}}), kReliableChannel, true, nullptr);
    room.players[p.actor] = p.enet;
    RoomJoinedMsg joined;
    joined.name = room.name;
    joined.created = created;
    joined.actor = p.actor;
    joined.master = room.master;
    joined.options = room.options;
    joined.properties = room.properties;
    for (auto& [actor, peer] : room.players)
        joined.players.push_back({actor, static_cast<Peer*>(peer->data)->nickName});
    Send(p.enet, joined);
    // Replayed in the original order, so an object's instantiate comes before the calls made on it
    // afterwards.
    for (const Buffered& b : room.buffer) SendPacket(p.enet, b.packet, kReliableChannel, true);
    PublishRoom(room);
}

// Takes a player out of its room and tells the others; the RoomLeft reply to the leaver is sent by
// Handle. The Room may be destroyed here, so a caller must not use a reference to it afterwards.
void RoomServer::LeaveRoom(Peer& p, bool notify) {
    (void)notify;
    auto it = rooms_.find(p.room);
    p.room.clear();
    const int32_t actor = p.actor;
    p.actor = 0;
    if (it == rooms_.end()) return;
    Room& room = *it->second;
    // Removed first, so that the leaver gets none of the broadcasts below and is not considered
    // for master.
    room.players.erase(actor);
    // The leaver's objects go with it, for everybody.
    std::vector<int32_t> owned;
    // The ids are collected before anything is destroyed, because DestroyView erases from
    // viewOwner and would invalidate this iteration.
    for (auto& [view, owner] : room.viewOwner)
        if (owner == actor) owned.push_back(view);
    for (int32_t view : owned) DestroyView(room, view, nullptr);
    if (room.players.empty()) {
        LogLine("room \"" + room.name + "\" removed (empty)");
        directory_->Remove(room.name, serverId_);
        rooms_.erase(it);
        listDirty_ = true;
        return;
    }
    // The map is ordered, so its first key is the lowest: when actor 1 leaves players 2 and 5
    // behind, 2 becomes master and owns the scene's views from then on.
    if (room.master == actor) room.master = room.players.begin()->first; // the lowest remaining actor
    Broadcast(room, Encode(PlayerLeftMsg{actor, room.master}), kReliableChannel, true, nullptr);
    PublishRoom(room);
}

// Returns 0 for an unknown or negative id. Actor numbers start at 1, so that result cannot match a
// player.
int32_t RoomServer::ViewOwner(const Room& room, int32_t viewId) const {
    if (viewId > 0 && viewId < kViewIdsPerActor) return room.master; // the scene's views
    auto it = room.viewOwner.find(viewId);
    return it == room.viewOwner.end() ? 0 : it->second;
}

void RoomServer::DestroyView(Room& room, int32_t viewId, Peer* except) {
    room.viewOwner.erase(viewId);
    // The object's instantiate and its buffered calls go together. Otherwise a newcomer would be
    // sent an object that no longer exists.
    std::erase_if(room.buffer, [&](const Buffered& b) { return b.viewId == viewId; });
    Broadcast(room, Encode(DestroyRelayMsg{viewId}), kReliableChannel, true, except ? except->enet : nullptr);
}

void RoomServer::HandleSetProperties(Peer& p, const SetPropertiesMsg& m) {
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "room properties outside a room");
    Room& room = *it->second;
    Properties accepted;
    // Keys are judged one by one: a refused key is skipped while the others in the same message
    // still take effect.
    for (const auto& [key, value] : m.properties) {
        if (key == "curScn" && p.actor != room.master) {
            Refuse(p, "\"curScn\" set by a client that is not the master");
            continue;
        }
        if (!IsFinite(value)) {
            Refuse(p, "room property \"" + key + "\" is not a finite number");
            continue;
        }
        // An empty value deletes the property. It still goes into `accepted`, so the clients hear
        // of the deletion.
        if (std::holds_alternative<std::monostate>(value))
            room.properties.erase(key);
        else
            room.properties[key] = value;
        accepted[key] = value;
    }
    if (!accepted.empty())
        Broadcast(room, Encode(PropertiesChangedMsg{p.actor, accepted}), kReliableChannel, true, nullptr);
}

void RoomServer::HandleCall(Peer& p, CallMsg& m) {
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "a call outside a room");
    Room& room = *it->second;
    if (m.viewId <= 0) return Refuse(p, "a call on view " + std::to_string(m.viewId));
    if (!AllFinite(m.args)) return Refuse(p, "a call \"" + m.method + "\" with a non-finite argument");
    if (m.method == "RPCChat") {
        // The chat carries the sender's name as the server knows it, whatever the message says.
        if (m.args.size() != 2 || !std::holds_alternative<std::string>(m.args[1]))
            return Refuse(p, "a chat call without its text");
        std::string text = SanitizeText(std::get<std::string>(m.args[1]), kMaxChatChars);
        if (text.empty()) return Refuse(p, "an empty chat line");
        m.args[0] = p.nickName;
        m.args[1] = std::move(text);
    }
    CallRelayMsg relay{p.actor, Now(), m.viewId, m.method, std::move(m.args)};
    // Encoded once: the same bytes go to the players now and into the buffer for those who join
    // later. They hold the time of the call, so a replay shows when it was really made.
    std::vector<uint8_t> packet = Encode(relay);
    const bool others = m.target == CallTarget::Others || m.target == CallTarget::OthersBuffered;
    Broadcast(room, packet, kReliableChannel, true, others ? p.enet : nullptr);
    if (m.target == CallTarget::AllBuffered || m.target == CallTarget::OthersBuffered) {
        room.buffer.push_back({false, m.viewId, m.method, std::move(packet)});
        // Keep the last kChatBufferLines calls of each method on each view (the chat's last 50
        // lines), and the buffer as a whole bounded.
        size_t same = 0;
        for (const Buffered& b : room.buffer)
            same += !b.instantiate && b.viewId == m.viewId && b.method == m.method;
        // Each call adds one entry, so removing one is enough. With 50 lines kept, the 51st pushes
        // out the first.
        if (same > kChatBufferLines) {
            auto oldest = std::find_if(room.buffer.begin(), room.buffer.end(), [&](const Buffered& b) {
                return !b.instantiate && b.viewId == m.viewId && b.method == m.method;
            });
            room.buffer.erase(oldest);
        }
        if (room.buffer.size() > kMaxBuffered) {
            // Only calls are evicted, since losing an instantiate would hide a living object from
            // newcomers. If objects already fill all 2000 places, the call just added is the one
            // removed: it was still relayed, but is not replayed.
            auto oldestCall = std::find_if(room.buffer.begin(), room.buffer.end(),
                                           [](const Buffered& b) { return !b.instantiate; });
            if (oldestCall != room.buffer.end()) room.buffer.erase(oldestCall);
        }
    }
}

void RoomServer::HandleInstantiate(Peer& p, const InstantiateMsg& m) {
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "instantiate outside a room");
    Room& room = *it->second;
    if (!IsNetworkedTemplatePath(m.path) || !options_.templates.count(m.path))
        return Refuse(p, "instantiate of \"" + SanitizeText(m.path, 128) +
                             "\", which is not a registered networked template");
    // With N for kViewIdsPerActor, actor 3 may use 3N+1 to 3N+N-1. The division gives 3 for all of
    // them, and the multiple 3N itself is excluded. Senders can thus pick ids on their own without
    // colliding.
    if (m.viewId / kViewIdsPerActor != p.actor || m.viewId % kViewIdsPerActor == 0)
        return Refuse(p,
                      "instantiate with view id " + std::to_string(m.viewId) + " outside the sender's range");
    if (room.viewOwner.count(m.viewId))
        return Refuse(p, "instantiate with view id " + std::to_string(m.viewId) + " in use");
    Vector3 pos = m.position;
    Quaternion rot = m.rotation;
    if (!IsFinite(Value(pos)) || !IsFinite(Value(rot)))
        return Refuse(p, "instantiate at a non-finite placement");
    // Scales the rotation to unit length, so (0, 0, 0, 2) becomes (0, 0, 0, 1). A length near zero
    // cannot be divided by and gives the identity instead.
    const float len = std::sqrt(rot.x * rot.x + rot.y * rot.y + rot.z * rot.z + rot.w * rot.w);
    rot =
        len > 1e-6f ? Quaternion{rot.x / len, rot.y / len, rot.z / len, rot.w / len} : Quaternion{0, 0, 0, 1};
    // Objects are refused at the limit, not evicted. The count includes buffered calls as well as
    // objects.
    if (room.buffer.size() >= kMaxBuffered) return Refuse(p, "instantiate: the room holds too many objects");
    room.viewOwner[m.viewId] = p.actor;
    std::vector<uint8_t> packet = Encode(InstantiateRelayMsg{p.actor, Now(), m.viewId, m.path, pos, rot});
    Broadcast(room, packet, kReliableChannel, true, p.enet); // the sender made its copy already
    room.buffer.push_back({true, m.viewId, {}, std::move(packet)});
}

void RoomServer::HandleDestroy(Peer& p, const DestroyMsg& m) {
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "destroy outside a room");
    Room& room = *it->second;
    // For a scene view this is the master, so only the master may destroy one.
    const int32_t owner = ViewOwner(room, m.viewId);
    if (owner == 0) return Refuse(p, "destroy of unknown view " + std::to_string(m.viewId));
    if (owner != p.actor)
        return Refuse(p, "destroy of view " + std::to_string(m.viewId) + ", which it does not own");
    DestroyView(room, m.viewId, &p);
}

void RoomServer::HandleTransfer(Peer& p, const TransferOwnershipMsg& m) {
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "ownership transfer outside a room");
    Room& room = *it->second;
    // Scene views are excluded because they follow the master. The check also ensures that the
    // lookups below find an existing entry and do not insert one.
    if (m.viewId < kViewIdsPerActor || !room.viewOwner.count(m.viewId))
        return Refuse(p, "ownership transfer of view " + std::to_string(m.viewId) +
                             ", which is not a networked object");
    if (room.viewOwner[m.viewId] != p.actor)
        return Refuse(p,
                      "ownership transfer of view " + std::to_string(m.viewId) + ", which it does not own");
    if (!room.players.count(m.newOwner)) return Refuse(p, "ownership transfer to an actor not in the room");
    // From here the new owner alone may stream, destroy or pass on the object, and it disappears
    // when that player leaves. The id keeps its number from the first owner's range.
    room.viewOwner[m.viewId] = m.newOwner;
    Broadcast(room, Encode(OwnerChangedMsg{m.viewId, m.newOwner}), kReliableChannel, true, nullptr);
}

void RoomServer::HandleState(Peer& p, const uint8_t* data, size_t size) {
    // The hottest path of the server (every car, 40 times a second): the decoded message and the
    // relay packet reuse the server's storage, and the relay reuses the validated bytes.
    StateMsg& m = stateScratch_;
    if (!Decode(data, size, m)) return Malformed(p, "state stream");
    auto it = rooms_.find(p.room);
    if (it == rooms_.end()) return Refuse(p, "a state stream outside a room");
    Room& room = *it->second;
    const int32_t owner = ViewOwner(room, m.viewId);
    if (owner == 0) return Refuse(p, "a state stream for unknown view " + std::to_string(m.viewId));
    if (owner != p.actor)
        return Refuse(p, "a state stream for view " + std::to_string(m.viewId) + ", which it does not own");
    if (!AllFinite(m.values)) return Refuse(p, "a state stream with a non-finite value (dropped)");
    // A sent time in the future or long past would let a sender steer the others' lag
    // compensation; it is held to the last second.
    const double now = Now();
    // A NaN would pass through clamp unchanged, so it is replaced first. At now = 100, a sent time
    // of 103 becomes 100, 98.2 becomes 99 and 99.7 stays.
    double sent = std::isfinite(m.sentTime) ? m.sentTime : now;
    sent = std::clamp(sent, now - 1.0, now);
    ++counters_.relayedStates;
    EncodeStateRelay(data, size, p.actor, sent, relayScratch_);
    // Sent unreliably and not buffered: a lost state is not repeated, and a newcomer waits for the
    // next one. ENet copies the bytes, so the scratch storage is free again at once.
    Broadcast(room, relayScratch_, kStateChannel, false, p.enet);
}

// --- lobby -----------------------------------------------------------------------------------------

// Filled member by member: g++ 12 mistakes nested braced temporaries holding strings for
// uninitialised reads in the release build.
DirectoryEntry RoomServer::directoryEntry(const Room& room, uint8_t playerCount) const {
    DirectoryEntry entry;
    entry.info.name = room.name;
    entry.info.isOpen = room.options.isOpen;
    entry.info.isVisible = room.options.isVisible;
    entry.info.removedFromList = false;
    entry.info.playerCount = playerCount;
    entry.info.maxPlayers = room.options.maxPlayers;
    entry.appVersion = room.appVersion;
    entry.serverId = serverId_;
    entry.address = options_.publicAddress;
    entry.port = port_;
    return entry;
}

// To be called after every change of a room's player count. The directory learns at once, the
// lobby clients at the next Tick.
void RoomServer::PublishRoom(Room& room) {
    directory_->Publish(directoryEntry(room, static_cast<uint8_t>(room.players.size())));
    listDirty_ = true;
}

std::vector<RoomInfo> RoomServer::ListedRooms(const std::string& appVersion) {
    std::vector<RoomInfo> out;
    for (auto& [name, info] : lastListed_)
        if (lastVersions_[name] == appVersion) out.push_back(info);
    return out;
}

// Does the periodic work in an order that matters: read the other servers' rooms, publish the
// counts, then compare the list with the one last sent and send the differences.
void RoomServer::Tick() {
    const double now = Now();
    nextTick_ = now + kTickSeconds;
    if (!options_.directoryUrl.empty() && now >= nextDirectoryRead_) {
        nextDirectoryRead_ = now + kDirectoryReadSeconds;
        remote_.clear();
        // remote_ is rebuilt from scratch each time, so rooms of a server that has gone disappear
        // with it.
        for (DirectoryEntry& e : directory_->List())
            if (e.serverId != serverId_) remote_.push_back(std::move(e));
        listDirty_ = true;
    }
    if (now >= nextStats_) {
        nextStats_ = now + kStatsSeconds;
        int local = 0;
        // Connections that have not yet said hello are not counted as players.
        for (auto& [enet, p] : peers_) local += p->hello;
        totalPlayers_ = directory_->PublishPlayers(serverId_, local);
        StatsMsg stats{totalPlayers_, static_cast<int32_t>(lastListed_.size())};
        std::vector<uint8_t> packet = Encode(stats);
        for (auto& [enet, p] : peers_)
            if (p->inLobby) SendPacket(enet, packet, kReliableChannel, true);
    }
    if (!listDirty_) return;
    listDirty_ = false;
    // The lobby lists this server's rooms and every other server's of the same lobby; rooms of
    // another app version are not listed to a client.
    std::map<std::string, RoomInfo> current;
    std::map<std::string, std::string> versions;
    for (auto& [name, room] : rooms_) {
        current[name] = {name,
                         room->options.isOpen,
                         room->options.isVisible,
                         false,
                         static_cast<uint8_t>(room->players.size()),
                         room->options.maxPlayers};
        versions[name] = room->appVersion;
    }
    // On a name clash this server's own room wins, since its data is current.
    for (const DirectoryEntry& e : remote_)
        if (!current.count(e.info.name)) {
            current[e.info.name] = e.info;
            versions[e.info.name] = e.appVersion;
        }
    std::vector<RoomInfo> delta;
    for (auto& [name, info] : current) {
        auto old = lastListed_.find(name);
        if (old == lastListed_.end() || old->second.isOpen != info.isOpen ||
            old->second.isVisible != info.isVisible || old->second.playerCount != info.playerCount ||
            old->second.maxPlayers != info.maxPlayers)
            delta.push_back(info);
    }
    for (auto& [name, info] : lastListed_)
        if (!current.count(name)) {
            // A vanished room is announced by its last known entry with the removed flag set.
            RoomInfo gone = info;
            gone.removedFromList = true;
            delta.push_back(gone);
        }
    // The base moves on even when nobody is in the lobby, because JoinLobby answers from it. The
    // versions are pruned afterwards, since that step looks up names in the new list.
    lastListed_ = std::move(current);
    for (auto& [name, version] : versions) lastVersions_[name] = version;
    std::erase_if(lastVersions_, [&](const auto& kv) { return !lastListed_.count(kv.first); });
    if (delta.empty()) return;
    // The delta is filtered once per app version present in the lobby and shared by all of its
    // clients.
    std::map<std::string, std::vector<RoomInfo>> byVersion;
    for (auto& [enet, p] : peers_)
        if (p->inLobby && !byVersion.count(p->appVersion)) {
            std::vector<RoomInfo>& v = byVersion[p->appVersion];
            for (const RoomInfo& r : delta) {
                auto ver = versions.find(r.name);
                // A removed room has no entry in `versions`, so its removal goes to clients of
                // every version.
                if (ver == versions.end() || ver->second == p->appVersion) v.push_back(r);
            }
        }
    for (auto& [enet, p] : peers_)
        if (p->inLobby && !byVersion[p->appVersion].empty())
            Send(enet, RoomListMsg{false, byVersion[p->appVersion]});
}

} // namespace orvik::server
