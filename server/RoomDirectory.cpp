/*
 * Keeps the list of a lobby's rooms behind one interface, either in a map inside the process or in
 * two Redis hashes shared by several servers. In the shared form a room counts only while the
 * server named in its entry has a fresh time stamp, so the calls that list, claim or total reread
 * the server hash before they answer. A name is reserved with Claim before Publish overwrites its
 * entry, and Remove and Withdraw take the server id to spare the rooms of other live servers.
 * Entries are stored as the text that EncodeEntry writes and DecodeEntry checks.
 */
#include "server/RoomDirectory.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <map>
#include <sstream>

namespace orvik::server {
namespace {

// With a single server each entry is its own, so the server ids passed in are ignored and no
// liveness is tracked.
class EmbeddedDirectory final : public RoomDirectory {
public:
    // emplace leaves an existing entry untouched and reports false, which is what makes this a
    // reservation and not an overwrite.
    bool Claim(const DirectoryEntry& entry) override { return rooms_.emplace(entry.info.name, entry).second; }
    void Publish(const DirectoryEntry& entry) override { rooms_[entry.info.name] = entry; }
    void Remove(const std::string& name, const std::string&) override { rooms_.erase(name); }
    std::vector<DirectoryEntry> List() override {
        std::vector<DirectoryEntry> out;
        for (auto& [name, e] : rooms_) out.push_back(e);
        return out;
    }
    // No other server can add players, so the total is the caller's own count and nothing is
    // stored.
    int PublishPlayers(const std::string&, int players) override { return players; }
    void Withdraw(const std::string&) override { rooms_.clear(); }

private:
    std::map<std::string, DirectoryEntry> rooms_;
};

// Wall clock time, because stamps written by one machine are compared on another. The machines'
// clocks must agree to well within kStaleSeconds: a stamp of 990 read at 1000 counts as dead.
double UnixSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Keys: "orvik:rooms" is a hash from room name to its entry; "orvik:servers" a hash from server
// id to "<players> <unix seconds>", refreshed by each live server. A server silent for longer
// than kStaleSeconds is taken for dead: its rooms and players no longer count, and the next
// server that lists them removes them.
constexpr double kStaleSeconds = 6.0;
constexpr const char* kRoomsKey = "orvik:rooms";
constexpr const char* kServersKey = "orvik:servers";

// Each call is one or more blocking round trips on a single connection, which must not be used by
// two threads at once.
class RedisDirectory final : public RoomDirectory {
public:
    // Takes ownership of the connected context; the destructor frees it.
    explicit RedisDirectory(redisContext* c) : c_(c) {}
    ~RedisDirectory() override { redisFree(c_); }

    bool Claim(const DirectoryEntry& entry) override {
        // A name held by a dead server is free again.
        if (auto existing = Get(entry.info.name); existing && !Alive(existing->serverId))
            Command({"HDEL", kRoomsKey, entry.info.name});
        // HSETNX writes only when the field is absent and does so atomically, so of two servers
        // claiming one name at the same moment just one gets the answer 1. A failed command also
        // counts as a lost claim.
        redisReply* r = Command({"HSETNX", kRoomsKey, entry.info.name, EncodeEntry(entry)});
        bool ok = r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
        freeReplyObject(r);
        return ok;
    }
    void Publish(const DirectoryEntry& entry) override {
        // HSET replaces whatever is there without looking at the owner, so the caller must hold
        // the name through Claim.
        freeReplyObject(Command({"HSET", kRoomsKey, entry.info.name, EncodeEntry(entry)}));
    }
    void Remove(const std::string& name, const std::string& serverId) override {
        // The owner is compared first, since the name may have passed to another server after this
        // one was taken for dead.
        if (auto existing = Get(name); existing && existing->serverId == serverId)
            freeReplyObject(Command({"HDEL", kRoomsKey, name}));
    }
    std::vector<DirectoryEntry> List() override {
        // Must come before the loop, which keeps or drops rooms by what servers_ holds.
        RefreshServers();
        std::vector<DirectoryEntry> out;
        redisReply* r = Command({"HGETALL", kRoomsKey});
        if (r && r->type == REDIS_REPLY_ARRAY) {
            // HGETALL answers with a flat array of field, value, field, value, hence the step of
            // two.
            for (size_t i = 0; i + 1 < r->elements; i += 2) {
                std::string name(r->element[i]->str ? r->element[i]->str : "", r->element[i]->len);
                std::string text(r->element[i + 1]->str ? r->element[i + 1]->str : "",
                                 r->element[i + 1]->len);
                auto e = DecodeEntry(name, text);
                // A room is kept only if its text decodes and its server is alive; otherwise its
                // name is noted and deleted once the reply has been read.
                if (e && servers_.count(e->serverId))
                    out.push_back(*e);
                else
                    stale_.push_back(name);
            }
        }
        freeReplyObject(r);
        for (const std::string& name : stale_) freeReplyObject(Command({"HDEL", kRoomsKey, name}));
        stale_.clear();
        return out;
    }
    int PublishPlayers(const std::string& serverId, int players) override {
        std::ostringstream s;
        // The default of 6 digits would write 1700000000.5 as 1.7e+09 and lose the seconds; 17
        // digits bring a double back exactly.
        s.precision(17);
        s << players << ' ' << UnixSeconds();
        freeReplyObject(Command({"HSET", kServersKey, serverId, s.str()}));
        // Read after the write above, so that this server's own fresh count is part of the total.
        // Servers with 3 and 5 players give 8.
        RefreshServers();
        int total = 0;
        for (auto& [id, n] : servers_) total += n;
        return total;
    }
    void Withdraw(const std::string& serverId) override {
        // If this server's stamp is still fresh, its rooms come back from List and are deleted
        // here; if it has lapsed, List itself has deleted them as stale.
        for (const DirectoryEntry& e : List())
            if (e.serverId == serverId) freeReplyObject(Command({"HDEL", kRoomsKey, e.info.name}));
        freeReplyObject(Command({"HDEL", kServersKey, serverId}));
    }

private:
    // Passes each argument with its length, so names with spaces, quotes or newlines stay one
    // argument and need no escaping. The caller owns the reply, which is null when the connection
    // fails.
    redisReply* Command(std::initializer_list<std::string> args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        return static_cast<redisReply*>(
            redisCommandArgv(c_, static_cast<int>(argv.size()), argv.data(), lens.data()));
    }
    // Gives nullopt alike for an absent room, a failed command and a malformed entry.
    std::optional<DirectoryEntry> Get(const std::string& name) {
        redisReply* r = Command({"HGET", kRoomsKey, name});
        std::optional<DirectoryEntry> e;
        if (r && r->type == REDIS_REPLY_STRING) e = DecodeEntry(name, std::string(r->str, r->len));
        freeReplyObject(r);
        return e;
    }
    bool Alive(const std::string& serverId) {
        RefreshServers();
        return servers_.count(serverId) > 0;
    }
    // Rebuilds servers_ from nothing, so a server that stopped reporting drops out.
    void RefreshServers() {
        servers_.clear();
        redisReply* r = Command({"HGETALL", kServersKey});
        const double now = UnixSeconds();
        if (r && r->type == REDIS_REPLY_ARRAY) {
            for (size_t i = 0; i + 1 < r->elements; i += 2) {
                std::string id(r->element[i]->str ? r->element[i]->str : "", r->element[i]->len);
                std::istringstream s(std::string(r->element[i + 1]->str ? r->element[i + 1]->str : "",
                                                 r->element[i + 1]->len));
                int players = 0;
                double seen = 0;
                // A stamp of 100 is alive when read at 105.9 and dead at 106. Records that do not
                // parse are skipped.
                if ((s >> players >> seen) && now - seen < kStaleSeconds) servers_[id] = players;
            }
        }
        freeReplyObject(r);
    }

    redisContext* c_;
    std::map<std::string, int> servers_;
    std::vector<std::string> stale_;
};

} // namespace

std::unique_ptr<RoomDirectory> MakeEmbeddedDirectory() {
    return std::make_unique<EmbeddedDirectory>();
}

std::unique_ptr<RoomDirectory> MakeRedisDirectory(const std::string& url, std::string& error) {
    const std::string scheme = "redis://";
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (url.rfind(scheme, 0) != 0) {
        error = "expected redis://HOST:PORT, got \"" + url + "\"";
        return nullptr;
    }
    std::string rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    // "db:6380" gives host "db" and port 6380; "db" alone keeps the usual Redis port set below.
    size_t colon = rest.rfind(':');
    std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
    int port = 6379;
    if (colon != std::string::npos) {
        try {
            size_t used = 0;
            port = std::stoi(rest.substr(colon + 1), &used);
            // stoi stops at the first non-digit, so "6379x" would pass as 6379 without this check
            // on the characters used.
            if (used != rest.size() - colon - 1) port = -1;
        } catch (...) {
            port = -1;
        }
    }
    if (host.empty() || port <= 0 || port > 65535) {
        error = "expected redis://HOST:PORT, got \"" + url + "\"";
        return nullptr;
    }
    timeval timeout{2, 0};
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, timeout);
    // hiredis can return a context that carries an error; it still has to be freed.
    if (!c || c->err) {
        error = "cannot reach the directory at " + url + (c ? std::string(": ") + c->errstr : "");
        if (c) redisFree(c);
        return nullptr;
    }
    // The connect timeout does not cover later commands; this limits how long a silent Redis can
    // hold up the caller.
    redisSetTimeout(c, timeout);
    return std::make_unique<RedisDirectory>(c);
}

// The casts to int matter for the byte-sized counts, which a stream would print as characters. An
// open, visible room with 3 of 8 players ends in the line "1 1 3 8".
std::string EncodeEntry(const DirectoryEntry& e) {
    // Fields separated by newlines; the app version, id and address are single-line texts.
    std::ostringstream s;
    s << e.serverId << '\n'
      << e.address << '\n'
      << e.port << '\n'
      << e.appVersion << '\n'
      << int(e.info.isOpen) << ' ' << int(e.info.isVisible) << ' ' << int(e.info.playerCount) << ' '
      << int(e.info.maxPlayers);
    return s.str();
}

// The name comes from the hash key because the text does not contain it. An empty line still
// counts as a field, so an empty address decodes.
std::optional<DirectoryEntry> DecodeEntry(const std::string& name, const std::string& text) {
    std::istringstream s(text);
    DirectoryEntry e;
    e.info.name = name;
    std::string port;
    if (!std::getline(s, e.serverId) || !std::getline(s, e.address) || !std::getline(s, port) ||
        !std::getline(s, e.appVersion))
        return std::nullopt;
    int open = 0, visible = 0, count = 0, max = 0;
    if (!(s >> open >> visible >> count >> max)) return std::nullopt;
    try {
        int p = std::stoi(port);
        if (p <= 0 || p > 65535) return std::nullopt;
        e.port = static_cast<uint16_t>(p);
    } catch (...) {
        return std::nullopt;
    }
    // Checked before the narrowing below, where 256 would turn into 0.
    if (count < 0 || count > 255 || max < 0 || max > 255) return std::nullopt;
    e.info.isOpen = open != 0;
    e.info.isVisible = visible != 0;
    e.info.playerCount = static_cast<uint8_t>(count);
    e.info.maxPlayers = static_cast<uint8_t>(max);
    return e;
}

} // namespace orvik::server
