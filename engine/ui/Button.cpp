/*
 * Passes pointer clicks on to onClick, dropping those that arrive while not interactable.
 */
#include "engine/ui/Button.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(Button)

void Button::Describe(Fields<Button>& f) {
    f.base<Selectable>();
}

void Button::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) onClick();
}

} // namespace engine
