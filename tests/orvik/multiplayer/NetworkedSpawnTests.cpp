// The demo menu's networked spawn between two players over a real room server: player A (this
// process) spawns the demo sedan with Orvik_Demo::SpawnPhoton and drives it; player B (this test
// program run again as a child process, with a world of its own) sees the car appear with A as
// its owner, follows it to where A stopped, keeps its own stored loadout off the copy, and can
// neither destroy A's car nor make objects of paths outside the networked templates. The
// networked templates the menu finds by name exist for every demo vehicle, and the server
// registers exactly those.
#include "tests/server/ServiceFixture.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/multiplayer/Orvik_Demo.h"
#include "orvik/multiplayer/Orvik_PhotonDemoVehicles.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "server/RoomServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace test_net;

namespace {

constexpr const char* kRoom = "Spawn";
constexpr const char* kStoredLoadout = R"({"engineLevel": 3})"; ///< each player's own "Sedan" look

/// One player's world: the room client, physics and a flat ground whose top is 0.3 m below the
/// origin, where a spawn with no player vehicle and no camera puts the car.
struct Player {
    // The scope makes this client's world the current one, which is where objects created without
    // naming a world go. The ground box is 2 m high and centred at -1.3, so its top lies at -1.3 +
    // 1 = -0.3.
    explicit Player(const std::string& nick) : client(nick) {
        engine::WorldScope scope(client.world);
        physics = std::make_unique<engine::PhysicsWorld>(client.world);
        Orvik_RegisterTypes();
        engine::SceneObject* ground = engine::SceneObject::Create("Ground");
        ground->transform().setPosition({0, -1.3f, 0});
        ground->AddComponent<engine::BoxCollider>()->setSize({400, 2, 400});
    }
    // Drops the connection first, while the world and its physics still exist. The members then go
    // in reverse order, physics before the client it was built on.
    ~Player() {
        engine::WorldScope scope(client.world);
        client.net.reset();
    }
    // Returns null for no car and also for two or more, so it serves both to wait for the first
    // car and to prove that no second one appeared.
    Orvik_CarControllerV4* OnlyCar() {
        engine::WorldScope scope(client.world);
        auto cars = client.world.FindObjectsOfType<Orvik_CarControllerV4>();
        return cars.size() == 1 ? cars.front() : nullptr;
    }
    Client client;
    std::unique_ptr<engine::PhysicsWorld> physics;
};

// The key is the name the spawned car carries, so a customizer that loads its loadout finds this
// one. Engine level 3 on a car then shows that it was loaded, and 0 that it was not.
void StoreOwnLoadout() {
    engine::SettingsStore& store = engine::SettingsStore::Default();
    store.SetString("Sedan", kStoredLoadout);
    store.Flush();
}

/// Player B, in the child process: what it saw, one "key value" per line, to `out`.
void RunPlayerB(uint16_t port, const std::string& out) {
    // Assertions made in this process would not reach the parent's result, so failures are written
    // as an "error" line and the function returns early. The file is closed on return, before the
    // process ends and the parent reads it.
    std::ofstream report(out);
    Player b("Bo");
    std::vector<Client*> all{&b.client};
    if (!b.client.Connect(port) || !PumpUntil(all, [&] { return b.client.net->IsConnectedAndReady(); })) {
        report << "error connect\n";
        return;
    }
    b.client.net->JoinRoom(kRoom);
    if (!PumpUntil(all, [&] { return b.client.net->InRoom(); })) {
        report << "error join\n";
        return;
    }
    // B joins before there is a car, because A spawns only once it sees two players in the room.
    // Hence the long limit of 30 seconds.
    if (!PumpUntil(
            all, [&] { return b.OnlyCar() != nullptr; }, 30)) {
        report << "error nocar\n";
        return;
    }
    Orvik_CarControllerV4* copy = b.OnlyCar();
    // The copy belongs to A and could vanish while B follows it, so the loop below goes through
    // this reference and not the raw pointer.
    engine::Ref<Orvik_CarControllerV4> alive(copy);
    engine::NetView* view = copy->GetComponent<engine::NetView>();
    const engine::Vector3 first = copy->transform().position();
    // Leaves the copy some time before its state is read, so a stored loadout that was applied a
    // little late would still show up in the report.
    Pump(all, 0.2);
    Orvik_Customizer* c = copy->Customizer();
    report << "owner " << view->OwnerNickName() << "\n"
           << "mine " << view->IsMine() << "\n"
           << "external " << copy->externalController << "\n"
           << "autoSave " << c->autoSave << "\n"
           << "autoLoad " << c->autoLoadLoadout << "\n"
           << "engineLevel " << c->UpgradeManager()->EngineLevel() << "\n";
    {
        engine::WorldScope scope(b.client.world);
        // The capture starts right before the refused calls. The counts therefore hold one line
        // for the failed destroy and one for each refused path.
        engine::LogCapture log;
        report << "destroyed " << b.client.net->Destroy(&copy->sceneObject()) << "\n";
        report << "refusedLine " << log.count("its networked view is not ours") << "\n";
        // Paths outside the networked templates are refused here as on the server.
        int made = 0;
        // One path lies outside the networked folder, one starts inside it and climbs out with
        // "..", and one has a leading slash. made counts those that still produced an object and
        // has to stay 0.
        for (const char* path :
             {"Vehicles/Sedan", "Photon Vehicles/../Vehicles/Sedan", "/Photon Vehicles/Sedan"})
            made += b.client.net->Instantiate(path, {}, engine::Quaternion::identity()) != nullptr;
        report << "badPathsMade " << made << "\n"
               << "badPathLines " << log.count("not a networked template path") << "\n";
    }
    // Follow until A's car has gone at least 5 m and stood still for a second (or 20 s passed).
    double still = 0, farthest = 0;
    engine::Vector3 last = first;
    const bool settled = PumpUntil(
        all,
        [&] {
            // A vanished copy ends the wait early. The settled value is then true as well, so it
            // is the separate alive line that makes the parent's test fail.
            if (!alive) return true;
            const engine::Vector3 p = alive->transform().position();
            // Keeps the greatest distance from the first position, so the car counts as having
            // driven even if it rolls back. Without the 5 m condition, the wait could end while
            // the car still stood at its starting place.
            farthest = std::max(farthest, static_cast<double>((p - first).magnitude()));
            // Adds 0.02 s for a check in which the copy moved less than 2 mm and starts again from
            // 0 otherwise. More than one second therefore takes about 50 quiet checks in a row.
            still = (p - last).magnitude() < 0.002f ? still + 0.02 : 0;
            last = p;
            return farthest > 5 && still > 1.0;
        },
        20);
    report << "alive " << bool(alive) << "\n"
           << "settled " << settled << "\n"
           << "first " << first.x << " " << first.y << " " << first.z << "\n"
           << "last " << last.x << " " << last.y << " " << last.z << "\n"
           << "stored " << engine::SettingsStore::Default().GetString("Sedan") << "\n";
}

// Splits at the first space only, so a value may contain spaces: "first 1 2 3" becomes the key
// "first" with "1 2 3". A line without a space becomes a key with an empty value, a repeated key
// keeps its last value, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> ReadReport(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' ');
        out[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    return out;
}

engine::Vector3 ParseVector(const std::string& text) {
    // Components that cannot be parsed stay NaN. Comparisons with NaN are false, so a missing
    // position fails the distance checks, where a default of zero could pass them.
    engine::Vector3 v{NAN, NAN, NAN};
    std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}

} // namespace

TEST(NetworkedSpawn, TheDemoMenusCarAppearsForTheOtherPlayerAndFollowsItsOwner) {
    // The same test runs in both processes, and this variable decides the role. It is checked
    // before anything else, so the child never starts a server or a child of its own.
    if (const char* port = std::getenv("ORVIK_SPAWN_PLAYER_B_PORT")) { // this is player B's process
        StoreOwnLoadout();
        RunPlayerB(static_cast<uint16_t>(std::atoi(port)), std::getenv("ORVIK_SPAWN_PLAYER_B_OUT"));
        return;
    }
    ServerProcess server({"--content", std::string(ORVIK_SOURCE_DIR) + "/assets"});
    ASSERT_TRUE(server.running());
    // Stored before the car exists, so that A's customizer can find the loadout when the car is
    // spawned.
    StoreOwnLoadout();
    Player a("Ada");
    std::vector<Client*> all{&a.client};
    ASSERT_TRUE(a.client.Connect(server.port()));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.client.net->IsConnectedAndReady(); }));
    // The room is made before the child is started, so B's JoinRoom() finds it.
    ASSERT_TRUE(a.client.net->CreateRoom(kRoom, {}));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.client.net->InRoom(); }));

    // The process id keeps test runs that overlap from writing to the same report.
    const std::string report =
        (std::filesystem::temp_directory_path() / ("orvik-spawn-b-" + std::to_string(getpid()))).string();
    // Built before the fork because putenv does not copy its argument: the strings become part of
    // the environment and must stay alive until execl has passed them on.
    const std::string portEnv = "ORVIK_SPAWN_PLAYER_B_PORT=" + std::to_string(server.port());
    const std::string outEnv = "ORVIK_SPAWN_PLAYER_B_OUT=" + report;
    const pid_t child = fork();
    if (child == 0) {
        putenv(const_cast<char*>(portEnv.c_str()));
        putenv(const_cast<char*>(outEnv.c_str()));
        // Starts this same program afresh, limited to this one test, so B shares neither memory
        // nor a connection with A.
        execl("/proc/self/exe", "/proc/self/exe",
              "--gtest_filter=NetworkedSpawn.TheDemoMenusCarAppearsForTheOtherPlayerAndFollowsItsOwner",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. Unlike exit, _exit does not run the exit handlers copied
        // from the parent.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool exited = false;
    // WNOHANG makes this a poll that never blocks, so A's world keeps running between calls. The
    // result is remembered in exited because a child can be collected only once, and a later
    // waitpid would fail.
    auto childDone = [&] {
        if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
        return exited;
    };
    // Also ends when the child exits, so a B that fails early is reported at once and not after
    // the full 30 seconds.
    ASSERT_TRUE(PumpUntil(
        all, [&] { return a.client.net->players().size() == 2 || childDone(); }, 30));
    ASSERT_FALSE(exited) << "player B gave up: " << ReadReport(report).begin()->first;

    Orvik_CarControllerV4* car = nullptr;
    {
        engine::WorldScope scope(a.client.world);
        Orvik_Demo* demo = engine::SceneObject::Create("Demo")->AddComponent<Orvik_Demo>();
        demo->SelectPhotonVehicle(0); // the sedan
        demo->SpawnPhoton();
        Orvik_SceneManager* scene = Orvik_SceneManager::Instance();
        car = scene ? scene->activePlayerVehicle.get() : nullptr;
        ASSERT_NE(car, nullptr) << "registered as the player vehicle";
        EXPECT_TRUE(car->GetComponent<engine::NetView>()->IsMine());
        EXPECT_EQ(car->sceneObject().name(), "Sedan");
        EXPECT_LT(car->transform().position().magnitude(), 1e-4f) << "no player, no camera: the origin";
        EXPECT_TRUE(car->canControl);
    }
    // Two seconds of full throttle (100 frames of 20 ms), then the brakes until it stands; B
    // follows meanwhile.
    auto pedals = std::make_shared<Orvik_Inputs>();
    pedals->throttleInput = 1;
    // The car shares this record, so the later writes to pedals reach it without another call.
    car->OverrideInputs(pedals);
    int frames = 0;
    // Becomes true on the 100th call, which makes 100 × 20 ms = 2 s of driving.
    PumpUntil(all, [&] { return ++frames >= 100; });
    // The car started at the origin, so the length of its position is the distance driven. It is
    // taken before braking and does not include the stopping distance.
    const float driven = car->transform().position().magnitude();
    pedals->throttleInput = 0;
    pedals->brakeInput = 1;
    pedals->handbrakeInput = 1;
    // Longer than the 20 seconds B follows the car for, so a copy that never settles shows up in
    // the report and not as a child that did not finish.
    PumpUntil(all, childDone, 40);
    ASSERT_TRUE(exited) << "player B did not finish";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "player B's own checks";

    const engine::Vector3 stop = car->transform().position();
    auto b = ReadReport(report);
    std::filesystem::remove(report);
    // Checked before the other keys: after an early return they are missing, and operator[] would
    // give empty strings that hide the real reason.
    ASSERT_EQ(b.count("error"), 0u) << b["error"];
    EXPECT_EQ(b["owner"], "Ada");
    EXPECT_EQ(b["mine"], "0");
    EXPECT_EQ(b["external"], "1") << "the copy is driven by the stream";
    EXPECT_EQ(b["autoSave"], "0") << "B's copy never saves over B's stored look";
    EXPECT_EQ(b["autoLoad"], "0");
    EXPECT_EQ(b["engineLevel"], "0") << "and does not show it";
    EXPECT_EQ(b["stored"], kStoredLoadout);
    EXPECT_EQ(b["destroyed"], "0") << "B cannot destroy A's car";
    EXPECT_EQ(b["refusedLine"], "1");
    EXPECT_EQ(b["badPathsMade"], "0");
    EXPECT_EQ(b["badPathLines"], "3");
    EXPECT_EQ(a.OnlyCar(), car) << "nothing else reached A";
    EXPECT_EQ(b["alive"], "1");
    EXPECT_EQ(b["settled"], "1");
    // The first position need not be exact, as the car may have dropped to the ground or begun to
    // move before B read it.
    const engine::Vector3 first = ParseVector(b["first"]), last = ParseVector(b["last"]);
    EXPECT_LT(first.magnitude(), 1.0f) << "appeared where A spawned it";
    EXPECT_GT(driven, 5.0f) << "A drove off";
    EXPECT_LT(driven, 60.0f) << "two seconds from rest";
    EXPECT_LT(car->speed, 1.0f) << "and stopped";
    EXPECT_LT((last - stop).magnitude(), 0.5f)
        << "B's copy stands where A's car stopped: " << b["last"] << " vs " << stop.x << " " << stop.y << " "
        << stop.z << " (speed " << car->speed << " km/h)";
    EXPECT_TRUE(car->GetComponent<engine::NetView>() && car->alive());
    EXPECT_EQ(car->Customizer()->UpgradeManager()->EngineLevel(), 3) << "A's own car wears A's loadout";
}

TEST(NetworkedSpawn, EveryDemoVehicleHasANetworkedTemplateOfItsNameAndTheServerRegistersThem) {
    Orvik_RegisterTypes();
    const Orvik_DemoVehicles* local = Orvik_DemoVehicles::Instance();
    const Orvik_PhotonDemoVehicles* networked = Orvik_PhotonDemoVehicles::Instance();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(networked, nullptr) << Orvik_PhotonDemoVehicles::kPath;
    // The two lists are matched by index, so their sizes must agree before the loop reads
    // networked->vehicles[i].
    ASSERT_EQ(networked->vehicles.size(), local->vehicles.size());
    std::set<std::string> expected;
    for (size_t i = 0; i < local->vehicles.size(); ++i) {
        auto t = engine::Resources::TryLoad<engine::Template>(local->vehicles[i]);
        ASSERT_TRUE(t.value) << local->vehicles[i];
        const std::string path = "Photon Vehicles/" + t.value->root().name; // how the menu finds it
        EXPECT_EQ(networked->vehicles[i].path, path);
        auto n = engine::Resources::TryLoad<engine::Template>(path);
        ASSERT_TRUE(n.value) << path << ": " << n.message();
        expected.insert(path);
    }
    // The sets have to be equal, so this fails both for a networked template the server misses and
    // for anything extra it would register.
    EXPECT_EQ(orvik::server::RoomServer::FindTemplates(std::string(ORVIK_SOURCE_DIR) + "/assets"), expected)
        << "the list asset beside the templates is not one";
}
