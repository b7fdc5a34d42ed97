#pragma once
// A value between minValue and maxValue set by pressing or dragging along the widget. The fill
// rectangle's anchors and the handle's anchors follow the value. onValueChanged fires once per
// actual change (not when a set lands on the same value); whole-number sliders snap to integers.
#include "engine/ui/Selectable.h"

namespace engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <> struct EnumNames<SliderDirection> {
    static constexpr const char* names[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};

class Slider final : public Selectable, public DragHandler {
public:
    std::string_view typeName() const override { return "Slider"; }

    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;   ///< stretched from the start to the value
    Ref<RectTransform> handleRect; ///< placed at the value
    Signal<float> onValueChanged;

    float value() const { return value_; }
    /// Clamped to the range, snapped when whole numbers; non-finite values are ignored.
    void setValue(float v) { set(v, true); }
    void SetValueWithoutNotify(float v) { set(v, false); }
    /// 0..1 along the range (0 when the range is empty).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    /// Changing the range or snapping re-clamps the value (and notifies when it moves).
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool whole);

    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnDrag(PointerEventData& e) override;
    void OnStart() override;

    static void Describe(Fields<Slider>& f);

private:
    void set(float v, bool notify);
    void reclamp(bool notify);
    void refreshVisuals();
    void valueFromPointer(const PointerEventData& e);
    bool horizontal() const {
        return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    }
    bool reversed() const {
        return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    }

    float min_ = 0.0f, max_ = 1.0f, value_ = 0.0f;
    bool whole_ = false;
};

} // namespace engine
