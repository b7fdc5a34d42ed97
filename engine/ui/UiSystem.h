#pragma once
// The widget layer's world subsystem: lays out every canvas, tests pointers against the widgets
// (topmost graphic first, canvas groups respected), routes pointer events with capture, and
// builds the frame's draw list. Drawing through Dear ImGui happens only when a GL window is
// given; everything else works headless, with pointers injected by tests.
//
//   engine::UiSystem ui(world, &window, &renderer);   // or UiSystem ui(world) in tests
//   ui.InjectPointerDown(0, {120, 40});
//   ui.InjectPointerUp(0, {120, 40});                 // a click on whatever is at 120, 40
//
// Pointer positions are screen pixels with the origin at the bottom left. SDL events (mouse,
// touch fingers) reach it through the window's event listeners, or HandleSdlEvent.
#include "engine/core/Signal.h"
#include "engine/core/World.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiDrawList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

union SDL_Event;

namespace engine {

class Window;
class Renderer;
class Canvas;
class Graphic;
class UiImGui;

class UiSystem final : public Subsystem {
public:
    /// Registers itself on `world`. With a window it listens to its events; with a renderer it
    /// draws after the cameras (through ImGui when the window has a GL context).
    explicit UiSystem(World& world, Window* window = nullptr, Renderer* renderer = nullptr);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    /// The UI system of the current world, if any.
    static UiSystem* active();

    // --- screen ---
    /// Fixes the screen size (headless); otherwise it follows the window, then the renderer.
    void SetScreenSize(int width, int height);
    int screenWidth() const;
    int screenHeight() const;

    // --- pointers ---
    void InjectPointerDown(int pointerId, Vector2 position);
    void InjectPointerMove(int pointerId, Vector2 position);
    void InjectPointerUp(int pointerId, Vector2 position);
    /// Ends a press without a click (finger cancelled, focus lost).
    void CancelPointer(int pointerId);
    void CancelAllPointers();
    /// Mouse buttons and motion, touch fingers. True when the event was a pointer event.
    bool HandleSdlEvent(const SDL_Event& event);
    /// Pixels a pointer must travel before a drag begins.
    float dragThreshold = 10.0f;

    /// The live state of a pointer, null when it is not known (a finger that is up).
    const PointerEventData* pointer(int pointerId) const;
    /// True when the pointer is over a widget that catches it.
    bool IsPointerOverWidget(int pointerId = kMouseLeft) const;

    // --- queries ---
    /// Lays out every canvas for the current screen size (runs before every event and draw).
    void UpdateLayout();
    /// Topmost graphic catching a pointer at `position` (after UpdateLayout), null when none.
    Graphic* Raycast(Vector2 position) const;
    /// Every graphic catching a pointer at `position`, topmost first.
    std::vector<Graphic*> RaycastAll(Vector2 position) const;

    // --- drawing ---
    /// Lays out and builds the frame's draw list (world texts first, then canvases by sorting
    /// order, each back to front). Called by the draw; tests call it directly.
    const UiDrawList& BuildDrawList();
    const UiDrawList& drawList() const { return drawList_; }
    /// True when widgets are drawn through ImGui (a GL window was given and ImGui started).
    bool drawsWithImGui() const { return imgui_ != nullptr; }
    /// Starts ImGui on the current GL context (done by the constructor when the window has one).
    /// Without an SDL window only widget drawing works (no ImGui input). False on failure.
    bool StartImGui(void* sdlWindow);
    /// Builds the draw list and draws it into the current framebuffer (`width` × `height`):
    /// BuildDrawList, BuildImGuiDrawData, SubmitDrawData.
    void Draw(int width, int height);
    /// Turns the current draw list into ImGui's draw data (CPU work only). False without ImGui.
    bool BuildImGuiDrawData(int width, int height);
    /// Hands the draw data of the last BuildImGuiDrawData to GL.
    void SubmitDrawData(int width, int height);
    /// The size of the last ImGui draw data (zeros without ImGui).
    UiDrawStats drawStats() const;
    /// Raised inside the ImGui frame after the widgets: debug windows go here.
    Signal<> onImGui;

    void Render() override;

private:
    struct PointerState {
        PointerEventData data;
        std::vector<Ref<SceneObject>> hovered; ///< hit object and its ancestors, leaf first
        double lastClickTime = -1.0;
        Ref<SceneObject> lastClickObject;
    };
    PointerState& state(int pointerId);
    void updateHover(PointerState& s, SceneObject* hit);
    void press(PointerState& s);
    void release(PointerState& s, bool allowClick);
    std::vector<Canvas*> sortedCanvases() const;
    Vector2 sdlToScreen(float x, float y) const;
    int fingerSlot(int64_t fingerId, bool create);

    World& world_;
    Window* window_ = nullptr;
    Renderer* renderer_ = nullptr;
    Connection eventConnection_ = 0, drawConnection_ = 0;
    int fixedWidth_ = 0, fixedHeight_ = 0;
    std::map<int, PointerState> pointers_;
    std::vector<int64_t> fingers_; ///< SDL finger id per touch pointer slot (-1 = free)
    UiDrawList drawList_;
    std::unique_ptr<UiImGui> imgui_;
};

/// Registers the widget components by name for content files.
void RegisterUiTypes();

} // namespace engine
