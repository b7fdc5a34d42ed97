#include "orvik/vehicle/Orvik_Damage.h"

#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_Damage::Initialize(Orvik_CarControllerV4& vehicle) {
    carController = &vehicle;
    initialized = true;
}

void Orvik_Damage::UpdateRepair() {
    if (!repairNow) return;
    // Nothing is dented yet, so a requested repair is complete at once.
    repairNow = false;
    repaired = true;
}

void Orvik_Damage::UpdateDamage() {}

void Orvik_Damage::Repair() {
    repairNow = true;
    repaired = false;
}

void Orvik_Damage::Cleanup() {}
