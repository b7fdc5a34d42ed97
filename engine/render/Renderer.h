#pragma once
// The renderer: a world subsystem that, each frame, draws every enabled camera in depth order
// (cameras with a target texture first), calling their pre-cull / pre-render / post-render
// hooks, then raises `drawUI` for the widget layer, then presents the frame.
//
// With a window that has a GL context it draws through OpenGL 3.3; otherwise it runs the null
// backend, which still culls, sorts and simulates everything, so tests can read what would
// have been drawn.
#include "engine/core/Signal.h"
#include "engine/core/World.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderSettings.h"

#include <memory>
#include <string>

namespace engine {

class Window;
class Camera;

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;          ///< mesh draws (shadow pass included)
    int triangles = 0;          ///< mesh triangles drawn in colour passes
    int culled = 0;             ///< mesh renderers skipped by frustum culling
    int particles = 0;          ///< particles drawn
    int lights = 0;             ///< lights considered
    bool shadows = false;       ///< a shadow map was drawn
    double cpuMilliseconds = 0; ///< time spent in Render() (CPU side, GL calls included)
};

class Renderer final : public Subsystem {
public:
    /// Uses `window`'s GL context when it has one; else the null backend. Registers itself on
    /// `world` (and removes itself when destroyed).
    explicit Renderer(World& world, Window* window = nullptr);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The renderer of the current world, if any.
    static Renderer* active();

    void Render() override;

    /// Quality level 0..5 (clamped). Takes effect from the next frame.
    static void SetQuality(int level);
    static int quality();

    /// The global culling inversion: while on, every camera drawn swaps front and back faces
    /// (on top of its own `invertCulling`). Read after a camera's pre-render hooks, so a hook can
    /// switch it for that camera alone and its post-render hook switch it back (mirrors).
    static void SetInvertCulling(bool invert);
    static bool invertCulling();

    /// Raised after the cameras, before presenting: draw the UI now (GL context current).
    Signal<> drawUI;
    /// Swap the window's buffers at the end of Render().
    bool presentEachFrame = true;
    /// Writes the next rendered frame (after the UI) to a PNG; the result lands in
    /// lastScreenshotOk().
    void RequestScreenshot(std::string path) { screenshotPath_ = std::move(path); }
    bool lastScreenshotOk() const { return screenshotOk_; }

    bool isGL() const { return backend_->isGL(); }
    RenderBackend& backend() { return *backend_; }
    const RenderStats& stats() const { return stats_; }
    int screenWidth() const;
    int screenHeight() const;
    /// Screen size used by the null backend (and by cameras when there is no window).
    void SetScreenSize(int width, int height);

    /// Builds one camera's frame without drawing it (tests, tools).
    void BuildFrame(Camera& camera, CameraFrame& out);

private:
    void collectSprites(Camera& camera, CameraFrame& frame);
    World& world_;
    Window* window_ = nullptr;
    std::unique_ptr<RenderBackend> backend_;
    RenderStats stats_;
    std::string screenshotPath_;
    bool screenshotOk_ = false;
    int nullWidth_ = 1280, nullHeight_ = 720;
};

} // namespace engine

namespace engine {
/// Registers the render components and the Material asset by name for content files.
void RegisterRenderTypes();
} // namespace engine
