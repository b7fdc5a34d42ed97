#pragma once
// The showroom: every demo vehicle (Orvik_DemoVehicles) stands at one spot, one shown at a time.
// The player steps through them, selects one to drive (its index is remembered in the
// stored-settings store under "SelectedOrvikVehicle", which the spawner of a driving scene reads)
// and can go back to the showroom.
//
// With an empty demo vehicle list the showroom has nothing to show: every operation does nothing.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstddef>
#include <string>
#include <vector>

class Orvik_Camera;

class Orvik_CarSelectionExample : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_CarSelectionExample"; }

    /// The stored-settings key of the chosen demo vehicle's index.
    static constexpr const char* kSelectedVehicleKey = "SelectedOrvikVehicle";
    /// The stored choice (0 when absent) clamped to 0..count − 1; 0 when count is 0.
    static int StoredVehicleIndex(size_t count);

    std::vector<engine::Ref<Orvik_CarControllerV4>> _spawnedVehicles; ///< one per demo vehicle, in order
    engine::Ref<engine::Transform> spawnPosition;                     ///< where the shown vehicle stands
    int32_t selectedIndex = 0;
    engine::Ref<engine::SceneObject> OrvikCanvas; ///< the driving interface, shown once selected
    engine::Ref<Orvik_Camera> OrvikCamera;
    std::string nextScene; ///< scene to open after selecting; empty stays here

    void NextVehicle();
    void PreviousVehicle();
    /// Shows the vehicle at selectedIndex (the others inactive) as the scene's player vehicle,
    /// without registering it or giving it control.
    void SpawnVehicle();
    /// Drives the shown vehicle: registered, engine started, controllable; remembers the choice.
    void SelectVehicle();
    /// Back to the showroom: the vehicle on the stand at rest, engine off, the orbit camera on.
    void DeSelectVehicle();
    /// Loads nextScene (through the live scene menu when there is one, for its loading bar).
    void OpenScene();
    /// The vehicle shown now (null without vehicles).
    Orvik_CarControllerV4* ShownVehicle() const;

    static void Describe(engine::Fields<Orvik_CarSelectionExample>& f);

protected:
    void OnStart() override;

private:
    void CreateVehicles();
    void SetOrbitCamera(bool on);
};
