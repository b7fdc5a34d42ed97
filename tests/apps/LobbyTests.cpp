// The demo's lobby scene driven through its manager against a real room server: the status texts
// and panels of each step, nicknames, the room list entry, joining through it and the chat of at
// most seven lines.
#include "apps/orvik-demo/DemoLobby.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"
#include "orvik/multiplayer/Orvik_PhotonUIChatLine.h"
#include "orvik/multiplayer/Orvik_PhotonUIRoom.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "tests/server/ServiceFixture.h"

#include <fstream>
#include <iterator>

using namespace test_net;

namespace {

struct Lobby {
    explicit Lobby(const std::string& nick) : client(nick) {
        engine::WorldScope scope(client.world);
        client.net->levelLoader = [this](const std::string& name, int) {
            client.world.CreateScene(name, -1);
            client.world.sceneLoaded(client.world.activeScene());
            return true;
        };
        w = orvik_demo::BuildLobby("Track");
        client.world.Step(0.02f); // first frame
    }
    ~Lobby() {
        engine::WorldScope scope(client.world);
        client.net.reset();
    }
    std::string status() const { return w.manager->status->text; }
    bool on(const engine::Ref<engine::SceneObject>& o) const { return o && o->activeSelf(); }
    Client client;
    orvik_demo::LobbyWidgets w;
};

} // namespace

TEST(Lobby, StatusPanelsRoomListJoinAndChatFollowTheSteps) {
    orvik_sim::RegisterEverything();
    const std::filesystem::path assets = engine::Resources::Root();
    TestContent content;
    // The lobby scene and the scene table from the real content; the gameplay scene is made by
    // each client's level loader.
    for (const std::string path : {"scenes/scenes", "scenes/Orvik_Lobby_Photon_PUN2"}) {
        std::ifstream in(assets / (path + ".json"));
        content.Write(path, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ServerProcess server({"--content", content.root().string()});
    engine::NetServiceSettings settings;
    settings.port = server.port();
    content.Write("Network/ServiceSettings", R"({"type": "NetServiceSettings", "fields": {"port": )" +
                                                 std::to_string(server.port()) + "}}");

    Lobby a("A"), b("B");
    std::vector<Client*> all{&a.client, &b.client};
    Orvik_PhotonManager* ma = a.w.manager;
    Orvik_InfoLabel* label = nullptr; // A's message line, where the manager reports its steps too
    {
        engine::WorldScope s(a.client.world);
        engine::SceneObject* o = engine::SceneObject::Create("Info Label");
        o->SetActive(false);
        o->AddComponent<engine::Text>();
        label = o->AddComponent<Orvik_InfoLabel>();
        o->SetActive(true);
    }
    EXPECT_EQ(a.status(), "Ready to connect");
    EXPECT_EQ(a.w.nickField->text().rfind("Orvik Player ", 0), 0u);
    EXPECT_TRUE(a.on(ma->connectButton));
    EXPECT_FALSE(a.on(ma->browseRoomsPanel));
    EXPECT_TRUE(a.on(ma->titleText));

    // A blank nickname (spaces) connects as Player_0..998.
    b.w.nickField->SetTextWithoutNotify("   ");
    {
        engine::WorldScope s(a.client.world);
        ma->Connect();
    }
    EXPECT_EQ(a.status(), "Connecting to server");
    EXPECT_EQ(label->text->text, "Connecting to server");
    EXPECT_EQ(Orvik_InfoLabel::Instance(), label);
    EXPECT_FALSE(a.on(ma->connectButton));
    {
        engine::WorldScope s(b.client.world);
        b.w.manager->Connect();
    }
    ASSERT_TRUE(
        PumpUntil(all, [&] { return a.status() == "Entered to lobby" && b.status() == "Entered to lobby"; }));
    EXPECT_TRUE(a.on(ma->browseRoomsPanel));
    EXPECT_TRUE(a.on(ma->createRoomButton));
    EXPECT_TRUE(a.on(ma->noRoomsYet));
    EXPECT_EQ(b.client.net->nickName.rfind("Player_", 0), 0u);
    EXPECT_LE(std::stoi(b.client.net->nickName.substr(7)), 998);
    ASSERT_TRUE(PumpUntil(all, [&] { return ma->region->text == "Region: local"; }));
    ASSERT_TRUE(PumpUntil(all, [&] { return ma->totalOnlinePlayers->text == "Total Online Players: 2"; }));

    // A creates a room and loads the gameplay scene for it.
    {
        engine::WorldScope s(a.client.world);
        ma->CreateRoom();
    }
    EXPECT_FALSE(a.on(ma->titleText));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.client.net->InRoom(); }));
    EXPECT_TRUE(a.on(ma->exitRoomButton));
    EXPECT_TRUE(a.on(ma->chatLinesPanel));
    EXPECT_EQ(a.client.world.activeScene().name(), "Track");
    EXPECT_TRUE(Orvik_PhotonManager::Instance); // kept across the load
    EXPECT_EQ(ma->totalRooms->text, "");

    // B lists it as "1 / 8" and joins through the entry.
    ASSERT_TRUE(PumpUntil(all, [&] { return b.w.manager->roomListEntries.size() == 1; }));
    EXPECT_FALSE(b.on(b.w.manager->noRoomsYet));
    engine::SceneObject* entry = b.w.manager->roomListEntries.begin()->second.get();
    Orvik_PhotonUIRoom* room = entry->GetComponent<Orvik_PhotonUIRoom>();
    EXPECT_EQ(room->maxPlayers->text, "1 / 8");
    EXPECT_EQ(room->roomName->text.rfind("New Orvik Room ", 0), 0u);
    {
        engine::WorldScope s(b.client.world);
        room->JoinRoom();
    }
    EXPECT_EQ(b.status(), "Joining room");
    ASSERT_TRUE(PumpUntil(all, [&] { return b.status() == "Joined room"; }));
    EXPECT_EQ(b.client.world.activeScene().name(), "Track"); // synchronised scene
    EXPECT_TRUE(b.w.manager->roomListEntries.empty());

    // Eight lines: seven stay, the first goes; both see the same, named by the sender.
    for (int i = 0; i < 8; ++i) {
        engine::WorldScope s(a.client.world);
        a.w.chatField->SetTextWithoutNotify("  hello " + std::to_string(i) + " ");
        ma->Chat(a.w.chatField);
        EXPECT_EQ(a.w.chatField->text(), "");
    }
    const std::string nick = a.client.net->nickName; // the field's "Orvik Player N"
    EXPECT_EQ(nick, a.w.nickField->text());
    ASSERT_TRUE(PumpUntil(all, [&] {
        auto& l = b.w.manager->liveChatLines;
        return !l.empty() && l.back() && l.back()->text->text == nick + " : hello 7";
    }));
    Pump(all, 0.1);
    ASSERT_EQ(ma->liveChatLines.size(), 7u);
    EXPECT_EQ(ma->liveChatLines.front()->text->text, nick + " : hello 1");
    EXPECT_EQ(b.w.manager->liveChatLines.size(), 7u);

    // A leaves: B becomes master; A is back in the lobby state.
    {
        engine::WorldScope s(a.client.world);
        ma->ExitRoom();
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return a.status() == "Entered to lobby"; }));
    EXPECT_TRUE(ma->liveChatLines.empty());
    EXPECT_TRUE(b.client.net->IsMasterClient());
}
