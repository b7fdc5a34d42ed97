// Relay benchmark of the room server: 400 simulated clients in 50 rooms of 8 on loopback, each
// sending the vehicle state stream (21 values) at 40 Hz; every update is relayed to the 7 others
// of its room. The same clients then run against a bare ENet echo server that relays the same
// packets to the same groups without any protocol work, in the same run, as the reference.
//
// Reports: relayed updates received per second (server and reference), their ratio, relay
// latency (p50, p99, sender to receiver), and the server's CPU time per second of run.
//
//   bench_net_relay [--seconds 30] [--clients 400] [--room 8] [--rate 40] [--threads 8]
#include "server/RoomServer.h"

#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace engine::net;
using Clock = std::chrono::steady_clock;

namespace {

// Command-line defaults: 400 clients in rooms of 8 make 50 rooms, and 8 threads take 50 clients
// each.
struct Config {
    double seconds = 30;
    int clients = 400, room = 8, rate = 40, threads = 8;
};

// Both servers and all clients run in this process and share this zero point, so a send time from
// one thread can be subtracted on another. Counting from program start also keeps the values small
// enough for a float: around 40 s its steps are about 4 microseconds.
const Clock::time_point kEpoch = Clock::now();
double Seconds() {
    return std::chrono::duration<double>(Clock::now() - kEpoch).count();
}
// Counts CPU time of the calling thread only, so a server must be measured from inside its own
// thread.
double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/// The 21 values of a vehicle update; the last (the owner's clock) carries the send time.
std::vector<Value> Update(float sentAt) {
    // SentAtIn relies on this layout: exactly 21 values, with the send time as a float at index
    // 20.
    return {0.5f,
            0.0f,
            -0.1f,
            0.0f,
            0.0f,
            0.0f,
            3200.0f,
            int32_t(2),
            false,
            true,
            int32_t(1),
            true,
            false,
            false,
            false,
            false,
            engine::Vector3{10, 0.5f, 20},
            engine::Quaternion{0, 0.38f, 0, 0.92f},
            engine::Vector3{12, 0, 3},
            engine::Vector3{0, 0.2f, 0},
            sentAt};
}

// Each client is touched by a single thread after Run has set it up, so its fields need no lock.
struct SimClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    int index = 0;
    bool ready = false; ///< in its room with its object
    int32_t actor = 0;
    // 0 means no send is scheduled yet; the first pass with sending open picks the staggered
    // start.
    double nextSend = 0;
};

// The lock covers the two client totals, which the client threads merge in as they finish.
// serverCpu is written by the server thread alone and read after that thread is joined.
struct Results {
    std::mutex lock;
    std::vector<float> latencies; ///< seconds
    uint64_t received = 0;
    double serverCpu = 0;
};

/// The send time carried in the last of the 21 values of an update message M.
template <class M> bool SentAtIn(const uint8_t* d, size_t n, float& out) {
    // A packet that does not decode as M, has another number of values or holds no float at index
    // 20 gives false and leaves out untouched.
    M m;
    if (!Decode(d, n, m) || m.values.size() != 21) return false;
    const float* t = std::get_if<float>(&m.values[20]);
    if (t) out = *t;
    return t != nullptr;
}

/// Reads the send time out of a relayed packet (room server or bare echo).
bool SentAt(const uint8_t* d, size_t n, bool protocol, float& out) {
    // The room server forwards an update as a StateRelayMsg, while the echo server returns the
    // client's StateMsg bytes unchanged, so the decoder must follow the kind of run.
    return protocol ? SentAtIn<StateRelayMsg>(d, n, out) : SentAtIn<StateMsg>(d, n, out);
}

// State updates go out without the reliable flag, so a lost one is not sent again; handshake
// messages on the reliable channel are.
void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes, uint8_t channel) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                       channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes ownership of the packet only when the send succeeds; after a failure it must be
    // freed here.
    if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

/// Runs the clients of one thread; counts and times what they receive while measuring.
void ClientThread(std::vector<SimClient*> mine, bool protocol, const Config& cfg,
                  std::atomic<double>& allReadyAt, Results& results, std::atomic<int>& readyCount) {
    // Samples stay in thread-local storage until the end, so no lock is taken while measuring and
    // the threads do not slow each other down.
    std::vector<float> lat;
    uint64_t received = 0;
    const double interval = 1.0 / cfg.rate;
    // Sending starts half a second after the last client is in (its object known to the server),
    // measuring a second after that, for `seconds`.
    for (;;) {
        const double now = Seconds();
        if (readyCount.load() == cfg.clients) {
            // The first thread to see everyone ready stores its time, and the exchange fails for
            // the others because the value is no longer 0. All threads thus share one schedule. A
            // failed exchange overwrites expected, so it is set to 0 afresh on each pass.
            double expected = 0;
            allReadyAt.compare_exchange_strong(expected, now);
        }
        const double ready = allReadyAt.load();
        // With ready at 2.0 s and the default 30 s, sending starts at 2.5, measuring at 3.5, and
        // the loop ends at 33.5. Until everybody is in, ready is 0, which holds back both sending
        // and the exit.
        const bool sending = ready > 0 && now >= ready + 0.5;
        const double measureFrom = ready + 1.5, stopAt = measureFrom + cfg.seconds;
        if (ready > 0 && now >= stopAt) break;
        for (SimClient* c : mine) {
            ENetEvent e;
            // A timeout of 0 polls without blocking, so one thread can serve many hosts in turn.
            while (enet_host_service(c->host, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    if (protocol) {
                        // Hello and the room request share the reliable channel, which ENet
                        // delivers in order, so the server sees the hello first.
                        Send(c->peer,
                             Encode(HelloMsg{kProtocolVersion, "bench", "c" + std::to_string(c->index)}),
                             kReliableChannel);
                        // Consecutive indices share a room: with rooms of 8, clients 16 to 23 all
                        // ask for "bench-2", and JoinOrCreate lets them arrive in any order.
                        Send(c->peer,
                             Encode(RoomRequestMsg{RoomMode::JoinOrCreate,
                                                   "bench-" + std::to_string(c->index / cfg.room),
                                                   {static_cast<uint8_t>(cfg.room), true, true}}),
                             kReliableChannel);
                    } else {
                        // The echo server has no handshake, so being connected is enough.
                        c->ready = true;
                        ++readyCount;
                    }
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    const uint8_t* d = e.packet->data;
                    const size_t n = e.packet->dataLength;
                    float sent = 0;
                    if (e.channelID == kStateChannel && SentAt(d, n, protocol, sent)) {
                        // The window is tested against the time at the top of the pass, but the
                        // latency takes a fresh clock reading, so time spent on earlier packets of
                        // the same pass is included.
                        if (ready > 0 && now >= measureFrom) {
                            ++received;
                            lat.push_back(static_cast<float>(Seconds() - sent));
                        }
                    } else if (protocol && n > 0 && d[0] == uint8_t(Msg::RoomJoined)) {
                        RoomJoinedMsg m;
                        if (Decode(d, n, m)) {
                            c->actor = m.actor;
                            // The client counts as ready once this request is queued, not when it
                            // is answered. The half second before sending starts gives the request
                            // time to reach the server.
                            Send(c->peer,
                                 Encode(InstantiateMsg{m.actor * kViewIdsPerActor + 1,
                                                       "Photon Vehicles/Bench",
                                                       {},
                                                       {0, 0, 0, 1}}),
                                 kReliableChannel);
                            c->ready = true;
                            ++readyCount;
                        }
                    }
                    // A received packet belongs to the receiver, whichever branch handled it.
                    enet_packet_destroy(e.packet);
                }
            }
            // Everybody sends only once all are in, at 40 Hz, staggered by index.
            if (c->ready && sending) {
                // Spreads the first sends over one interval so they do not arrive as a single
                // burst. At 40 Hz the interval is 25 ms, so index 10 starts about 2.6 ms late;
                // index 97 wraps round to the same offset as index 0.
                if (c->nextSend == 0) c->nextSend = now + interval * (c->index % 97) / 97.0;
                if (now >= c->nextSend) {
                    c->nextSend += interval;
                    // After a stall the missed sends are skipped instead of being sent in a burst.
                    // With 25 ms between sends, a send due at 2.000 but made at 2.060 would next
                    // be due at 2.025, already past, so it moves to 2.085.
                    if (c->nextSend < now) c->nextSend = now + interval;
                    // Must be the same id the client gave its object in InstantiateMsg. The echo
                    // server does not look at it.
                    const int32_t view = protocol ? c->actor * kViewIdsPerActor + 1 : 0;
                    Send(c->peer, Encode(StateMsg{view, 0, Update(static_cast<float>(Seconds()))}),
                         kStateChannel);
                    // Puts the update on the wire now; otherwise it would wait for the next
                    // service call and that wait would count as relay latency.
                    enet_host_flush(c->host);
                }
            }
        }
        // Keeps idle threads from spinning. A packet that arrives during this pause waits for the
        // next pass, so the pause is part of the measured latency.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::lock_guard<std::mutex> g(results.lock);
    results.received += received;
    results.latencies.insert(results.latencies.end(), lat.begin(), lat.end());
}

/// A bare ENet server: every state packet goes to the other members of the sender's group.
void EchoServer(uint16_t& port, std::atomic<bool>& stop, std::atomic<bool>& started, const Config& cfg,
                Results& results) {
    ENetAddress a{};
    a.host = ENET_HOST_ANY;
    // Port 0 lets the system choose a free port, so the real one is read back from the socket
    // below.
    a.port = 0;
    ENetHost* host = enet_host_create(&a, static_cast<size_t>(cfg.clients + 8), kChannelCount, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    port = bound.port;
    // Set after port: Run waits for this flag before reading port, and the atomic store makes the
    // plain write visible to it.
    started = true;
    std::vector<std::vector<ENetPeer*>> groups;
    std::vector<ENetPeer*> peers;
    const double cpu0 = ThreadCpu(), t0 = Seconds();
    while (!stop) {
        ENetEvent e;
        // The first call waits up to 5 ms so an idle server sleeps but still notices stop. Once an
        // event arrives, the rest of the queue is drained without waiting.
        int wait = 5;
        while (enet_host_service(host, &e, static_cast<enet_uint32>(wait)) > 0) {
            wait = 0;
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                // Groups fill in order of connection, not by client index: the 18th peer has 17
                // before it, and 17 / 8 puts it in group 2. The members may differ from the room
                // run, but the group sizes are the same.
                const size_t g = peers.size() / static_cast<size_t>(cfg.room);
                if (groups.size() <= g) groups.resize(g + 1);
                // The group number itself is stored in the pointer field, so there is nothing to
                // allocate or free.
                e.peer->data = reinterpret_cast<void*>(g);
                groups[g].push_back(e.peer);
                peers.push_back(e.peer);
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                const auto g = reinterpret_cast<size_t>(e.peer->data);
                // One packet is shared by all receivers; ENet counts a reference for each
                // successful send and frees it after the last.
                ENetPacket* out = enet_packet_create(e.packet->data, e.packet->dataLength, 0);
                for (ENetPeer* p : groups[g])
                    if (p != e.peer) enet_peer_send(p, kStateChannel, out);
                // If no send took the packet, as in a group of one, nobody else will free it.
                if (out->referenceCount == 0) enet_packet_destroy(out);
                enet_packet_destroy(e.packet);
            }
        }
        enet_host_flush(host);
    }
    // CPU seconds per second of wall time, so 0.35 prints as 35 %. The span includes connecting
    // and the idle lead-in as well as the measured window.
    results.serverCpu = (ThreadCpu() - cpu0) / std::max(1e-9, Seconds() - t0);
    enet_host_destroy(host);
}

struct RunResult {
    double perSecond = 0, p50 = 0, p99 = 0, cpu = 0;
    uint64_t received = 0;
};

RunResult Run(bool protocol, const Config& cfg) {
    Results results;
    std::atomic<bool> stop{false}, started{false};
    uint16_t port = 0;
    std::thread server;
    orvik::server::ServerCounters counters;
    if (protocol) {
        server = std::thread([&] {
            orvik::server::ServerOptions o;
            o.port = 0;
            o.quiet = true;
            o.maxPlayers = cfg.clients + 8;
            o.rateLimit = 1000;
            o.rateBurst = 2000;
            // The same name the clients pass in InstantiateMsg; change both together.
            o.templates = {"Photon Vehicles/Bench"};
            orvik::server::RoomServer s(o);
            std::string error;
            if (!s.Start(error)) {
                std::fprintf(stderr, "bench_net_relay: %s\n", error.c_str());
                // Ends the whole process, since Run would otherwise wait forever for started.
                std::exit(1);
            }
            port = s.port();
            started = true;
            const double cpu0 = ThreadCpu(), t0 = Seconds();
            while (!stop) s.Service(5);
            results.serverCpu = (ThreadCpu() - cpu0) / std::max(1e-9, Seconds() - t0);
            counters = s.counters();
        });
    } else {
        server = std::thread([&] { EchoServer(port, stop, started, cfg, results); });
    }
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Sized once and never grown, because the threads keep pointers to its elements.
    std::vector<SimClient> clients(static_cast<size_t>(cfg.clients));
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = port;
    for (int i = 0; i < cfg.clients; ++i) {
        SimClient& c = clients[static_cast<size_t>(i)];
        c.index = i;
        c.host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
        // This only starts the connection; it completes when a client thread services the host.
        c.peer = enet_host_connect(c.host, &a, kChannelCount, kProtocolVersion);
    }
    std::atomic<int> ready{0};
    std::atomic<double> allReadyAt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < cfg.threads; ++t) {
        std::vector<SimClient*> mine;
        // Deals clients out like cards: with 8 threads, thread 0 gets 0, 8, 16 and so on. Members
        // of a room have neighbouring indices, so by default each sits on a different thread.
        for (int i = t; i < cfg.clients; i += cfg.threads) mine.push_back(&clients[static_cast<size_t>(i)]);
        // The list is copied into the thread because mine ends with this loop pass; what is taken
        // by reference lives until the joins below.
        threads.emplace_back([&, mine] { ClientThread(mine, protocol, cfg, allReadyAt, results, ready); });
    }
    for (auto& t : threads) t.join();
    // The server is stopped only after all client threads have finished measuring. Joining it also
    // makes serverCpu and counters ready to read.
    stop = true;
    server.join();
    for (SimClient& c : clients) enet_host_destroy(c.host);

    RunResult r;
    r.received = results.received;
    r.perSecond = results.received / cfg.seconds;
    auto& l = results.latencies;
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        r.p50 = l[l.size() / 2];
        // With 1000 sorted samples this takes index 990, and the median takes index 500.
        r.p99 = l[std::min(l.size() - 1, l.size() * 99 / 100)];
    }
    r.cpu = results.serverCpu;
    // Updates dropped by the server lower the received count and so the final ratio, so they are
    // shown when there are any.
    if (protocol && counters.rateLimited + counters.malformed + counters.refused > 0)
        std::printf("  server dropped: %llu over rate, %llu malformed, %llu refused\n",
                    (unsigned long long)counters.rateLimited, (unsigned long long)counters.malformed,
                    (unsigned long long)counters.refused);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    Config cfg;
    // Stops one short of the end so that every option has a value to read; a last option without
    // one is ignored, as are unknown words.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds")
            cfg.seconds = std::atof(argv[++i]);
        else if (a == "--clients")
            cfg.clients = std::atoi(argv[++i]);
        else if (a == "--room")
            cfg.room = std::atoi(argv[++i]);
        else if (a == "--rate")
            cfg.rate = std::atoi(argv[++i]);
        else if (a == "--threads")
            cfg.threads = std::atoi(argv[++i]);
    }
    if (enet_initialize() != 0) return 1;
    // Each update reaches everyone in the room but its sender: 400 clients x 40 Hz x 7 receivers
    // gives 112000 a second.
    const double offered = double(cfg.clients) * cfg.rate * (cfg.room - 1);
    std::printf(
        "room server relay: %d clients in rooms of %d, %d Hz, %.0f s each; offered %.0f relayed updates/s\n",
        cfg.clients, cfg.room, cfg.rate, cfg.seconds, offered);
    // The runs follow one another, so the two servers never compete for the CPU.
    const RunResult echo = Run(false, cfg);
    std::printf(
        "  bare ENet echo:  %9.0f updates/s received, latency p50 %.3f ms p99 %.3f ms, server CPU %.1f %%\n",
        echo.perSecond, echo.p50 * 1e3, echo.p99 * 1e3, echo.cpu * 100);
    const RunResult room = Run(true, cfg);
    std::printf(
        "  room server:     %9.0f updates/s received, latency p50 %.3f ms p99 %.3f ms, server CPU %.1f %%\n",
        room.perSecond, room.p50 * 1e3, room.p99 * 1e3, room.cpu * 100);
    const double ratio = echo.perSecond > 0 ? room.perSecond / echo.perSecond : 0;
    std::printf("  throughput ratio (room server / echo): %.3f (target >= 0.8); p99 relay latency %.3f ms "
                "(target <= 2 ms)\n",
                ratio, room.p99 * 1e3);
    enet_deinitialize();
    return 0;
}
