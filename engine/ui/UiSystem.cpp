/*
 * Turns SDL or injected pointer input into handler calls on scene objects and builds the widget
 * draw list each frame. Every accepted down, move or up lays out the canvases, raycasts, stores
 * the hit in that pointer's PointerState, and then updates hover, press, drag or click from it.
 * Handlers are found by walking up from the hit object, so a parent can answer for its children.
 * Drawing runs in three steps that must keep their order: build the draw list, turn it into ImGui
 * draw data, submit it to GL. Without ImGui only the first step runs.
 */
#include "engine/ui/UiSystem.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiImGui.h"
#include "engine/ui/WorldText.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace engine {

namespace {

// Live systems in order of construction. The function-local static is created on first use, so it
// does not depend on static initialisation order across translation units.
std::vector<UiSystem*>& Systems() {
    static std::vector<UiSystem*> list;
    return list;
}

constexpr double kDoubleClickSeconds = 0.3;

// A Behaviour must itself be enabled, while any other component only needs its object to be active
// in the hierarchy.
bool HandlerLive(Component* c) {
    if (!c->alive()) return false;
    if (auto* b = dynamic_cast<Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->sceneObject().activeInHierarchy();
}

template <class H> bool HasHandler(const SceneObject& o) {
    for (Component* c : o.componentList())
        if (dynamic_cast<H*>(c) && HandlerLive(c)) return true;
    return false;
}

/// Calls `f` on every live H handler of `o` (not its parents). A handler may add or destroy
/// components and objects: the list is taken first and each entry re-checked before its call.
template <class H, class F> bool ExecuteOn(SceneObject* o, F&& f) {
    if (!o || !o->alive()) return false;
    std::vector<Ref<Component>> handlers;
    for (Component* c : o->componentList())
        if (dynamic_cast<H*>(c) && HandlerLive(c)) handlers.emplace_back(c);
    for (auto& r : handlers)
        if (Component* c = r.get(); c && HandlerLive(c)) f(*dynamic_cast<H*>(c));
    // Reports that live handlers existed when the list was taken, even if an earlier handler
    // destroyed the later ones before their turn.
    return !handlers.empty();
}

/// The nearest object at or above `start` with a live H handler.
template <class H> SceneObject* FindHandler(SceneObject* start) {
    if (!start || !start->alive()) return nullptr;
    // The walk starts at the object itself, so a handler on a child wins over one on its parent.
    // Objects whose handlers are all disabled are passed over.
    for (Transform* t = &start->transform(); t; t = t->parent())
        if (HasHandler<H>(t->sceneObject())) return &t->sceneObject();
    return nullptr;
}

template <class H, class F> SceneObject* ExecuteHierarchy(SceneObject* start, F&& f) {
    SceneObject* target = FindHandler<H>(start);
    if (target) ExecuteOn<H>(target, std::forward<F>(f));
    return target;
}

// Compares the objects the references resolve to now, so an entry whose object is gone cannot
// match a non-null `o`.
bool Contains(const std::vector<Ref<SceneObject>>& list, const SceneObject* o) {
    for (auto& r : list)
        if (r.get() == o) return true;
    return false;
}

} // namespace

UiSystem::UiSystem(World& world, Window* window, Renderer* renderer)
    : world_(world), window_(window), renderer_(renderer) {
    world_.AddSubsystem(this);
    Systems().push_back(this);
    if (window_)
        eventConnection_ = window_->AddEventListener([this](const SDL_Event& e) { HandleSdlEvent(e); });
    // A non-zero drawConnection_ also makes Render() return early; without that the widgets would
    // be built and drawn twice a frame.
    if (renderer_)
        drawConnection_ = renderer_->drawUI.Connect([this] {
            if (imgui_)
                Draw(screenWidth(), screenHeight());
            else
                BuildDrawList();
        });
    // The context must be current before ImGui's GL backend starts. A failure is only logged:
    // layout, input and the draw list keep working without ImGui.
    if (window_ && window_->hasGL()) {
        window_->MakeCurrent();
        if (!StartImGui(window_->sdlWindow()))
            LogWarning("UI: widgets will not be drawn (ImGui did not start)");
    }
}

UiSystem::~UiSystem() {
    // Both callbacks capture `this`, so they are detached before anything they use is torn down.
    if (window_ && eventConnection_) window_->RemoveEventListener(eventConnection_);
    if (renderer_ && drawConnection_) renderer_->drawUI.Disconnect(drawConnection_);
    // The GL backend releases its objects in the reset below, which needs their context to be
    // current.
    if (imgui_ && window_ && window_->hasGL()) window_->MakeCurrent();
    imgui_.reset();
    world_.RemoveSubsystem(this);
    auto& s = Systems();
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

UiSystem* UiSystem::active() {
    World* w = World::currentOrNull();
    if (!w) return nullptr;
    // With several systems on one world, the one constructed first is returned.
    for (UiSystem* s : Systems())
        if (&s->world_ == w) return s;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Screen

void UiSystem::SetScreenSize(int width, int height) {
    // Refusing non-positive sizes matters because screenWidth() and screenHeight() read 0 as "not
    // fixed". A refused call leaves the earlier size in place.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        LogWarning("UI: refused screen size " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    fixedWidth_ = width;
    fixedHeight_ = height;
}

// A fixed size wins over the window, and the window over the renderer. With none of them the
// screen is 1280 by 720, so layout has a usable size when headless.
int UiSystem::screenWidth() const {
    if (fixedWidth_ > 0) return fixedWidth_;
    if (window_) return window_->width();
    if (renderer_) return renderer_->screenWidth();
    return 1280;
}

int UiSystem::screenHeight() const {
    if (fixedHeight_ > 0) return fixedHeight_;
    if (window_) return window_->height();
    if (renderer_) return renderer_->screenHeight();
    return 720;
}

// ---------------------------------------------------------------------------------------------
// Layout and hit testing

std::vector<Canvas*> UiSystem::sortedCanvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : Canvas::All(world_))
        if (c->isActiveAndEnabled()) out.push_back(c);
    // Ascending order means later canvases are drawn on top. The sort is stable, so canvases with
    // equal sortingOrder keep their order from Canvas::All and do not swap between frames.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

void UiSystem::UpdateLayout() {
    const float w = static_cast<float>(screenWidth()), h = static_cast<float>(screenHeight());
    for (Canvas* c : sortedCanvases()) c->internalLayout(w, h);
}

std::vector<Graphic*> UiSystem::RaycastAll(Vector2 position) const {
    std::vector<Graphic*> hits;
    // Non-finite coordinates would make the rectangle comparisons meaningless, so they hit
    // nothing.
    if (!IsFinite(position)) return hits;
    const auto canvases = sortedCanvases();
    // Both loops run backwards because canvases and their draw order are stored back to front.
    // With sorting orders 0 and 5, the canvas at 5 is tested first, starting with its last drawn
    // graphic.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        const auto& order = (*it)->drawOrder();
        for (auto g = order.rbegin(); g != order.rend(); ++g) {
            Graphic* graphic = g->get();
            // The draw order holds references, so a graphic destroyed or disabled since the last
            // layout is skipped here.
            if (!graphic || !graphic->raycastTarget || !graphic->isActiveAndEnabled()) continue;
            const RectTransform* rt = graphic->GetComponent<RectTransform>();
            if (!rt || !rt->ContainsScreenPoint(position)) continue;
            if (!EffectiveGroupState(graphic->sceneObject()).blocksRaycasts) continue;
            hits.push_back(graphic);
        }
    }
    return hits;
}

Graphic* UiSystem::Raycast(Vector2 position) const {
    auto hits = RaycastAll(position);
    return hits.empty() ? nullptr : hits.front();
}

// ---------------------------------------------------------------------------------------------
// Pointers

UiSystem::PointerState& UiSystem::state(int pointerId) {
    // Creates the state on first use. References into a std::map survive inserts, so a handler
    // that brings in another pointer does not invalidate this one.
    auto [it, fresh] = pointers_.try_emplace(pointerId);
    if (fresh) it->second.data.pointerId = pointerId;
    return it->second;
}

const PointerEventData* UiSystem::pointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second.data;
}

bool UiSystem::IsPointerOverWidget(int pointerId) const {
    const PointerEventData* p = pointer(pointerId);
    return p && p->pointerCurrentRaycast;
}

void UiSystem::updateHover(PointerState& s, SceneObject* hit) {
    // The chain is the hit object and all its ancestors, so a parent stays hovered while the
    // pointer is over its children. Moving from child A to sibling B under panel P sends exit to A
    // and enter to B, and nothing to P.
    std::vector<Ref<SceneObject>> chain;
    if (hit)
        for (Transform* t = &hit->transform(); t; t = t->parent()) chain.emplace_back(&t->sceneObject());
    PointerEventData& e = s.data;
    // A copy, because s.hovered is replaced before the enter pass, which still needs the old chain
    // to tell which objects are new.
    const auto previous = s.hovered;
    for (auto& r : previous)
        if (SceneObject* o = r.get(); o && !Contains(chain, o))
            ExecuteOn<PointerExitHandler>(o, [&](PointerExitHandler& h) { h.OnPointerExit(e); });
    // Set after the exit calls, so exit handlers still see the old pointerEnter and enter handlers
    // see the new one.
    e.pointerEnter = hit;
    s.hovered = chain;
    for (auto& r : chain)
        if (SceneObject* o = r.get(); o && !Contains(previous, o))
            ExecuteOn<PointerEnterHandler>(o, [&](PointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void UiSystem::press(PointerState& s) {
    PointerEventData& e = s.data;
    e.pressed = true;
    e.eligibleForClick = true;
    e.dragging = false;
    // Reset on each press, so a handler that turns the threshold off does so for that press only.
    e.useDragThreshold = true;
    e.pressPosition = e.position;
    SceneObject* hit = e.pointerCurrentRaycast.get();

    SceneObject* target = FindHandler<PointerDownHandler>(hit);
    // An object with only a click handler still becomes pointerPress; otherwise release() would
    // have no target to click. The OnPointerDown call below then finds nothing to run on it.
    if (!target) target = FindHandler<PointerClickHandler>(hit);
    const double now = world_.time.unscaledTime;
    // Measured from the release that completed the last click to this press, in unscaled time so
    // that time scaling has no effect. After a click at 10.0 s, a press on the same target at 10.2
    // s raises clickCount to 2, and one at 10.5 s starts again at 1.
    const bool repeat =
        target && s.lastClickObject.get() == target && now - s.lastClickTime < kDoubleClickSeconds;
    e.clickCount = repeat ? e.clickCount + 1 : 1;
    e.pointerPress = target;
    e.rawPointerPress = hit;
    ExecuteOn<PointerDownHandler>(target, [&](PointerDownHandler& h) { h.OnPointerDown(e); });

    // The drag target is looked up separately and may be an ancestor of the pressed object, such
    // as a draggable panel around a button. It hears of the possible drag before any movement.
    e.pointerDrag = FindHandler<DragHandler>(hit);
    ExecuteOn<DragHandler>(e.pointerDrag.get(), [&](DragHandler& h) { h.OnInitializePotentialDrag(e); });
}

void UiSystem::release(PointerState& s, bool allowClick) {
    PointerEventData& e = s.data;
    // Makes release harmless for a pointer that is only hovering, which is what CancelPointer
    // meets for an idle mouse.
    if (!e.pressed) return;
    SceneObject* target = e.pointerPress.get();
    ExecuteOn<PointerUpHandler>(target, [&](PointerUpHandler& h) { h.OnPointerUp(e); });
    // A click needs the nearest click handler under the pointer now to be the object that was
    // pressed. Releasing on another child of the same button still clicks it; sliding off the
    // button first does not.
    SceneObject* clickHandler = FindHandler<PointerClickHandler>(e.pointerCurrentRaycast.get());
    if (allowClick && target && target == clickHandler && e.eligibleForClick) {
        ExecuteOn<PointerClickHandler>(target, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
        s.lastClickTime = world_.time.unscaledTime;
        s.lastClickObject = target;
    }
    // Comes after the click, and `dragging` is cleared only below, so a click handler can still
    // see that the press turned into a drag.
    if (e.dragging) ExecuteOn<DragHandler>(e.pointerDrag.get(), [&](DragHandler& h) { h.OnEndDrag(e); });
    e.pressed = false;
    e.dragging = false;
    e.eligibleForClick = false;
    e.pointerPress.reset();
    e.rawPointerPress.reset();
    e.pointerDrag.reset();
}

namespace {
// Finger slots count up from 0. Touch pointers are forgotten once they lift, while mouse pointers
// keep their state between presses.
bool IsTouch(int pointerId) {
    return pointerId >= 0;
}
} // namespace

void UiSystem::InjectPointerDown(int pointerId, Vector2 position) {
    if (!IsFinite(position)) return;
    // Layout comes first because the raycast tests the widgets' laid-out rectangles, and a handler
    // may have moved things since the last event.
    UpdateLayout();
    PointerState& s = state(pointerId);
    // Runs before the position is updated, so the old press ends where it was last seen.
    if (s.data.pressed) release(s, false); // a lost release: end the old press quietly
    s.data.delta = position - s.data.position;
    s.data.position = position;
    Graphic* hit = Raycast(position);
    s.data.pointerCurrentRaycast = hit ? &hit->sceneObject() : nullptr;
    // Hover is updated before the press, so a finger, which has no earlier motion, sends enter
    // before down.
    updateHover(s, s.data.pointerCurrentRaycast.get());
    press(s);
}

void UiSystem::InjectPointerMove(int pointerId, Vector2 position) {
    if (!IsFinite(position)) return;
    if (IsTouch(pointerId) && !pointers_.count(pointerId)) return; // a finger that is not down
    UpdateLayout();
    PointerState& s = state(pointerId);
    PointerEventData& e = s.data;
    e.delta = position - e.position;
    e.position = position;
    Graphic* hit = Raycast(position);
    e.pointerCurrentRaycast = hit ? &hit->sceneObject() : nullptr;
    updateHover(s, e.pointerCurrentRaycast.get());

    // A drag event needs a press, a drag target that still exists, and real movement; a repeated
    // position only refreshes hover.
    if (!e.pressed || !e.pointerDrag || e.delta.sqrMagnitude() == 0.0f) return;
    if (!e.dragging) {
        // A non-finite threshold falls back to 10 pixels and a negative one counts as 0, which
        // starts the drag on the first movement.
        const float threshold = std::isfinite(dragThreshold) ? std::max(0.0f, dragThreshold) : 10.0f;
        // Compares squared lengths, measured from the press point and not from the last move. With
        // a threshold of 10, an offset of (6, 7) gives 85 < 100 and waits, while (6, 8) gives 100
        // and begins the drag.
        if (e.useDragThreshold && (position - e.pressPosition).sqrMagnitude() < threshold * threshold) return;
        ExecuteOn<DragHandler>(e.pointerDrag.get(), [&](DragHandler& h) { h.OnBeginDrag(e); });
        e.dragging = true;
        // When one object handles both press and drag it keeps its press, and gets OnPointerUp
        // from release() instead.
        if (e.pointerPress.get() != e.pointerDrag.get()) {
            // The drag takes over: the pressed object is released without a click.
            ExecuteOn<PointerUpHandler>(e.pointerPress.get(), [&](PointerUpHandler& h) { h.OnPointerUp(e); });
            e.eligibleForClick = false;
            e.pointerPress.reset();
            e.rawPointerPress.reset();
        }
    }
    // The move that begins the drag also delivers its first OnDrag, so no travel is lost.
    ExecuteOn<DragHandler>(e.pointerDrag.get(), [&](DragHandler& h) { h.OnDrag(e); });
}

void UiSystem::InjectPointerUp(int pointerId, Vector2 position) {
    if (!IsFinite(position)) return;
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return; // never went down
    UpdateLayout();
    PointerState& s = it->second;
    s.data.delta = position - s.data.position;
    s.data.position = position;
    Graphic* hit = Raycast(position);
    s.data.pointerCurrentRaycast = hit ? &hit->sceneObject() : nullptr;
    // Release comes before the hover update, so up, click and end-drag handlers run before any
    // exit call.
    release(s, true);
    if (IsTouch(pointerId)) {
        updateHover(s, nullptr); // a lifted finger hovers nothing
        // Erased last, because `s` refers to the entry being removed.
        pointers_.erase(pointerId);
    } else {
        updateHover(s, s.data.pointerCurrentRaycast.get());
    }
}

void UiSystem::CancelPointer(int pointerId) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    release(it->second, false);
    // A cancelled mouse pointer keeps its entry and its hover, since the cursor still exists; only
    // a finger disappears.
    if (IsTouch(pointerId)) {
        updateHover(it->second, nullptr);
        pointers_.erase(pointerId);
    }
}

void UiSystem::CancelAllPointers() {
    // The ids are copied first because CancelPointer erases touch entries, which would break
    // iteration over the map.
    std::vector<int> ids;
    for (auto& [id, s] : pointers_) ids.push_back(id);
    for (int id : ids) CancelPointer(id);
}

// ---------------------------------------------------------------------------------------------
// SDL events

Vector2 UiSystem::sdlToScreen(float x, float y) const {
    // Mouse coordinates are in window points; the screen is in drawable pixels.
    float sx = 1.0f, sy = 1.0f;
    // For an 800x600 window with a 1600x1200 screen both scales are 2, so the SDL point (100, 50)
    // becomes (200, 1200 - 100) = (200, 1100). The subtraction turns SDL's downward y into the
    // upward y used here.
    if (window_ && window_->sdlWindow()) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_->sdlWindow(), &ww, &wh);
        if (ww > 0 && wh > 0) {
            sx = static_cast<float>(screenWidth()) / static_cast<float>(ww);
            sy = static_cast<float>(screenHeight()) / static_cast<float>(wh);
        }
    }
    return {x * sx, static_cast<float>(screenHeight()) - y * sy};
}

// Maps SDL's arbitrary finger ids to small stable pointer ids. If fingers 7 and 9 hold slots 0 and
// 1 and 7 lifts, the next finger takes slot 0 while 9 keeps slot 1. Slots are never removed, as
// that would renumber fingers still down.
int UiSystem::fingerSlot(int64_t fingerId, bool create) {
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == fingerId) return static_cast<int>(i);
    if (!create) return -1;
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == -1) {
            fingers_[i] = fingerId;
            return static_cast<int>(i);
        }
    if (fingers_.size() >= 64) return -1; // more fingers than any screen reports: ignore the rest
    fingers_.push_back(fingerId);
    return static_cast<int>(fingers_.size() - 1);
}

bool UiSystem::HandleSdlEvent(const SDL_Event& event) {
    // ImGui gets each event first, including those ignored below, and does not affect the return
    // value.
    if (imgui_) imgui_->ProcessEvent(event);
    auto mouseId = [](uint8_t button) {
        switch (button) {
        case SDL_BUTTON_LEFT:
            return kMouseLeft;
        case SDL_BUTTON_RIGHT:
            return kMouseRight;
        case SDL_BUTTON_MIDDLE:
            return kMouseMiddle;
        default:
            return 0;
        }
    };
    const float w = static_cast<float>(screenWidth()), h = static_cast<float>(screenHeight());
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID) return false; // the finger events carry it
        const Vector2 p = sdlToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        // The left button's pointer doubles as the hovering cursor, so it follows motion with no
        // button down. The other two follow only once they have been pressed.
        InjectPointerMove(kMouseLeft, p);
        for (int id : {kMouseRight, kMouseMiddle})
            if (pointers_.count(id)) InjectPointerMove(id, p);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) return false;
        const int id = mouseId(event.button.button);
        // 0 marks a button with no pointer of its own, such as the side buttons.
        if (id == 0) return false;
        const Vector2 p = sdlToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
            InjectPointerDown(id, p);
        else
            InjectPointerUp(id, p);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const int64_t finger = static_cast<int64_t>(event.tfinger.fingerId);
        // Only a finger going down may claim a slot; motion or lift of an unknown finger yields -1
        // and is ignored.
        const int slot = fingerSlot(finger, event.type == SDL_FINGERDOWN);
        if (slot < 0) return false;
        // SDL gives finger positions as fractions of the window with y down, so on a 1000 pixel
        // high screen y = 0.25 maps to 750.
        const Vector2 p{event.tfinger.x * w, (1.0f - event.tfinger.y) * h};
        if (event.type == SDL_FINGERDOWN) {
            InjectPointerDown(slot, p);
        } else if (event.type == SDL_FINGERMOTION) {
            InjectPointerMove(slot, p);
        } else {
            InjectPointerUp(slot, p);
            // Freed only after the up event, so the slot cannot be reassigned while its handlers
            // run.
            fingers_[static_cast<size_t>(slot)] = -1;
        }
        return true;
    }
    case SDL_WINDOWEVENT:
        // Releases outside the window may never arrive, so every press ends now without a click.
        // Finger slots stay taken: later motion finds no pointer and is dropped, and the finger's
        // lift frees the slot.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CancelAllPointers();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

const UiDrawList& UiSystem::BuildDrawList() {
    UpdateLayout();
    drawList_.clear();
    // World texts are emitted first and so lie beneath every canvas.
    for (WorldText* t : WorldText::All(world_)) t->Emit(drawList_);
    for (Canvas* canvas : sortedCanvases()) {
        const auto& order = canvas->drawOrder();
        // Runs parallel to the draw order: alpha[i] belongs to order[i].
        const auto& alpha = canvas->drawAlpha();
        for (size_t i = 0; i < order.size(); ++i) {
            const Graphic* g = order[i].get();
            if (!g || !g->isActiveAndEnabled()) continue;
            const Color tint = Color{1, 1, 1, alpha[i]} * canvas->TintOf(g);
            // Fully transparent graphics add nothing to the list, yet RaycastAll does not look at
            // the tint, so they can still catch pointers.
            if (tint.a <= 0.0f) continue;
            g->Emit(drawList_, tint);
        }
    }
    return drawList_;
}

bool UiSystem::StartImGui(void* sdlWindow) {
    // Repeated calls keep the running instance and ignore the new window argument.
    if (imgui_) return true;
    std::string error;
    imgui_ = UiImGui::Start(static_cast<SDL_Window*>(sdlWindow), error);
    if (!imgui_) LogWarning("UI: " + error);
    // Lets ImGui look up the native texture behind a render target. The lambda holds a plain
    // renderer pointer, so the renderer must outlive its use in drawing.
    if (imgui_ && renderer_)
        imgui_->nativeTexture = [r = renderer_](const RenderTexture& t) {
            return r->backend().NativeTexture(t);
        };
    return imgui_ != nullptr;
}

void UiSystem::Draw(int width, int height) {
    BuildDrawList();
    // Nothing is submitted when no draw data was built, which covers both a missing ImGui and an
    // empty size.
    if (BuildImGuiDrawData(width, height)) SubmitDrawData(width, height);
}

bool UiSystem::BuildImGuiDrawData(int width, int height) {
    // Works on the list left by the last BuildDrawList and does not rebuild it. Unscaled time
    // keeps debug windows responsive when game time is slowed or stopped.
    return imgui_ && imgui_->BuildDrawData(drawList_, width, height, world_.time.unscaledDeltaTime, onImGui);
}

void UiSystem::SubmitDrawData(int width, int height) {
    if (imgui_) imgui_->Submit(width, height);
}

UiDrawStats UiSystem::drawStats() const {
    return imgui_ ? imgui_->stats() : UiDrawStats{};
}

void UiSystem::Render() {
    // With a renderer the draw happens in its drawUI hook, after the cameras.
    if (drawConnection_) return;
    // Reached only without a renderer. The list is built even when nothing can draw it, so
    // drawList() is current in headless runs too.
    if (imgui_)
        Draw(screenWidth(), screenHeight());
    else
        BuildDrawList();
}

// ---------------------------------------------------------------------------------------------

void RegisterUiTypes() {
    // Content files refer to components by these strings, so renaming one breaks the files that
    // use it, even if the C++ class keeps its name.
    RegisterComponent<RectTransform>("RectTransform");
    RegisterComponent<Canvas>("Canvas");
    RegisterComponent<CanvasGroup>("CanvasGroup");
    RegisterComponent<Image>("Image");
    RegisterComponent<Text>("Text");
    RegisterComponent<Button>("Button");
    RegisterComponent<InputField>("InputField");
    RegisterComponent<Toggle>("Toggle");
    RegisterComponent<Slider>("Slider");
    RegisterComponent<Dropdown>("Dropdown");
    RegisterComponent<WorldText>("WorldText");
    RegisterComponent<PointerEvents>("PointerEvents");
}

} // namespace engine
