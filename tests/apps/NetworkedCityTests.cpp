// The room's gameplay scene against a real room server: creating a room from the demo's lobby
// loads the networked city, where the player's networked car stands at its start place; loading
// the networked city again while connected keeps the connection, and any other scene loaded through
// the scene menu leaves the service before it loads.
#include "apps/orvik-demo/DemoLobby.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"
#include "orvik/multiplayer/Orvik_SceneChange.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "tests/server/ServiceFixture.h"

using namespace test_net;
using engine::NetClient;

TEST(NetworkedCity, ARoomPlaysInTheCityAndOnlyOtherScenesLeaveTheServiceBeforeTheyLoad) {
    orvik_sim::RegisterEverything();
    ServerProcess server({"--content", engine::Resources::Root().string()});
    ASSERT_TRUE(server.running());
    Client a("A");
    engine::WorldScope scope(a.world);
    engine::PhysicsWorld physics(a.world);
    const orvik_demo::LobbyWidgets w = orvik_demo::BuildLobby(orvik_demo::kNetworkedCitySceneName);
    a.world.Step(0.02f); // the lobby's first frame
    // Connected as the manager's Connect() does, here to the test's server.
    a.net->automaticallySyncScene = true;
    ASSERT_TRUE(a.Connect(server.port()));
    std::vector<Client*> all{&a};
    ASSERT_TRUE(PumpUntil(all, [&] { return w.manager->status->text == "Entered to lobby"; }));

    // Creating a room loads the networked city for it; the checker there finds the client
    // connected and stays.
    w.create->onClick(); // the Create Room button of the lobby scene
    ASSERT_TRUE(PumpUntil(all, [&] { return a.net->InRoom(); }));
    Pump(all, 0.3);
    EXPECT_EQ(a.world.activeScene().name(), "Orvik_City_Photon_PUN2");
    EXPECT_TRUE(a.net->IsConnected());
    ASSERT_TRUE(Orvik_PhotonManager::Instance);
    engine::SceneObject* slot = a.world.FindObject("Network spawn 1");
    ASSERT_NE(slot, nullptr);
    const auto cars = a.world.FindObjectsOfType<Orvik_CarControllerV4>();
    ASSERT_EQ(cars.size(), 1u) << "the player's networked car";
    EXPECT_LT(engine::Vector3::Distance(cars[0]->transform().position(), slot->transform().position()), 1.0f);

    // The networked city again: the connection, the room and the lobby manager stay.
    EXPECT_FALSE(Orvik_LeaveServiceBeforeLoad("Orvik_City_Photon_PUN2", "Orvik_City_Photon_PUN2"));
    ASSERT_TRUE(engine::SceneLoader::LoadScene("Orvik_City_Photon_PUN2"));
    Pump(all, 0.2);
    EXPECT_TRUE(a.net->InRoom());
    EXPECT_TRUE(a.net->automaticallySyncScene);
    EXPECT_TRUE(Orvik_PhotonManager::Instance);

    // Any other scene, through the scene menu: the client has left before the scene has loaded.
    const engine::Ref<Orvik_AIO> menu(a.world.CreateObject("Scene menu")->AddComponent<Orvik_AIO>());
    NetClient::State atLoad = NetClient::State::InRoom;
    const engine::Connection seen =
        a.world.sceneLoaded.Connect([&](engine::Scene&) { atLoad = a.net->state(); });
    menu->LoadLevel("city");
    EXPECT_FALSE(a.net->automaticallySyncScene);
    ASSERT_TRUE(PumpUntil(all, [&] { return menu && menu->async && menu->async->isDone(); }));
    EXPECT_TRUE(menu->async->succeeded());
    a.world.sceneLoaded.Disconnect(seen);
    EXPECT_TRUE(atLoad == NetClient::State::Disconnecting || atLoad == NetClient::State::Disconnected)
        << int(atLoad);
    ASSERT_TRUE(PumpUntil(all, [&] { return a.net->state() == NetClient::State::Disconnected; }));
    EXPECT_FALSE(Orvik_PhotonManager::Instance) << "the lobby manager goes with the connection";
    EXPECT_EQ(a.world.activeScene().name(), "city");
    EXPECT_FALSE(Orvik_LeaveServiceBeforeLoad("test-track", "Orvik_City_Photon_PUN2")) << "nothing to leave";
}
