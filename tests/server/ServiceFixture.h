#pragma once
// A real room server process on a free loopback port and client worlds that talk to it. The
// server's log lines are collected so a test can check what it refused.
#include "engine/core/Core.h"
#include "engine/net/NetClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_net {

/// The room server program, started with the given extra options on a port it picks itself.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args = {}, uint16_t port = 0);
    ~ServerProcess();
    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    /// Stops it at once, without telling the clients (SIGKILL).
    void Kill();
    /// Log lines so far.
    std::vector<std::string> lines() const;
    /// Number of log lines containing `fragment`.
    int Count(const std::string& fragment) const;
    /// Waits up to `seconds` for a line containing `fragment`.
    bool WaitFor(const std::string& fragment, double seconds = 10.0) const;

private:
    void ReadLoop(int fd);
    int pid_ = -1;
    uint16_t port_ = 0;
    std::thread reader_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

/// Records the callbacks a client receives, in order, and keeps the lobby's room list.
class Recorder final : public engine::Behaviour, public engine::NetCallbacks {
public:
    std::vector<std::string> events;
    std::map<std::string, engine::net::RoomInfo> rooms; ///< listed, open and visible
    std::vector<std::pair<int16_t, std::string>> failures;
    bool Saw(const std::string& e) const;
    int CountOf(const std::string& e) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnConnectedToMaster() override { events.push_back("ConnectedToMaster"); }
    void OnJoinedLobby() override { events.push_back("JoinedLobby"); }
    void OnLeftLobby() override { events.push_back("LeftLobby"); }
    void OnRoomListUpdate(const std::vector<engine::net::RoomInfo>& list) override;
    void OnCreatedRoom() override { events.push_back("CreatedRoom"); }
    void OnJoinedRoom() override { events.push_back("JoinedRoom"); }
    void OnLeftRoom() override { events.push_back("LeftRoom"); }
    void OnDisconnected(engine::DisconnectCause c) override {
        events.push_back(std::string("Disconnected:") + engine::DisconnectCauseName(c));
    }
    void OnCreateRoomFailed(int16_t code, const std::string& m) override {
        events.push_back("CreateRoomFailed");
        failures.push_back({code, m});
    }
    void OnJoinRoomFailed(int16_t code, const std::string& m) override {
        events.push_back("JoinRoomFailed");
        failures.push_back({code, m});
    }
    void OnPlayerEnteredRoom(const engine::net::PlayerInfo& p) override {
        events.push_back("PlayerEntered:" + p.nickName);
    }
    void OnPlayerLeftRoom(const engine::net::PlayerInfo& p) override {
        events.push_back("PlayerLeft:" + p.nickName);
    }
    void OnMasterClientSwitched(int32_t a) override {
        events.push_back("MasterSwitched:" + std::to_string(a));
    }
};

/// One client: its own world, service client and recorder.
struct Client {
    explicit Client(std::string nick);
    ~Client();
    engine::World world;
    std::unique_ptr<engine::NetClient> net;
    Recorder* recorder = nullptr;
    bool Connect(uint16_t port);
};

/// Steps every client's world (20 ms frames) and sleeps a little, until `done` or `seconds`.
/// The default wait is generous: it is only spent when something is wrong (or the machine very busy).
bool PumpUntil(const std::vector<Client*>& clients, const std::function<bool()>& done, double seconds = 10.0);
/// Steps for a while regardless.
void Pump(const std::vector<Client*>& clients, double seconds);

/// A content root in a temporary folder holding small networked templates ("Photon
/// Vehicles/Crate": an object with a view). Becomes the resource root while it lives.
class TestContent {
public:
    TestContent();
    ~TestContent();
    const std::filesystem::path& root() const { return root_; }
    void Write(const std::string& contentPath, const std::string& json);

private:
    std::filesystem::path root_;
};

} // namespace test_net
