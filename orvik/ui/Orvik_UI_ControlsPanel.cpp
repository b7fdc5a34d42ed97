/*
 * Drives the visibility of one referenced object and keeps no state of its own.
 */
#include "orvik/ui/Orvik_UI_ControlsPanel.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"

ORVIK_REGISTER_COMPONENT(Orvik_UI_ControlsPanel)

void Orvik_UI_ControlsPanel::Describe(engine::Fields<Orvik_UI_ControlsPanel>& f) {
    f.field("controlsPanel", &Orvik_UI_ControlsPanel::controlsPanel);
}

void Orvik_UI_ControlsPanel::TogglePanel() {
    // The new state is derived from the panel itself, so toggling stays right after Open, Close or
    // a change made elsewhere.
    if (engine::SceneObject* p = controlsPanel.get()) p->SetActive(!p->activeSelf());
}

void Orvik_UI_ControlsPanel::Open() {
    if (engine::SceneObject* p = controlsPanel.get()) p->SetActive(true);
}

void Orvik_UI_ControlsPanel::Close() {
    if (engine::SceneObject* p = controlsPanel.get()) p->SetActive(false);
}
