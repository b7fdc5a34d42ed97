#pragma once
// Mount point of the hood view (FPS), placed inside a vehicle. A joint on the mount that is not
// connected is tied to the vehicle's body on creation, or removed (with the mount's own body)
// when the mount is not under a vehicle.
#include "engine/core/Routine.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_HoodCamera : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_HoodCamera"; }

    /// Starts FixShakeDelayed on this mount.
    void FixShake();
    /// With a body on the mount: interpolation off for one physics step, then on again.
    engine::Routine FixShakeDelayed();
    /// Connects an unconnected joint to the enclosing vehicle's body, or removes it.
    void CheckJoint();

protected:
    void OnCreate() override;
};
