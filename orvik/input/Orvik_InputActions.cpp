/*
 * Turns an embedded JSON definition into an input asset and connects its actions to receiver
 * objects. Each map's accessor structure looks up its actions by name on construction and keeps
 * raw pointers in the order of a name table. A parallel table of member function pointers lets the
 * Attach template join a receiver to those actions, and the stored connections let Detach undo
 * exactly that. The asset has to be built before the accessors and outlive them, because they do
 * not own what they point to.
 */
#include "orvik/input/Orvik_InputActions.h"

#include <array>

namespace {

// The action set. Keyboard composites of one action are alternatives (arrows and WASD both drive);
// in every composite the composite itself belongs to no group and its parts carry the scheme's.
constexpr std::string_view kDefinition = R"orvik({
  "name": "Orvik_InputActions",
  "version": 1,
  "maps": [
    {
      "name": "Vehicle",
      "actions": [
        {"name": "Throttle", "type": "value", "control": "axis", "initialStateCheck": true},
        {"name": "Brake", "type": "value", "control": "axis", "initialStateCheck": true},
        {"name": "Steering", "type": "value", "control": "axis", "initialStateCheck": true},
        {"name": "Handbrake", "type": "button", "control": "button", "initialStateCheck": false},
        {"name": "Start/Stop Engine", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Low Beam Lights", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Interior Lights", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "High Beam Lights", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Indicator Right", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Indicator Left", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Indicator Hazard", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Gear Shift Up", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Gear Shift Down", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "NOS", "type": "value", "control": "axis", "interactions": "Press", "initialStateCheck": true},
        {"name": "Trailer Detach", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "N Gear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "1stGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "2ndGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "3rdGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "4thGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "5thGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "6thGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "RGear", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Clutch", "type": "value", "control": "axis", "interactions": "Press", "initialStateCheck": true}
      ],
      "bindings": [
        {"action": "Throttle", "name": "arrows", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/upArrow", "groups": "Keyboard Mouse"}]},
        {"action": "Throttle", "name": "wasd", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/w", "groups": "Keyboard Mouse"}]},
        {"action": "Throttle", "name": "gamepads", "composite": "1DAxis", "parts": [
          {"part": "positive", "path": "<Gamepad>/rightTrigger", "groups": "Gamepad"}]},
        {"action": "Throttle", "name": "G29/920", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "negative", "path": "<Joystick>/stick/down", "groups": "G920"},
          {"part": "positive", "path": "<Joystick>/stick/up", "groups": "G920"}]},
        {"action": "Throttle", "path": "<OculusTouchController>{RightHand}/trigger", "groups": "Oculus Quest"},

        {"action": "Brake", "name": "wasd", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/s", "groups": "Keyboard Mouse"}]},
        {"action": "Brake", "name": "arrows", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/downArrow", "groups": "Keyboard Mouse"}]},
        {"action": "Brake", "name": "gamepads", "composite": "1DAxis", "parts": [
          {"part": "positive", "path": "<Gamepad>/leftTrigger", "groups": "Gamepad"}]},
        {"action": "Brake", "name": "G29/920", "composite": "1DAxis(minValue=0)", "processors": "Scale(factor=2)", "parts": [
          {"part": "negative", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/z", "groups": "G920"}]},
        {"action": "Brake", "path": "<OculusTouchController>{LeftHand}/trigger", "groups": "Oculus Quest"},

        {"action": "Steering", "name": "wasd", "composite": "1DAxis", "parts": [
          {"part": "negative", "path": "<Keyboard>/a", "groups": "Keyboard Mouse"},
          {"part": "positive", "path": "<Keyboard>/d", "groups": "Keyboard Mouse"}]},
        {"action": "Steering", "name": "arrows", "composite": "1DAxis", "parts": [
          {"part": "negative", "path": "<Keyboard>/leftArrow", "groups": "Keyboard Mouse"},
          {"part": "positive", "path": "<Keyboard>/rightArrow", "groups": "Keyboard Mouse"}]},
        {"action": "Steering", "name": "gamepads", "composite": "1DAxis", "parts": [
          {"part": "negative", "path": "<Gamepad>/leftStick/left", "groups": "Gamepad"},
          {"part": "positive", "path": "<Gamepad>/leftStick/right", "groups": "Gamepad"}]},
        {"action": "Steering", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/stick/x", "processors": "Scale", "groups": "G920"},
        {"action": "Steering", "path": "<OculusTouchController>{LeftHand}/thumbstick/x", "groups": "Oculus Quest"},

        {"action": "Handbrake", "name": "keyboard", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/space", "groups": "Keyboard Mouse"}]},
        {"action": "Handbrake", "name": "gamepads", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Gamepad>/buttonSouth", "groups": "Gamepad"}]},
        {"action": "Handbrake", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button2", "groups": "G920"},
        {"action": "Handbrake", "path": "<OculusTouchController>{RightHand}/primaryButton", "groups": "Oculus Quest"},

        {"action": "Start/Stop Engine", "path": "<Keyboard>/i", "groups": "Keyboard Mouse"},
        {"action": "Start/Stop Engine", "path": "<Gamepad>/buttonNorth", "groups": "Gamepad"},
        {"action": "Start/Stop Engine", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button7", "groups": "G920"},

        {"action": "Low Beam Lights", "path": "<Keyboard>/l", "groups": "Keyboard Mouse"},
        {"action": "Low Beam Lights", "path": "<Gamepad>/dpad/up", "groups": "Gamepad"},
        {"action": "Low Beam Lights", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button10", "groups": "G920"},

        {"action": "Interior Lights", "path": "<Keyboard>/m", "groups": "Keyboard Mouse"},

        {"action": "High Beam Lights", "path": "<Keyboard>/k", "groups": "Keyboard Mouse"},
        {"action": "High Beam Lights", "path": "<Gamepad>/select", "groups": "Gamepad"},
        {"action": "High Beam Lights", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button9", "groups": "G920"},

        {"action": "Indicator Right", "path": "<Keyboard>/e", "groups": "Keyboard Mouse"},
        {"action": "Indicator Right", "path": "<Gamepad>/dpad/right", "groups": "Gamepad"},
        {"action": "Indicator Right", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/hat/right", "groups": "G920"},

        {"action": "Indicator Left", "path": "<Keyboard>/q", "groups": "Keyboard Mouse"},
        {"action": "Indicator Left", "path": "<Gamepad>/dpad/left", "groups": "Gamepad"},
        {"action": "Indicator Left", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/hat/left", "groups": "G920"},

        {"action": "Indicator Hazard", "path": "<Keyboard>/z", "groups": "Keyboard Mouse"},
        {"action": "Indicator Hazard", "path": "<Gamepad>/dpad/down", "groups": "Gamepad"},
        {"action": "Indicator Hazard", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/hat/up", "groups": "G920"},

        {"action": "Gear Shift Up", "path": "<Keyboard>/shift", "groups": "Keyboard Mouse"},
        {"action": "Gear Shift Up", "path": "<Gamepad>/rightShoulder", "groups": "Gamepad"},
        {"action": "Gear Shift Up", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button5", "groups": "G920"},
        {"action": "Gear Shift Up", "path": "<OculusTouchController>{RightHand}/gripPressed", "groups": "Oculus Quest"},

        {"action": "Gear Shift Down", "path": "<Keyboard>/ctrl", "groups": "Keyboard Mouse"},
        {"action": "Gear Shift Down", "path": "<Gamepad>/leftShoulder", "groups": "Gamepad"},
        {"action": "Gear Shift Down", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button6", "groups": "G920"},
        {"action": "Gear Shift Down", "path": "<OculusTouchController>{LeftHand}/gripPressed", "groups": "Oculus Quest"},

        {"action": "NOS", "name": "keyboard", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Keyboard>/f", "groups": "Keyboard Mouse"}]},
        {"action": "NOS", "name": "gamepads", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<Gamepad>/buttonEast", "groups": "Gamepad"}]},
        {"action": "NOS", "name": "1D Axis", "composite": "1DAxis(minValue=0)", "parts": [
          {"part": "positive", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/trigger", "groups": "G920"}]},
        {"action": "NOS", "path": "<OculusTouchController>{RightHand}/secondaryButton", "groups": "Oculus Quest"},

        {"action": "Trailer Detach", "path": "<Keyboard>/t", "groups": "Keyboard Mouse"},
        {"action": "Trailer Detach", "path": "<Gamepad>/rightStickPress", "groups": "Gamepad"},

        {"action": "N Gear", "path": "<Keyboard>/n", "groups": "Keyboard Mouse"},
        {"action": "N Gear", "path": "", "groups": "G920"},

        {"action": "1stGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button13", "groups": "G920"},
        {"action": "2ndGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button14", "groups": "G920"},
        {"action": "3rdGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button15", "groups": "G920"},
        {"action": "4thGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button16", "groups": "G920"},
        {"action": "5thGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button17", "groups": "G920"},
        {"action": "6thGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button18", "groups": "G920"},
        {"action": "RGear", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button12", "groups": "G920"},

        {"action": "Clutch", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/rz", "processors": "Normalize(min=1,max=-1,zero=1)", "groups": "G920"}
      ]
    },
    {
      "name": "Camera",
      "actions": [
        {"name": "Orbit", "type": "value", "control": "vector2", "initialStateCheck": true},
        {"name": "Change Camera", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Look Back", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Zoom", "type": "value", "control": "vector2", "interactions": "Press", "processors": "ScaleVector2(x=0.001,y=0.001),InvertVector2", "initialStateCheck": true}
      ],
      "bindings": [
        {"action": "Orbit", "path": "<Mouse>/delta", "processors": "ScaleVector2(x=0.25,y=0.25)", "groups": "Keyboard Mouse"},
        {"action": "Orbit", "name": "gamepads", "composite": "2DVector(mode=2)", "processors": "StickDeadzone", "parts": [
          {"part": "up", "path": "<Gamepad>/rightStick/up", "groups": "Gamepad"},
          {"part": "down", "path": "<Gamepad>/rightStick/down", "groups": "Gamepad"},
          {"part": "left", "path": "<Gamepad>/rightStick/left", "groups": "Gamepad"},
          {"part": "right", "path": "<Gamepad>/rightStick/right", "groups": "Gamepad"}]},
        {"action": "Orbit", "path": "<OculusTouchController>{RightHand}/thumbstick", "groups": "Oculus Quest"},

        {"action": "Change Camera", "path": "<Keyboard>/c", "groups": "Keyboard Mouse"},
        {"action": "Change Camera", "path": "<Gamepad>/leftStickPress", "groups": "Gamepad"},
        {"action": "Change Camera", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/button8", "groups": "G920"},
        {"action": "Change Camera", "path": "<OculusTouchController>{LeftHand}/primaryButton", "groups": "Oculus Quest"},

        {"action": "Look Back", "path": "<Keyboard>/b", "groups": "Keyboard Mouse"},
        {"action": "Look Back", "path": "<Gamepad>/buttonWest", "groups": "Gamepad"},
        {"action": "Look Back", "path": "<HID::Logitech G920 Driving Force Racing Wheel for Xbox One>/hat/down", "groups": "G920"},
        {"action": "Look Back", "path": "<OculusTouchController>{RightHand}/thumbstickClicked", "groups": "Oculus Quest"},

        {"action": "Zoom", "path": "<Mouse>/scroll", "groups": "Keyboard Mouse"}
      ]
    },
    {
      "name": "Optional",
      "actions": [
        {"name": "Slow Motion", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Record", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false},
        {"name": "Replay", "type": "button", "control": "button", "interactions": "Press", "initialStateCheck": false}
      ],
      "bindings": [
        {"action": "Slow Motion", "path": "<Keyboard>/g", "groups": "Keyboard Mouse"},
        {"action": "Record", "path": "<Keyboard>/r", "groups": "Keyboard Mouse"},
        {"action": "Replay", "path": "<Keyboard>/p", "groups": "Keyboard Mouse"}
      ]
    }
  ],
  "controlSchemes": [
    {"name": "Keyboard Mouse", "bindingGroup": "Keyboard Mouse", "devices": [{"path": "<Keyboard>", "optional": false}]},
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": []},
    {"name": "G920", "bindingGroup": "G920", "devices": []},
    {"name": "Oculus Quest", "bindingGroup": "Oculus Quest", "devices": []}
  ]
})orvik";

// Throws on an absent map, so an accessor structure cannot come to exist around a null map
// pointer. Without the Camera map the message reads: map 'Camera': missing from the action
// definition. The returned reference points into the asset and must not outlive it.
engine::InputActionMap& RequireMap(engine::InputActionAsset& asset, const char* name) {
    engine::InputActionMap* map = asset.FindActionMap(name);
    if (!map)
        throw engine::InputActionsError(std::string("map '") + name +
                                        "': missing from the action definition");
    return *map;
}

// Works like RequireMap one level down. The name is the definition's own spelling, as in
// "Start/Stop Engine", not the shortened name of the accessor.
engine::InputAction* RequireAction(engine::InputActionMap& map, const char* name) {
    engine::InputAction* action = map.FindAction(name);
    if (!action)
        throw engine::InputActionsError("map '" + map.name() + "', action '" + name +
                                        "': missing from the action definition");
    return action;
}

template <class I, size_t N>
std::vector<engine::Connection>
Attach(I* instance, const std::vector<engine::InputAction*>& actions,
       const std::array<void (I::*)(const engine::InputCallbackContext&), N>& ops) {
    std::vector<engine::Connection> out;
    for (size_t i = 0; i < N; ++i) {
        auto op = ops[i];
        // The receiver is captured as a raw pointer, so it has to be removed before it is
        // destroyed; otherwise the next event would call into a dead object. Calling through the
        // member pointer dispatches virtually, so the receiver's override runs although the tables
        // name the interface's pure virtual functions.
        auto call = [instance, op](const engine::InputCallbackContext& c) { (instance->*op)(c); };
        out.push_back(actions[i]->started.Connect(call));
        out.push_back(actions[i]->performed.Connect(call));
        out.push_back(actions[i]->canceled.Connect(call));
    }
    return out;
}

// Undoes Attach for one receiver. Both lists must be in the order Attach used, because a
// connection is matched to its action and event purely by position.
void Detach(const std::vector<engine::InputAction*>& actions,
            const std::vector<engine::Connection>& connections) {
    // The second condition tests the last slot of a triple, so a short connection list ends the
    // loop before a read past its end. For 3 actions with 9 connections, i = 2 passes with 8 < 9
    // and the loop stops at i = 3.
    for (size_t i = 0; i < actions.size() && 3 * i + 2 < connections.size(); ++i) {
        actions[i]->started.Disconnect(connections[3 * i]);
        actions[i]->performed.Disconnect(connections[3 * i + 1]);
        actions[i]->canceled.Disconnect(connections[3 * i + 2]);
    }
}

// Position is the contract: entry i has to agree with kVehicleOps[i] and with the index in the
// header's accessor. "Start/Stop Engine" at 4 pairs with OnStartStopEngine and with
// StartStopEngine(), which returns actions_[4]. Swapping two entries here alone would still
// compile but deliver one action's events to the other's operation. The order in the JSON text
// does not matter, since actions are found by name.
constexpr std::array<const char*, 24> kVehicleNames = {
    "Throttle",
    "Brake",
    "Steering",
    "Handbrake",
    "Start/Stop Engine",
    "Low Beam Lights",
    "Interior Lights",
    "High Beam Lights",
    "Indicator Right",
    "Indicator Left",
    "Indicator Hazard",
    "Gear Shift Up",
    "Gear Shift Down",
    "NOS",
    "Trailer Detach",
    "N Gear",
    "1stGear",
    "2ndGear",
    "3rdGear",
    "4thGear",
    "5thGear",
    "6thGear",
    "RGear",
    "Clutch",
};
// The explicit size rejects only surplus entries; with too few, the rest of the array is filled
// with null member pointers. A new action therefore needs an entry and a raised size in both
// tables, an operation in the interface and an accessor in the header.
const std::array<void (Orvik_InputActions::IVehicleActions::*)(const engine::InputCallbackContext&), 24>
    kVehicleOps = {
        &Orvik_InputActions::IVehicleActions::OnThrottle,
        &Orvik_InputActions::IVehicleActions::OnBrake,
        &Orvik_InputActions::IVehicleActions::OnSteering,
        &Orvik_InputActions::IVehicleActions::OnHandbrake,
        &Orvik_InputActions::IVehicleActions::OnStartStopEngine,
        &Orvik_InputActions::IVehicleActions::OnLowBeamLights,
        &Orvik_InputActions::IVehicleActions::OnInteriorLights,
        &Orvik_InputActions::IVehicleActions::OnHighBeamLights,
        &Orvik_InputActions::IVehicleActions::OnIndicatorRight,
        &Orvik_InputActions::IVehicleActions::OnIndicatorLeft,
        &Orvik_InputActions::IVehicleActions::OnIndicatorHazard,
        &Orvik_InputActions::IVehicleActions::OnGearShiftUp,
        &Orvik_InputActions::IVehicleActions::OnGearShiftDown,
        &Orvik_InputActions::IVehicleActions::OnNOS,
        &Orvik_InputActions::IVehicleActions::OnTrailerDetach,
        &Orvik_InputActions::IVehicleActions::OnNGear,
        &Orvik_InputActions::IVehicleActions::On_1stGear,
        &Orvik_InputActions::IVehicleActions::On_2ndGear,
        &Orvik_InputActions::IVehicleActions::On_3rdGear,
        &Orvik_InputActions::IVehicleActions::On_4thGear,
        &Orvik_InputActions::IVehicleActions::On_5thGear,
        &Orvik_InputActions::IVehicleActions::On_6thGear,
        &Orvik_InputActions::IVehicleActions::OnRGear,
        &Orvik_InputActions::IVehicleActions::OnClutch,
};

// Follows the same pairing rule over indices 0 to 3: "Zoom" at 3 belongs to OnZoom and to the
// Zoom() accessor.
constexpr std::array<const char*, 4> kCameraNames = {
    "Orbit",
    "Change Camera",
    "Look Back",
    "Zoom",
};
// The element type is tied to ICameraActions, so an operation of an unrelated interface does not
// compile here; a wrong order within this interface does.
const std::array<void (Orvik_InputActions::ICameraActions::*)(const engine::InputCallbackContext&), 4>
    kCameraOps = {
        &Orvik_InputActions::ICameraActions::OnOrbit,
        &Orvik_InputActions::ICameraActions::OnChangeCamera,
        &Orvik_InputActions::ICameraActions::OnLookBack,
        &Orvik_InputActions::ICameraActions::OnZoom,
};

constexpr std::array<const char*, 3> kOptionalNames = {
    "Slow Motion",
    "Record",
    "Replay",
};
// With 3 entries Attach yields 9 connections per receiver, against 72 for the 24 vehicle actions
// and 12 for the 4 camera actions.
const std::array<void (Orvik_InputActions::IOptionalActions::*)(const engine::InputCallbackContext&), 3>
    kOptionalOps = {
        &Orvik_InputActions::IOptionalActions::OnSlowMotion,
        &Orvik_InputActions::IOptionalActions::OnRecord,
        &Orvik_InputActions::IOptionalActions::OnReplay,
};

} // namespace

// The view refers to a string literal, which lives as long as the program, so callers may keep it
// without copying the text.
std::string_view Orvik_InputActions::EmbeddedDefinition() {
    return kDefinition;
}

// Delegates, so embedded and caller-supplied text take the same path through parsing and lookup.
// If the other constructor throws, the destructor does not run; the members already built are
// destroyed by the language.
Orvik_InputActions::Orvik_InputActions() : Orvik_InputActions(kDefinition) {}

// The asset is parsed before the map structures are built (member order), so they can look up
// their maps and actions.
Orvik_InputActions::Orvik_InputActions(std::string_view definition)
    : asset(engine::InputActionAsset::FromJson(definition)), Vehicle(*this), Camera(*this), Optional(*this) {}

// This body runs before the members are destroyed. They then go in reverse order of declaration:
// Optional, Camera, Vehicle and finally asset. The accessor destructors still detach receivers
// through their action pointers, so asset has to stay declared above them.
Orvik_InputActions::~Orvik_InputActions() {
    if (asset) asset->Dispose();
}

// Builds a new list on each call by appending the bindings of one map after another. The elements
// are copies, so replacing or reordering them in the result leaves the asset's own lists as they
// were.
std::vector<engine::InputBinding> Orvik_InputActions::bindings() const {
    std::vector<engine::InputBinding> out;
    for (auto& m : asset->actionMaps()) out.insert(out.end(), m->bindings().begin(), m->bindings().end());
    return out;
}

// Remembers the found position in index, which is the calling accessor's own member and is
// therefore passed by reference. The result normally refers to an element of the asset's list, so
// it must not be used after the asset is gone.
const engine::InputControlScheme& Orvik_InputActions::scheme(int& index, std::string_view name) {
    // Gives the function something lasting to refer to when the search yields a negative index:
    // the caller gets a default-constructed scheme.
    static const engine::InputControlScheme kNone{};
    // -1 means "not looked up yet", so a search that itself returns -1 is repeated on the next
    // call, while a found index is used from then on without searching.
    if (index == -1) index = asset->FindControlSchemeIndex(name);
    return index >= 0 ? asset->controlSchemes()[static_cast<size_t>(index)] : kNone;
}

// Each scheme accessor passes its own index member; two sharing one would both return whichever
// scheme was looked up first. The string is the scheme's name, which the embedded text happens to
// spell like its binding group.
const engine::InputControlScheme& Orvik_InputActions::KeyboardMouseScheme() {
    return scheme(m_KeyboardMouseSchemeIndex, "Keyboard Mouse");
}
const engine::InputControlScheme& Orvik_InputActions::GamepadScheme() {
    return scheme(m_GamepadSchemeIndex, "Gamepad");
}
const engine::InputControlScheme& Orvik_InputActions::G920Scheme() {
    return scheme(m_G920SchemeIndex, "G920");
}
// The constructors look up the needed maps and actions but not the schemes, so an unknown scheme
// name first shows here, as the default scheme.
const engine::InputControlScheme& Orvik_InputActions::OculusQuestScheme() {
    return scheme(m_OculusQuestSchemeIndex, "Oculus Quest");
}

// ---------------------------------------------------------------------------------------- Vehicle

Orvik_InputActions::VehicleActions::VehicleActions(Orvik_InputActions& wrapper)
    : map_(&RequireMap(*wrapper.asset, "Vehicle")) {
    // Fills actions_ in table order, which is what makes the fixed indices in the header valid.
    // RequireAction throws on the first absent name, so a fully built object holds 24 non-null
    // pointers and neither the accessors nor Attach test for null.
    for (const char* name : kVehicleNames) actions_.push_back(RequireAction(*map_, name));
}

// Detaches the remaining receivers; AddCallbacks ignores the null that SetCallbacks hands on, so
// nothing takes their place. The receivers themselves are not deleted, as this structure does not
// own them.
Orvik_InputActions::VehicleActions::~VehicleActions() {
    SetCallbacks(nullptr);
}

// Keeps a receiver at most once in receivers_, which RemoveCallbacks depends on. Attaching does
// not enable the map; that takes a separate call to Enable().
void Orvik_InputActions::VehicleActions::AddCallbacks(IVehicleActions* instance) {
    if (!instance) return;
    // A second Attach for the same object would add another 72 connections and run its operations
    // twice per event, so a known receiver is left as it is.
    for (const Receiver& r : receivers_)
        if (r.instance == instance) return;
    receivers_.push_back({instance, Attach(instance, actions_, kVehicleOps)});
}

// Compares by address. A null or unknown pointer matches no entry and the call ends without
// effect, so removing a receiver twice does nothing the second time.
void Orvik_InputActions::VehicleActions::RemoveCallbacks(IVehicleActions* instance) {
    for (size_t i = 0; i < receivers_.size(); ++i)
        if (receivers_[i].instance == instance) {
            // Has to come before the erase, which destroys the connection list needed here.
            Detach(actions_, receivers_[i].connections);
            // Erasing shifts the later entries down, so the loop must not go on with this i.
            // Returning at once is enough, since AddCallbacks lets no second entry for the same
            // receiver in.
            receivers_.erase(receivers_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Makes the given receiver the sole one. The loop ends because RemoveCallbacks finds and erases
// the front entry, shortening the list by one per pass. With A and B attached, SetCallbacks(B)
// removes both and then attaches B again with fresh connections.
void Orvik_InputActions::VehicleActions::SetCallbacks(IVehicleActions* instance) {
    while (!receivers_.empty()) RemoveCallbacks(receivers_.front().instance);
    AddCallbacks(instance);
}

// ---------------------------------------------------------------------------------------- Camera

Orvik_InputActions::CameraActions::CameraActions(Orvik_InputActions& wrapper)
    : map_(&RequireMap(*wrapper.asset, "Camera")) {
    // Vehicle is already complete here, since members are built in order of declaration. An
    // exception from this lookup therefore destroys Vehicle and then the asset before it reaches
    // the code creating the object.
    for (const char* name : kCameraNames) actions_.push_back(RequireAction(*map_, name));
}

// Runs between the destructors of Optional and Vehicle and lets go of camera receivers that were
// not removed by hand.
Orvik_InputActions::CameraActions::~CameraActions() {
    SetCallbacks(nullptr);
}

// Receivers are kept per map. An object that implements both IVehicleActions and ICameraActions
// has to be added to each structure separately.
void Orvik_InputActions::CameraActions::AddCallbacks(ICameraActions* instance) {
    if (!instance) return;
    for (const Receiver& r : receivers_)
        if (r.instance == instance) return;
    receivers_.push_back({instance, Attach(instance, actions_, kCameraOps)});
}

// Affects the camera callbacks alone: an object also attached to another map stays attached there
// until it is removed from that structure as well.
void Orvik_InputActions::CameraActions::RemoveCallbacks(ICameraActions* instance) {
    for (size_t i = 0; i < receivers_.size(); ++i)
        if (receivers_[i].instance == instance) {
            Detach(actions_, receivers_[i].connections);
            receivers_.erase(receivers_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// AddCallbacks leaves earlier receivers attached, whereas this replaces them. Passing null empties
// the list in one call.
void Orvik_InputActions::CameraActions::SetCallbacks(ICameraActions* instance) {
    while (!receivers_.empty()) RemoveCallbacks(receivers_.front().instance);
    // Must follow the loop; attached before it, the new receiver would be removed along with the
    // old ones.
    AddCallbacks(instance);
}

// ---------------------------------------------------------------------------------------- Optional

Orvik_InputActions::OptionalActions::OptionalActions(Orvik_InputActions& wrapper)
    : map_(&RequireMap(*wrapper.asset, "Optional")) {
    // Makes this map compulsory despite its name: if the definition lacks one of the three
    // actions, the whole Orvik_InputActions object fails to construct.
    for (const char* name : kOptionalNames) actions_.push_back(RequireAction(*map_, name));
}

// Optional is declared last, so this is the first accessor destructor to run, right after the body
// of the wrapper's destructor.
Orvik_InputActions::OptionalActions::~OptionalActions() {
    SetCallbacks(nullptr);
}

void Orvik_InputActions::OptionalActions::AddCallbacks(IOptionalActions* instance) {
    // Returning on null lets SetCallbacks(nullptr), and through it the destructor, use this path
    // without a test of their own.
    if (!instance) return;
    for (const Receiver& r : receivers_)
        if (r.instance == instance) return;
    // Attach pairs actions_ and kOptionalOps by index, so events of actions_[1], "Record", reach
    // OnRecord.
    receivers_.push_back({instance, Attach(instance, actions_, kOptionalOps)});
}

// Removing the last receiver does not disable the map; its enabled state changes only through
// separate calls.
void Orvik_InputActions::OptionalActions::RemoveCallbacks(IOptionalActions* instance) {
    for (size_t i = 0; i < receivers_.size(); ++i)
        if (receivers_[i].instance == instance) {
            // The record still holds its 9 connections at this point; those of "Replay", index 2,
            // are at 6, 7 and 8.
            Detach(actions_, receivers_[i].connections);
            receivers_.erase(receivers_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// RemoveCallbacks receives the pointer by value, so erasing the record it was read from does not
// disturb the call.
void Orvik_InputActions::OptionalActions::SetCallbacks(IOptionalActions* instance) {
    while (!receivers_.empty()) RemoveCallbacks(receivers_.front().instance);
    AddCallbacks(instance);
}
