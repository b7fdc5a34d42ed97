// The demo's start and its scene loads, offscreen at 1280 x 720:
//   - process start to the menu's first rendered frame: the demo program started as a child
//     process with --scene menu --frames 1 (timed to its exit, so an upper bound);
//   - loading the city from the menu through the scene menu's asynchronous load, up to the first
//     rendered frame of the city with the player's car (the test track while the scene table has
//     no city);
//   - the city's frame rate with 20 cars driving, at quality 3.
#include "apps/orvik-demo/DemoCamera.h"
#include "apps/orvik-demo/DemoScene.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/UiSystem.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/ai/Orvik_AIWaypointsContainer.h"
#include "orvik/ai/Orvik_Waypoint.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/// Runs the demo program to its first frame of the menu; seconds from fork to its exit, < 0 on failure.
double MenuStart(const std::string& dataDir) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1), dup2(null, 2);
        execl(ORVIK_DEMO_BIN, ORVIK_DEMO_BIN, "--scene", "menu", "--frames", "1", "--offscreen", "--mute",
              "--no-vsync", "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = Seconds(t0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

/// Computer-driven demo vehicles on the city's waypoint loop until the scene has `total` cars
/// (its own traffic and the player's car count), each at a waypoint heading for the next.
size_t AddTraffic(World& world, size_t total) {
    auto* course = world.FindObjectOfType<Orvik_AIWaypointsContainer>();
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    size_t cars = world.FindObjectsOfType<Orvik_CarControllerV4>().size();
    if (!course || course->waypoints.size() < 2 || !demo || demo->vehicles.empty()) return cars;
    SceneObject* holder = SceneObject::Create("Benchmark traffic");
    holder->SetActive(false);
    std::vector<SceneObject*> added;
    const size_t n = course->waypoints.size();
    for (size_t k = 0; cars + added.size() < total && k < n; ++k) {
        // Every waypoint but those the scene's own traffic starts near.
        const Orvik_Waypoint* at = course->waypoints[k].get();
        const Orvik_Waypoint* next = course->waypoints[(k + 1) % n].get();
        if (!at || !next) continue;
        bool taken = false;
        for (Orvik_CarControllerV4* car : world.FindObjectsOfType<Orvik_CarControllerV4>())
            taken = taken || (car->transform().position() - at->transform().position()).magnitude() < 12.0f;
        if (taken) continue;
        auto t = Resources::TryLoad<Template>(demo->vehicles[(cars + added.size()) % demo->vehicles.size()]);
        if (!t.value) continue;
        const Vector3 p = at->transform().position() + Vector3{0, 0.15f, 0};
        Vector3 d = next->transform().position() - p;
        d.y = 0;
        SceneObject* car =
            Instantiate(*t.value, p, Quaternion::LookRotation(d, Vector3::up()), &holder->transform());
        car->setTag("Untagged");
        auto* ai = car->AddComponent<Orvik_AICarController>();
        ai->waypointsContainer = course;
        ai->currentWaypointIndex = static_cast<int32_t>((k + 1) % n);
        added.push_back(car);
    }
    holder->SetActive(true);
    for (SceneObject* car : added) car->transform().SetParent(nullptr, true);
    return cars + added.size();
}

void Frame(World& world, Window& window) {
    world.Step(1.0f / 60.0f);
    glFinish(); // count the rasteriser's (here: llvmpipe's) work
    window.SwapBuffers();
}

} // namespace

int main() {
    const std::string dataDir = (std::filesystem::temp_directory_path() / "orvik-scenes-bench").string();
    std::filesystem::remove_all(dataDir);

    std::vector<double> starts;
    for (int i = 0; i < 5; ++i)
        if (const double s = MenuStart(dataDir); s >= 0) starts.push_back(s);
    if (starts.empty()) {
        std::printf("scenes bench: the demo program did not start (%s)\n", ORVIK_DEMO_BIN);
        return 1;
    }
    std::sort(starts.begin(), starts.end());
    std::printf(
        "process start to the menu's first frame: median %.3f s, best %.3f s of %zu runs (target 1 s)\n",
        starts[starts.size() / 2], starts.front(), starts.size());

    SettingsStore::SetDefaultPath(std::filesystem::path(dataDir) / "settings.db");
    World world;
    Window window;
    WindowOptions o;
    o.width = 1280, o.height = 720, o.hidden = true, o.offscreen = true, o.vsync = false;
    if (!window.Open(o)) {
        std::printf("scenes bench: no GL (%s)\n", window.lastError().c_str());
        return 1;
    }
    world.AddSubsystem(&window);
    Renderer renderer(world, &window);
    renderer.presentEachFrame = false;
    Renderer::SetQuality(3);
    UiSystem ui(world, &window, &renderer);
    PhysicsWorld physics(world);
    orvik_sim::RegisterEverything();
    world.BeginPlay();
    if (!SceneLoader::LoadScene("menu")) return std::printf("scenes bench: the menu did not load\n"), 1;
    for (int i = 0; i < 3; ++i) Frame(world, window);
    Orvik_AIO* menu = Orvik_AIO::instance.get();
    if (!menu) return std::printf("scenes bench: the menu has no scene menu\n"), 1;

    const SceneTable* table = SceneLoader::Table();
    const bool city = table && table->indexOf("city") >= 0;
    const std::string target = city ? "city" : "test-track";
    const auto t0 = Clock::now();
    menu->LoadLevel(target);
    int frames = 0;
    while (menu->async && !menu->async->isDone() && frames < 100000) Frame(world, window), ++frames;
    if (!menu->async || !menu->async->succeeded())
        return std::printf("scenes bench: %s did not load\n", target.c_str()), 1;
    orvik_demo::DemoScene scene;
    orvik_demo::DemoSceneOptions options;
    options.vehicles = 20;
    options.trackLoaded = true;
    std::string error;
    if (!city && !orvik_demo::BuildDemoScene(options, scene, error))
        return std::printf("scenes bench: %s\n", error.c_str()), 1;
    if (!city) orvik_demo::SetUpDemoCamera(scene, Orvik_Camera::CameraMode::TPS, false);
    Frame(world, window); // the city's spawner places the player's car at its first frame
    if (city) {
        Orvik_SceneManager* manager = world.FindObjectOfType<Orvik_SceneManager>();
        if (Orvik_CarControllerV4* player = manager ? manager->activePlayerVehicle.get() : nullptr) {
            scene.cars = {&player->sceneObject()};
            scene.vehicles = {player};
            orvik_demo::SetUpDemoCamera(scene, Orvik_Camera::CameraMode::TPS, false);
        }
        Frame(world, window);
    }
    const double load = Seconds(t0);
    std::printf("loading %s from the menu to its first frame: %.3f s over %d frames (target 2 s)%s\n",
                target.c_str(), load, frames + 1, city ? "" : "; the scene table has no city yet");

    const size_t cars = city ? AddTraffic(world, 20) : scene.cars.size();
    for (int i = 0; i < 30; ++i) Frame(world, window); // warm caches, upload meshes and textures
    const int timed = 150;
    double cpu = 0;
    const auto f0 = Clock::now();
    for (int i = 0; i < timed; ++i) {
        Frame(world, window);
        cpu += renderer.stats().cpuMilliseconds;
    }
    const double wall = Seconds(f0);
    std::printf("%s with %zu cars at quality %d, 1280x720: %.1f fps (%.1f ms a frame, renderer cpu %.2f ms), "
                "%d draws, %d triangles, on %s\n",
                target.c_str(), cars, Renderer::quality(), timed / wall, wall * 1000 / timed, cpu / timed,
                renderer.stats().drawCalls, renderer.stats().triangles,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::filesystem::remove_all(dataDir);
    return 0;
}
