/*
 * Looks up the customizer on first use and keeps it, then lets managers record their state into
 * its loadout before any automatic save.
 */
#include "orvik/customization/Orvik_Customizer_Component.h"

#include "orvik/customization/Orvik_Customizer.h"

Orvik_Customizer* Orvik_Customizer_Component::ModApplier() {
    if (!modApplier) modApplier = GetComponentInParent<Orvik_Customizer>();
    return modApplier.get();
}

void Orvik_Customizer_Component::RecordAndSave() {
    Orvik_Customizer* c = ModApplier();
    if (!c) return;
    if (c->loadout) c->loadout->UpdateLoadout(this);
    if (c->autoSave) c->Save();
}
