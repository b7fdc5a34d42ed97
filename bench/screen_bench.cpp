// CPU cost per frame of the driver's screen (dashboard, telemetry panel and touch controls of the
// demo's content; the mirror's camera is a render cost and is left out): the frame callbacks of
// the screen's components, the widget layout and the draw list, measured as main-thread CPU time
// over a world without the screen; then the draw list's translation into ImGui and the GL
// submission, when an offscreen GL context is available, timed apart: ImGui's draw data is CPU
// the interface costs on any machine, the submission depends on the GL driver (a software one
// such as llvmpipe shades the vertices on the calling thread). Target: the frame work and the
// draw data at most 0.3 ms per frame; the submission is reported beside it.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/ui/Orvik_UiTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

using namespace engine;

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

constexpr int kFrames = 3000;

/// A vehicle that reports whatever the bench writes (no physics world: the body keeps still).
Orvik_CarControllerV4* StandIn() {
    SceneObject* o = SceneObject::Create("Vehicle");
    o->SetActive(false);
    auto* car = o->AddComponent<Orvik_CarControllerV4>();
    car->overrideBehavior = true;
    o->SetActive(true);
    car->setEnabled(false); // its own frame work is not the screen's
    car->useNOS = car->useTurbo = car->useFuelConsumption = car->useEngineHeat = true;
    return car;
}

/// Speed, engine speed and lamps move every frame, so every label is rewritten.
void Drive(Orvik_CarControllerV4& car, int frame) {
    const float t = frame / 60.0f;
    car.speed = 80.0f + 60.0f * std::sin(t);
    car.engineRPM = 4000.0f + 2500.0f * std::sin(t * 3.0f);
    car.currentGear = (frame / 90) % 5;
    car.ABSAct = (frame / 20) % 2 == 0;
    car.fuelTank = 30.0f + 25.0f * std::sin(t * 0.2f);
    car.throttleInput = 0.5f + 0.5f * std::sin(t * 2.0f);
}

SceneObject* Build(const char* path) {
    auto t = Resources::TryLoad<Template>(path);
    if (!t.value) {
        std::printf("screen bench: %s\n", t.message().c_str());
        return nullptr;
    }
    return Instantiate(*t.value);
}

/// Main-thread CPU per frame of a world with or without the screen, ms.
double FrameCost(bool withScreen, double* uiShare) {
    World world;
    Renderer renderer(world); // null backend: the widgets build their draw list after the cameras
    UiSystem ui(world, nullptr, &renderer);
    ui.SetScreenSize(1280, 720);
    world.BeginPlay();
    Orvik_Settings* s = Orvik_Settings::Instance();
    s->useTelemetry = withScreen;
    s->mobileControllerEnabled = withScreen;
    Orvik_CarControllerV4* car = StandIn();
    Orvik_SceneManager::Instance()->RegisterPlayer(car);
    Orvik_InputManager::Instance();
    if (withScreen) {
        SceneObject* canvas = Build("Orvik Assets/Orvik_Canvas");
        if (!canvas || !Build("Orvik Assets/Orvik_Telemetry")) return -1;
        Orvik_SceneManager::Instance()->activePlayerCanvas =
            canvas->GetComponent<Orvik_UI_DashboardDisplay>();
    }
    for (int f = 0; f < 120; ++f) Drive(*car, f), world.Step(1.0f / 60.0f); // warm up
    double ui0 = 0;
    const double t0 = ThreadCpuMs();
    for (int f = 0; f < kFrames; ++f) {
        Drive(*car, f);
        world.Step(1.0f / 60.0f);
    }
    const double total = (ThreadCpuMs() - t0) / kFrames;
    // The layout and draw list alone (what the draw hook did in each frame above).
    const double u0 = ThreadCpuMs();
    for (int f = 0; f < kFrames; ++f) ui.BuildDrawList();
    ui0 = (ThreadCpuMs() - u0) / kFrames;
    if (uiShare) *uiShare = ui0;
    return total;
}

/// The ImGui side of the screen's draw, per frame: ImGui's draw-data build (CPU whatever the
/// driver), the GL submission (the backend's buffer uploads and draws plus the driver's work on
/// the calling thread), and the size of what was submitted.
struct ImGuiCosts {
    double drawData = -1, submit = -1; ///< ms per frame, main-thread CPU
    double drawLists = 0, drawCalls = 0, textureSwitches = 0, vertices = 0, indices = 0;
    std::string driver;
};

ImGuiCosts ImGuiCost() {
    ImGuiCosts out;
    World world;
    Window window;
    WindowOptions o;
    o.width = 1280, o.height = 720, o.hidden = true, o.offscreen = true, o.vsync = false;
    if (!window.Open(o)) return out;
    window.setWorld(&world);
    Renderer renderer(world, &window);
    renderer.presentEachFrame = false;
    UiSystem ui(world, &window, &renderer);
    if (!ui.drawsWithImGui()) return out;
    if (const GLubyte* name = glGetString(GL_RENDERER)) out.driver = reinterpret_cast<const char*>(name);
    // The screen is drawn once a frame where the renderer draws it (after the cameras), with each
    // stage timed: the widgets' own draw is replaced by the same three calls.
    bool timing = false;
    double drawData = 0, submit = 0;
    UiDrawStats sum;
    renderer.drawUI.Clear();
    renderer.drawUI.Connect([&] {
        ui.BuildDrawList(); // measured with the frame work above
        const double t0 = ThreadCpuMs();
        const bool built = ui.BuildImGuiDrawData(1280, 720);
        const double t1 = ThreadCpuMs();
        if (built) ui.SubmitDrawData(1280, 720);
        const double t2 = ThreadCpuMs();
        if (!timing) return;
        drawData += t1 - t0;
        submit += t2 - t1;
        const UiDrawStats s = ui.drawStats();
        sum.drawLists += s.drawLists, sum.drawCalls += s.drawCalls, sum.textureSwitches += s.textureSwitches;
        sum.vertices += s.vertices, sum.indices += s.indices;
    });
    world.BeginPlay();
    Orvik_Settings::Instance()->useTelemetry = true;
    Orvik_Settings::Instance()->mobileControllerEnabled = true;
    Orvik_CarControllerV4* car = StandIn();
    Orvik_SceneManager::Instance()->RegisterPlayer(car);
    if (!Build("Orvik Assets/Orvik_Canvas") || !Build("Orvik Assets/Orvik_Telemetry")) return out;
    for (int f = 0; f < 60; ++f) Drive(*car, f), world.Step(1.0f / 60.0f), window.SwapBuffers();
    constexpr int frames = 1500;
    timing = true;
    for (int f = 0; f < frames; ++f) {
        Drive(*car, f);
        world.Step(1.0f / 60.0f);
        window.SwapBuffers();
    }
    out.drawData = drawData / frames, out.submit = submit / frames;
    out.drawLists = double(sum.drawLists) / frames, out.drawCalls = double(sum.drawCalls) / frames;
    out.textureSwitches = double(sum.textureSwitches) / frames;
    out.vertices = double(sum.vertices) / frames, out.indices = double(sum.indices) / frames;
    return out;
}

} // namespace

int main() {
    orvik_sim::RegisterEverything();
    Orvik_RegisterUiTypes();
    Orvik_RegisterInputTypes();
    double uiBase = 0, uiScreen = 0;
    const double base = FrameCost(false, &uiBase);
    const double screen = FrameCost(true, &uiScreen);
    if (base < 0 || screen < 0) return 1;
    const double cost = screen - base;
    std::printf(
        "screen bench: frame without the screen %.4f ms, with it %.4f ms (main-thread CPU, %d frames)\n",
        base, screen, kFrames);
    std::printf(
        "screen bench: the screen's frame work (dashboard, telemetry, touch controls, layout, draw list) "
        "%.4f ms per frame, of which layout and draw list %.4f ms\n",
        cost, uiScreen - uiBase);
    const ImGuiCosts g = ImGuiCost();
    if (g.drawData < 0) {
        std::printf("screen bench: no offscreen GL, the ImGui draw was not measured\n");
        return cost <= 0.3 ? 0 : 1;
    }
    std::printf("screen bench: ImGui draw data %.4f ms per frame; GL submission %.4f ms per frame on %s "
                "(%.0f draw lists, %.0f draw calls, %.0f texture switches, %.0f vertices, %.0f indices)\n",
                g.drawData, g.submit, g.driver.c_str(), g.drawLists, g.drawCalls, g.textureSwitches,
                g.vertices, g.indices);
    const double interfaceCpu = cost + g.drawData;
    std::printf(
        "screen bench: the interface's CPU (frame work and draw data) %.4f ms per frame; target <= 0.3 ms: "
        "%s; with the GL submission %.4f ms per frame\n",
        interfaceCpu, interfaceCpu <= 0.3 ? "met" : "MISSED", interfaceCpu + g.submit);
    return interfaceCpu <= 0.3 ? 0 : 1;
}
