/*
 * Turns anchors, pivot, offset and size into a pivot-relative rectangle and an affine map from it
 * to screen pixels. internalLayoutRoot starts the chain from the screen size, and internalLayout
 * places a widget from its parent's rectangle and map, so a parent has to be laid out before its
 * children. The corner, bounds and hit queries read those stored results, so they reflect the last
 * layout rather than fields edited since.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"

#include <algorithm>

namespace engine {

ORVIK_REGISTER_COMPONENT(RectTransform)

void RectTransform::Describe(Fields<RectTransform>& f) {
    f.field("anchorMin", &RectTransform::anchorMin);
    f.field("anchorMax", &RectTransform::anchorMax);
    f.field("pivot", &RectTransform::pivot);
    f.field("anchoredPosition", &RectTransform::anchoredPosition);
    f.field("sizeDelta", &RectTransform::sizeDelta);
}

void RectTransform::StretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {};
    sizeDelta = {};
}

void RectTransform::Place(Vector2 anchor, Vector2 position, Vector2 size) {
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

namespace {
// Authored values may be anything; layout works on finite ones only (NaN becomes the default).
Vector2 Finite(const Vector2& v, Vector2 fallback) {
    return {std::isfinite(v.x) ? v.x : fallback.x, std::isfinite(v.y) ? v.y : fallback.y};
}
bool FiniteMap(const Affine2& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}
// The turn about z the widget takes from its rotation. Most widgets are not turned; needles and
// dial ticks turn about z only, whose cosine and sine the quaternion gives without an angle.
// Anything else goes through the z Euler angle.
Affine2 TurnOf(const Quaternion& q) {
    if (q.x == 0.0f && q.y == 0.0f) {
        if (q.z == 0.0f) return {};
        // The quaternion holds the half angle, so the double-angle formulas give the full turn,
        // and dividing by n2 lets unnormalised input work. For 90 degrees z = w = 0.7071, which
        // gives cs = 0 and sn = 1.
        const double z = q.z, w = q.w, n2 = z * z + w * w;
        if (n2 > 1e-30 && std::isfinite(n2)) {
            const float cs = static_cast<float>((w * w - z * z) / n2),
                        sn = static_cast<float>(2.0 * w * z / n2);
            return {cs, sn, -sn, cs, 0, 0};
        }
        return {};
    }
    const float angle = q.eulerAngles().z;
    return Affine2::Rotate(std::isfinite(angle) ? angle : 0.0f);
}
} // namespace

void RectTransform::internalLayout(const Rect& parentRect, const Affine2& parentToScreen) {
    const Vector2 aMin = Finite(anchorMin, {0.5f, 0.5f}), aMax = Finite(anchorMax, {0.5f, 0.5f});
    const Vector2 piv = Finite(pivot, {0.5f, 0.5f});
    const Vector2 pos = Finite(anchoredPosition, {}), delta = Finite(sizeDelta, {});

    const Vector2 lo = parentRect.min() + Vector2::Scale(parentRect.size(), aMin);
    const Vector2 hi = parentRect.min() + Vector2::Scale(parentRect.size(), aMax);
    const Vector2 span = hi - lo;
    // A sizeDelta below minus the span collapses the widget to zero instead of turning it inside
    // out: span 100 with delta -120 gives 0.
    const Vector2 size{std::max(0.0f, span.x + delta.x), std::max(0.0f, span.y + delta.y)};
    // With a parent spanning x -100 to 100, anchors 0 and 1, pivot 0.5, offset 10 and delta -20,
    // the pivot lands at 10 and rect_ runs from -90 to 90 about it.
    const Vector2 pivotAt = lo + Vector2::Scale(span, piv) + pos;
    rect_ = {-size.x * piv.x, -size.y * piv.y, size.x, size.y};

    const Transform& t = transform();
    Vector2 scale{t.localScale().x, t.localScale().y};
    scale = Finite(scale, {1, 1});
    // Applied right to left: scale and turn act about the pivot at the origin, then the result
    // moves to its place in the parent.
    toScreen_ =
        parentToScreen * Affine2::Translate(pivotAt) * TurnOf(t.localRotation()) * Affine2::Scale(scale);
    // An overflowing product would spread to the children's maps, so the widget collapses to a
    // point instead.
    if (!FiniteMap(toScreen_)) toScreen_ = Affine2::Scale({0, 0});
    laidOut_ = true;
}

void RectTransform::internalLayoutRoot(float screenWidth, float screenHeight, float scaleFactor) {
    // 1920x1080 at factor 1.5 gives 1280x720 units centred on zero, and the map sends corner
    // (-640, -360) to pixel (0, 0).
    const float w = screenWidth / scaleFactor, h = screenHeight / scaleFactor;
    rect_ = {-w * 0.5f, -h * 0.5f, w, h};
    toScreen_ = Affine2::Translate({screenWidth * 0.5f, screenHeight * 0.5f}) *
                Affine2::Scale({scaleFactor, scaleFactor});
    laidOut_ = true;
}

std::array<Vector2, 4> RectTransform::screenCorners() const {
    const Vector2 lo = rect_.min(), hi = rect_.max();
    return {toScreen_.Apply(lo), toScreen_.Apply({lo.x, hi.y}), toScreen_.Apply(hi),
            toScreen_.Apply({hi.x, lo.y})};
}

Rect RectTransform::screenRect() const {
    const auto c = screenCorners();
    Vector2 lo = c[0], hi = c[0];
    for (const Vector2& p : c) lo = Vector2::Min(lo, p), hi = Vector2::Max(hi, p);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ScreenPointToLocal(const Vector2& screen, Vector2& local) const {
    Affine2 inv;
    if (!laidOut_ || !toScreen_.Inverse(inv)) return false;
    local = inv.Apply(screen);
    return true;
}

bool RectTransform::ContainsScreenPoint(const Vector2& screen) const {
    Vector2 local;
    return ScreenPointToLocal(screen, local) && rect_.Contains(local);
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    // The walk goes on past a canvas it finds, so with nested canvases the outermost wins.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->sceneObject().GetComponent<Canvas>()) found = c;
    return found;
}

} // namespace engine
