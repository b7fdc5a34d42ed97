/*
 * Runs the multiplayer lobby with its own window and frame loop. RunLobby first makes sure a room
 * server can be reached, then sets up the world and its subsystems, begins play, has BuildLobby
 * load the lobby scene, and steps until a quit request or the frame limit. BuildLobby also
 * attaches a DemoNetDriver, which waits for later scene loads and gives a room's gameplay scene
 * its camera and dashboard. EnsureLocalServer uses ServerAnswers twice, before and after starting
 * a server process.
 */
#include "apps/orvik-demo/DemoLobby.h"

#include "apps/orvik-demo/DemoApp.h"
#include "apps/orvik-demo/DemoScreen.h"
#include "engine/assets/SceneLoader.h"
#include "engine/core/Core.h"
#include "engine/input/WindowInput.h"
#include "engine/net/NetClient.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/input/Orvik_PlayerInputs.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"
#include "orvik/multiplayer/Orvik_PhotonUIChatLine.h"
#include "orvik/multiplayer/Orvik_PhotonUIRoom.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <SDL.h>
#include <enet/enet.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

// Handed to posix_spawn so that the room server inherits this process's environment.
extern char** environ;

using namespace engine;

namespace orvik_demo {
namespace {

/// In the room's gameplay scene: a camera that follows the player's car (the scene's
/// Orvik_PhotonSpawner spawns it; the dashboard's vehicle menu may replace it) and the networked
/// dashboard.
class DemoNetDriver final : public Behaviour {
public:
    Connection loaded = 0;
    Ref<Camera> camera;
    // The handler holds a Ref and checks it on each load, so a notification that finds the driver
    // gone does nothing. The connection is kept so that OnDisable can remove the handler.
    void OnEnable() override {
        Ref<DemoNetDriver> self(this);
        loaded = world().sceneLoaded.Connect([self](Scene& scene) {
            if (DemoNetDriver* d = self.get()) d->OnScene(scene);
        });
    }
    void OnDisable() override { world().sceneLoaded.Disconnect(loaded); }
    // Acts only on scenes loaded while the client is in a room, and skips the lobby itself, so
    // returning there makes no follow camera.
    void OnScene(Scene& scene) {
        NetClient* net = NetClient::Current();
        if (!net || !net->InRoom() || scene.name() == kLobbySceneName) return;
        SceneObject* cam = SceneObject::Create("Follow Camera");
        cam->setTag("MainCamera");
        camera = Ref<Camera>(cam->AddComponent<Camera>());
        // A dashboard that fails to set up only costs a warning; the camera still follows the car.
        if (std::string why; !SetUpNetworkedDashboard(why)) LogWarning("Orvik: " + why);
    }
    void OnLateUpdate() override {
        Camera* cam = camera.get();
        // The vehicle is looked up again on every late update, so a car swapped through the
        // vehicle menu is picked up without any notification.
        auto* manager = cam ? world().FindObjectOfType<Orvik_SceneManager>() : nullptr; // never made here
        Orvik_CarControllerV4* c = manager ? manager->activePlayerVehicle.get() : nullptr;
        if (!c || !cam) return;
        const Transform& t = c->transform();
        // Eight metres back along the car's heading and three up in world space: a car at the
        // origin facing +z puts the camera at (0, 3, -8).
        cam->transform().setPosition(t.position() - t.forward() * 8.0f + Vector3{0, 3, 0});
        // Reads the camera position set just above, so the order matters. In the same example the
        // view direction is (0, -2, 8), slightly downwards to a point 1 m above the car's origin.
        cam->transform().setRotation(
            Quaternion::LookRotation(t.position() + Vector3{0, 1, 0} - cam->transform().position()));
    }
};

} // namespace

// The widgets stay null as a group when the scene or its manager is missing. After that each is
// looked up separately, so one may be null while the others are set.
LobbyWidgets BuildLobby(const std::string& gameplayScene) {
    LobbyWidgets w;
    std::vector<ContentError> errors;
    if (!SceneLoader::LoadScene(kLobbySceneName, &errors)) {
        std::fprintf(stderr, "Orvik: the lobby scene did not load%s%s\n", errors.empty() ? "" : ": ",
                     errors.empty() ? "" : errors.front().text().c_str());
        return w;
    }
    World& world = World::current();
    SceneObject* root = world.FindObject("Lobby Manager");
    Orvik_PhotonManager* m = root ? root->GetComponent<Orvik_PhotonManager>() : nullptr;
    if (!m) return w;
    // Set before the caller steps the world again, so it is in place before a player can enter a
    // room.
    m->gameplaySceneName = gameplayScene;
    auto buttonOf = [](const Ref<SceneObject>& o) { return o ? o->GetComponent<Button>() : nullptr; };
    w.manager = m;
    w.nickField = m->nickPanel.get();
    w.connect = buttonOf(m->connectButton);
    w.create = buttonOf(m->createRoomButton);
    w.exit = buttonOf(m->exitRoomButton);
    // The chat field and send button are found by object name, not through the manager, so
    // renaming them in the scene leaves these pointers null.
    if (SceneObject* chat = world.FindObject("Chat Input")) w.chatField = chat->GetComponent<InputField>();
    if (SceneObject* send = world.FindObject("Send")) w.send = send->GetComponent<Button>();
    // Added after the lobby has loaded, so the first load the driver hears of is the next one.
    root->AddComponent<DemoNetDriver>();
    return w;
}

// Makes a throwaway client host with one peer and tries a real connection, so a server counts as
// answering only once the ENet handshake completes. A host that cannot be made or an address that
// does not resolve gives false.
bool ServerAnswers(const NetServiceSettings& settings, double seconds) {
    if (enet_initialize() != 0) return false;
    ENetHost* host = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
    ENetAddress a{};
    bool ok = false;
    if (host && enet_address_set_host(&a, settings.address.c_str()) == 0) {
        a.port = static_cast<enet_uint16>(settings.port);
        ENetPeer* peer = enet_host_connect(host, &a, net::kChannelCount, net::kProtocolVersion);
        ENetEvent e;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Each service call waits up to 20 ms, so with no traffic 0.5 s takes about 25 rounds and
        // the deadline can be overrun by one wait. Events other than a connect do not end the
        // loop.
        while (peer && !ok && std::chrono::steady_clock::now() < end)
            if (enet_host_service(host, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) ok = true;
        // Sends the disconnect at once without waiting for a reply, since the host is destroyed
        // right after and could not receive one.
        if (peer) enet_peer_disconnect_now(peer, 0);
    }
    if (host) enet_host_destroy(host);
    return ok;
}

bool EnsureLocalServer(const NetServiceSettings& settings) {
    if (ServerAnswers(settings, 0.5)) return true;
    // Only these two spellings count as this machine; with any other address no process is
    // started.
    if (settings.address != "127.0.0.1" && settings.address != "localhost") return false;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Goes up two levels from the running program: /build/apps/orvik-demo/orvik-demo looks for
    // /build/apps/orvik-room-server/orvik-room-server.
    std::filesystem::path program =
        self.parent_path().parent_path() / "orvik-room-server" / "orvik-room-server";
    if (!std::filesystem::exists(program, ec)) {
        std::fprintf(stderr, "Orvik: no room server answers at %s:%d and %s is not built\n",
                     settings.address.c_str(), settings.port, program.c_str());
        return false;
    }
    // Named strings because argv needs writable character pointers that stay valid through the
    // spawn call; the array must end with a null pointer.
    std::string exe = program.string(), portFlag = "--port", port = std::to_string(settings.port);
    char* argv[] = {exe.data(), portFlag.data(), port.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns zero on success and an error number otherwise. Success does not mean the
    // server is listening yet, so the result comes from a second, longer probe.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::printf("Orvik: started a local room server on port %d (process %d)\n", settings.port, pid);
    return ServerAnswers(settings, 3.0);
}

int RunLobby(const DemoOptions& o, bool display) {
    auto settings = NetServiceSettings::Load();
    if (!EnsureLocalServer(*settings)) std::fprintf(stderr, "Orvik: continuing without a room server\n");
    World world;
    Window window;
    WindowOptions wo;
    wo.title = "Orvik lobby";
    wo.width = o.width;
    wo.height = o.height;
    wo.offscreen = o.offscreen || !display;
    wo.hidden = wo.offscreen;
    wo.resizable = true;
    if (!window.Open(wo)) {
        std::fprintf(stderr, "Orvik demo: cannot open a GL window: %s\n", window.lastError().c_str());
        return 1;
    }
    window.setWorld(&world);
    // These hold references to the world and are declared after it, so they are destroyed before
    // it.
    Renderer renderer(world, &window);
    PhysicsWorld physics(world);
    UiSystem ui(world, &window, &renderer);
    NetClient net(world);
    InputSystem input;
    world.AddSubsystem(&window);
    world.AddSubsystem(&input);
    const Connection inputConnection = ConnectInputToWindow(input, window);
    // Typed characters arrive as text events, while Backspace and Return come as key presses and
    // are passed on separately. Escape quits even while a field has the focus.
    window.AddEventListener([&](const SDL_Event& e) {
        InputField* f = InputField::Focused(world);
        if (e.type == SDL_TEXTINPUT && f) f->HandleText(e.text.text);
        if (e.type == SDL_KEYDOWN && f && e.key.keysym.sym == SDLK_BACKSPACE) f->HandleBackspace();
        if (e.type == SDL_KEYDOWN && f && e.key.keysym.sym == SDLK_RETURN) f->HandleEnter();
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) world.Quit();
    });
    // SDL delivers text events only while text input is started.
    SDL_StartTextInput();
    world.BeginPlay();
    Orvik_ConnectPlayerInputs();
    LobbyWidgets w = BuildLobby(kNetworkedCitySceneName);
    const bool interactive = display && !o.offscreen && o.screenshot.empty();
    // A given frame count applies to every kind of run. Without one, an interactive run has no
    // limit (-1) and any other stops after 120 frames, which is 2 s at 1/60 s each.
    const int frames = o.frames > 0 ? o.frames : (interactive ? -1 : 120);
    for (int f = 0; frames < 0 || f < frames; ++f) {
        // Requested before the last step so that this step can still render it. A screenshot path
        // makes the run non-interactive, so the frame count is positive here.
        if (!o.screenshot.empty() && f == frames - 1) renderer.RequestScreenshot(o.screenshot);
        if (interactive)
            world.StepRealtime();
        else
            world.Step(1.0f / 60);
        if (world.quitRequested()) break;
    }
    (void)w;
    // Done while the input system and the window both still exist, before the locals are
    // destroyed.
    DisconnectInputFromWindow(input, window, inputConnection);
    return 0;
}

} // namespace orvik_demo
