/*
 * Copies slider values into one shared Orvik_Inputs object each frame and hands that object to the
 * target vehicle while overrideNow is set. The button methods flip the flag and tell the vehicle
 * at once.
 */
#include "orvik/demo/Orvik_OverrideInputsExample.h"

#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_OverrideInputsExample::Describe(engine::Fields<Orvik_OverrideInputsExample>& f) {
    using E = Orvik_OverrideInputsExample;
    f.field("targetVehicle", &E::targetVehicle);
    f.field("takePlayerVehicle", &E::takePlayerVehicle);
    f.field("overrideNow", &E::overrideNow);
    f.field("throttle", &E::throttle);
    f.field("brake", &E::brake);
    f.field("steering", &E::steering);
    f.field("handbrake", &E::handbrake);
    f.field("nos", &E::nos);
    f.field("statusText", &E::statusText);
}

void Orvik_OverrideInputsExample::OnUpdate() {
    // A slider that is not assigned leaves its input at the value it already has.
    if (throttle) newInputs->throttleInput = throttle->value();
    if (brake) newInputs->brakeInput = brake->value();
    if (steering) newInputs->steerInput = steering->value();
    if (handbrake) newInputs->handbrakeInput = handbrake->value();
    if (nos) newInputs->boostInput = nos->value();
    // Done before the override below, so a new player vehicle receives the inputs in the same
    // frame.
    if (takePlayerVehicle)
        if (Orvik_SceneManager* scene = OrvikSceneManager()) targetVehicle = scene->activePlayerVehicle;
    if (targetVehicle && overrideNow) targetVehicle->OverrideInputs(newInputs);
    if (statusText && targetVehicle)
        statusText->text = std::string("Status: ") + (overrideNow ? "Enabled" : "Disabled");
}

void Orvik_OverrideInputsExample::EnableOverride() {
    if (!targetVehicle) return;
    overrideNow = true;
    targetVehicle->OverrideInputs(newInputs);
}

void Orvik_OverrideInputsExample::DisableOverride() {
    if (!targetVehicle) return;
    // The flag has to be cleared as well, or the next OnUpdate would switch the override on again.
    overrideNow = false;
    targetVehicle->DisableOverrideInputs();
}
