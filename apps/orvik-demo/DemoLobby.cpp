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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

extern char** environ;

using namespace engine;

namespace orvik_demo {
namespace {

/// Stacks its children top-down (room entries, chat lines).
class DemoStack final : public Behaviour {
public:
    float spacing = 34;
    void OnLateUpdate() override {
        float y = -4;
        for (Transform* child : transform().children()) {
            if (!child->sceneObject().activeSelf()) continue;
            if (auto* r = child->sceneObject().GetComponent<RectTransform>()) {
                r->anchorMin = {0, 1};
                r->anchorMax = {1, 1};
                r->pivot = {0.5f, 1};
                r->anchoredPosition = {0, y};
                r->sizeDelta = {-8, spacing - 4};
            }
            y -= spacing;
        }
    }
};

SceneObject* Widget(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(parent, false);
    o->AddComponent<RectTransform>()->Place(anchor, pos, size);
    return o;
}

Text* Label(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
            const std::string& text, float fontSize = 20) {
    SceneObject* o = Widget(name, parent, anchor, pos, size);
    Text* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = TextAnchor::MiddleCenter;
    return t;
}

Image* Panel(SceneObject* o, Color c) {
    Image* i = o->AddComponent<Image>();
    i->color = c;
    return i;
}

Button* MakeButton(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                   const std::string& text) {
    SceneObject* o = Widget(name, parent, anchor, pos, size);
    Panel(o, {0.2f, 0.35f, 0.6f, 0.95f});
    Button* b = o->AddComponent<Button>();
    Text* t = Label(name + " Text", &o->transform(), {0.5f, 0.5f}, {0, 0}, size, text);
    t->raycastTarget = false;
    return b;
}

InputField* MakeField(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    SceneObject* o = Widget(name, parent, anchor, pos, size);
    Panel(o, {0.1f, 0.1f, 0.1f, 0.9f});
    InputField* f = o->AddComponent<InputField>();
    Text* t = Label(name + " Text", &o->transform(), {0.5f, 0.5f}, {0, 0}, size, "");
    f->textComponent = Ref<Text>(t);
    f->characterLimit = 256;
    return f;
}

/// In the room's gameplay scene: the player's networked car, a camera that follows the player's
/// car (whichever the dashboard's vehicle menu spawned last) and the networked dashboard.
class DemoNetDriver final : public Behaviour {
public:
    Connection loaded = 0;
    Ref<Camera> camera;
    void OnEnable() override {
        Ref<DemoNetDriver> self(this);
        loaded = world().sceneLoaded.Connect([self](Scene& scene) {
            if (DemoNetDriver* d = self.get()) d->OnScene(scene);
        });
    }
    void OnDisable() override { world().sceneLoaded.Disconnect(loaded); }
    void OnScene(Scene& scene) {
        NetClient* net = NetClient::Current();
        if (!net || !net->InRoom() || scene.name() == kLobbySceneName) return;
        SceneObject* cam = SceneObject::Create("Follow Camera");
        cam->setTag("MainCamera");
        camera = Ref<Camera>(cam->AddComponent<Camera>());
        if (std::string why; !SetUpNetworkedDashboard(why)) LogWarning("Orvik: " + why);
        // Each player starts on the launch lane, a car's width apart by actor number.
        const Vector3 at{-12.0f + 4.0f * static_cast<float>(net->localActor() % 7), 0.3f, -500.0f};
        SceneObject* o = net->Instantiate("Photon Vehicles/Sedan", at, Quaternion::identity());
        if (auto* car = o ? o->GetComponent<Orvik_CarControllerV4>() : nullptr)
            Orvik::RegisterPlayerVehicle(car, true, true);
    }
    void OnLateUpdate() override {
        Camera* cam = camera.get();
        auto* manager = cam ? world().FindObjectOfType<Orvik_SceneManager>() : nullptr; // never made here
        Orvik_CarControllerV4* c = manager ? manager->activePlayerVehicle.get() : nullptr;
        if (!c || !cam) return;
        const Transform& t = c->transform();
        cam->transform().setPosition(t.position() - t.forward() * 8.0f + Vector3{0, 3, 0});
        cam->transform().setRotation(
            Quaternion::LookRotation(t.position() + Vector3{0, 1, 0} - cam->transform().position()));
    }
};

} // namespace

LobbyWidgets BuildLobby(const std::string& gameplayScene) {
    World& world = World::current();
    world.CreateScene(kLobbySceneName, -1);
    LobbyWidgets w;

    SceneObject* cam = SceneObject::Create("Lobby Camera");
    cam->setTag("MainCamera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0.08f, 0.1f, 0.14f, 1};

    SceneObject* root = SceneObject::Create("Lobby Manager");
    root->SetActive(false); // fields first, then its creation callback
    root->AddComponent<Canvas>();
    Transform* ui = &root->transform();
    const Vector2 top{0.5f, 1}, mid{0.5f, 0.5f}, bottom{0.5f, 0};

    SceneObject* title =
        &Label("Title", ui, top, {0, -40}, {800, 50}, "Orvik Multiplayer", 34)->sceneObject();
    Text* status = Label("Status", ui, bottom, {0, 30}, {900, 30}, "");
    Text* players = Label("Total Players", ui, {0, 1}, {160, -30}, {300, 24}, "", 16);
    Text* rooms = Label("Total Rooms", ui, {0, 1}, {160, -56}, {300, 24}, "", 16);
    Text* region = Label("Region", ui, {0, 1}, {160, -82}, {300, 24}, "", 16);

    w.nickField = MakeField("Nickname", ui, mid, {0, 80}, {360, 40});
    w.connect = MakeButton("Connect", ui, mid, {0, 20}, {200, 44}, "Connect");
    w.create = MakeButton("Create Room", ui, top, {0, -110}, {240, 44}, "Create Room");
    w.exit = MakeButton("Exit Room", ui, {1, 1}, {-110, -30}, {180, 40}, "Exit Room");

    SceneObject* browse = Widget("Browse Rooms", ui, mid, {0, -60}, {560, 360});
    Panel(browse, {0, 0, 0, 0.4f});
    SceneObject* roomsContent = Widget("Rooms", &browse->transform(), mid, {0, 0}, {540, 340});
    roomsContent->AddComponent<DemoStack>();
    Text* noRooms =
        Label("No Rooms Yet", &browse->transform(), mid, {0, 0}, {500, 30}, "No rooms yet: create one");

    SceneObject* chat = Widget("Chat", ui, {0, 0}, {250, 200}, {460, 320});
    Panel(chat, {0, 0, 0, 0.4f});
    SceneObject* chatContent = Widget("Chat Lines", &chat->transform(), mid, {0, 30}, {440, 250});
    chatContent->AddComponent<DemoStack>()->spacing = 30;
    w.chatField = MakeField("Chat Input", &chat->transform(), bottom, {-50, 24}, {330, 36});
    w.send = MakeButton("Send", &chat->transform(), bottom, {180, 24}, {80, 36}, "Send");

    // Templates: inactive objects the manager copies.
    SceneObject* roomTpl = Widget("Room Entry", ui, mid, {0, 0}, {520, 30});
    Panel(roomTpl, {0.15f, 0.2f, 0.3f, 0.9f});
    roomTpl->AddComponent<Button>();
    auto* entry = roomTpl->AddComponent<Orvik_PhotonUIRoom>();
    entry->roomName = Ref<Text>(Label("Name", &roomTpl->transform(), {0, 0.5f}, {170, 0}, {330, 30}, ""));
    entry->maxPlayers =
        Ref<Text>(Label("Players", &roomTpl->transform(), {1, 0.5f}, {-60, 0}, {110, 30}, ""));
    roomTpl->SetActive(false);
    SceneObject* lineTpl = Widget("Chat Line", ui, mid, {0, 0}, {440, 26});
    Text* lineText = lineTpl->AddComponent<Text>();
    lineText->fontSize = 16;
    lineText->alignment = TextAnchor::MiddleLeft;
    auto* line = lineTpl->AddComponent<Orvik_PhotonUIChatLine>();
    lineTpl->SetActive(false);

    auto* m = root->AddComponent<Orvik_PhotonManager>();
    m->gameplaySceneName = gameplayScene;
    m->nickPanel = Ref<InputField>(w.nickField);
    m->browseRoomsPanel = Ref<SceneObject>(browse);
    m->roomsContent = Ref<SceneObject>(roomsContent);
    m->chatLinesPanel = Ref<SceneObject>(chat);
    m->chatLinesContent = Ref<SceneObject>(chatContent);
    m->noRoomsYet = Ref<SceneObject>(&noRooms->sceneObject());
    m->connectButton = Ref<SceneObject>(&w.connect->sceneObject());
    m->createRoomButton = Ref<SceneObject>(&w.create->sceneObject());
    m->exitRoomButton = Ref<SceneObject>(&w.exit->sceneObject());
    m->titleText = Ref<SceneObject>(title);
    m->status = Ref<Text>(status);
    m->totalOnlinePlayers = Ref<Text>(players);
    m->totalRooms = Ref<Text>(rooms);
    m->region = Ref<Text>(region);
    m->roomTemplate = Ref<Orvik_PhotonUIRoom>(entry);
    m->chatLineTemplate = Ref<Orvik_PhotonUIChatLine>(line);
    w.manager = m;
    root->AddComponent<DemoNetDriver>();

    Ref<Orvik_PhotonManager> mr(m);
    Ref<InputField> chatField(w.chatField);
    w.connect->onClick.Connect([mr] {
        if (mr) mr->Connect();
    });
    w.create->onClick.Connect([mr] {
        if (mr) mr->CreateRoom();
    });
    w.exit->onClick.Connect([mr] {
        if (mr) mr->ExitRoom();
    });
    w.send->onClick.Connect([mr, chatField] {
        if (mr) mr->Chat(chatField.get());
    });
    w.chatField->onEndEdit.Connect([mr, chatField](const std::string&) {
        if (mr) mr->Chat(chatField.get());
    });
    root->SetActive(true);
    return w;
}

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
        while (peer && !ok && std::chrono::steady_clock::now() < end)
            if (enet_host_service(host, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) ok = true;
        if (peer) enet_peer_disconnect_now(peer, 0);
    }
    if (host) enet_host_destroy(host);
    return ok;
}

bool EnsureLocalServer(const NetServiceSettings& settings) {
    if (ServerAnswers(settings, 0.5)) return true;
    if (settings.address != "127.0.0.1" && settings.address != "localhost") return false;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path program =
        self.parent_path().parent_path() / "orvik-room-server" / "orvik-room-server";
    if (!std::filesystem::exists(program, ec)) {
        std::fprintf(stderr, "Orvik: no room server answers at %s:%d and %s is not built\n",
                     settings.address.c_str(), settings.port, program.c_str());
        return false;
    }
    std::string exe = program.string(), portFlag = "--port", port = std::to_string(settings.port);
    char* argv[] = {exe.data(), portFlag.data(), port.data(), nullptr};
    pid_t pid = -1;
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
    Renderer renderer(world, &window);
    PhysicsWorld physics(world);
    UiSystem ui(world, &window, &renderer);
    NetClient net(world);
    InputSystem input;
    world.AddSubsystem(&window);
    world.AddSubsystem(&input);
    const Connection inputConnection = ConnectInputToWindow(input, window);
    window.AddEventListener([&](const SDL_Event& e) {
        InputField* f = InputField::Focused(world);
        if (e.type == SDL_TEXTINPUT && f) f->HandleText(e.text.text);
        if (e.type == SDL_KEYDOWN && f && e.key.keysym.sym == SDLK_BACKSPACE) f->HandleBackspace();
        if (e.type == SDL_KEYDOWN && f && e.key.keysym.sym == SDLK_RETURN) f->HandleEnter();
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) world.Quit();
    });
    SDL_StartTextInput();
    world.BeginPlay();
    Orvik_ConnectPlayerInputs();
    LobbyWidgets w = BuildLobby("test-track");
    const bool interactive = display && !o.offscreen && o.screenshot.empty();
    const int frames = o.frames > 0 ? o.frames : (interactive ? -1 : 120);
    for (int f = 0; frames < 0 || f < frames; ++f) {
        if (!o.screenshot.empty() && f == frames - 1) renderer.RequestScreenshot(o.screenshot);
        if (interactive)
            world.StepRealtime();
        else
            world.Step(1.0f / 60);
        if (world.quitRequested()) break;
    }
    (void)w;
    DisconnectInputFromWindow(input, window, inputConnection);
    return 0;
}

} // namespace orvik_demo
