/*
 * Maps a value in a range to anchor positions and back. A press or drag becomes a fraction of the
 * track and then a value, and set() clamps, rounds and stores it, moves the fill and handle, and
 * only then signals, so listeners find the visuals in step. Changes to the range or to rounding go
 * through reclamp(), which signals itself after comparing with the old value.
 */
#include "engine/ui/Slider.h"

#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(Slider)

void Slider::Describe(Fields<Slider>& f) {
    f.base<Selectable>();
    f.field("direction", &Slider::direction);
    f.field("fillRect", &Slider::fillRect);
    f.field("handleRect", &Slider::handleRect);
    f.field("minValue", &Slider::min_);
    f.field("maxValue", &Slider::max_);
    f.field("wholeNumbers", &Slider::whole_);
    f.field("value", &Slider::value_);
}

void Slider::set(float v, bool notify) {
    if (!std::isfinite(v)) return;
    // A non-finite minimum falls back to 0 and a non-finite maximum to the low bound. std::clamp
    // needs ordered limits, so a reversed range of 10 to 0 is clamped between 0 and 10.
    const float lo = std::isfinite(min_) ? min_ : 0.0f, hi = std::isfinite(max_) ? max_ : lo;
    v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    if (whole_) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    refreshVisuals();
    if (notify) onValueChanged(v);
}

float Slider::normalizedValue() const {
    // The negated test also catches NaN. Reversed ranges still work: min 10, max 0 and value 4
    // give -6 / -10 = 0.6.
    if (!(std::fabs(max_ - min_) > 0.0f) || !std::isfinite(max_ - min_)) return 0.0f;
    return Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) {
    if (!std::isfinite(t)) return;
    setValue(min_ + (max_ - min_) * Clamp01(t));
}

// NaN equals nothing, so set() gets past its same-value return and moves the visuals even if the
// number stays. Value 5 survives a maximum going from 10 to 20, yet its fraction drops from 0.5 to
// 0.25.
void Slider::reclamp(bool notify) {
    const float keep = value_;
    value_ = std::nanf(""); // so that the set below always stores
    set(std::isfinite(keep) ? keep : min_, false);
    if (!std::isfinite(value_)) value_ = 0.0f; // the range itself was unusable
    if (notify && value_ != keep) onValueChanged(value_);
}

void Slider::setMinValue(float v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    reclamp(true);
}

void Slider::setMaxValue(float v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    reclamp(true);
}

void Slider::setWholeNumbers(bool whole) {
    whole_ = whole;
    reclamp(true);
}

void Slider::OnStart() {
    reclamp(false); // authored values may be out of range
    // Still needed after reclamp, whose fallback to 0 stores the value without touching the
    // visuals.
    refreshVisuals();
}

void Slider::refreshVisuals() {
    const float t = normalizedValue();
    const int axis = horizontal() ? 0 : 1;
    if (RectTransform* fill = fillRect.get()) {
        // Resetting both anchors clears what an earlier direction left. At t = 0.25 the fill then
        // spans 0 to 0.25, or 0.75 to 1 when reversed.
        fill->anchorMin = {0, 0};
        fill->anchorMax = {1, 1};
        if (reversed())
            fill->anchorMin[axis] = 1.0f - t;
        else
            fill->anchorMax[axis] = t;
    }
    if (RectTransform* handle = handleRect.get()) {
        handle->anchorMin = {0, 0};
        handle->anchorMax = {1, 1};
        const float at = reversed() ? 1.0f - t : t;
        handle->anchorMin[axis] = handle->anchorMax[axis] = at;
    }
}

void Slider::valueFromPointer(const PointerEventData& e) {
    // Measured across the handle's parent when there is one (the area it can travel), else
    // across the slider itself.
    const RectTransform* area = GetComponent<RectTransform>();
    if (RectTransform* handle = handleRect.get())
        if (Transform* p = handle->transform().parent())
            if (auto* pr = p->sceneObject().GetComponent<RectTransform>()) area = pr;
    Vector2 local;
    if (!area || !area->ScreenPointToLocal(e.position, local)) return;
    const Rect& r = area->rect();
    const int axis = horizontal() ? 0 : 1;
    const float extent = axis == 0 ? r.width : r.height;
    if (!(extent > 0.0f)) return;
    // Rect is pivot-relative: 200 units wide with a centred pivot starts at -100, so local x -50
    // gives 50 / 200 = 0.25. Positions beyond the ends are clamped by setNormalizedValue.
    float t = (local[axis] - r.min()[axis]) / extent;
    if (reversed()) t = 1.0f - t;
    setNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) valueFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) valueFromPointer(e);
}

} // namespace engine
