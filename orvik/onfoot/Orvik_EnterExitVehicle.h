#pragma once
// A vehicle that a walking character can get into: its driver, the point where the driver gets
// out and the vehicle camera that renders while it is driven. While it has no driver its vehicle
// cannot be controlled and its camera does not render (unless another driven vehicle shares that
// camera).
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "orvik/foundation/Orvik_Core.h"

#include <vector>

class Orvik_EnterExitPlayer;
class Orvik_Camera;

class Orvik_EnterExitVehicle : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_EnterExitVehicle"; }

    static inline engine::Signal<Orvik_EnterExitVehicle*> OnOrvikEnterExitVehicleSpawned;
    /// The enabled vehicle sides, each once (weak: destroyed ones test empty).
    static inline std::vector<engine::Ref<Orvik_EnterExitVehicle>> activeVehicles;

    engine::Ref<Orvik_EnterExitPlayer> driver;     ///< the character driving it, or none
    engine::Ref<engine::Transform> getOutPosition; ///< where the driver stands after getting out
    engine::Ref<Orvik_Camera> correspondingCamera; ///< the vehicle camera used while driven

    /// Makes its driver get out normally, when it has one.
    void GetOut();
    /// True when another enabled vehicle side that has a driver uses the same camera.
    bool CameraShared() const;

    /// Empties activeVehicles and the spawn event (start-up hook).
    static void ResetStatics();

    static void Describe(engine::Fields<Orvik_EnterExitVehicle>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void SwitchOffWhileFree();
};
