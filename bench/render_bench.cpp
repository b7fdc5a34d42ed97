// Frames per second of the demo scene at 1280x720 with ten cars through the offscreen GL
// driver, and the renderer's CPU cost per frame: Render() up to handing the work to GL (frame
// build and GL submission, without waiting for the rasteriser), and the frame build alone
// (culling, light choice, sorting, sprite geometry).
#include "apps/orvik-demo/DemoCamera.h"
#include "apps/orvik-demo/DemoScene.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>

using namespace engine;
using Clock = std::chrono::steady_clock;

int main() {
    World world;
    Window window;
    WindowOptions o;
    o.width = 1280, o.height = 720, o.hidden = true, o.offscreen = true, o.vsync = false;
    if (!window.Open(o)) {
        std::printf("render bench: no GL (%s)\n", window.lastError().c_str());
        return 1;
    }
    world.AddSubsystem(&window);
    Renderer renderer(world, &window);
    renderer.presentEachFrame = false; // swap below, after the GPU work is counted
    Renderer::SetQuality(3);
    PhysicsWorld physics(world);
    orvik_sim::RegisterEverything();
    world.BeginPlay();
    orvik_demo::DemoScene scene;
    orvik_demo::DemoSceneOptions options;
    options.vehicles = 10;
    std::string error;
    if (!orvik_demo::BuildDemoScene(options, scene, error)) {
        std::printf("render bench: %s\n", error.c_str());
        return 1;
    }
    orvik_demo::SetUpDemoCamera(scene, Orvik_Camera::CameraMode::TPS, false);

    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 30; ++i) world.Step(dt); // warm caches, upload meshes and textures
    glFinish();

    const int frames = 150;
    double renderCpu = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        world.Step(dt);
        renderCpu += renderer.stats().cpuMilliseconds;
        glFinish(); // count the GPU (here: llvmpipe) work in the frame rate
        window.SwapBuffers();
    }
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const RenderStats stats = renderer.stats();

    CameraFrame frame;
    const int builds = 200;
    auto b0 = Clock::now();
    for (int i = 0; i < builds; ++i) {
        frame = CameraFrame{};
        renderer.BuildFrame(*Camera::main(), frame);
    }
    double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - b0).count() / builds;

    std::printf("render 1280x720, 10 vehicles: %.1f fps, cpu %.2f ms/frame\n", frames / wall,
                renderCpu / frames);
    std::printf("  frame build (cull, lights, sort, sprites): %.3f ms; %d draws, %d triangles, %d culled, "
                "%d particles, shadows %s, quality %d, on %s\n",
                buildMs, stats.drawCalls, stats.triangles, stats.culled, stats.particles,
                stats.shadows ? "on" : "off", Renderer::quality(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return 0;
}
