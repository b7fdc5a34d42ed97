/*
 * Runs the SDL window and its GL context, and turns SDL events into world notifications and size
 * changes. Open builds in a fixed order (video subsystem, window, context) and Close undoes
 * whatever part exists, so a failed Open, a reopen and the destructor share one teardown. Settings
 * live in members as well as in SDL, so the setters also work with no window. Polled and injected
 * events both go through handle, which calls the listeners before it updates the window's own
 * state. Pixel readback uses the back buffer, so it belongs between drawing and SwapBuffers.
 */
#include "engine/platform/Window.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
// Largest side, in either direction, that is accepted from Open's options, SetSize or a size
// event.
constexpr int kMaxSide = 16384;

// A variable that is set but empty counts as not set.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
} // namespace

bool Window::HasDisplay() {
    // An explicit driver choice decides alone; the display variables are looked at only when there
    // is none.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return false;
        return true;
    }
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

Window::~Window() {
    Close();
}

World* Window::world() const {
    // Looked up on each call, so a change of the current world is followed. The result can be
    // null, which handle checks before each use.
    return world_ ? world_ : World::currentOrNull();
}

bool Window::Open(const WindowOptions& options) {
    Close();
    options_ = options;
    fullScreen_ = options.fullScreen;
    vsync_ = options.vsync;
    // A side out of range keeps its present value: on a fresh window, 0x600 opens as 1280x600.
    if (options.width > 0 && options.width <= kMaxSide) width_ = options.width;
    if (options.height > 0 && options.height <= kMaxSide) height_ = options.height;

    // SDL picks its video driver during initialisation, so the hint has to come first.
    if (options.offscreen || !HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        lastError_ = std::string("SDL video: ") + SDL_GetError();
        LogError("Window: " + lastError_);
        return false;
    }
    sdlVideoInit_ = true;

    // SDL reads these attributes when it creates the window and the context; set later, they would
    // not affect this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (options.msaaSamples > 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, options.msaaSamples);
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (fullScreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                               height_, flags);
    if (!window_) {
        lastError_ = std::string("SDL window: ") + SDL_GetError();
        LogError("Window: " + lastError_);
        Close();
        return false;
    }
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
        lastError_ = std::string("GL 3.3 core context: ") + SDL_GetError();
        LogError("Window: " + lastError_);
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, glContext_);
    // epoxy reports major × 10 + minor, so 33 means 3.3. The query needs a current context, hence
    // its place after SDL_GL_MakeCurrent.
    if (epoxy_gl_version() < 33) {
        lastError_ = "GL 3.3 is not available (got " + std::to_string(epoxy_gl_version()) + ")";
        LogError("Window: " + lastError_);
        Close();
        return false;
    }
    SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
    // With high DPI the drawable can be larger than the requested window: 1280x720 at scale 2
    // gives 2560x1440. From here on width_ and height_ hold drawable pixels; resized is not raised
    // for this first size.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw > 0 && dh > 0) width_ = dw, height_ = dh;
    // Applies cursor settings made before the window existed.
    applyCursor();
    Log("Window: " + std::to_string(width_) + "x" + std::to_string(height_) + " on " + videoDriver() + ", " +
        reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

// The context goes before its window, and the window before the subsystem. Each handle is tested
// and then cleared, so repeated calls and half-finished opens are fine, and the subsystem is
// released once per successful init.
void Window::Close() {
    if (glContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
    glContext_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlVideoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    sdlVideoInit_ = false;
}

std::string Window::videoDriver() const {
    if (!window_) return "";
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

void Window::MakeCurrent() {
    if (window_ && glContext_) SDL_GL_MakeCurrent(window_, glContext_);
}

void Window::SetSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        LogWarning("Window: refused size " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    if (window_) {
        SDL_SetWindowSize(window_, width, height);
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // The stored size is what SDL really gave, which may differ from the request. Without a
        // window the request itself is stored.
        if (dw > 0 && dh > 0) width = dw, height = dh;
    }
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        resized(width_, height_);
    }
}

void Window::SetFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    if (window_) SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::SetVSync(bool vsync) {
    vsync_ = vsync;
    if (glContext_) SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

void Window::SetTitle(const std::string& title) {
    options_.title = title;
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void Window::SetCursorLock(CursorLockMode mode) {
    cursorLock_ = mode;
    applyCursor();
}

void Window::SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
    applyCursor();
}

// Locked hides the cursor whatever cursorVisible_ says, but leaves that flag alone, so leaving
// Locked brings back the chosen visibility.
void Window::applyCursor() {
    if (!window_) return;
    SDL_SetRelativeMouseMode(cursorLock_ == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(window_, cursorLock_ == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(cursorVisible_ && cursorLock_ != CursorLockMode::Locked ? SDL_ENABLE : SDL_DISABLE);
}

void Window::InjectEvent(const SDL_Event& event) {
    handle(event);
}

void Window::PumpEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

void Window::handle(const SDL_Event& event) {
    events_(event);
    // Fetched after the listeners ran, so a world they switched to gets the notification. With no
    // world the flags below are still updated.
    World* w = world();
    switch (event.type) {
    case SDL_QUIT:
        if (w && !w->isQuitting()) w->Quit();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Notifies only on a change. focused_ starts true, so a first focus gain raises
            // nothing.
            if (!focused_ && w) w->NotifyFocus(true);
            focused_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (focused_ && w) w->NotifyFocus(false);
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!minimised_ && w) w->NotifyPause(true);
            minimised_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        // A minimised window can come back straight to maximised, so this also ends the pause;
        // maximising a visible window notifies nobody.
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (minimised_ && w) w->NotifyPause(false);
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL can send both events for one resize; the comparison with the stored size lets only
        // the first raise resized. The event carries window units, so an open window asks for its
        // drawable size instead.
        case SDL_WINDOWEVENT_RESIZED: {
            int nw = event.window.data1, nh = event.window.data2;
            if (window_) SDL_GL_GetDrawableSize(window_, &nw, &nh);
            if (nw > 0 && nh > 0 && nw <= kMaxSide && nh <= kMaxSide && (nw != width_ || nh != height_)) {
                width_ = nw;
                height_ = nh;
                resized(width_, height_);
            }
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void Window::SwapBuffers() {
    if (window_ && glContext_) SDL_GL_SwapWindow(window_);
}

std::vector<uint8_t> Window::ReadPixels(int& width, int& height) {
    width = height = 0;
    if (!glContext_) return {};
    MakeCurrent();
    width = width_;
    height = height_;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    GLint previousRead = 0, previousFbo = 0;
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousFbo);
    // Bind before choosing the buffer: GL_BACK is valid for the default framebuffer, not for a
    // framebuffer object that drawing may have left bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previousFbo);
    // GL rows run bottom-up; images run top-down.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends inwards. With height 5, rows 0 and 4 then 1 and 3 trade places,
    // and the middle row stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = pixels.data() + row * y;
        uint8_t* b = pixels.data() + row * (height - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255; // the frame is opaque
    return pixels;
}

bool Window::Screenshot(const std::string& path) {
    if (!glContext_) {
        lastError_ = "screenshot needs a GL window";
        LogError("Window: " + lastError_);
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadPixels(w, h);
    if (!WritePng(path, w, h, pixels.data())) {
        lastError_ = "cannot write " + path;
        LogError("Window: " + lastError_);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (!rgba || width <= 0 || height <= 0 || path.empty()) return false;
    // The last argument is the row stride in bytes, so rows must be tightly packed: 1280 pixels
    // take 5120 bytes. stb returns 0 on failure.
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

} // namespace engine
