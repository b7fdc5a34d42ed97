/*
 * Flips a stored on/off value on click and keeps the checkmark's enabled flag in step.
 */
#include "engine/ui/Toggle.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(Toggle)

void Toggle::Describe(Fields<Toggle>& f) {
    f.base<Selectable>();
    f.field("checkmark", &Toggle::checkmark);
    f.field("isOn", &Toggle::isOn_);
}

void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    // Done before the signal, so listeners find the checkmark already matching the value.
    refreshCheckmark();
    if (notify) onValueChanged(on);
}

void Toggle::refreshCheckmark() {
    if (Graphic* g = checkmark.get()) g->setEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) setIsOn(!isOn_);
}

} // namespace engine
