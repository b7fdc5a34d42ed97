#include "DemoApp.h"

#include "DemoCamera.h"
#include "DemoScene.h"
#include "engine/core/Core.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

#include <SDL2/SDL.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace orvik_demo {

using namespace engine;

std::string DemoUsage() {
    return "usage: orvik-demo [options]\n"
           "  --help                 show this list and exit\n"
           "  --frames N             run N frames, then exit (default: until the window closes)\n"
           "  --screenshot FILE      write the last frame to FILE (PNG); renders offscreen without a "
           "display\n"
           "  --width W --height H   window size in pixels (default 1280 x 720)\n"
           "  --vehicles N           cars on the track, 1..64 (default 4)\n"
           "  --quality Q            render quality 0..5 (default 3; 0-1 draw no shadows)\n"
           "  --seconds S            length of the headless drive in simulated seconds (default 10)\n"
           "  --headless             run the headless drive even when a display is there\n"
           "  --offscreen            render offscreen even when a display is there\n"
           "  --fullscreen           open the window full screen\n"
           "  --no-vsync             do not wait for the display's refresh\n"
           "  --camera MODE          starting view: TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP (default TPS)\n"
           "Keys in the window: Esc quits, F11 toggles full screen.\n";
}

namespace {
bool parseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}
bool parseFloat(const std::string& s, float lo, float hi, float& out) {
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}
} // namespace

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--offscreen")
            o.offscreen = true;
        else if (a == "--fullscreen")
            o.fullScreen = true;
        else if (a == "--no-vsync")
            o.vsync = false;
        else if (a == "--frames") {
            if (!value(v) || !parseInt(v, 1, 10000000, o.frames))
                return error = error.empty() ? "--frames needs a whole number from 1" : error, false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot) || o.screenshot.empty())
                return error = "--screenshot needs a file name", false;
        } else if (a == "--width") {
            if (!value(v) || !parseInt(v, 16, 16384, o.width))
                return error = "--width needs 16..16384", false;
        } else if (a == "--height") {
            if (!value(v) || !parseInt(v, 16, 16384, o.height))
                return error = "--height needs 16..16384", false;
        } else if (a == "--camera") {
            Orvik_Camera::CameraMode mode;
            if (!value(v) || !ParseCameraMode(v, mode))
                return error = "--camera needs TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP", false;
            o.camera = v;
        } else if (a == "--vehicles") {
            if (!value(v) || !parseInt(v, 1, 64, o.vehicles)) return error = "--vehicles needs 1..64", false;
        } else if (a == "--quality") {
            if (!value(v) || !parseInt(v, 0, 5, o.quality)) return error = "--quality needs 0..5", false;
        } else if (a == "--seconds") {
            if (!value(v) || !parseFloat(v, 0.01f, 86400.0f, o.seconds))
                return error = "--seconds needs a positive number", false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

namespace {

constexpr float kStep = 1.0f / 60.0f;

// The vehicle camera in the view the options ask for.
void SetUpCamera(DemoScene& scene, const DemoOptions& o, bool withInput) {
    Orvik_Camera::CameraMode mode = Orvik_Camera::CameraMode::TPS;
    ParseCameraMode(o.camera, mode);
    SetUpDemoCamera(scene, mode, withInput);
}

std::string statusLine(double t, const DemoScene& scene) {
    std::ostringstream s;
    char buf[128];
    std::snprintf(buf, sizeof buf, "t=%4.0fs", t);
    s << buf;
    for (size_t i = 0; i < scene.drivers.size() && i < 6; ++i) {
        const DemoDriver* d = scene.drivers[i];
        const float laps = d->travelled / d->path.length();
        std::snprintf(buf, sizeof buf, " | %s %5.1f km/h lap %.2f", scene.cars[i]->name().c_str(),
                      d->speed * 3.6f, laps);
        s << buf;
    }
    if (scene.drivers.size() > 6) s << " | +" << scene.drivers.size() - 6 << " more";
    return s.str();
}

int headlessDrive(const DemoOptions& o) {
    std::printf("Orvik demo: no display found (DISPLAY and WAYLAND_DISPLAY are unset, or --headless); "
                "running a headless drive of %s.\n",
                o.frames > 0 ? (std::to_string(o.frames) + " frames").c_str()
                             : (std::to_string(o.seconds) + " s").c_str());
    World world;
    Renderer renderer(world); // null backend: culls and simulates, draws nothing
    Renderer::SetQuality(o.quality);
    world.BeginPlay();
    DemoScene scene = BuildDemoScene({o.vehicles, 7});
    SetUpCamera(scene, o, false);
    const int frames = o.frames > 0 ? o.frames : std::max(1, int(std::lround(o.seconds / kStep)));
    double cpu = 0;
    int nextSecond = 1;
    for (int f = 0; f < frames && !world.quitRequested(); ++f) {
        world.Step(kStep);
        cpu += renderer.stats().cpuMilliseconds;
        if (world.time.time + 1e-6 >= nextSecond) {
            std::printf("%s\n", statusLine(world.time.time, scene).c_str());
            ++nextSecond;
        }
    }
    float best = 0, total = 0;
    size_t bestIndex = 0;
    for (size_t i = 0; i < scene.drivers.size(); ++i) {
        total += scene.drivers[i]->travelled;
        if (scene.drivers[i]->travelled > best) best = scene.drivers[i]->travelled, bestIndex = i;
    }
    const double t = world.time.time;
    std::printf(
        "Summary: %.1f s simulated in %d frames, %zu cars, %.0f m driven in total; furthest %s with %.0f m "
        "(%.2f laps, average %.1f km/h); renderer %d draws/frame, %.3f ms/frame CPU (null backend).\n",
        t, frames, scene.cars.size(), total, scene.cars[bestIndex]->name().c_str(), best,
        best / scene.track.length(), t > 0 ? best / t * 3.6 : 0.0, renderer.stats().drawCalls, cpu / frames);
    return 0;
}

int windowed(const DemoOptions& o, bool display) {
    World world;
    Window window;
    WindowOptions wo;
    wo.title = "Orvik";
    wo.width = o.width;
    wo.height = o.height;
    wo.fullScreen = o.fullScreen;
    wo.vsync = o.vsync && display && !o.offscreen;
    wo.offscreen = o.offscreen || !display;
    wo.hidden = wo.offscreen;
    wo.resizable = true;
    if (!window.Open(wo)) {
        std::fprintf(stderr, "Orvik demo: cannot open a GL window: %s\n", window.lastError().c_str());
        return -1;
    }
    window.setWorld(&world);
    world.AddSubsystem(&window);
    Renderer renderer(world, &window);
    Renderer::SetQuality(o.quality);
    window.AddEventListener([&](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) world.Quit();
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) window.SetFullScreen(!window.fullScreen());
    });
    world.BeginPlay();
    DemoScene scene = BuildDemoScene({o.vehicles, 7});
    const bool interactive = display && !o.offscreen && o.screenshot.empty();
    SetUpCamera(scene, o, interactive);
    std::printf("Orvik demo: %dx%d on %s, %zu cars%s\n", window.width(), window.height(),
                window.videoDriver().c_str(), scene.cars.size(), interactive ? " (Esc quits)" : "");
    const int frames = o.frames > 0 ? o.frames : (interactive ? -1 : 300);
    auto start = std::chrono::steady_clock::now(), lastTitle = start;
    int titleFrames = 0;
    for (int f = 0; frames < 0 || f < frames; ++f) {
        if (!o.screenshot.empty() && f == frames - 1) renderer.RequestScreenshot(o.screenshot);
        if (interactive)
            world.StepRealtime();
        else
            world.Step(kStep);
        if (world.quitRequested()) break;
        ++titleFrames;
        auto now = std::chrono::steady_clock::now();
        if (interactive && now - lastTitle > std::chrono::seconds(1)) {
            double secs = std::chrono::duration<double>(now - lastTitle).count();
            char title[160];
            std::snprintf(title, sizeof title, "Orvik - %.0f fps - %s %.0f km/h", titleFrames / secs,
                          scene.cars[0]->name().c_str(), scene.drivers[0]->speed * 3.6f);
            window.SetTitle(title);
            lastTitle = now, titleFrames = 0;
        }
    }
    if (!o.screenshot.empty()) {
        if (!renderer.lastScreenshotOk()) {
            std::fprintf(stderr, "Orvik demo: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "Orvik demo: wrote %s (%dx%d) after %d frames (%.1f fps, %d draws, %d triangles per frame)\n",
            o.screenshot.c_str(), window.width(), window.height(), frames, frames / std::max(secs, 1e-6),
            renderer.stats().drawCalls, renderer.stats().triangles);
    }
    return 0;
}

} // namespace

int RunDemo(const std::vector<std::string>& args) {
    DemoOptions o;
    std::string error;
    if (!ParseDemoOptions(args, o, error)) {
        std::fprintf(stderr, "orvik-demo: %s\n%s", error.c_str(), DemoUsage().c_str());
        return 2;
    }
    if (o.help) {
        std::printf("%s", DemoUsage().c_str());
        return 0;
    }
    RegisterRenderTypes();
    const bool display = Window::HasDisplay();
    if (!o.screenshot.empty() || (display && !o.headless) || (o.offscreen && !o.headless)) {
        int rc = windowed(o, display);
        if (rc >= 0) return rc;
        if (!o.screenshot.empty()) return 1; // a picture was asked for and cannot be made
    }
    return headlessDrive(o);
}

} // namespace orvik_demo
