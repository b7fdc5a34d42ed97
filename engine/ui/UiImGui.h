#pragma once
// Draws the widget layer's draw list through Dear ImGui (OpenGL 3 backend) into the current GL
// framebuffer. The only part of the widget layer that needs a GL context; internal to engine/ui.
#include "engine/core/Signal.h"
#include "engine/ui/UiDrawList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

union SDL_Event;
struct SDL_Window;
struct ImGuiContext;
struct ImFont;

namespace engine {

class UiImGui {
public:
    /// Needs a current GL 3.3 context. With an SDL window ImGui also gets SDL input (for debug
    /// windows); without one it only draws. Null with `error` set on failure.
    static std::unique_ptr<UiImGui> Start(SDL_Window* window, std::string& error);
    ~UiImGui();
    UiImGui(const UiImGui&) = delete;
    UiImGui& operator=(const UiImGui&) = delete;

    void ProcessEvent(const SDL_Event& event);
    /// The renderer's texture for what a camera drew into a render target (0: none yet). Set by
    /// the UI system when it has a renderer; without it render targets show their plain colour.
    std::function<unsigned(const RenderTexture&)> nativeTexture;
    /// One ImGui frame: the widgets on the background layer, then `onImGui` (debug windows),
    /// turned into ImGui's draw data (CPU only, no GL call but texture uploads). False when the
    /// size is empty and nothing is to be submitted.
    bool BuildDrawData(const UiDrawList& list, int width, int height, float deltaTime,
                       const Signal<>& onImGui);
    /// Sends the draw data of the last BuildDrawData to GL (the backend's buffers and draws).
    void Submit(int width, int height);
    /// What the last BuildDrawData produced.
    const UiDrawStats& stats() const { return stats_; }

private:
    UiImGui() = default;
    void dropUnusedTextures(); ///< of images that are gone
    unsigned textureFor(const std::shared_ptr<Texture>& texture);
    /// The smallest baked size of the label face at least `pixels` tall (the largest otherwise).
    ImFont* fontFor(float pixels) const;

    struct GpuTexture {
        unsigned id = 0;
        uint32_t version = 0;
        std::weak_ptr<Texture> source;
    };
    ImGuiContext* context_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool sdlBackend_ = false;
    bool glBackend_ = false;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::vector<ImFont*> fonts_; ///< the label face by baked size, smallest first
    UiDrawStats stats_;
    bool built_ = false; ///< draw data waiting for Submit
};

} // namespace engine
