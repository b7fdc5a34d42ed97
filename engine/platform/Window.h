#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, and the event pump.
//
// The window is the only place that polls SDL events. Every event goes to the registered
// listeners in registration order (input devices, UI), then the window reacts to the ones it
// owns: quit → World::Quit, focus gained/lost → World::NotifyFocus, minimised/restored →
// World::NotifyPause, size changes → width()/height().
//
// A window that was never opened (or failed to open) is the null twin: it keeps every setting
// (size, full screen, vsync, cursor state), dispatches injected events, and draws nothing.
#include "engine/core/Signal.h"
#include "engine/core/World.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace engine {

enum class CursorLockMode {
    None,     ///< free cursor
    Locked,   ///< hidden, relative motion, held at the window centre
    Confined, ///< kept inside the window
};

struct WindowOptions {
    std::string title = "Orvik";
    int width = 1280; ///< pixels
    int height = 720; ///< pixels
    bool fullScreen = false;
    bool vsync = true;
    bool resizable = true;
    bool hidden = false;    ///< create without showing (tests, screenshots)
    bool offscreen = false; ///< force SDL's offscreen driver (GL without a display)
    int msaaSamples = 0;    ///< 0 = none
};

class Window final : public Subsystem {
public:
    using EventListener = std::function<void(const SDL_Event&)>;

    Window() = default;
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// True when a real display is reachable: DISPLAY or WAYLAND_DISPLAY is set, or an explicit
    /// SDL video driver other than "offscreen"/"dummy" is asked for.
    static bool HasDisplay();

    /// Creates the SDL window and GL 3.3 core context and makes it current. On failure the
    /// window stays a null window, `lastError()` says why, and false is returned.
    bool Open(const WindowOptions& options = {});
    /// Destroys the context and the window; settings are kept.
    void Close();
    bool isOpen() const { return window_ != nullptr; }
    bool hasGL() const { return glContext_ != nullptr; }
    const std::string& lastError() const { return lastError_; }
    /// The SDL video driver in use ("x11", "wayland", "offscreen"), "" when not open.
    std::string videoDriver() const;

    /// Native handles for the UI layer (ImGui's SDL/OpenGL3 backends); null when not open.
    SDL_Window* sdlWindow() const { return window_; }
    void* glContext() const { return glContext_; }
    void MakeCurrent();

    /// The world whose notifications this window raises; defaults to the current world.
    void setWorld(World* world) { world_ = world; }

    // --- size and mode ---
    int width() const { return width_; }   ///< drawable pixels
    int height() const { return height_; } ///< drawable pixels
    void SetSize(int width, int height);   ///< non-positive or absurd sizes are refused
    bool fullScreen() const { return fullScreen_; }
    void SetFullScreen(bool fullScreen);
    bool vsync() const { return vsync_; }
    void SetVSync(bool vsync);
    void SetTitle(const std::string& title);
    const std::string& title() const { return options_.title; }
    bool focused() const { return focused_; }
    bool minimised() const { return minimised_; }

    // --- cursor ---
    CursorLockMode cursorLock() const { return cursorLock_; }
    void SetCursorLock(CursorLockMode mode);
    bool cursorVisible() const { return cursorVisible_; }
    void SetCursorVisible(bool visible);

    // --- events ---
    /// Listeners see every SDL event, in registration order, before the window handles it.
    Connection AddEventListener(EventListener listener) { return events_.Connect(std::move(listener)); }
    void RemoveEventListener(Connection id) { events_.Disconnect(id); }
    /// Raised after the drawable size changed (new width, height).
    Signal<int, int> resized;
    /// Hands one event through the same path as a polled one (tests, replays).
    void InjectEvent(const SDL_Event& event);
    /// Subsystem hook: polls every pending SDL event.
    void PumpEvents() override;

    // --- frame ---
    void SwapBuffers();
    /// Reads the current back buffer (what has been drawn this frame) and writes it to a PNG,
    /// top row first. False with `lastError()` set on failure (no GL, unwritable path).
    bool Screenshot(const std::string& path);
    /// Reads the back buffer as RGBA8, top row first. Empty when there is no GL.
    std::vector<uint8_t> ReadPixels(int& width, int& height);

private:
    void handle(const SDL_Event& event);
    void applyCursor();
    World* world() const;

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    bool sdlVideoInit_ = false;
    World* world_ = nullptr;
    Signal<const SDL_Event&> events_;
    std::string lastError_;
    int width_ = 1280, height_ = 720;
    bool fullScreen_ = false;
    bool vsync_ = true;
    bool focused_ = true;
    bool minimised_ = false;
    CursorLockMode cursorLock_ = CursorLockMode::None;
    bool cursorVisible_ = true;
};

/// Writes RGBA8 pixels (top row first) to a PNG file. False on failure.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba);

} // namespace engine
