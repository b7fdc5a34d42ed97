#pragma once
// Where the rooms of a lobby are listed. One server alone keeps its list in process (the
// embedded directory); several servers share one lobby through a Redis directory: each publishes
// its rooms and its player count there, reads the others', and sends a client that asks for a
// room of another server to that server.
#include "engine/net/Wire.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvik::server {

struct DirectoryEntry {
    engine::net::RoomInfo info;
    std::string appVersion;
    std::string serverId;
    std::string address; ///< where clients reach the server that holds the room
    uint16_t port = 0;
};

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;
    /// Reserves a room name for this server; false when any server of the lobby has it.
    virtual bool Claim(const DirectoryEntry& entry) = 0;
    /// Adds or replaces this server's entry of a room.
    virtual void Publish(const DirectoryEntry& entry) = 0;
    /// Removes this server's entry of a room.
    virtual void Remove(const std::string& name, const std::string& serverId) = 0;
    /// Every room of the lobby (all servers that are alive).
    virtual std::vector<DirectoryEntry> List() = 0;
    /// This server is alive with `players` connected; the total of every live server.
    virtual int PublishPlayers(const std::string& serverId, int players) = 0;
    /// Drops everything this server published (shut-down).
    virtual void Withdraw(const std::string& serverId) = 0;
};

/// The in-process directory of a single server.
std::unique_ptr<RoomDirectory> MakeEmbeddedDirectory();

/// A directory on the Redis server at redis://HOST:PORT; null with `error` when the URL is bad
/// or the server does not answer.
std::unique_ptr<RoomDirectory> MakeRedisDirectory(const std::string& url, std::string& error);

/// One entry as the text kept in the shared directory, and back (nullopt for a malformed text).
std::string EncodeEntry(const DirectoryEntry& e);
std::optional<DirectoryEntry> DecodeEntry(const std::string& name, const std::string& text);

} // namespace orvik::server
