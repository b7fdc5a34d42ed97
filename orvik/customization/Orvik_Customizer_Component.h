#pragma once
// Base of the customization managers and their items: the cached customizer above them
// (ModApplier) and the record-and-save step every saving operation ends with.
#include "orvik/foundation/Orvik_Core.h"

class Orvik_Customizer;

class Orvik_Customizer_Component : public Orvik_Core {
public:
    engine::Ref<Orvik_Customizer> modApplier; ///< cache behind ModApplier()

    /// The first Orvik_Customizer on this object or its parents (inactive included), cached.
    Orvik_Customizer* ModApplier();

protected:
    /// Copies this manager's state into the customizer's loadout (when it has one), then saves when
    /// the customizer's autoSave is set.
    void RecordAndSave();
};
