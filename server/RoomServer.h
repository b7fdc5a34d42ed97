#pragma once
// The room server: one ENet host that keeps a lobby and its rooms. Clients connect, say hello
// with the protocol and app versions, join the lobby to see the room list (whole at first, then
// deltas), create or join rooms, and inside a room exchange properties, calls, networked
// objects and state streams through the server, which checks every message before it relays it.
//
// Authority: a state stream or destroy is accepted only from the owner of the view (the master
// owns the scene's views, ids below 1000; actor n's views are n*1000+1 .. n*1000+999); a
// networked object only for a template registered under "Photon Vehicles/"; "curScn" only from
// the master; a chat line carries the nickname the server knows. Refusals are logged and the
// sender stays. Malformed messages and floods over the per-peer rate are dropped and counted; a
// peer that keeps sending garbage is disconnected.
#include "engine/net/Wire.h"
#include "server/RoomDirectory.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace orvik::server {

struct ServerOptions {
    uint16_t port = 5056;                    ///< 0 picks a free port (see RoomServer::port)
    std::string bindAddress;                 ///< empty: every interface
    std::string publicAddress = "127.0.0.1"; ///< what redirected clients connect to
    int maxRooms = 1000;
    int maxPlayers = 4000; ///< connected clients at once
    std::string region = "local";
    std::string logPath;             ///< also write log lines to this file
    std::string directoryUrl;        ///< "redis://HOST:PORT": share the lobby; empty: embedded
    std::set<std::string> templates; ///< networked template paths that may be instantiated
    int timeoutMs = 5000;            ///< a silent client is dropped after this
    double rateLimit = 400;          ///< messages per second per peer, sustained
    double rateBurst = 800;          ///< messages a peer may send at once
    int garbageLimit = 20;           ///< malformed messages before the peer is disconnected
    bool quiet = false;              ///< no log lines on stderr (benchmarks)
};

/// Counters of what the server dropped or refused.
struct ServerCounters {
    uint64_t received = 0, relayedStates = 0;
    uint64_t malformed = 0, rateLimited = 0, refused = 0, disconnectedForGarbage = 0;
};

class RoomServer {
public:
    explicit RoomServer(ServerOptions options);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    /// Opens the socket and the directory. False with `error` when either fails.
    bool Start(std::string& error);
    uint16_t port() const { return port_; }
    /// Handles everything that arrived, waiting up to `timeoutMs` for the first event.
    void Service(int timeoutMs);
    /// Services until `stop` is set; then tells every client and leaves the directory.
    void Run(const std::atomic<bool>& stop);

    /// Seconds since the server started: the service time clients synchronise to.
    double Now() const;
    const ServerCounters& counters() const { return counters_; }
    size_t roomCount() const { return rooms_.size(); }
    size_t peerCount() const { return peers_.size(); }

    /// Every "Photon Vehicles/…" template under a content root (file paths without ".json"; files
    /// that are not templates are left out).
    static std::set<std::string> FindTemplates(const std::string& contentRoot);

private:
    struct Peer;
    struct Room;
    struct Buffered {
        bool instantiate = false;
        int32_t viewId = 0;
        std::string method;
        std::vector<uint8_t> packet;
    };

    void OnConnect(ENetPeer* peer, uint32_t data);
    void OnDisconnect(ENetPeer* peer, const char* why);
    void OnPacket(ENetPeer* peer, uint8_t channel, const uint8_t* data, size_t size);
    bool Handle(Peer& p, engine::net::Msg type, const uint8_t* data, size_t size);
    void HandleRoomRequest(Peer& p, const engine::net::RoomRequestMsg& m);
    void JoinRoom(Peer& p, Room& room, bool created);
    void LeaveRoom(Peer& p, bool notify);
    void HandleCall(Peer& p, engine::net::CallMsg& m);
    void HandleInstantiate(Peer& p, const engine::net::InstantiateMsg& m);
    void HandleDestroy(Peer& p, const engine::net::DestroyMsg& m);
    void HandleState(Peer& p, const uint8_t* data, size_t size);
    void HandleSetProperties(Peer& p, const engine::net::SetPropertiesMsg& m);
    void HandleTransfer(Peer& p, const engine::net::TransferOwnershipMsg& m);
    void DestroyView(Room& room, int32_t viewId, Peer* except);
    int32_t ViewOwner(const Room& room, int32_t viewId) const;
    void Malformed(Peer& p, const char* what);
    void Refuse(Peer& p, const std::string& why);
    bool TakeToken(Peer& p);

    template <class M>
    void Send(ENetPeer* to, const M& message, uint8_t channel = engine::net::kReliableChannel);
    void SendPacket(ENetPeer* to, const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable);
    void Broadcast(Room& room, const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable,
                   ENetPeer* except);

    void Tick(); ///< lobby deltas, counts, directory refresh
    void PublishRoom(Room& room);
    DirectoryEntry directoryEntry(const Room& room, uint8_t playerCount) const;
    std::vector<engine::net::RoomInfo> ListedRooms(const std::string& appVersion);
    void LogLine(const std::string& line);

    ServerOptions options_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::string serverId_;
    std::unique_ptr<RoomDirectory> directory_;
    std::map<ENetPeer*, std::unique_ptr<Peer>> peers_;
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    std::vector<DirectoryEntry> remote_; ///< other servers' rooms, as last read
    std::map<std::string, engine::net::RoomInfo> lastListed_;
    std::map<std::string, std::string> lastVersions_; ///< app version of each listed room
    int totalPlayers_ = 0;
    std::chrono::steady_clock::time_point start_;
    double nextTick_ = 0, nextDirectoryRead_ = 0, nextStats_ = 0;
    bool listDirty_ = true;
    ServerCounters counters_;
    FILE* logFile_ = nullptr;
    engine::net::StateMsg stateScratch_; ///< the state update being relayed (its storage reused)
    std::vector<uint8_t> relayScratch_;  ///< the relay packet being built
};

} // namespace orvik::server
