/*
 * Turns typed values, strings and property sets into packet bytes and back, and holds the text and
 * path rules applied to names that travel. Writer appends to a growing byte buffer. Reader walks a
 * received one with a sticky failure flag, so a run of reads can be checked once at the end. Both
 * sides must change together: the tag order, length prefixes and limits used when writing are the
 * ones checked when reading. EncodeStateRelay rebuilds a state packet for receivers without
 * decoding its values.
 */
#include "engine/net/Wire.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace engine::net {

// Numbers are copied between memory and packet byte for byte, as EncodeStateRelay does with the
// view id, so the host's byte order has to be the wire's.
static_assert(std::endian::native == std::endian::little, "the wire format is written little-endian");

// One NaN or infinite component is enough to refuse a vector or quaternion; kinds without
// floating-point parts pass.
bool IsFinite(const Value& v) {
    if (auto* f = std::get_if<float>(&v)) return std::isfinite(*f);
    if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d);
    if (auto* a = std::get_if<Vector3>(&v))
        return std::isfinite(a->x) && std::isfinite(a->y) && std::isfinite(a->z);
    if (auto* q = std::get_if<Quaternion>(&v))
        return std::isfinite(q->x) && std::isfinite(q->y) && std::isfinite(q->z) && std::isfinite(q->w);
    return true;
}

// An empty list passes.
bool AllFinite(const std::vector<Value>& values) {
    for (const Value& v : values)
        if (!IsFinite(v)) return false;
    return true;
}

// --- Writer --------------------------------------------------------------------------------------

void Writer::raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
}

void Writer::operator()(const std::string& s) {
    // The same n goes into the 16-bit prefix and the copy, so they agree, and Reader fails on a
    // length above this limit.
    const size_t n = std::min(s.size(), kMaxStringBytes); // longer strings are cut, never sent whole
    (*this)(static_cast<const uint16_t&>(static_cast<uint16_t>(n)));
    raw(s.data(), n);
}

// The tag is the variant's index, which Reader casts to ValueType, so the alternatives of Value
// and the enumerators must stay in the same order. Null is the tag alone.
void Writer::operator()(const Value& v) {
    (*this)(static_cast<const uint8_t&>(static_cast<uint8_t>(v.index())));
    std::visit(
        [this](const auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) (*this)(x);
        },
        v);
}

void Writer::operator()(const Properties& p) {
    (*this)(static_cast<const uint16_t&>(static_cast<uint16_t>(std::min(p.size(), kMaxListItems))));
    size_t written = 0;
    for (const auto& [key, value] : p) {
        // Stops at the limit the count was clamped to. If the limit were 2, a set of three would
        // announce 2, and the third pass would see written == 2 and leave.
        if (written++ == kMaxListItems) break;
        (*this)(key);
        (*this)(value);
    }
}

// The header is 1 + 4 + 8 = 13 bytes. The time inside the packet is not read; sentTime takes its
// place. A packet shorter than the header gives view id 0 and no values. statePacket must not
// point into out, whose storage is reused.
void EncodeStateRelay(const uint8_t* statePacket, size_t size, int32_t sender, double sentTime,
                      std::vector<uint8_t>& out) {
    // A State packet: its type byte, the view id, the owner's sent time, then the values.
    constexpr size_t kHeader = 1 + sizeof(int32_t) + sizeof(double);
    int32_t viewId = 0;
    if (size >= kHeader) std::memcpy(&viewId, statePacket + 1, sizeof viewId);
    Writer w;
    // Borrowing out's buffer keeps its capacity, so repeated relays into the same vector need not
    // allocate each time.
    w.bytes.swap(out);
    w.bytes.clear();
    w(static_cast<uint8_t>(Msg::StateRelay));
    w(sender);
    w(sentTime);
    w(viewId);
    if (size > kHeader) w.bytes.insert(w.bytes.end(), statePacket + kHeader, statePacket + size);
    out.swap(w.bytes);
}

// --- Reader --------------------------------------------------------------------------------------

void Reader::raw(void* out, size_t n) {
    // After one failure later reads fail too and yield zeros, so callers never see uninitialised
    // data.
    if (!ok_ || remaining() < n) {
        ok_ = false;
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
}

void Reader::operator()(bool& v) {
    uint8_t b = 0;
    raw(&b, 1);
    // Only 0 and 1 are accepted, which leaves each bool a single encoding.
    if (b > 1) fail();
    v = b == 1;
}

void Reader::operator()(std::string& s) {
    uint16_t n = 0;
    (*this)(n);
    // The length is checked against the bytes left before anything is copied; on failure s keeps
    // its old content.
    if (!ok_ || n > kMaxStringBytes || n > remaining()) return fail();
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
}

void Reader::operator()(Value& v) {
    uint8_t tag = 0;
    (*this)(tag);
    if (!ok_) return;
    // Each known tag returns from its case, so only an unknown one reaches the fail() below. A
    // truncated payload still stores a zero or empty value, so check the reader before using v.
    switch (static_cast<ValueType>(tag)) {
    case ValueType::Null:
        v = std::monostate{};
        return;
    case ValueType::Bool: {
        bool x{};
        (*this)(x);
        v = x;
        return;
    }
    case ValueType::Int: {
        int32_t x{};
        (*this)(x);
        v = x;
        return;
    }
    case ValueType::Float: {
        float x{};
        (*this)(x);
        v = x;
        return;
    }
    case ValueType::Double: {
        double x{};
        (*this)(x);
        v = x;
        return;
    }
    case ValueType::String: {
        std::string x;
        (*this)(x);
        v = std::move(x);
        return;
    }
    case ValueType::Vector3: {
        Vector3 x;
        (*this)(x);
        v = x;
        return;
    }
    case ValueType::Quaternion: {
        Quaternion x;
        (*this)(x);
        v = x;
        return;
    }
    }
    fail(); // unknown tag
}

void Reader::operator()(Properties& p) {
    uint16_t n = 0;
    (*this)(n);
    // An entry takes at least three bytes (key length and value tag), so a count above the bytes
    // left cannot be genuine and is refused before the loop.
    if (!ok_ || n > kMaxListItems || n > remaining()) return fail();
    p.clear();
    // Keys come in ascending order, each once (as the writer puts them), so every property set
    // has exactly one encoding.
    for (uint16_t i = 0; i < n && ok_; ++i) {
        std::string key;
        Value value;
        (*this)(key);
        (*this)(value);
        if (!ok_) return;
        // Strictly ascending: after "b", both another "b" and "a" fail. Entries read before the
        // failure stay in p.
        if (!p.empty() && !(p.rbegin()->first < key)) return fail();
        p.emplace_hint(p.end(), std::move(key), std::move(value));
    }
}

std::optional<Msg> PeekType(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxMessageBytes) return std::nullopt;
    // The byte is not checked against the enumerators, so callers must handle a Msg that matches
    // none.
    return static_cast<Msg>(data[0]);
}

const char* MsgName(Msg type) {
    switch (type) {
    case Msg::Hello:
        return "Hello";
    case Msg::SetNickName:
        return "SetNickName";
    case Msg::JoinLobby:
        return "JoinLobby";
    case Msg::LeaveLobby:
        return "LeaveLobby";
    case Msg::RoomRequest:
        return "RoomRequest";
    case Msg::LeaveRoom:
        return "LeaveRoom";
    case Msg::SetProperties:
        return "SetProperties";
    case Msg::Call:
        return "Call";
    case Msg::Instantiate:
        return "Instantiate";
    case Msg::Destroy:
        return "Destroy";
    case Msg::State:
        return "State";
    case Msg::TimeRequest:
        return "TimeRequest";
    case Msg::TransferOwnership:
        return "TransferOwnership";
    case Msg::Welcome:
        return "Welcome";
    case Msg::VersionMismatch:
        return "VersionMismatch";
    case Msg::LobbyJoined:
        return "LobbyJoined";
    case Msg::LobbyLeft:
        return "LobbyLeft";
    case Msg::RoomList:
        return "RoomList";
    case Msg::Stats:
        return "Stats";
    case Msg::RoomJoined:
        return "RoomJoined";
    case Msg::RoomLeft:
        return "RoomLeft";
    case Msg::OpFailed:
        return "OpFailed";
    case Msg::PlayerJoined:
        return "PlayerJoined";
    case Msg::PlayerLeft:
        return "PlayerLeft";
    case Msg::PropertiesChanged:
        return "PropertiesChanged";
    case Msg::CallRelay:
        return "CallRelay";
    case Msg::InstantiateRelay:
        return "InstantiateRelay";
    case Msg::DestroyRelay:
        return "DestroyRelay";
    case Msg::StateRelay:
        return "StateRelay";
    case Msg::TimeReply:
        return "TimeReply";
    case Msg::Redirect:
        return "Redirect";
    case Msg::OwnerChanged:
        return "OwnerChanged";
    }
    return "unknown";
}

// --- text rules ----------------------------------------------------------------------------------

std::string SanitizeText(std::string_view text, size_t maxChars) {
    // Decode UTF-8 code points, dropping malformed bytes and control characters.
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no pattern and gets 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) valid = false;
        if (!valid) {
            // Skips only the lead byte, so what follows is examined afresh: in E2 41 42 the E2 is
            // dropped and "AB" survives.
            ++i;
            continue;
        }
        const bool control = len == 1 && (c < 0x20 || c == 0x7F);
        // C1 controls U+0080..U+009F are encoded C2 80..C2 9F.
        const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (!control && !c1) kept.append(text.substr(i, len));
        i += len;
    }
    // Trim spaces, then cut to maxChars code points.
    size_t b = kept.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = kept.find_last_not_of(' ');
    std::string trimmed = kept.substr(b, e - b + 1);
    size_t chars = 0, cut = 0;
    // Stops at the first byte of the code point after the last allowed one, so no character is
    // split. With maxChars 2, "aéb" (61 C3 A9 62) stops at index 3 and leaves "aé".
    for (; cut < trimmed.size(); ++cut) {
        if ((static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) continue; // continuation
        if (chars == maxChars) break;
        ++chars;
    }
    // The cut can expose a space that was inside the text: "ab cd" cut to 3 is "ab ", hence the
    // second trim.
    trimmed.resize(cut);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    return trimmed;
}

bool IsNetworkedTemplatePath(std::string_view path) {
    constexpr std::string_view prefix = "Photon Vehicles/";
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return false;
    // A backslash separates directories on Windows and would hide ".." from the split on '/'; a
    // NUL would end the path early for C string functions.
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // The <= lets a trailing slash be seen as an empty part: "Photon Vehicles/Car/" has size 20,
    // start reaches 20 and the path is refused. Without that slash start ends one past the size
    // and the loop finishes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace engine::net
