// The room server and its client over loopback: a real server process on a free port and two or
// three client worlds.
#include "tests/server/ServiceFixture.h"

#include "engine/assets/Template.h"

#include <enet/enet.h>

#include <cmath>

using namespace test_net;
using engine::NetClient;
using engine::NetView;
namespace net = engine::net;

namespace {

net::RoomOptions Options(uint8_t max, bool open = true, bool visible = true) {
    net::RoomOptions o;
    o.maxPlayers = max;
    o.isOpen = open;
    o.isVisible = visible;
    return o;
}

/// Connects every client and waits until each is connected and ready.
void ConnectAll(const std::vector<Client*>& clients, uint16_t port) {
    for (Client* c : clients) ASSERT_TRUE(c->Connect(port));
    ASSERT_TRUE(PumpUntil(clients, [&] {
        for (Client* c : clients)
            if (!c->net->IsConnectedAndReady()) return false;
        return true;
    }));
}

void JoinLobby(const std::vector<Client*>& all, Client& c) {
    ASSERT_TRUE(c.net->JoinLobby());
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InLobby(); }));
}

/// `c` creates `name` and waits to be in it.
void Create(const std::vector<Client*>& all, Client& c, const std::string& name, uint8_t max = 8) {
    ASSERT_TRUE(c.net->CreateRoom(name, Options(max)));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
}

void Join(const std::vector<Client*>& all, Client& c, const std::string& name) {
    ASSERT_TRUE(c.net->JoinRoom(name));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
}

/// The chat lines a client's scene view 1 received.
struct ChatSink {
    std::vector<std::string> lines;
    NetView* view = nullptr;
    void Attach(Client& c) {
        engine::WorldScope scope(c.world);
        engine::SceneObject* o = engine::SceneObject::Create("Manager");
        c.world.DontDestroyOnLoad(o);
        view = o->AddComponent<NetView>();
        view->viewId = 1;
        c.net->RegisterView(*view);
        view->RegisterCall("RPCChat", [this](const std::vector<net::Value>& args,
                                             const engine::NetMessageInfo&) {
            lines.push_back(std::get<std::string>(args.at(0)) + " : " + std::get<std::string>(args.at(1)));
        });
    }
    bool Say(const std::string& nick, const std::string& text) {
        return view->Call("RPCChat", net::CallTarget::AllBuffered, {nick, text});
    }
};

/// Collects the values of state updates for a view (an observed component).
class StreamProbe final : public engine::Behaviour, public engine::NetObservable {
public:
    std::vector<net::Value> toSend;
    std::vector<std::vector<net::Value>> received;
    std::vector<double> sentTimes;
    void OnNetSerializeView(engine::NetStream& s, const engine::NetMessageInfo& info) override {
        if (s.isWriting()) {
            for (const net::Value& v : toSend) s.SendNext(v);
        } else {
            received.push_back(s.values());
            sentTimes.push_back(info.sentServerTime);
        }
    }
};

StreamProbe* Observe(Client& c, engine::SceneObject* o) {
    engine::WorldScope scope(c.world);
    auto* probe = o->AddComponent<StreamProbe>();
    o->GetComponent<NetView>()->observedComponents.push_back(engine::Ref<engine::Component>(probe));
    return probe;
}

engine::SceneObject* FindView(Client& c, int32_t id) {
    NetView* v = c.net->FindView(id);
    return v ? &v->sceneObject() : nullptr;
}

} // namespace

class RoomService : public ::testing::Test {
protected:
    TestContent content;
    std::unique_ptr<ServerProcess> server =
        std::make_unique<ServerProcess>(std::vector<std::string>{"--content", content.root().string()});
};

TEST_F(RoomService, LobbyListsOpenVisibleRoomsWithCountsAndTotals) {
    Client a("Ada"), b("Bo"), c("Cy");
    std::vector<Client*> all{&a, &b, &c};
    ASSERT_TRUE(server->running());
    ConnectAll(all, server->port());
    EXPECT_EQ(a.net->CloudRegion(), "local");
    JoinLobby(all, b);
    Create(all, a, "Open Room", 4);
    ASSERT_TRUE(PumpUntil(all, [&] { return b.recorder->rooms.count("Open Room") > 0; }));
    EXPECT_EQ(b.recorder->rooms["Open Room"].playerCount, 1);
    EXPECT_EQ(b.recorder->rooms["Open Room"].maxPlayers, 4);

    // A hidden room never shows; the open one counts its second player.
    ASSERT_TRUE(c.net->CreateRoom("Hidden", Options(4, true, false)));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
    Pump(all, 0.3);
    EXPECT_EQ(b.recorder->rooms.count("Hidden"), 0u);

    Client d("Di");
    all.push_back(&d);
    ConnectAll({&d}, server->port());
    Join(all, d, "Open Room");
    ASSERT_TRUE(PumpUntil(all, [&] { return b.recorder->rooms["Open Room"].playerCount == 2; }));
    // Totals reach the lobby once a second: four players, two rooms (the hidden one counts).
    ASSERT_TRUE(PumpUntil(
        all, [&] { return b.net->CountOfPlayers() == 4 && b.net->CountOfRooms() == 2; }, 2.5));

    // Everybody leaves the open room: it is removed and the lobby's list drops it.
    a.net->LeaveRoom();
    d.net->LeaveRoom();
    ASSERT_TRUE(PumpUntil(all, [&] { return b.recorder->rooms.count("Open Room") == 0; }));
    EXPECT_TRUE(server->WaitFor("room \"Open Room\" removed (empty)"));
    EXPECT_TRUE(a.recorder->Saw("LeftRoom"));
}

TEST_F(RoomService, CreateJoinFullAndMasterPassesToLowestRemainingActor) {
    Client a("Ada"), b("Bo"), c("Cy");
    std::vector<Client*> all{&a, &b, &c};
    ConnectAll(all, server->port());
    Create(all, a, "Two", 2);
    EXPECT_TRUE(a.recorder->Saw("CreatedRoom"));
    EXPECT_TRUE(a.net->IsMasterClient());
    Join(all, b, "Two");
    EXPECT_EQ(b.net->localActor(), 2);
    EXPECT_EQ(b.net->masterActor(), 1);
    EXPECT_FALSE(b.recorder->Saw("CreatedRoom"));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.recorder->Saw("PlayerEntered:Bo"); }));

    // A third player finds it full; a room that does not exist fails too; the name is taken.
    ASSERT_TRUE(c.net->JoinRoom("Two"));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.recorder->Saw("JoinRoomFailed"); }));
    EXPECT_EQ(c.recorder->failures.back().first, int16_t(net::FailCode::RoomFull));
    ASSERT_TRUE(c.net->CreateRoom("Two", Options(2)));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.recorder->Saw("CreateRoomFailed"); }));
    EXPECT_TRUE(c.net->IsConnectedAndReady());

    ASSERT_TRUE(a.net->LeaveRoom());
    ASSERT_TRUE(PumpUntil(all, [&] { return b.net->IsMasterClient(); }));
    EXPECT_TRUE(b.recorder->Saw("PlayerLeft:Ada"));
    EXPECT_TRUE(b.recorder->Saw("MasterSwitched:2"));
    // The leaver is back outside any room, as after connecting.
    EXPECT_TRUE(PumpUntil(all, [&] { return a.recorder->CountOf("ConnectedToMaster") == 2; }));

    // Join-or-create joins the existing room; actor numbers keep counting.
    ASSERT_TRUE(c.net->JoinOrCreateRoom("Two", Options(2)));
    ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
    EXPECT_EQ(c.net->localActor(), 3);
    EXPECT_FALSE(c.recorder->Saw("CreatedRoom"));
    EXPECT_EQ(c.net->players().size(), 2u);
}

TEST_F(RoomService, CurScnIsTheMastersAndJoinersLoadTheLevelWithTheQueuePaused) {
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    std::vector<std::pair<std::string, bool>> loads; // level, queue running during the load
    for (Client* c : all) {
        c->net->automaticallySyncScene = true;
        c->net->levelLoader = [c, &loads](const std::string& name, int) {
            loads.push_back({c->net->nickName + ":" + name, c->net->isMessageQueueRunning()});
            c->world.CreateScene(name, 1);
            return true;
        };
    }
    ConnectAll(all, server->port());
    Create(all, a, "Level");
    {
        engine::WorldScope scope(a.world);
        a.net->LoadLevel("Arena");
        // An object made in the new level, before the joiner comes: buffered for it.
        ASSERT_NE(a.net->Instantiate("Photon Vehicles/Crate", {1, 2, 3}, engine::Quaternion::identity()),
                  nullptr);
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return a.net->roomProperties().count("curScn") > 0; }));
    Join(all, b, "Level");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], std::make_pair(std::string("Ada:Arena"), false));
    EXPECT_EQ(loads[1], std::make_pair(std::string("Bo:Arena"), false));
    // The buffered object arrives after the load, into the new level.
    ASSERT_TRUE(PumpUntil(all, [&] { return FindView(b, 1001) != nullptr; }));
    EXPECT_EQ(FindView(b, 1001)->scene()->name(), "Arena");
    EXPECT_TRUE(b.net->isMessageQueueRunning());

    // Only the master sets "curScn".
    b.net->SetRoomProperties({{"curScn", std::string("Elsewhere")}, {"weather", std::string("rain")}});
    ASSERT_TRUE(PumpUntil(all, [&] { return a.net->roomProperties().count("weather") > 0; }));
    EXPECT_EQ(std::get<std::string>(a.net->roomProperties().at("curScn")), "Arena");
    EXPECT_TRUE(server->WaitFor("\"curScn\" set by a client that is not the master"));
    EXPECT_TRUE(b.net->InRoom()); // the sender stays
}

TEST_F(RoomService, ChatKeepsOrderUsesTheServersNicknameAndBuffersTheLastFiftyLines) {
    Client a(std::string(80, 'N') + "\x01"), b("Bo");
    std::vector<Client*> all{&a, &b};
    ChatSink chatA, chatB;
    chatA.Attach(a);
    chatB.Attach(b);
    ConnectAll(all, server->port());
    Create(all, a, "Chat");
    for (int i = 0; i < 55; ++i) ASSERT_TRUE(chatA.Say("Impostor", "line " + std::to_string(i)));
    chatA.Say("x", "\x1b[31mred\x07 " + std::string(300, 'z'));
    const std::string nick(64, 'N'); // capped to 64 characters, control characters gone
    ASSERT_TRUE(PumpUntil(all, [&] { return chatA.lines.size() == 56; }));
    EXPECT_EQ(chatA.lines.front(), nick + " : line 0");
    EXPECT_EQ(chatA.lines.back().substr(0, nick.size() + 11), nick + " : [31mred ");
    EXPECT_EQ(chatA.lines.back().size(), nick.size() + 3 + 256);

    // The late joiner gets the last fifty lines of the buffer, in the order they were sent.
    Join(all, b, "Chat");
    ASSERT_TRUE(PumpUntil(all, [&] { return chatB.lines.size() == 50; }));
    Pump(all, 0.2);
    ASSERT_EQ(chatB.lines.size(), 50u);
    EXPECT_EQ(chatB.lines.front(), nick + " : line 6");
    EXPECT_EQ(chatB.lines[48], nick + " : line 54");
    chatB.Say("Ada", "hi");
    ASSERT_TRUE(PumpUntil(all, [&] { return chatA.lines.size() == 57; }));
    EXPECT_EQ(chatA.lines.back(), "Bo : hi");
}

TEST_F(RoomService, NetworkedObjectsCarryTheirOwnerStreamAndDestroy) {
    Client a("Ada"), b("Bo"), c("Cy");
    std::vector<Client*> all{&a, &b, &c};
    ConnectAll(all, server->port());
    Create(all, a, "Objects");
    Join(all, b, "Objects");
    engine::SceneObject* crate = nullptr;
    {
        engine::WorldScope scope(b.world);
        crate = b.net->Instantiate("Photon Vehicles/Crate", {5, 0, -2}, engine::Quaternion::Euler(0, 90, 0));
    }
    ASSERT_NE(crate, nullptr);
    const int32_t id = crate->GetComponent<NetView>()->viewId;
    EXPECT_EQ(id, 2001);
    ASSERT_TRUE(PumpUntil(all, [&] { return FindView(a, id) != nullptr; }));
    NetView* copy = a.net->FindView(id);
    EXPECT_EQ(copy->ownerActor(), 2);
    EXPECT_EQ(copy->OwnerNickName(), "Bo");
    EXPECT_FALSE(copy->IsMine());
    EXPECT_TRUE(crate->GetComponent<NetView>()->IsMine());
    EXPECT_NEAR(copy->transform().position().x, 5.0f, 1e-6f);

    // The owner's stream reaches the copy value for value, bit for bit, with a sent time of the
    // service clock.
    StreamProbe* out = Observe(b, crate);
    StreamProbe* in = Observe(a, &copy->sceneObject());
    out->toSend = {0.123456789f,
                   int32_t(-3),
                   true,
                   std::string("gear"),
                   engine::Vector3{1e-30f, -0.0f, 3.5f},
                   engine::Quaternion{0.1f, 0.2f, 0.3f, 0.9273618f},
                   12345.678901234};
    ASSERT_TRUE(PumpUntil(all, [&] { return !in->received.empty(); }));
    EXPECT_EQ(in->received.front(), out->toSend);
    EXPECT_LE(in->sentTimes.front(), a.net->Time() + 0.05);
    EXPECT_GE(in->sentTimes.front(), a.net->Time() - 1.0);

    // A late joiner gets the object; only the owner may destroy it.
    Join(all, c, "Objects");
    ASSERT_TRUE(PumpUntil(all, [&] { return FindView(c, id) != nullptr; }));
    {
        engine::WorldScope scope(a.world);
        EXPECT_FALSE(a.net->Destroy(&copy->sceneObject())); // not ours: refused here already
    }
    {
        engine::WorldScope scope(b.world);
        EXPECT_TRUE(b.net->Destroy(crate));
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return !FindView(a, id) && !FindView(c, id); }));
}

TEST_F(RoomService, EveryAuthorityRefusalIsLoggedAndTheSenderStays) {
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    ChatSink chatA, chatB;
    chatA.Attach(a);
    chatB.Attach(b);
    ConnectAll(all, server->port());
    Create(all, a, "Rules");
    Join(all, b, "Rules");
    engine::SceneObject* crate = nullptr;
    {
        engine::WorldScope scope(a.world);
        crate = a.net->Instantiate("Photon Vehicles/Crate", {}, engine::Quaternion::identity());
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return FindView(b, 1001) != nullptr; }));

    // Bo forges what only Ada may send, straight on the wire.
    struct Case {
        std::vector<uint8_t> packet;
        uint8_t channel;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {net::Encode(net::StateMsg{1001, 0, {1.0f}}), net::kStateChannel,
         "a state stream for view 1001, which it does not own"},
        {net::Encode(net::StateMsg{1, 0, {1.0f}}), net::kStateChannel,
         "a state stream for view 1, which it does not own"},
        {net::Encode(net::StateMsg{2001, 0, {1.0f}}), net::kStateChannel,
         "a state stream for unknown view 2001"},
        {net::Encode(net::DestroyMsg{1001}), net::kReliableChannel,
         "destroy of view 1001, which it does not own"},
        {net::Encode(net::DestroyMsg{1}), net::kReliableChannel, "destroy of view 1, which it does not own"},
        {net::Encode(net::InstantiateMsg{1002, "Photon Vehicles/Crate", {}, {}}), net::kReliableChannel,
         "view id 1002 outside the sender's range"},
        {net::Encode(net::InstantiateMsg{2001, "Photon Vehicles/Missing", {}, {}}), net::kReliableChannel,
         "\"Photon Vehicles/Missing\", which is not a registered"},
        {net::Encode(net::InstantiateMsg{2001, "Photon Vehicles/../Photon Vehicles/Crate", {}, {}}),
         net::kReliableChannel, "which is not a registered"},
        {net::Encode(net::InstantiateMsg{2001, "/etc/passwd", {}, {}}), net::kReliableChannel,
         "\"/etc/passwd\", which is not"},
        {net::Encode(net::InstantiateMsg{2001, "Vehicles/Sedan", {}, {}}), net::kReliableChannel,
         "\"Vehicles/Sedan\", which is not"},
        {net::Encode(net::TransferOwnershipMsg{1001, 2}), net::kReliableChannel,
         "ownership transfer of view 1001, which it does not own"},
    };
    (void)crate;
    // The client's own API refuses these before they leave; the server is what must hold, so
    // they go through the client's socket as raw packets.
    for (const Case& c : cases) {
        b.net->internalSendRaw(c.packet, c.channel);
        ASSERT_TRUE(PumpUntil(
            all, [&] { return server->Count(c.logged) > 0; }, 2.0))
            << c.logged;
    }
    // Ada's own state with a non-finite value is dropped at the server; Bo never sees it.
    StreamProbe* in = Observe(b, FindView(b, 1001));
    a.net->internalSendRaw(net::Encode(net::StateMsg{1001, 0, {std::nanf("")}}), net::kStateChannel);
    EXPECT_TRUE(server->WaitFor("non-finite value"));
    Pump(all, 0.1);
    EXPECT_TRUE(in->received.empty());
    // A sent time in the future is held to the server's now.
    a.net->internalSendRaw(net::Encode(net::StateMsg{1001, 1e9, {1.0f}}), net::kStateChannel);
    ASSERT_TRUE(PumpUntil(all, [&] { return !in->received.empty(); }));
    EXPECT_LT(in->sentTimes.back(), b.net->Time() + 0.1);

    // Both stay connected and in the room, and the chat still goes through.
    EXPECT_TRUE(b.net->InRoom());
    chatB.Say("Bo", "still here");
    ASSERT_TRUE(PumpUntil(all, [&] { return !chatA.lines.empty(); }));
    EXPECT_EQ(chatA.lines.back(), "Bo : still here");
    EXPECT_NE(FindView(b, 1001), nullptr);
}

TEST_F(RoomService, GarbageAndFloodsAreDroppedAndCountedAndPersistentGarbageDisconnects) {
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    ConnectAll(all, server->port());
    Create(all, a, "Noise");
    Join(all, b, "Noise");
    // Truncated, padded, unknown tags and types, wrong channel: each dropped and logged.
    std::vector<uint8_t> chat =
        net::Encode(net::CallMsg{1, "RPCChat", net::CallTarget::All, {std::string("a"), std::string("b")}});
    std::vector<uint8_t> truncated(chat.begin(), chat.end() - 3), padded = chat;
    padded.push_back(0);
    std::vector<uint8_t> badTag = chat;
    badTag[badTag.size() - 4] = 0xEE;
    const std::vector<std::vector<uint8_t>> garbage = {
        truncated, padded, {0xC8, 1, 2}, {uint8_t(net::Msg::Welcome)}, badTag};
    for (const auto& g : garbage) b.net->internalSendRaw(g, net::kReliableChannel);
    b.net->internalSendRaw(chat, net::kStateChannel);
    ASSERT_TRUE(PumpUntil(all, [&] { return server->Count("malformed") >= 5; }));
    EXPECT_TRUE(b.net->InRoom());

    // A flood far above the rate: dropped, the server keeps answering.
    for (int i = 0; i < 3000; ++i)
        b.net->internalSendRaw(net::Encode(net::StateMsg{2001, 0, {float(i)}}), net::kStateChannel);
    ASSERT_TRUE(PumpUntil(all, [&] { return server->Count("over the message rate limit") > 0; }));

    // Garbage that keeps coming ends the connection; the others stay.
    Pump(all, 2.1); // the flood's tokens come back
    for (int i = 0; i < 25; ++i) b.net->internalSendRaw({0xC8, 0xFF}, net::kReliableChannel);
    ASSERT_TRUE(PumpUntil(
        all, [&] { return b.recorder->Saw("Disconnected:DisconnectByServerLogic"); }, 4.0));
    EXPECT_TRUE(server->WaitFor("after 20 malformed messages"));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.recorder->Saw("PlayerLeft:Bo"); }));
    EXPECT_TRUE(a.net->InRoom());
}

TEST_F(RoomService, AnotherProtocolVersionIsToldVersionMismatch) {
    ENetHost* host = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
    ASSERT_NE(host, nullptr);
    ENetAddress addr{};
    enet_address_set_host(&addr, "127.0.0.1");
    addr.port = server->port();
    enet_host_connect(host, &addr, net::kChannelCount, net::kProtocolVersion + 1);
    bool mismatch = false, disconnected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    ENetEvent e;
    while (!disconnected && std::chrono::steady_clock::now() < end) {
        if (enet_host_service(host, &e, 10) <= 0) continue;
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            net::VersionMismatchMsg m;
            mismatch = net::Decode(e.packet->data, e.packet->dataLength, m) &&
                       m.serverVersion == net::kProtocolVersion;
            enet_packet_destroy(e.packet);
        }
        disconnected = e.type == ENET_EVENT_TYPE_DISCONNECT;
    }
    enet_host_destroy(host);
    EXPECT_TRUE(mismatch);
    EXPECT_TRUE(disconnected);
    EXPECT_TRUE(server->WaitFor("VersionMismatch"));
}

TEST_F(RoomService, AKilledClientsObjectsAreDestroyedForTheOthers) {
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    ConnectAll(all, server->port());
    Create(all, a, "Crash");
    Join(all, b, "Crash");
    {
        engine::WorldScope scope(b.world);
        ASSERT_NE(b.net->Instantiate("Photon Vehicles/Crate", {}, engine::Quaternion::identity()), nullptr);
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return FindView(a, 2001) != nullptr; }));
    b.net->AbandonConnection(); // no goodbye: the server notices by the timeout (1.5 s here)
    ASSERT_TRUE(PumpUntil(
        {&a}, [&] { return FindView(a, 2001) == nullptr; }, 4.0));
    EXPECT_TRUE(a.recorder->Saw("PlayerLeft:Bo"));
    EXPECT_EQ(a.net->players().size(), 1u);
}

TEST_F(RoomService, ClientsReconnectCleanlyToARestartedServer) {
    Client a("Ada"), b("Bo");
    std::vector<Client*> all{&a, &b};
    ConnectAll(all, server->port());
    Create(all, a, "Before");
    Join(all, b, "Before");
    const uint16_t port = server->port();
    server->Kill();
    // The clients' 5 s timeout, with room for a busy machine (the wait ends as soon as both see it).
    ASSERT_TRUE(PumpUntil(
        all, [&] { return !a.net->IsConnected() && !b.net->IsConnected(); }, 20.0));
    EXPECT_TRUE(a.recorder->Saw("Disconnected:ServerTimeout"));
    EXPECT_EQ(a.net->roomName(), "");
    EXPECT_TRUE(a.net->players().empty());

    server =
        std::make_unique<ServerProcess>(std::vector<std::string>{"--content", content.root().string()}, port);
    ASSERT_TRUE(server->running());
    ConnectAll(all, port);
    Create(all, a, "After");
    Join(all, b, "After");
    EXPECT_EQ(b.net->localActor(), 2);
    EXPECT_EQ(b.net->players().size(), 2u);
}
