/*
 * Passes a hovered button's description to the scene's tooltip, and hides that tooltip when the
 * pointer leaves or the button is disabled.
 */
#include "orvik/ui/Orvik_UI_LevelButton.h"

#include "engine/assets/Reflection.h"
#include "orvik/ui/Orvik_UI_Tooltip.h"

ORVIK_REGISTER_COMPONENT(Orvik_UI_LevelButton)

namespace {
// The tooltip when one exists; a hover never creates one.
Orvik_UI_Tooltip* Tooltip() {
    engine::World* world = engine::World::currentOrNull();
    // With no current world, or no tooltip in it, the result is null and the three handlers below
    // simply do nothing.
    return world ? world->FindObjectOfType<Orvik_UI_Tooltip>() : nullptr;
}
} // namespace

void Orvik_UI_LevelButton::Describe(engine::Fields<Orvik_UI_LevelButton>& f) {
    f.field("description", &Orvik_UI_LevelButton::description);
}

void Orvik_UI_LevelButton::OnPointerEnter(engine::PointerEventData&) {
    if (description.empty()) return;
    if (Orvik_UI_Tooltip* tooltip = Tooltip()) tooltip->Show(description);
}

void Orvik_UI_LevelButton::OnPointerExit(engine::PointerEventData&) {
    if (Orvik_UI_Tooltip* tooltip = Tooltip()) tooltip->Hide();
}

void Orvik_UI_LevelButton::OnDisable() {
    if (Orvik_UI_Tooltip* tooltip = Tooltip()) tooltip->Hide();
}
