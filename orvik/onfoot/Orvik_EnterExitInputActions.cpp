/*
 * Turns an action definition compiled in as JSON text into an asset, and looks up its map and
 * actions once so that callers use plain pointers instead of searching by name. Construction
 * either fills every pointer or throws. The pointers are usable only until Dispose, which the
 * destructor also runs.
 */
#include "orvik/onfoot/Orvik_EnterExitInputActions.h"

namespace {

// Identifiers ("id") are carried for tools that track bindings; nothing here reads them.
constexpr std::string_view kDefinition = R"json({
  "name": "Orvik_EnterExitInputActions",
  "version": 1,
  "maps": [
    {
      "name": "Character",
      "id": "5b0e3c39-2f55-4f47-9a65-0d2f4b6d2a11",
      "actions": [
        {"name": "Movement", "type": "value", "control": "vector2", "initialStateCheck": true,
         "id": "8f1d2c64-6a2e-4c1b-8f0e-3c7a5d9b1e21"},
        {"name": "Aim", "type": "value", "control": "vector2", "initialStateCheck": true,
         "id": "2c9e7f13-4b5d-4a8e-9c1f-6d3b2a7e8f31"},
        {"name": "AimStick", "type": "value", "control": "vector2", "initialStateCheck": true,
         "id": "9a4b6c2d-1e3f-4a5b-8c7d-0e1f2a3b4c41"},
        {"name": "Interact", "type": "button", "control": "button", "initialStateCheck": false,
         "id": "d3e5f7a9-2b4c-4d6e-8f0a-1b3c5d7e9f51"}
      ],
      "bindings": [
        {"action": "Movement", "name": "WASD", "composite": "2DVector", "id": "0f1e2d3c-4b5a-4968-8776-655443322161",
         "parts": [
          {"part": "up", "path": "<Keyboard>/w"}, {"part": "down", "path": "<Keyboard>/s"},
          {"part": "left", "path": "<Keyboard>/a"}, {"part": "right", "path": "<Keyboard>/d"}]},
        {"action": "Movement", "name": "Arrow Keys", "composite": "2DVector", "id": "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c71",
         "parts": [
          {"part": "up", "path": "<Keyboard>/upArrow"}, {"part": "down", "path": "<Keyboard>/downArrow"},
          {"part": "left", "path": "<Keyboard>/leftArrow"}, {"part": "right", "path": "<Keyboard>/rightArrow"}]},
        {"action": "Movement", "path": "<Gamepad>/leftStick", "id": "2b3c4d5e-6f7a-4b8c-9d0e-1f2a3b4c5d81"},
        {"action": "Aim", "path": "<Mouse>/delta", "id": "3c4d5e6f-7a8b-4c9d-0e1f-2a3b4c5d6e91"},
        {"action": "AimStick", "path": "<Gamepad>/rightStick", "id": "4d5e6f7a-8b9c-4d0e-1f2a-3b4c5d6e7fa1"},
        {"action": "Interact", "path": "<Keyboard>/tab", "id": "5e6f7a8b-9c0d-4e1f-2a3b-4c5d6e7f8ab1"},
        {"action": "Interact", "path": "<Gamepad>/start", "id": "6f7a8b9c-0d1e-4f2a-3b4c-5d6e7f8a9bc1"}
      ]
    }
  ],
  "controlSchemes": []
})json";

// Turns a missing action into an exception during construction, so no accessor is left null for a
// caller to trip over later. The map's name is fixed in the message, so the helper suits only that
// map.
engine::InputAction* Require(engine::InputActionMap& map, std::string_view name) {
    engine::InputAction* a = map.FindAction(name);
    if (!a)
        throw engine::InputActionsError("the \"Character\" map has no action \"" + std::string(name) + "\"");
    return a;
}

} // namespace

// The view refers to a constant with static storage, so it stays valid for the whole run.
std::string_view Orvik_EnterExitInputActions::EmbeddedDefinition() {
    return kDefinition;
}

// If the body throws, the asset member already built is destroyed by normal unwinding, but this
// class's own destructor, and so Dispose, does not run.
Orvik_EnterExitInputActions::Orvik_EnterExitInputActions()
    : asset(engine::InputActionAsset::FromJson(kDefinition)) {
    engine::InputActionMap* map = asset->FindActionMap("Character");
    if (!map) throw engine::InputActionsError("the on-foot actions have no map \"Character\"");
    Character.actionMap = map;
    Character.Movement = Require(*map, "Movement");
    Character.Aim = Require(*map, "Aim");
    Character.AimStick = Require(*map, "AimStick");
    Character.Interact = Require(*map, "Interact");
}

Orvik_EnterExitInputActions::~Orvik_EnterExitInputActions() {
    Dispose();
}

// A second call returns at once because the first leaves asset empty, so an owner may call this
// before the destructor does.
void Orvik_EnterExitInputActions::Dispose() {
    if (!asset) return;
    asset->Disable();
    asset->Dispose();
    asset.reset();
    // The pointers would dangle once the asset is gone. With actionMap null, Enable and Disable do
    // nothing, but the action pointers must not be used any more.
    Character = {};
}
