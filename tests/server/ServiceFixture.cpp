/*
 * Runs a room server as a child process and drives client worlds against it from the test thread.
 * The server's standard error flows through a pipe to a reader thread, which splits it into lines
 * that tests search under a lock. Clients advance only while the pump functions step their worlds,
 * so a test alternates between issuing calls and pumping until an expected state shows up.
 * Callbacks land in a recorder component as plain strings.
 */
#include "tests/server/ServiceFixture.h"

#include "engine/assets/Resources.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

extern char** environ;

namespace test_net {

// `argv` points into the strings of `all`, so `all` must not change once the pointers are taken.
// If the listening line does not appear within 20 seconds, `port_` stays 0.
ServerProcess::ServerProcess(std::vector<std::string> args, uint16_t port) {
    std::vector<std::string> all = {ORVIK_ROOM_SERVER_BIN, "--port", std::to_string(port), "--timeout-ms",
                                    "1500"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the reader would never see end of file and the join
    // in the destructor would hang.
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] { ReadLoop(fd); });
    if (!WaitFor("listening on port", 20.0)) return;
    for (const std::string& l : lines()) {
        auto at = l.find("listening on port ");
        // 18 is the length of "listening on port ", so `stoi` starts at the first digit.
        if (at != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(l.substr(at + 18)));
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // Joined after the child is reaped, because its exit closes the pipe and lets the reader
    // finish.
    if (reader_.joinable()) reader_.join();
}

void ServerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a pid that has already been reaped.
    pid_ = -1;
}

// A read can end mid-line: "ab\ncd" stores "ab" and holds "cd" until its newline arrives.
void ServerProcess::ReadLoop(int fd) {
    std::string partial;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        partial.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            std::lock_guard<std::mutex> g(lock_);
            lines_.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
    }
    close(fd);
}

std::vector<std::string> ServerProcess::lines() const {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
}

int ServerProcess::Count(const std::string& fragment) const {
    int n = 0;
    for (const std::string& l : lines()) n += l.find(fragment) != std::string::npos;
    return n;
}

// Searches the whole log since the start, so a line logged before the call matches too.
bool ServerProcess::WaitFor(const std::string& fragment, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Count(fragment) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Recorder::Saw(const std::string& e) const {
    return CountOf(e) > 0;
}
int Recorder::CountOf(const std::string& e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), e));
}
void Recorder::OnEnable() {
    if (auto* n = engine::NetClient::Of(world())) n->AddCallbackTarget(*this);
}
void Recorder::OnDisable() {
    if (auto* n = engine::NetClient::Of(world())) n->RemoveCallbackTarget(*this);
}
// Each list is applied as a change: rooms it doesn't mention keep their entry.
void Recorder::OnRoomListUpdate(const std::vector<engine::net::RoomInfo>& list) {
    events.push_back("RoomListUpdate");
    for (const auto& r : list) {
        if (r.isOpen && r.isVisible && !r.removedFromList)
            rooms[r.name] = r;
        else
            rooms.erase(r.name);
    }
}

// The net client is created before the recorder, whose `OnEnable` looks it up through the world.
Client::Client(std::string nick) {
    engine::WorldScope scope(world);
    net = std::make_unique<engine::NetClient>(world);
    net->nickName = std::move(nick);
    net->sendRate = 100;
    net->serializationRate = 40;
    engine::SceneObject* o = engine::SceneObject::Create("Recorder");
    world.DontDestroyOnLoad(o);
    recorder = o->AddComponent<Recorder>();
    world.BeginPlay();
}

Client::~Client() {
    engine::WorldScope scope(world);
    // Reset here so the net client is destroyed while the world scope is still active.
    net.reset();
}

bool Client::Connect(uint16_t port) {
    engine::WorldScope scope(world);
    return net->Connect("127.0.0.1", port, "test");
}

// `seconds` is wall-clock time, while each round advances the worlds by 20 ms after only about 2
// ms of sleep, so world time can run faster. At least one step happens before `done` is tested.
bool PumpUntil(const std::vector<Client*>& clients, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        for (Client* c : clients) c->world.Step(0.02f);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Pump(const std::vector<Client*>& clients, double seconds) {
    PumpUntil(
        clients, [] { return false; }, seconds);
}

TestContent::TestContent() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("orvik-net-" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "Photon Vehicles");
    Write("Photon Vehicles/Crate",
          R"({"type": "Template", "root": {"name": "Crate", "components": [{"type": "NetView"}]}})");
    engine::Resources::SetRoot(root_);
}

TestContent::~TestContent() {
    engine::Resources::SetRoot({});
    std::error_code ec;
    // The `error_code` overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

void TestContent::Write(const std::string& contentPath, const std::string& json) {
    std::filesystem::path file = root_ / (contentPath + ".json");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << json;
}

} // namespace test_net
