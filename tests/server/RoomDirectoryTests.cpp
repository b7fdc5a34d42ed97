// Several room servers sharing one lobby through a Redis directory. The test starts its own
// redis-server on a free loopback port and skips when none is installed.
#include "server/RoomDirectory.h"
#include "tests/server/ServiceFixture.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

// POSIX leaves it to the program to declare this; it hands the test's own environment to the
// spawned server.
extern char** environ;

using namespace test_net;
using orvik::server::DecodeEntry;
using orvik::server::DirectoryEntry;
using orvik::server::EncodeEntry;

namespace {

// Binds to port 0 so the kernel picks an unused port, then reads the choice back with getsockname.
// The socket is closed before returning so that the server can bind the same number.
uint16_t FreeTcpPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Owns one redis-server child for the length of a scope. A pid_ of -1 means no child was started,
// and the destructor then has nothing to stop.
class RedisProcess {
public:
    explicit RedisProcess(uint16_t port) : port_(port) {
        std::string exe = "/usr/bin/redis-server", p = std::to_string(port);
        // Staying out of daemon mode keeps the server as the direct child, so pid_ is the process
        // to signal and wait for.
        std::vector<std::string> args = {
            exe,  "--port",      p,    "--bind",     "127.0.0.1", "--save", "", "--appendonly",
            "no", "--daemonize", "no", "--loglevel", "warning"};
        // These pointers lead into the strings of args, which must stay unchanged until the spawn.
        // The closing null marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno; any failure resets pid_,
        // which also skips the wait below.
        if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // Ready when the directory can reach it.
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            std::string error;
            if (orvik::server::MakeRedisDirectory(url(), error)) return;
            // Up to 200 tries with 10 ms between them, so about 2 s of sleeping at most.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RedisProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Reaps the child and blocks until it has exited, so no zombie is left behind.
            waitpid(pid_, &status, 0);
        }
    }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

private:
    uint16_t port_;
    pid_t pid_ = -1;
};

} // namespace

TEST(RoomDirectory, EntriesRoundTripAndMalformedTextIsRefused) {
    DirectoryEntry e{{"Room", true, false, false, 3, 8}, "1", "srv-1", "10.0.0.2", 5057};
    // The room name is passed in separately, as the encoded text is decoded under a name the
    // caller already knows.
    auto back = DecodeEntry("Room", EncodeEntry(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serverId, "srv-1");
    EXPECT_EQ(back->address, "10.0.0.2");
    EXPECT_EQ(back->port, 5057);
    EXPECT_FALSE(back->info.isVisible);
    EXPECT_EQ(back->info.playerCount, 3);
    // Covers empty and cut-off text, a port of 99999 (above 65535), a port that is not a number,
    // an out-of-range 300 and a last line without numbers.
    for (const char* bad : {"", "srv\n", "srv\nhost\n99999\n1\n1 1 1 8", "srv\nhost\nport\n1\n1 1 1 8",
                            "srv\nhost\n5056\n1\n1 1 300 8", "srv\nhost\n5056\n1\nx"})
        EXPECT_FALSE(DecodeEntry("Room", bad)) << bad;
    std::string error;
    EXPECT_EQ(orvik::server::MakeRedisDirectory("http://x", error), nullptr);
    EXPECT_NE(error.find("redis://HOST:PORT"), std::string::npos);
}

TEST(RoomDirectory, TwoServersShareOneLobbyAndAJoinerIsSentToTheRoomsServer) {
    if (!std::filesystem::exists("/usr/bin/redis-server"))
        GTEST_SKIP() << "redis-server is not installed (./run installs it); the shared lobby is not tested";
    TestContent content;
    // Declared before the servers, so it is destroyed after them and outlasts their use of the
    // directory.
    RedisProcess redis(FreeTcpPort());
    ServerProcess one({"--directory", redis.url(), "--content", content.root().string()});
    ServerProcess two({"--directory", redis.url(), "--content", content.root().string()});
    ASSERT_TRUE(one.running() && two.running());
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    // The two clients sit on different servers, so whatever Bo learns of Ada's room has to travel
    // through the directory.
    ASSERT_TRUE(a.Connect(one.port()));
    ASSERT_TRUE(b.Connect(two.port()));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.net->IsConnectedAndReady() && b.net->IsConnectedAndReady(); }));
    ASSERT_TRUE(b.net->JoinLobby());
    ASSERT_TRUE(a.net->CreateRoom("Shared", {}));
    // Bo's server lists Ada's room from the directory, and counts both servers' players.
    ASSERT_TRUE(PumpUntil(all, [&] { return b.recorder->rooms.count("Shared") > 0; }));
    EXPECT_EQ(b.recorder->rooms["Shared"].playerCount, 1);
    ASSERT_TRUE(PumpUntil(all, [&] { return b.net->CountOfPlayers() == 2; }));
    // A second room of that name is refused on either server.
    Client c("Cy");
    // Added to the list so that the waits below drive this client too.
    all.push_back(&c);
    ASSERT_TRUE(c.Connect(two.port()));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->IsConnectedAndReady(); }));
    // True only means the request went out; the refusal arrives later as a callback. Cy is on
    // server two while the room lives on server one, so the name clash is found across servers.
    ASSERT_TRUE(c.net->CreateRoom("Shared", {}));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.recorder->Saw("CreateRoomFailed"); }));
    // Joining from server two lands in the room on server one.
    ASSERT_TRUE(b.net->JoinRoom("Shared"));
    ASSERT_TRUE(PumpUntil(all, [&] { return b.net->InRoom(); }));
    EXPECT_EQ(b.net->roomName(), "Shared");
    // Two players show that Bo joined Ada's room and did not get a separate one of the same name.
    EXPECT_EQ(b.net->players().size(), 2u);
    EXPECT_TRUE(two.WaitFor("sent to 127.0.0.1:" + std::to_string(one.port()) + " for room \"Shared\""));
    // Checks the join from Ada's side as well: her client, still on server one, is told of Bo.
    ASSERT_TRUE(PumpUntil(all, [&] { return a.recorder->Saw("PlayerEntered:Bo"); }));
}
