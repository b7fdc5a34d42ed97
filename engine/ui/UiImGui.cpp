/*
 * Draws the widget layer through a Dear ImGui context of its own. Start creates the context, fonts
 * and backends; per frame BuildDrawData turns the list into ImGui geometry and counts it, and
 * Submit sends the result to GL once. GL textures are cached by instance id and refreshed by
 * version. Since ImGui's current context is global, methods that switch to this one put the
 * previous one back.
 */
#include "engine/ui/UiImGui.h"

#include "engine/core/Log.h"

#include <epoxy/gl.h>

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <filesystem>

namespace engine {

namespace {

// The labels' typeface (Debian's fonts-dejavu-core, which ./run installs); ImGui's built-in bitmap
// font only when it is missing.
constexpr const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};
// The face is baked into the atlas at several pixel sizes and each text run is drawn from the
// smallest bake at least its size: scaled down at most by the step between two bakes (~1.4), so
// digits stay crisp from small captions at 1280x720 to big read-outs at 1920x1080.
constexpr float kFontBakeSizes[] = {13.0f, 18.0f, 26.0f, 36.0f, 52.0f, 76.0f};

ImU32 ToImColor(const Color& c) {
    const Color32 b = Color32::FromColor(c);
    return IM_COL32(b.r, b.g, b.b, b.a);
}

} // namespace

std::unique_ptr<UiImGui> UiImGui::Start(SDL_Window* window, std::string& error) {
    if (!SDL_GL_GetCurrentContext()) {
        error = "ImGui needs a current GL context";
        return nullptr;
    }
    // epoxy reports the version as major times ten plus minor, so 33 is 3.3, which the GLSL 330
    // shaders need.
    if (epoxy_gl_version() < 33) {
        error = "ImGui needs OpenGL 3.3 (have " + std::to_string(epoxy_gl_version()) + ")";
        return nullptr;
    }
    std::unique_ptr<UiImGui> ui(new UiImGui());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ui->context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ui->context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its settings and log files into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The window owns the cursor (lock, visibility); ImGui must not show or shape it.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    for (const char* path : kFontPaths) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        // Bakes are added in ascending size, the order fontFor depends on.
        for (float size : kFontBakeSizes)
            if (ImFont* f = io.Fonts->AddFontFromFileTTF(path, size)) ui->fonts_.push_back(f);
        if (!ui->fonts_.empty()) break;
    }
    if (ui->fonts_.empty()) {
        LogWarning("UI: no DejaVuSans.ttf found (install fonts-dejavu-core); using ImGui's bitmap font");
        ui->fonts_.push_back(io.Fonts->AddFontDefault());
    }
    ImGui::StyleColorsDark();

    ui->window_ = window;
    // A null window leaves the SDL backend off; ProcessEvent then does nothing, while drawing
    // still goes through GL.
    if (window) ui->sdlBackend_ = ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    ui->glBackend_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!ui->glBackend_) {
        error = "the ImGui OpenGL 3 backend did not start";
        ImGui::SetCurrentContext(previous);
        return nullptr; // the destructor shuts down what did start
    }
    ImGui::SetCurrentContext(previous);
    return ui;
}

UiImGui::~UiImGui() {
    if (!context_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    // Needs the GL context still current, and the backends must shut down before the ImGui context
    // they live in is destroyed.
    for (auto& [key, t] : textures_)
        if (t.id) glDeleteTextures(1, &t.id);
    if (glBackend_) ImGui_ImplOpenGL3_Shutdown();
    if (sdlBackend_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    // If ours was the current context, putting it back would leave a dangling pointer.
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

void UiImGui::ProcessEvent(const SDL_Event& event) {
    if (!sdlBackend_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui::SetCurrentContext(previous);
}

void UiImGui::dropUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // The cache keeps a weak reference, so it does not hold a texture alive; the GL copy goes
        // once the last owner has gone.
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

ImFont* UiImGui::fontFor(float pixels) const {
    // With the DejaVu bakes, 20 pixels takes the 26 one; beyond 76 nothing fits, so the largest is
    // scaled up.
    for (ImFont* f : fonts_)
        if (f->FontSize >= pixels) return f;
    return fonts_.back();
}

unsigned UiImGui::textureFor(const std::shared_ptr<Texture>& texture) {
    GpuTexture& g = textures_[texture->instanceId()];
    if (!g.id) glGenTextures(1, &g.id);
    // Filter and wrap are applied together with the pixels, so a change to them takes effect at
    // the next version.
    if (g.version != texture->version()) {
        glBindTexture(GL_TEXTURE_2D, g.id);
        const GLint filter = texture->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, so it has
        // to be replaced.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        const GLint wrap = texture->wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texture->pixels().data());
        g.version = texture->version();
        g.source = texture;
    }
    return g.id;
}

bool UiImGui::BuildDrawData(const UiDrawList& list, int width, int height, float deltaTime,
                            const Signal<>& onImGui) {
    // Cleared first, so an early return leaves Submit nothing to draw.
    built_ = false;
    stats_ = {};
    if (width <= 0 || height <= 0) return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    // The SDL backend writes its own display size and delta time here, so the assignments below
    // have to follow it.
    if (sdlBackend_) ImGui_ImplSDL2_NewFrame();
    // Widgets are laid out in drawable pixels; draw in the same.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui needs a positive time step, so zero, negative or non-finite input counts as one
    // sixtieth of a second.
    io.DeltaTime = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 1.0f / 60.0f;
    ImGui::NewFrame();

    // Textures used by this list are held by its commands, so none of them can be dropped here.
    dropUnusedTextures();
    // The background list lies behind ImGui windows, so whatever onImGui opens appears over the
    // widgets.
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Plain triangles sample the font atlas's white texel, so they share a texture with text and
    // need no switch.
    const ImVec2 white = io.Fonts->TexUvWhitePixel;
    const float h = static_cast<float>(height);
    auto flip = [h](const Vector2& p) { return ImVec2(p.x, h - p.y); };

    for (const UiDrawCommand& cmd : list.commands) {
        const ImU32 col = ToImColor(cmd.color);
        if (cmd.kind == UiDrawCommand::Kind::Triangles) {
            const int n = static_cast<int>(cmd.positions.size());
            if (n < 3 || cmd.uvs.size() != cmd.positions.size()) continue;
            bool textured = cmd.texture != nullptr;
            // What a camera drew is the backend's own texture, stored bottom row first.
            const bool target = textured && cmd.texture->isRenderTarget();
            unsigned id = 0;
            if (target) {
                if (nativeTexture) id = nativeTexture(static_cast<const RenderTexture&>(*cmd.texture));
                textured = id != 0; // nothing drawn into it yet: its plain colour
            } else if (textured) {
                id = textureFor(cmd.texture);
            }
            if (textured) dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)));
            // A leftover that makes no whole triangle is dropped: 7 points draw 6.
            const int count = n - n % 3;
            dl->PrimReserve(count, count);
            for (int i = 0; i < count; ++i) {
                const ImVec2 uv = !textured ? white
                                  : target  ? ImVec2(cmd.uvs[i].x, 1.0f - cmd.uvs[i].y)
                                            : ImVec2(cmd.uvs[i].x, cmd.uvs[i].y);
                // The index goes first because PrimWriteVtx advances _VtxCurrentIdx.
                dl->PrimWriteIdx(static_cast<ImDrawIdx>(dl->_VtxCurrentIdx));
                dl->PrimWriteVtx(flip(cmd.positions[i]), uv, col);
            }
            if (textured) dl->PopTextureID();
        } else {
            ImFont* font = fontFor(cmd.fontSize);
            const char* begin = cmd.text.c_str();
            const char* end = begin + cmd.text.size();
            const float wrapWidth = cmd.wrap && cmd.box.width > 0 ? cmd.box.width : 0.0f;
            const ImVec2 size = font->CalcTextSizeA(cmd.fontSize, FLT_MAX, wrapWidth, begin, end);
            // Relies on TextAnchor's row by row order: MiddleRight is 5, so column 2 and row 1,
            // which shifts by the full spare width and half the spare height.
            const int column = static_cast<int>(cmd.alignment) % 3, row = static_cast<int>(cmd.alignment) / 3;
            const float x = cmd.box.x + (cmd.box.width - size.x) * 0.5f * static_cast<float>(column);
            const float top = h - (cmd.box.y + cmd.box.height); // ImGui's y runs down
            const float y = top + (cmd.box.height - size.y) * 0.5f * static_cast<float>(row);
            dl->AddText(font, cmd.fontSize, ImVec2(std::round(x), std::round(y)), col, begin, end, wrapWidth);
        }
    }

    // Listeners must run between NewFrame and Render, where ImGui accepts widget calls.
    onImGui();
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    stats_.drawLists = data->CmdListsCount;
    stats_.vertices = data->TotalVtxCount;
    stats_.indices = data->TotalIdxCount;
    ImTextureID bound = nullptr;
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (const ImDrawCmd& c : data->CmdLists[n]->CmdBuffer) {
            if (c.UserCallback || c.ElemCount == 0) continue;
            ++stats_.drawCalls;
            // The first call counts as a switch even if its texture equals the initial null of
            // bound.
            if (stats_.drawCalls == 1 || c.TextureId != bound) ++stats_.textureSwitches;
            bound = c.TextureId;
        }
    built_ = true;
    ImGui::SetCurrentContext(previous);
    return true;
}

void UiImGui::Submit(int width, int height) {
    if (!built_) return;
    // One build is drawn at most once; a second Submit without a new build does nothing.
    built_ = false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);
}

} // namespace engine
