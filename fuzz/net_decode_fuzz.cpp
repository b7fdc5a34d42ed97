// A random-message driver for the room service's decoder: valid messages of every type, mutated
// (bit flips, cut, padded, spliced, lengths and counts overwritten) and pure noise, each decoded
// as every message type. Built with the sanitizers, so any read past the end, overflow or
// undefined behaviour stops it. With clang's libFuzzer the same check runs as a fuzz target.
//
//   fuzz_net_decode [--seconds S] [--inputs N] [--seed K]
#include "engine/net/Wire.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace engine::net;

namespace {

template <class M> size_t Try(const uint8_t* d, size_t n) {
    M m;
    if (!Decode(d, n, m)) return 0;
    // A decoded message re-encodes to the same bytes, unless it held a string longer than the
    // writer's cap (which it cannot: the reader refuses those).
    std::vector<uint8_t> again = Encode(m);
    if (again.size() != n || std::memcmp(again.data(), d, n) != 0) {
        // Values whose encoding is not unique (a bool read as 1 from 1 only) are all canonical,
        // so a difference is a real asymmetry between reader and writer.
        std::fprintf(stderr, "fuzz_net_decode: %s decoded but re-encodes differently\n", MsgName(M::kType));
        std::abort();
    }
    if constexpr (std::is_same_v<M, StateMsg>) {
        // The server relays a state update by reusing its bytes; that must be the relay message
        // it would have encoded from the decoded values.
        std::vector<uint8_t> relay;
        EncodeStateRelay(d, n, 7, 2.5, relay);
        if (relay != Encode(StateRelayMsg{7, 2.5, m.viewId, m.values})) {
            std::fprintf(stderr, "fuzz_net_decode: a state relay built from the bytes differs\n");
            std::abort();
        }
    }
    return 1;
}

size_t DecodeAll(const uint8_t* d, size_t n) {
    return Try<HelloMsg>(d, n) + Try<SetNickNameMsg>(d, n) + Try<JoinLobbyMsg>(d, n) +
           Try<LeaveLobbyMsg>(d, n) + Try<RoomRequestMsg>(d, n) + Try<LeaveRoomMsg>(d, n) +
           Try<SetPropertiesMsg>(d, n) + Try<CallMsg>(d, n) + Try<InstantiateMsg>(d, n) +
           Try<DestroyMsg>(d, n) + Try<StateMsg>(d, n) + Try<TimeRequestMsg>(d, n) +
           Try<TransferOwnershipMsg>(d, n) + Try<WelcomeMsg>(d, n) + Try<VersionMismatchMsg>(d, n) +
           Try<LobbyJoinedMsg>(d, n) + Try<LobbyLeftMsg>(d, n) + Try<RoomListMsg>(d, n) +
           Try<StatsMsg>(d, n) + Try<RoomJoinedMsg>(d, n) + Try<RoomLeftMsg>(d, n) + Try<OpFailedMsg>(d, n) +
           Try<PlayerJoinedMsg>(d, n) + Try<PlayerLeftMsg>(d, n) + Try<PropertiesChangedMsg>(d, n) +
           Try<CallRelayMsg>(d, n) + Try<InstantiateRelayMsg>(d, n) + Try<DestroyRelayMsg>(d, n) +
           Try<StateRelayMsg>(d, n) + Try<TimeReplyMsg>(d, n) + Try<RedirectMsg>(d, n) +
           Try<OwnerChangedMsg>(d, n);
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<Value> values = {
        0.5f, int32_t(3), true, std::string("x"), engine::Vector3{1, 2, 3}, engine::Quaternion{0, 0, 0, 1},
        2.5,  Value{}};
    Properties props = {{"curScn", std::string("test-track")}, {"n", int32_t(7)}};
    RoomJoinedMsg joined{"Room", true, 1, 1, {8, true, true}, props, {{1, "Ada"}, {2, "Bo"}}};
    return {Encode(HelloMsg{kProtocolVersion, "1", "Ada"}),
            Encode(RoomRequestMsg{RoomMode::JoinOrCreate, "R", {8, true, true}}),
            Encode(SetPropertiesMsg{props}),
            Encode(CallMsg{1, "RPCChat", CallTarget::AllBuffered, {std::string("a"), std::string("b")}}),
            Encode(InstantiateMsg{1001, "Photon Vehicles/Sedan", {1, 2, 3}, {0, 0, 0, 1}}),
            Encode(StateMsg{1001, 1.5, values}),
            Encode(RoomListMsg{true, {{"R", true, true, false, 1, 8}, {"S", false, true, true, 2, 4}}}),
            Encode(joined),
            Encode(StateRelayMsg{2, 1.0, 2001, values}),
            Encode(RedirectMsg{"127.0.0.1", 5057, {RoomMode::Join, "R", {}}}),
            Encode(OpFailedMsg{RoomMode::Create, 1, "exists"}),
            Encode(WelcomeMsg{1.0, "local", "Ada"})};
}

void Mutate(std::vector<uint8_t>& m, std::mt19937& rng, const std::vector<std::vector<uint8_t>>& seeds) {
    std::uniform_int_distribution<int> kind(0, 7);
    auto pos = [&] { return m.empty() ? 0 : std::uniform_int_distribution<size_t>(0, m.size() - 1)(rng); };
    const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int e = 0; e < edits; ++e) {
        switch (kind(rng)) {
        case 0:
            if (!m.empty()) m[pos()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            m.resize(pos());
            break; // truncate
        case 2:
            m.push_back(uint8_t(rng()));
            break; // pad
        case 3:
            if (m.size() > 2) {
                size_t p = pos();
                m[p] = 0xFF;
                if (p + 1 < m.size()) m[p + 1] = 0xFF;
            }
            break; // huge length
        case 4:
            if (!m.empty()) m[pos()] = uint8_t(rng());
            break;
        case 5: {
            const auto& s = seeds[rng() % seeds.size()];
            m.insert(m.begin() + pos(), s.begin(), s.end());
        } break;
        case 6:
            if (m.size() > 1) m.erase(m.begin() + pos());
            break;
        case 7:
            if (!m.empty()) m[0] = uint8_t(rng() % 100);
            break; // another type
        }
        if (m.size() > kMaxMessageBytes + 16) m.resize(kMaxMessageBytes + 16);
    }
}

} // namespace

#ifdef ORVIK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeAll(data, size);
    return 0;
}
#else
int main(int argc, char** argv) {
    double seconds = 0;
    long long inputs = 1000000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::atof(argv[i + 1]), inputs = 0;
        else if (a == "--inputs")
            inputs = std::atoll(argv[i + 1]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::atoll(argv[i + 1]));
    }
    std::mt19937 rng(seed);
    const auto seeds = Seeds();
    const auto start = std::chrono::steady_clock::now();
    long long n = 0;
    size_t decoded = 0;
    std::vector<uint8_t> m;
    for (;; ++n) {
        if (inputs > 0 && n >= inputs) break;
        if (seconds > 0 && (n & 1023) == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        if (n % 16 == 15) { // pure noise
            m.resize(rng() % 64);
            for (auto& b : m) b = uint8_t(rng());
        } else {
            m = seeds[rng() % seeds.size()];
            Mutate(m, rng, seeds);
        }
        decoded += DecodeAll(m.data(), m.size());
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz_net_decode: %lld inputs in %.1f s, %zu decoded as a valid message, no crash\n", n, took,
                decoded);
    return 0;
}
#endif
