/*
 * Derives a widget's visual state and tint on demand from its own flag, the canvas groups above
 * and two lists of pointer ids. Pointer events edit the lists and the state queries read them
 * afresh, so there is no stored state to keep in step. The Within variants take the groups' answer
 * from the caller, which spares the lookup.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/CanvasGroup.h"

#include <algorithm>

namespace engine {

void ColorBlock::Describe(Fields<ColorBlock>& f) {
    f.field("normalColor", &ColorBlock::normalColor);
    f.field("highlightedColor", &ColorBlock::highlightedColor);
    f.field("pressedColor", &ColorBlock::pressedColor);
    f.field("disabledColor", &ColorBlock::disabledColor);
}

void Selectable::Describe(Fields<Selectable>& f) {
    f.field("interactable", &Selectable::interactable);
    f.field("colors", &Selectable::colors);
    f.field("targetGraphic", &Selectable::targetGraphic);
}

namespace {
void AddId(std::vector<int>& ids, int id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}
void RemoveId(std::vector<int>& ids, int id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}
} // namespace

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && EffectiveGroupState(sceneObject()).interactable;
}

SelectionState Selectable::state() const {
    return StateWithin(IsInteractable());
}

SelectionState Selectable::StateWithin(bool groupsInteractable) const {
    // The order of the tests is the priority: a widget held down and then made non-interactable
    // reports Disabled although pressedBy_ still has the id.
    if (!(groupsInteractable && interactable && isActiveAndEnabled())) return SelectionState::Disabled;
    if (isPressed()) return SelectionState::Pressed;
    if (isHovered()) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Selectable::stateColor() const {
    return StateColorWithin(IsInteractable());
}

Color Selectable::StateColorWithin(bool groupsInteractable) const {
    switch (StateWithin(groupsInteractable)) {
    case SelectionState::Normal:
        return colors.normalColor;
    case SelectionState::Highlighted:
        return colors.highlightedColor;
    case SelectionState::Pressed:
        return colors.pressedColor;
    case SelectionState::Disabled:
        return colors.disabledColor;
    }
    return colors.normalColor;
}

Graphic* Selectable::graphic() const {
    if (targetGraphic) return targetGraphic.get();
    return GetComponent<Graphic>();
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (IsInteractable()) AddId(pressedBy_, e.pointerId);
}
void Selectable::OnPointerUp(PointerEventData& e) {
    // Not gated by IsInteractable as the press is, so a widget switched off while held still lets
    // go.
    RemoveId(pressedBy_, e.pointerId);
}
void Selectable::OnPointerEnter(PointerEventData& e) {
    // Hover is recorded even while not interactable, so the highlight shows at once when
    // interaction returns.
    AddId(hoveredBy_, e.pointerId);
}
void Selectable::OnPointerExit(PointerEventData& e) {
    RemoveId(hoveredBy_, e.pointerId);
}
void Selectable::OnDisable() {
    // Ids left here would make the widget look pressed or hovered when it is enabled again.
    pressedBy_.clear();
    hoveredBy_.clear();
}

} // namespace engine
