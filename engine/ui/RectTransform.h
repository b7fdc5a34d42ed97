#pragma once
// Placement of a widget inside its parent's rectangle. Anchors are fractions of the parent's
// rectangle (0,0 bottom left … 1,1 top right); when both anchors coincide the widget has a fixed
// size (sizeDelta), when they differ it stretches with the parent and sizeDelta is added to the
// anchored span. The pivot (a fraction of the widget's own rectangle) sits at the anchor point
// interpolated by the pivot, moved by anchoredPosition. Offsets and sizes are in canvas units,
// which the canvas maps to screen pixels by its scale factor.
//
// The object's Transform contributes its z rotation and x/y scale about the pivot (needles,
// pulsing icons); its position is ignored under a canvas.
//
// The computed values (rect, corners) are refreshed by the UI system's layout pass, which runs
// before every pointer event and every draw.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/ui/UiMath.h"

#include <array>
#include <string_view>

namespace engine {

class Canvas;

class RectTransform final : public Component {
public:
    std::string_view typeName() const override { return "RectTransform"; }

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};        ///< canvas units, pivot from the anchor reference point
    Vector2 sizeDelta{100.0f, 100.0f}; ///< canvas units, added to the anchors' span

    /// Anchors 0..1 and zero offsets: covers the parent exactly.
    void StretchToParent();
    /// Fixed-size placement: both anchors at `anchor`, pivot there too, at `position` with `size`.
    void Place(Vector2 anchor, Vector2 position, Vector2 size);

    // --- computed by the layout pass ---
    /// The rectangle in its own space relative to the pivot (canvas units).
    const Rect& rect() const { return rect_; }
    /// Local (pivot-relative) space → screen pixels.
    const Affine2& localToScreen() const { return toScreen_; }
    /// Screen corners: bottom left, top left, top right, bottom right.
    std::array<Vector2, 4> screenCorners() const;
    /// Axis-aligned bounds of the screen corners, pixels.
    Rect screenRect() const;
    /// Screen point → pivot-relative local point; false when the widget has collapsed to nothing.
    bool ScreenPointToLocal(const Vector2& screen, Vector2& local) const;
    bool ContainsScreenPoint(const Vector2& screen) const;
    /// True once a layout pass has placed it under a live canvas.
    bool laidOut() const { return laidOut_; }

    /// The root canvas it is under (itself included), null when none.
    Canvas* canvas() const;

    static void Describe(Fields<RectTransform>& f);

    /// Layout pass: places this widget in `parentRect` (the parent's pivot-relative rect) whose
    /// space maps to the screen by `parentToScreen`.
    void internalLayout(const Rect& parentRect, const Affine2& parentToScreen);
    /// Root of a canvas: covers the screen in canvas units.
    void internalLayoutRoot(float screenWidth, float screenHeight, float scaleFactor);
    void internalClearLayout() { laidOut_ = false; }

private:
    Rect rect_;
    Affine2 toScreen_;
    bool laidOut_ = false;
};

} // namespace engine
