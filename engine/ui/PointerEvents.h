#pragma once
// Pointer events. Every pointer (the mouse, each finger) has its own PointerEventData that lives
// from press to release (touch) or for the whole session (mouse). A component receives a kind of
// event by deriving from the matching handler interface; the UI system delivers each event to
// the nearest object at or above the hit graphic that has an enabled handler for that kind.
//
// Capture: the object that took the press gets the release and the click check wherever the
// pointer is by then; the object that began a drag gets every drag and the end of it.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"

#include <string_view>

namespace engine {

class SceneObject;

/// Pointer ids: the mouse buttons are negative, fingers count up from 0.
inline constexpr int kMouseLeft = -1;
inline constexpr int kMouseRight = -2;
inline constexpr int kMouseMiddle = -3;

struct PointerEventData {
    int pointerId = kMouseLeft;
    Vector2 position;      ///< screen pixels, origin bottom left
    Vector2 delta;         ///< since the previous event of this pointer
    Vector2 pressPosition; ///< where it went down
    bool pressed = false;  ///< held down now
    bool dragging = false;
    bool eligibleForClick = false;
    /// A drag starts only once the pointer travelled the system's drag threshold; a drag
    /// handler may clear this in OnInitializePotentialDrag to drag at once (sliders).
    bool useDragThreshold = true;
    int clickCount = 0; ///< 1 for a single click, 2 for a double click within 0.3 s

    Ref<SceneObject> pointerCurrentRaycast; ///< object of the topmost graphic under the pointer
    Ref<SceneObject> pointerEnter;          ///< as last reported by enter/exit
    Ref<SceneObject> pointerPress;          ///< took the press (gets up and click)
    Ref<SceneObject> rawPointerPress;       ///< the graphic's object hit at the press
    Ref<SceneObject> pointerDrag;           ///< gets the drag events
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class PointerEnterHandler {
public:
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class PointerExitHandler {
public:
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
/// Begin / drag / end come together: an object that wants drags gets all three.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData& e) = 0;
    virtual void OnEndDrag(PointerEventData&) {}
};

/// Pointer events as signals, for code that listens without deriving a handler. Note that it
/// takes every kind of event for its object, so a parent's handlers do not see them.
class PointerEvents final : public Behaviour,
                            public PointerDownHandler,
                            public PointerUpHandler,
                            public PointerClickHandler,
                            public PointerEnterHandler,
                            public PointerExitHandler,
                            public DragHandler {
public:
    std::string_view typeName() const override { return "PointerEvents"; }

    Signal<PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onPointerEnter, onPointerExit;
    Signal<PointerEventData&> onBeginDrag, onDrag, onEndDrag;

    void OnPointerDown(PointerEventData& e) override { onPointerDown(e); }
    void OnPointerUp(PointerEventData& e) override { onPointerUp(e); }
    void OnPointerClick(PointerEventData& e) override { onPointerClick(e); }
    void OnPointerEnter(PointerEventData& e) override { onPointerEnter(e); }
    void OnPointerExit(PointerEventData& e) override { onPointerExit(e); }
    void OnBeginDrag(PointerEventData& e) override { onBeginDrag(e); }
    void OnDrag(PointerEventData& e) override { onDrag(e); }
    void OnEndDrag(PointerEventData& e) override { onEndDrag(e); }

    static void Describe(Fields<PointerEvents>&) {}
};

} // namespace engine
