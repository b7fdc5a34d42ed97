/*
 * Relays datagrams both ways between loopback clients and one server port, on a single background
 * thread. Each pass of the loop polls the sockets, hands what arrived to a scheduler that drops or
 * queues it, then sends the queued datagrams that are due. The constructor's thread start and the
 * destructor's join bracket all use of the sockets; only the atomic stop flag and counters change
 * while both threads run.
 */
#include "server/UdpFaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace orvik::server {
namespace {
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
// Address and port fill separate bits (32 above 16), so two clients on one host get different
// keys. Both stay in network byte order, which is fine for a map key.
uint64_t Key(const sockaddr_in& a) {
    return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port;
}
} // namespace

UdpFaultProxy::UdpFaultProxy(uint16_t serverPort, double loss, double delay, double jitter, uint32_t seed) {
    listen_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    // On failure port_ stays 0 and no thread starts; the destructor still closes a socket that was
    // opened.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    // Binding to port 0 let the system pick a free port; this reads back which one.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([=, this] { Loop(serverPort, loss, delay, jitter, seed); });
}

UdpFaultProxy::~UdpFaultProxy() {
    stop_ = true;
    // Join before closing: the loop polls and sends on listen_ until it returns.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
}

void UdpFaultProxy::Loop(uint16_t serverPort, double loss, double delay, double jitter, uint32_t seed) {
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        int fd;
        sockaddr_in to;
        std::vector<uint8_t> bytes;
        // With std::greater the queue keeps the earliest due time on top.
        bool operator>(const Pending& o) const { return due > o.due; }
    };
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
    std::map<uint64_t, int> upstream;    // client address -> socket toward the server
    std::map<int, sockaddr_in> clientOf; // that socket -> the client address
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const sockaddr_in server = Loopback(serverPort);
    auto schedule = [&](int fd, const sockaddr_in& to, const uint8_t* data, size_t n) {
        if (u(rng) < loss) {
            ++dropped_;
            return;
        }
        // Uniform around the delay: 0.05 s with jitter 0.02 gives 0.03 s up to just under 0.07 s.
        const double d = delay + (u(rng) * 2 - 1) * jitter;
        queue.push(
            {Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d)), fd,
             to, std::vector<uint8_t>(data, data + n)});
    };
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (auto& [fd, client] : clientOf) fds.push_back({fd, POLLIN, 0});
        // Milliseconds; with no traffic, this bounds how late a due datagram or a stop request is
        // noticed.
        int wait = 2;
        poll(fds.data(), fds.size(), wait);
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            if (p.fd == listen_) {
                // A new key starts at 0, which marks a client without an upstream socket yet.
                int& up = upstream[Key(from)];
                if (up == 0) {
                    up = socket(AF_INET, SOCK_DGRAM, 0);
                    clientOf[up] = from;
                }
                schedule(up, server, buf.data(), static_cast<size_t>(n));
            } else {
                // Replies leave through listen_, so the client sees them come from the port it
                // sent to.
                schedule(listen_, clientOf[p.fd], buf.data(), static_cast<size_t>(n));
            }
        }
        const auto now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            const Pending& p = queue.top();
            sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                   sizeof p.to);
            ++forwarded_;
            // Pop only after sending, since p refers to the queue's top element.
            queue.pop();
        }
    }
    for (auto& [fd, client] : clientOf) close(fd);
}

} // namespace orvik::server
