#pragma once
// Drives a vehicle from on-screen sliders (throttle, brake, steering, handbrake, nitrous) through
// the vehicle's input override, switched on and off by two buttons; a label shows whether the
// override is on.
#include "engine/assets/Reflection.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Inputs.h"

#include <memory>

class Orvik_OverrideInputsExample : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_OverrideInputsExample"; }

    engine::Ref<Orvik_CarControllerV4> targetVehicle;
    bool takePlayerVehicle = true; ///< follow the scene's player vehicle
    std::shared_ptr<Orvik_Inputs> newInputs = std::make_shared<Orvik_Inputs>();
    bool overrideNow = false;
    engine::Ref<engine::Slider> throttle, brake, steering, handbrake, nos;
    engine::Ref<engine::Text> statusText;

    void EnableOverride();
    void DisableOverride();

    static void Describe(engine::Fields<Orvik_OverrideInputsExample>& f);

protected:
    void OnUpdate() override;
};
