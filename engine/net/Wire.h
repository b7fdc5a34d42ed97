#pragma once
// The room service's wire protocol: typed values, the encoder and the length-checked decoder, and
// every message that travels between a client and a room server. See engine/net/README.md.
//
// A message is one ENet packet: a type byte, then the fields of that message in order. Decoding
// checks every length against what is left of the packet, caps every string and list, and
// refuses a packet with bytes left over, so a truncated, padded or oversized message is an error
// (Decode returns false), never a read past the end.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::net {

/// Bumped whenever a message changes shape. Checked at connect ("VersionMismatch").
constexpr uint32_t kProtocolVersion = 3;

/// ENet channels: control, calls, instantiate, destroy and properties go reliable and ordered;
/// state streams go unreliable and sequenced (a late update is dropped, never resent).
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kStateChannel = 1;
constexpr uint8_t kChannelCount = 2;

constexpr size_t kMaxMessageBytes = 8192;  ///< any packet larger is refused unread
constexpr size_t kMaxStringBytes = 1024;   ///< any one string of a message
constexpr size_t kMaxListItems = 256;      ///< values of a stream or call, rooms of a list delta
constexpr size_t kMaxRoomListItems = 4096; ///< rooms in one list message
constexpr int kViewIdsPerActor = 1000;     ///< actor n owns view ids n*1000 .. n*1000+999
constexpr size_t kMaxNickNameChars = 64;
constexpr size_t kMaxChatChars = 256;
constexpr size_t kChatBufferLines = 50;

/// One typed value of a state stream, a call's argument or a room property.
using Value = std::variant<std::monostate, bool, int32_t, float, double, std::string, Vector3, Quaternion>;
using Properties = std::map<std::string, Value>;

/// Type tag of each Value alternative on the wire (the variant's index).
enum class ValueType : uint8_t { Null = 0, Bool, Int, Float, Double, String, Vector3, Quaternion };

/// True when every float or double inside is finite (strings and flags always are).
bool IsFinite(const Value& v);
bool AllFinite(const std::vector<Value>& values);

struct RoomOptions {
    uint8_t maxPlayers = 0; ///< 0: the server's limit
    bool isOpen = true;
    bool isVisible = true;
    template <class A> void io(A& a) { a(maxPlayers), a(isOpen), a(isVisible); }
};

/// One room as the lobby sees it.
struct RoomInfo {
    std::string name;
    bool isOpen = true;
    bool isVisible = true;
    bool removedFromList = false;
    uint8_t playerCount = 0;
    uint8_t maxPlayers = 0;
    template <class A> void io(A& a) {
        a(name), a(isOpen), a(isVisible), a(removedFromList), a(playerCount), a(maxPlayers);
    }
};

struct PlayerInfo {
    int32_t actor = 0;
    std::string nickName;
    template <class A> void io(A& a) { a(actor), a(nickName); }
};

// --- message types -----------------------------------------------------------------------------

enum class Msg : uint8_t {
    // client -> server
    Hello = 1,
    SetNickName,
    JoinLobby,
    LeaveLobby,
    RoomRequest,
    LeaveRoom,
    SetProperties,
    Call,
    Instantiate,
    Destroy,
    State,
    TimeRequest,
    TransferOwnership,
    // server -> client
    Welcome = 64,
    VersionMismatch,
    LobbyJoined,
    LobbyLeft,
    RoomList,
    Stats,
    RoomJoined,
    RoomLeft,
    OpFailed,
    PlayerJoined,
    PlayerLeft,
    PropertiesChanged,
    CallRelay,
    InstantiateRelay,
    DestroyRelay,
    StateRelay,
    TimeReply,
    Redirect,
    OwnerChanged,
};

/// What a room request asks for.
enum class RoomMode : uint8_t { Create = 0, Join = 1, JoinOrCreate = 2 };

/// Return codes of a failed operation.
enum class FailCode : int16_t {
    RoomExists = 1,
    NoSuchRoom,
    RoomFull,
    RoomClosed,
    ServerFull,
    BadRequest,
    NotInLobby
};

struct HelloMsg {
    static constexpr Msg kType = Msg::Hello;
    uint32_t version = kProtocolVersion;
    std::string appVersion;
    std::string nickName;
    template <class A> void io(A& a) { a(version), a(appVersion), a(nickName); }
};
struct SetNickNameMsg {
    static constexpr Msg kType = Msg::SetNickName;
    std::string nickName;
    template <class A> void io(A& a) { a(nickName); }
};
struct JoinLobbyMsg {
    static constexpr Msg kType = Msg::JoinLobby;
    template <class A> void io(A&) {}
};
struct LeaveLobbyMsg {
    static constexpr Msg kType = Msg::LeaveLobby;
    template <class A> void io(A&) {}
};
struct RoomRequestMsg {
    static constexpr Msg kType = Msg::RoomRequest;
    RoomMode mode = RoomMode::Create;
    std::string name;
    RoomOptions options;
    template <class A> void io(A& a) { a(mode), a(name), a(options); }
};
struct LeaveRoomMsg {
    static constexpr Msg kType = Msg::LeaveRoom;
    bool becomeInactive = false;
    template <class A> void io(A& a) { a(becomeInactive); }
};
struct SetPropertiesMsg {
    static constexpr Msg kType = Msg::SetProperties;
    Properties properties;
    template <class A> void io(A& a) { a(properties); }
};
enum class CallTarget : uint8_t { All = 0, Others = 1, AllBuffered = 2, OthersBuffered = 3 };
struct CallMsg {
    static constexpr Msg kType = Msg::Call;
    int32_t viewId = 0;
    std::string method;
    CallTarget target = CallTarget::All;
    std::vector<Value> args;
    template <class A> void io(A& a) { a(viewId), a(method), a(target), a(args); }
};
struct InstantiateMsg {
    static constexpr Msg kType = Msg::Instantiate;
    int32_t viewId = 0;
    std::string path;
    Vector3 position;
    Quaternion rotation;
    template <class A> void io(A& a) { a(viewId), a(path), a(position), a(rotation); }
};
struct DestroyMsg {
    static constexpr Msg kType = Msg::Destroy;
    int32_t viewId = 0;
    template <class A> void io(A& a) { a(viewId); }
};
struct StateMsg {
    static constexpr Msg kType = Msg::State;
    int32_t viewId = 0;
    double sentTime = 0; ///< service time (seconds) when the owner wrote it
    std::vector<Value> values;
    template <class A> void io(A& a) { a(viewId), a(sentTime), a(values); }
};
struct TimeRequestMsg {
    static constexpr Msg kType = Msg::TimeRequest;
    double clientTime = 0;
    template <class A> void io(A& a) { a(clientTime); }
};
struct TransferOwnershipMsg {
    static constexpr Msg kType = Msg::TransferOwnership;
    int32_t viewId = 0;
    int32_t newOwner = 0;
    template <class A> void io(A& a) { a(viewId), a(newOwner); }
};

struct WelcomeMsg {
    static constexpr Msg kType = Msg::Welcome;
    double serverTime = 0;
    std::string region;
    std::string nickName; ///< as the server keeps it (trimmed, capped)
    template <class A> void io(A& a) { a(serverTime), a(region), a(nickName); }
};
struct VersionMismatchMsg {
    static constexpr Msg kType = Msg::VersionMismatch;
    uint32_t serverVersion = kProtocolVersion;
    template <class A> void io(A& a) { a(serverVersion); }
};
struct LobbyJoinedMsg {
    static constexpr Msg kType = Msg::LobbyJoined;
    template <class A> void io(A&) {}
};
struct LobbyLeftMsg {
    static constexpr Msg kType = Msg::LobbyLeft;
    template <class A> void io(A&) {}
};
/// The lobby's room list: the whole list when `full`, else only the rooms that changed.
struct RoomListMsg {
    static constexpr Msg kType = Msg::RoomList;
    bool full = false;
    std::vector<RoomInfo> rooms;
    template <class A> void io(A& a) { a(full), a(rooms); }
};
struct StatsMsg {
    static constexpr Msg kType = Msg::Stats;
    int32_t players = 0;
    int32_t rooms = 0;
    template <class A> void io(A& a) { a(players), a(rooms); }
};
struct RoomJoinedMsg {
    static constexpr Msg kType = Msg::RoomJoined;
    std::string name;
    bool created = false;
    int32_t actor = 0;
    int32_t master = 0;
    RoomOptions options;
    Properties properties;
    std::vector<PlayerInfo> players;
    template <class A> void io(A& a) {
        a(name), a(created), a(actor), a(master), a(options), a(properties), a(players);
    }
};
struct RoomLeftMsg {
    static constexpr Msg kType = Msg::RoomLeft;
    template <class A> void io(A&) {}
};
struct OpFailedMsg {
    static constexpr Msg kType = Msg::OpFailed;
    RoomMode mode = RoomMode::Create;
    int16_t code = 0;
    std::string message;
    template <class A> void io(A& a) { a(mode), a(code), a(message); }
};
struct PlayerJoinedMsg {
    static constexpr Msg kType = Msg::PlayerJoined;
    PlayerInfo player;
    template <class A> void io(A& a) { a(player); }
};
struct PlayerLeftMsg {
    static constexpr Msg kType = Msg::PlayerLeft;
    int32_t actor = 0;
    int32_t master = 0; ///< the master after this player left
    template <class A> void io(A& a) { a(actor), a(master); }
};
struct PropertiesChangedMsg {
    static constexpr Msg kType = Msg::PropertiesChanged;
    int32_t sender = 0;
    Properties properties;
    template <class A> void io(A& a) { a(sender), a(properties); }
};
struct CallRelayMsg {
    static constexpr Msg kType = Msg::CallRelay;
    int32_t sender = 0;
    double sentTime = 0;
    int32_t viewId = 0;
    std::string method;
    std::vector<Value> args;
    template <class A> void io(A& a) { a(sender), a(sentTime), a(viewId), a(method), a(args); }
};
struct InstantiateRelayMsg {
    static constexpr Msg kType = Msg::InstantiateRelay;
    int32_t owner = 0;
    double sentTime = 0;
    int32_t viewId = 0;
    std::string path;
    Vector3 position;
    Quaternion rotation;
    template <class A> void io(A& a) { a(owner), a(sentTime), a(viewId), a(path), a(position), a(rotation); }
};
struct DestroyRelayMsg {
    static constexpr Msg kType = Msg::DestroyRelay;
    int32_t viewId = 0;
    template <class A> void io(A& a) { a(viewId); }
};
struct StateRelayMsg {
    static constexpr Msg kType = Msg::StateRelay;
    int32_t sender = 0;
    double sentTime = 0;
    int32_t viewId = 0;
    std::vector<Value> values;
    template <class A> void io(A& a) { a(sender), a(sentTime), a(viewId), a(values); }
};
struct TimeReplyMsg {
    static constexpr Msg kType = Msg::TimeReply;
    double clientTime = 0;
    double serverTime = 0;
    template <class A> void io(A& a) { a(clientTime), a(serverTime); }
};
/// The room lives on another server of the same lobby: connect there and repeat the request.
struct RedirectMsg {
    static constexpr Msg kType = Msg::Redirect;
    std::string address;
    uint16_t port = 0;
    RoomRequestMsg request;
    template <class A> void io(A& a) {
        a(address), a(port), a(request.mode), a(request.name), a(request.options);
    }
};
struct OwnerChangedMsg {
    static constexpr Msg kType = Msg::OwnerChanged;
    int32_t viewId = 0;
    int32_t owner = 0;
    template <class A> void io(A& a) { a(viewId), a(owner); }
};

// --- encoding ----------------------------------------------------------------------------------

class Writer {
public:
    std::vector<uint8_t> bytes;

    void operator()(const bool& v) { bytes.push_back(v ? 1 : 0); }
    void operator()(const uint8_t& v) { bytes.push_back(v); }
    void operator()(const uint16_t& v) { raw(&v, 2); }
    void operator()(const int16_t& v) { raw(&v, 2); }
    void operator()(const int32_t& v) { raw(&v, 4); }
    void operator()(const uint32_t& v) { raw(&v, 4); }
    void operator()(const float& v) { raw(&v, 4); }
    void operator()(const double& v) { raw(&v, 8); }
    void operator()(const std::string& s);
    void operator()(const Vector3& v) { (*this)(v.x), (*this)(v.y), (*this)(v.z); }
    void operator()(const Quaternion& q) { (*this)(q.x), (*this)(q.y), (*this)(q.z), (*this)(q.w); }
    void operator()(const Value& v);
    void operator()(const Properties& p);
    template <class E>
    requires std::is_enum_v<E>
    void operator()(const E& e) {
        const auto raw = static_cast<std::underlying_type_t<E>>(e);
        (*this)(raw);
    }
    template <class T> void operator()(const std::vector<T>& list) {
        (*this)(static_cast<const uint16_t&>(static_cast<uint16_t>(list.size())));
        for (const T& item : list) (*this)(item);
    }
    template <class T>
    requires requires(T t, Writer w) { t.io(w); }
    void operator()(const T& record) {
        const_cast<T&>(record).io(*this); // io only reads through a Writer
    }

private:
    void raw(const void* p, size_t n); // little-endian hosts only (checked at compile time)
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return p_ == end_; }
    void fail() { ok_ = false; }

    void operator()(bool& v);
    void operator()(uint8_t& v) { raw(&v, 1); }
    void operator()(uint16_t& v) { raw(&v, 2); }
    void operator()(int16_t& v) { raw(&v, 2); }
    void operator()(int32_t& v) { raw(&v, 4); }
    void operator()(uint32_t& v) { raw(&v, 4); }
    void operator()(float& v) { raw(&v, 4); }
    void operator()(double& v) { raw(&v, 8); }
    void operator()(std::string& s);
    void operator()(Vector3& v) { (*this)(v.x), (*this)(v.y), (*this)(v.z); }
    void operator()(Quaternion& q) { (*this)(q.x), (*this)(q.y), (*this)(q.z), (*this)(q.w); }
    void operator()(Value& v);
    void operator()(Properties& p);
    template <class E>
    requires std::is_enum_v<E>
    void operator()(E& e) {
        std::underlying_type_t<E> raw{};
        (*this)(raw);
        e = static_cast<E>(raw);
    }
    template <class T> void operator()(std::vector<T>& list) {
        uint16_t n = 0;
        (*this)(n);
        const size_t cap = std::is_same_v<T, RoomInfo> ? kMaxRoomListItems : kMaxListItems;
        if (!ok_ || n > cap || n > remaining()) return fail(); // every item takes at least a byte
        list.resize(n);
        for (T& item : list) {
            (*this)(item);
            if (!ok_) return;
        }
    }
    template <class T>
    requires requires(T t, Reader r) { t.io(r); }
    void operator()(T& record) { record.io(*this); }

private:
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    void raw(void* out, size_t n);
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

/// The packet of a message: its type byte, then its fields.
template <class M> std::vector<uint8_t> Encode(const M& message) {
    Writer w;
    w(static_cast<uint8_t>(M::kType));
    w(message);
    return std::move(w.bytes);
}

/// The type byte of a packet; nullopt for an empty or oversized packet.
std::optional<Msg> PeekType(const uint8_t* data, size_t size);

/// Decodes a whole packet of type M. False (and `out` unspecified) when the type byte differs,
/// the packet is truncated, a length or count is out of bounds, an enum or tag is unknown, or
/// bytes are left over.
template <class M> bool Decode(const uint8_t* data, size_t size, M& out) {
    if (size == 0 || size > kMaxMessageBytes || data[0] != static_cast<uint8_t>(M::kType)) return false;
    Reader r(data + 1, size - 1);
    r(out);
    return r.ok() && r.atEnd();
}

/// The relay of a State packet that decoded cleanly and passed the server's checks, into `out`:
/// the relay's sender and sent time, then the owner's view id and values as the very bytes that
/// came in. Every message has exactly one encoding, so this equals
/// Encode(StateRelayMsg{sender, sentTime, viewId, values}) of the decoded message, without
/// encoding the 21 values anew for every update. `out` keeps its storage between calls.
void EncodeStateRelay(const uint8_t* statePacket, size_t size, int32_t sender, double sentTime,
                      std::vector<uint8_t>& out);

/// Human-readable name of a message type (logs).
const char* MsgName(Msg type);

// --- text rules shared by client and server ----------------------------------------------------

/// Control characters removed, white space trimmed at both ends, cut to `maxChars` code points
/// (never inside a UTF-8 sequence; invalid bytes are dropped).
std::string SanitizeText(std::string_view text, size_t maxChars);

/// True when `path` may name a networked template: under "Photon Vehicles/", relative, without
/// ".." or backslashes or empty parts.
bool IsNetworkedTemplatePath(std::string_view path);

} // namespace engine::net
