// The vehicle sync between two client worlds over a real room server: the 21 values arrive bit
// for bit, and through a lossy, slow link a remote copy settles on the owner's stopping point.
#include "tests/server/ServiceFixture.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "orvik/multiplayer/Orvik_PhotonSync.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "server/UdpFaultProxy.h"

#include <cmath>
#include <filesystem>

using namespace test_net;
namespace net = engine::net;

namespace {

// A car body without wheels that floats (no gravity): the test moves the owner's along a path;
// the copy is moved by the sync only.
constexpr const char* kTestCar = R"({"type": "Template", "root": {"name": "TestCar", "components": [
  {"type": "RigidBody", "fields": {"mass": 1200, "useGravity": false, "drag": 0, "angularDrag": 0}},
  {"type": "BoxCollider", "fields": {"size": [1.8, 1.2, 4.2]}},
  {"type": "Orvik_CarControllerV4", "fields": {"overrideBehavior": true}},
  {"type": "NetView"},
  {"type": "Orvik_PhotonSync", "fields": {"createNameText": false}}]}})";

// Gives each test a content folder of its own and a server process reading from it. serverProcess
// is declared after content, so it is destroyed first and the folder outlives the server using it.
struct SyncWorlds : ::testing::Test {
    SyncWorlds() {
        // The assets and the test car are in place before the server starts, as it is given this
        // folder on its command line.
        std::filesystem::copy(std::string(ORVIK_SOURCE_DIR) + "/assets/Orvik Assets",
                              content.root() / "Orvik Assets", std::filesystem::copy_options::recursive);
        content.Write("Photon Vehicles/TestCar", kTestCar);
        serverProcess =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--content", content.root().string()});
    }
    TestContent content;
    std::unique_ptr<ServerProcess> serverProcess;
};

// A client together with the physics of its world. Two of these live in one process, so code that
// relies on the current world has to run inside a WorldScope for the right client.
struct Driver {
    explicit Driver(const std::string& nick) : client(nick) {
        engine::WorldScope scope(client.world);
        physics = std::make_unique<engine::PhysicsWorld>(client.world);
    }
    ~Driver() {
        // The network client goes first, with its own world current and the physics still alive.
        // After this body the members follow in reverse order: physics, then the rest of the
        // client.
        engine::WorldScope scope(client.world);
        client.net.reset();
    }
    Client client;
    std::unique_ptr<engine::PhysicsWorld> physics;
};

// Returns null until the client knows the view, which lets the tests poll it while they wait for
// the copy to appear.
Orvik_PhotonSync* SyncOf(Client& c, int32_t viewId) {
    engine::NetView* v = c.net->FindView(viewId);
    return v ? v->GetComponent<Orvik_PhotonSync>() : nullptr;
}

// Brings both clients into one room. Each wait pumps both of them, and the room is created and
// entered by the owner before the other asks to join it by name. A failed ASSERT here ends only
// this function, not the calling test.
void Enter(Client& owner, Client& other, uint16_t port) {
    std::vector<Client*> all{&owner, &other};
    for (Client* c : all) ASSERT_TRUE(c->Connect(port));
    ASSERT_TRUE(PumpUntil(
        all, [&] { return owner.net->IsConnectedAndReady() && other.net->IsConnectedAndReady(); }, 5));
    ASSERT_TRUE(owner.net->CreateRoom("Drive", {}));
    ASSERT_TRUE(PumpUntil(all, [&] { return owner.net->InRoom(); }));
    ASSERT_TRUE(other.net->JoinRoom("Drive"));
    ASSERT_TRUE(PumpUntil(
        all, [&] { return other.net->InRoom(); }, 5));
}

} // namespace

TEST_F(SyncWorlds, TheTwentyOneValuesArriveBitExactAndDriveTheCopy) {
    Driver a("Ada"), b("Bo");
    Enter(a.client, b.client, serverProcess->port());
    Orvik_CarControllerV4* car = nullptr;
    engine::SceneObject* o = nullptr;
    {
        engine::WorldScope scope(a.client.world);
        o = a.client.net->Instantiate("Photon Vehicles/TestCar", {3, 1, 4}, engine::Quaternion::identity());
        ASSERT_NE(o, nullptr);
        car = o->GetComponent<Orvik_CarControllerV4>();
        car->setEnabled(false); // its own steps would overwrite the values the test sets
    }
    std::vector<Client*> all{&a.client, &b.client};
    // Instantiate ran in Ada's world only, so Bo's copy has to come over the network. The lambda
    // after << runs only on failure and adds the server's output to the message.
    ASSERT_TRUE(PumpUntil(all, [&] { return SyncOf(b.client, 1001) != nullptr; })) << [&] {
        std::string s;
        for (auto& l : serverProcess->lines()) s += l + "\n";
        return s;
    }();
    Orvik_PhotonSync* copy = SyncOf(b.client, 1001);

    // Odd values, so any rounding or reordering shows.
    auto set = [&] {
        car->throttleInput = 0.7071068f;
        car->brakeInput = 0.1f;
        car->steerInput = -0.33333334f;
        car->handbrakeInput = 1.0f;
        car->boostInput = 0.25f;
        car->clutchInput = 0.125f;
        car->engineRPM = 4321.5f;
        car->currentGear = 2;
        car->changingGear = true;
        car->engineRunning = true;
        car->direction = -1;
        car->lowBeamHeadLightsOn = true;
        car->highBeamHeadLightsOn = false;
        car->indicatorsOn = Orvik_CarControllerV4::IndicatorsOn::Right;
    };
    set();
    const engine::Vector3 pos = car->transform().position();
    // The values are set again at each poll, so whichever update arrives carries the full set. One
    // update holds all 21 values, so once engineRPM matches, the others can be checked without
    // further waiting. The comparison is exact because 4321.5 has an exact float form.
    ASSERT_TRUE(PumpUntil(all, [&] {
        set();
        return copy->engineRPM == 4321.5f;
    }));
    EXPECT_EQ(copy->gasInput, 0.7071068f);
    EXPECT_EQ(copy->brakeInput, 0.1f);
    EXPECT_EQ(copy->steerInput, -0.33333334f);
    EXPECT_EQ(copy->handbrakeInput, 1.0f);
    EXPECT_EQ(copy->boostInput, 0.25f);
    EXPECT_EQ(copy->clutchInput, 0.125f);
    EXPECT_EQ(copy->gear, 2);
    EXPECT_TRUE(copy->changingGear);
    EXPECT_TRUE(copy->engineRunning);
    EXPECT_EQ(copy->direction, -1);
    EXPECT_TRUE(copy->lowBeamHeadLightsOn);
    EXPECT_FALSE(copy->highBeamHeadLightsOn);
    // The owner's single indicator state travels as three flags, of which only the right one may
    // be set here.
    EXPECT_FALSE(copy->indicatorsLeft);
    EXPECT_TRUE(copy->indicatorsRight);
    EXPECT_FALSE(copy->indicatorsAll);
    // The newest entry of the ring of ten, just before the slot to be written next. It holds the
    // pose as received, whereas targetPosition already has the lag compensation added.
    const Orvik_PhotonSync::NetworkState& s = copy->stateBuffer[(copy->bufferIndex + 9) % 10];
    EXPECT_EQ(s.position.x, pos.x);
    EXPECT_EQ(s.position.y, pos.y);
    EXPECT_EQ(s.position.z, pos.z);
    EXPECT_EQ(s.rotation.w, 1.0f);
    // Ownership: the owner drives itself, the copy is driven from the stream.
    {
        engine::WorldScope scope(a.client.world);
        EXPECT_TRUE(o->GetComponent<engine::NetView>()->IsMine());
    }
    EXPECT_FALSE(car->externalController);
    Orvik_CarControllerV4* remote = copy->carController.get();
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->externalController);
    // The full way round: the owner's state became three flags, and the copy's sync has turned
    // them back into the same state on its own car.
    EXPECT_EQ(remote->indicatorsOn, Orvik_CarControllerV4::IndicatorsOn::Right);
    EXPECT_EQ(remote->direction, -1);
    EXPECT_EQ(copy->droppedUpdates, 0);
}

TEST_F(SyncWorlds, ThroughLossAndJitterTheCopySettlesOnTheOwnersPathWithoutNaN) {
    // 5 % of datagrams lost each way, 100 ms ± 50 ms late.
    orvik::server::UdpFaultProxy proxy(serverProcess->port(), 0.05, 0.100, 0.050, 7);
    // Port 0 would mean that the proxy has no socket. Both clients connect through it, so the
    // faults apply to the owner's updates on the way up and to the copy's on the way down.
    ASSERT_NE(proxy.port(), 0);
    Driver a("Ada"), b("Bo");
    Enter(a.client, b.client, proxy.port());
    engine::SceneObject* o = nullptr;
    {
        engine::WorldScope scope(a.client.world);
        o = a.client.net->Instantiate("Photon Vehicles/TestCar", {0, 1, 0}, engine::Quaternion::identity());
        ASSERT_NE(o, nullptr);
    }
    engine::RigidBody* body = o->GetComponent<engine::RigidBody>();
    std::vector<Client*> all{&a.client, &b.client};
    ASSERT_TRUE(PumpUntil(
        all, [&] { return SyncOf(b.client, 1001) != nullptr; }, 5));
    Orvik_PhotonSync* copy = SyncOf(b.client, 1001);
    // The copy's own body in Bo's world. The test only reads it; writing to it would hide what the
    // sync does.
    engine::RigidBody* remote = copy->carController->Rigid();

    // The owner drives a quarter circle of radius 20 m at 10 m/s (v²/r = 5 m/s²), then stops.
    const float r = 20, v = 10;
    float t = 0;
    bool nan = false;
    // Puts the owner at the point of the path for the current t. `speed` sets only the reported
    // velocities, apart from the path's own v, so step(0) with t unchanged holds the place and
    // reports standing still.
    auto step = [&](float speed) {
        const float angle = t * v / r;
        {
            engine::WorldScope scope(a.client.world);
            const engine::Vector3 p{r * std::sin(angle), 1, r - r * std::cos(angle)};
            body->setPosition(p);
            body->setRotation(engine::Quaternion::Euler(0, angle * 57.29578f, 0));
            body->setVelocity(engine::Vector3{std::cos(angle), 0, std::sin(angle)} * speed);
            body->setAngularVelocity({0, speed / r, 0});
        }
        // Checked at each step and accumulated, because a NaN that appeared for a moment and was
        // then overwritten would not show at the end.
        const engine::Vector3 q = remote->position();
        nan |= !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z);
    };
    const auto start = std::chrono::steady_clock::now();
    PumpUntil(
        all,
        [&] {
            // t follows the real clock, not a count of polls, so the owner covers 10 m each second
            // however often the pump calls this. Otherwise the positions would not fit the
            // velocity sent with them.
            t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
            step(v);
            return t >= 3.14159f;
        },
        10);
    // Stopped: the owner stands still; within two seconds the copy is within 0.5 m of it.
    const float stopT = t;
    t = stopT;
    // The zero velocity matters as much as the place. With 10 m/s still reported, a copy adding
    // 0.1 s of lag and 0.05 s of look-ahead would aim 1.5 m past the stopping point.
    for (int i = 0; i < 3; ++i) step(0);
    Pump(all, 0.0);
    const engine::Vector3 stopAt = body->position();
    bool converged = PumpUntil(
        all,
        [&] {
            nan |= !std::isfinite(remote->position().x);
            return engine::Vector3::Distance(remote->position(), stopAt) < 0.5f;
        },
        3.0);
    // Half a second more and a second check tell settling from merely passing within 0.5 m on the
    // way through.
    Pump(all, 0.5);
    EXPECT_TRUE(converged);
    EXPECT_LT(engine::Vector3::Distance(remote->position(), stopAt), 0.5f);
    EXPECT_FALSE(nan);
    // Without a lost datagram the run would have proved nothing about loss.
    EXPECT_GT(proxy.dropped(), 0u);
}
