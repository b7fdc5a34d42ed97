#pragma once
// A UDP relay between clients and a server that loses and delays datagrams, for testing the
// service over a bad network on one machine: each datagram is dropped with probability `loss`,
// otherwise delivered after `delay` ± `jitter` (uniform), so datagrams also overtake each other.
// One upstream socket per client address, so the server sees each client as its own peer.
#include <atomic>
#include <cstdint>
#include <thread>

namespace orvik::server {

class UdpFaultProxy {
public:
    UdpFaultProxy(uint16_t serverPort, double loss, double delaySeconds, double jitterSeconds,
                  uint32_t seed = 1);
    ~UdpFaultProxy();
    UdpFaultProxy(const UdpFaultProxy&) = delete;
    UdpFaultProxy& operator=(const UdpFaultProxy&) = delete;

    /// The loopback port clients connect to (0 when the proxy could not start).
    uint16_t port() const { return port_; }
    uint64_t forwarded() const { return forwarded_; }
    uint64_t dropped() const { return dropped_; }

private:
    void Loop(uint16_t serverPort, double loss, double delay, double jitter, uint32_t seed);
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0}, dropped_{0};
    std::thread thread_;
};

} // namespace orvik::server
