#pragma once
// The per-vehicle damage record: dents body meshes, displaces wheels and weakens lights and parts
// around a hit, and repairs them over time. Owned by the vehicle controller (its `damage` field);
// not a scene component.
//
// This is the record's outline: the controller's lifecycle calls these operations. Denting,
// wheel displacement and repair are filled in by the collision and deformation work.
#include "engine/core/Object.h"

class Orvik_CarControllerV4;

class Orvik_Damage {
public:
    engine::Ref<Orvik_CarControllerV4> carController; ///< owner; set by Initialize
    bool automaticInstallation = true; ///< Initialize collects meshes, lights, parts and wheels itself
    bool initialized = false;          ///< set by Initialize
    bool repairNow = false;            ///< a repair is requested or running
    bool repaired = true;              ///< the last repair finished

    void Initialize(Orvik_CarControllerV4& vehicle);
    /// Per-frame repair step (while the vehicle's useDamage).
    void UpdateRepair();
    /// Per-frame deformation step (while the vehicle's useDamage).
    void UpdateDamage();
    /// Requests a repair; UpdateRepair carries it out.
    void Repair();
    /// Releases per-vehicle mesh copies; called on the vehicle's destruction.
    void Cleanup();
};
