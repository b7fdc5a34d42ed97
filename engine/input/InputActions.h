#pragma once
// Action maps parsed from JSON text: an asset holds maps, a map holds actions and their bindings,
// bindings name device controls by path. The text format is described in engine/input/README.md.
//
//   auto asset = engine::InputActionAsset::FromJson(text);  // throws InputActionsError when malformed
//   engine::InputAction* throttle = asset->FindAction("Vehicle/Throttle");
//   throttle->performed.Connect([](const engine::InputCallbackContext& c) { … });
//   asset->Enable();
//   float t = throttle->ReadFloat();
//
// Reading. ReadFloat/ReadVector2 evaluate the bindings now against the current input system's
// devices. Each binding that takes part yields one value after its own processors, then the
// action's processors; a binding takes part while at least one of its controls is off its rest
// value (a composite: any of its parts). Merge rule for several bindings at once: the value of
// largest magnitude wins (|v| for axes and buttons, the length for vectors); on a tie the binding
// listed first wins. With no binding taking part the action reads 0. activeControl() is the
// control of the winning binding (for a composite, its most actuated part).
//
// Callbacks. Actions are re-evaluated after every change of a control (see InputSystem):
//   value action      performed when a binding starts taking part and on every change of the value
//                     while one does; canceled when none does any more. With the initial-state
//                     check on, enabling it while a control is already moved performs at once.
//   button action     performed when the magnitude reaches the press point (0.5), canceled when it
//                     falls below the release point (0.375). A control held while the action is
//                     enabled first has to be released.
//   Press interaction the same thresholds (pressPoint parameter, default 0.5; release at 75 % of it);
//                     behavior=0 press only: performed on press, canceled on release;
//                     behavior=1 release only: started on press, performed on release;
//                     behavior=2 press and release: performed on both.
// Disabling an action that is started or performed cancels it first. A callback may free the whole
// asset (a menu closing its map): the action stops there and nothing of the asset is read again.
//
// Errors. A malformed definition raises InputActionsError whose message names the map, the action
// and the binding ("map 'Vehicle', action 'Brake', binding 3 '<Keyboard>/s': unknown processor
// 'Scal'"). Nothing else in this header throws.
#include "engine/core/Signal.h"
#include "engine/input/InputDevice.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;

class InputActionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class InputActionType { Value, Button };
enum class InputActionControl { Axis, Vector2, Button };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

/// What a callback receives: the action, the phase it entered and the control behind it.
struct InputCallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    InputControl* control = nullptr; ///< null when no control drives the action any more
    float ReadFloat() const;
    Vector2 ReadVector2() const;
};

/// One parsed "Name(param=value,…)" entry of a processor or interaction list.
struct InputNamedParams {
    std::string name;
    std::vector<std::pair<std::string, float>> params; ///< true/false as 1/0
    float get(std::string_view param, float fallback) const;
};

/// One binding as written (the flat list: a composite is followed by its parts).
struct InputBinding {
    std::string name;       ///< composite or binding name ("wasd")
    std::string path;       ///< control path; the composite text ("1DAxis(minValue=0)") for composites
    std::string groups;     ///< ';'-separated binding groups
    std::string action;     ///< name of the action it drives
    std::string processors; ///< as written
    std::string interactions;
    std::string part; ///< composite part name ("positive"), empty otherwise
    bool isComposite = false;
    bool isPartOfComposite = false;
    /// True when `group` is one of its groups (case-insensitive).
    bool InGroup(std::string_view group) const;
};

struct InputControlScheme {
    struct Requirement {
        std::string path; ///< "<Keyboard>"
        bool optional = false;
    };
    std::string name;
    std::string bindingGroup;
    std::vector<Requirement> devices;
};

class InputAction {
public:
    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    InputActionControl expectedControlType() const { return control_; }
    const std::string& processors() const { return processorsText_; }
    const std::string& interactions() const { return interactionsText_; }
    bool initialStateCheck() const { return initialStateCheck_; }
    InputActionMap& actionMap() const { return *map_; }

    Signal<const InputCallbackContext&> started;
    Signal<const InputCallbackContext&> performed;
    Signal<const InputCallbackContext&> canceled;

    void Enable();
    void Disable();
    bool enabled() const { return enabled_; }
    InputActionPhase phase() const { return enabled_ ? phase_ : InputActionPhase::Disabled; }

    /// The merged value now (0 while disabled).
    float ReadFloat() const;
    Vector2 ReadVector2() const;
    /// The control that drives the action now, or null.
    InputControl* activeControl() const;
    /// Magnitude of the merged value now (0 while disabled).
    float magnitude() const;
    /// Indices into the map's flat binding list of this action's bindings (composites and parts).
    const std::vector<int>& bindingIndices() const { return bindingIndices_; }

private:
    friend class InputActionMap;
    friend class InputActionAsset;
    friend struct InputActionsParser;
    struct Eval {
        bool engaged = false;
        Vector2 value;
        float magnitude = 0;
        InputControl* control = nullptr;
    };
    Eval evaluate() const;
    void update(); ///< runs the phase machine against a fresh evaluation
    /// Raises the phase's signal; false when a callback freed the asset (touch nothing then).
    bool fire(InputActionPhase phase, const Eval& e);

    std::string name_;
    InputActionType type_ = InputActionType::Value;
    InputActionControl control_ = InputActionControl::Axis;
    std::string processorsText_, interactionsText_;
    std::vector<InputNamedParams> processorList_;
    std::optional<InputNamedParams> interaction_;
    bool initialStateCheck_ = false;
    InputActionMap* map_ = nullptr;
    std::vector<int> bindingIndices_;

    bool enabled_ = false;
    InputActionPhase phase_ = InputActionPhase::Waiting;
    bool held_ = false;        ///< above the press point (button and press behaviour)
    bool mustRelease_ = false; ///< was held when enabled: ignore until released
    Vector2 lastValue_;
};

class InputActionMap {
public:
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
    const std::vector<InputBinding>& bindings() const { return bindings_; }
    InputActionAsset& asset() const { return *asset_; }
    /// The action with this name (case-insensitive), or null.
    InputAction* FindAction(std::string_view name) const;
    void Enable();
    void Disable();
    /// True while every action of the map is enabled (and it has at least one).
    bool enabled() const;

private:
    friend class InputAction;
    friend class InputActionAsset;
    friend struct InputActionsParser;
    std::string name_;
    std::vector<std::unique_ptr<InputAction>> actions_;
    std::vector<InputBinding> bindings_;
    // Parsed forms of bindings_, same indices.
    struct ParsedBinding {
        std::string layout, usage; ///< "<Layout>{Usage}" of the path
        std::string control;       ///< the rest of the path ("leftStick/x")
        std::vector<InputNamedParams> processors;
        std::optional<InputNamedParams> interaction;
        std::optional<InputNamedParams> composite; ///< composites: the composite and its parameters
        int compositeIndex = -1;                   ///< parts: index of their composite
        // resolution cache
        uint64_t generation = 0;
        std::vector<InputControl*> controls;
    };
    std::vector<ParsedBinding> parsed_;
    InputActionAsset* asset_ = nullptr;
};

class InputActionAsset {
public:
    /// Parses a definition; throws InputActionsError naming the map, action and binding at fault.
    static std::unique_ptr<InputActionAsset> FromJson(std::string_view text);
    ~InputActionAsset();
    InputActionAsset(const InputActionAsset&) = delete;
    InputActionAsset& operator=(const InputActionAsset&) = delete;

    const std::string& name() const { return name_; }
    int version() const { return version_; }
    const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
    const std::vector<InputControlScheme>& controlSchemes() const { return schemes_; }
    /// The map with this name (case-insensitive), or null.
    InputActionMap* FindActionMap(std::string_view name) const;
    /// "Map/Action" or a bare action name (first match over the maps), or null.
    InputAction* FindAction(std::string_view nameOrPath) const;
    /// Index of the control scheme with this name, -1 when there is none.
    int FindControlSchemeIndex(std::string_view name) const;
    /// The first binding (over all maps) whose path equals `mask.path` (if given) and which lies
    /// in `mask.groups` (if given); -1 when none. `action` receives its action.
    struct BindingMask {
        std::string path;
        std::string groups;
    };
    int FindBinding(const BindingMask& mask, InputAction** action) const;
    bool Contains(const InputAction* action) const;
    /// Every action of every map, in order.
    std::vector<InputAction*> allActions() const;

    /// Only bindings in this group take part (composites themselves always do). Empty: all.
    std::optional<BindingMask> bindingMask;
    /// Only these devices are bound. Empty: every device of the input system.
    std::optional<std::vector<InputDevice*>> devices;

    void Enable();
    void Disable();
    /// True while every map is enabled.
    bool enabled() const;
    /// Disables everything and drops every callback; the asset does nothing afterwards.
    void Dispose();
    bool disposed() const { return disposed_; }

    /// Re-evaluates every enabled action of every live asset (the input system calls this).
    static void EvaluateAll();

private:
    friend class InputAction;
    friend class InputActionMap;
    friend struct InputActionsParser;
    InputActionAsset();
    void evaluate();

    std::string name_;
    int version_ = 0;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
    std::vector<InputControlScheme> schemes_;
    bool disposed_ = false;
    /// Expires with the asset: callbacks may free it, and the loops that fire them check this.
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

} // namespace engine
