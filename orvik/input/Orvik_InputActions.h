#pragma once
// The framework's action set: the "Vehicle", "Camera" and "Optional" maps with every action,
// binding, composite, processor, interaction and the four control schemes, compiled in as text
// (EmbeddedDefinition, format in engine/input/README.md) and parsed on construction.
//
// One accessor structure per map gives each action by a property named after it with blanks and
// slashes dropped and a leading digit prefixed by '_' ("Start/Stop Engine" → StartStopEngine,
// "1stGear" → _1stGear). One callback interface per map has an On<Action> operation per action;
// AddCallbacks attaches a receiver to the started, performed and canceled callbacks of every
// action of the map.
#include "engine/input/InputActions.h"

#include <memory>
#include <string_view>
#include <vector>

class Orvik_InputActions {
public:
    using Context = engine::InputCallbackContext;

    /// The definition compiled into the program (name "Orvik_InputActions", version 1).
    static std::string_view EmbeddedDefinition();

    /// Parses the embedded definition. Throws engine::InputActionsError when it (or `definition`)
    /// is malformed or lacks a map or action the accessors need.
    Orvik_InputActions();
    explicit Orvik_InputActions(std::string_view definition);
    ~Orvik_InputActions();
    Orvik_InputActions(const Orvik_InputActions&) = delete;
    Orvik_InputActions& operator=(const Orvik_InputActions&) = delete;

    std::unique_ptr<engine::InputActionAsset> asset;

    // --- forwarded to the asset ---
    std::optional<engine::InputActionAsset::BindingMask>& bindingMask() { return asset->bindingMask; }
    std::optional<std::vector<engine::InputDevice*>>& devices() { return asset->devices; }
    const std::vector<engine::InputControlScheme>& controlSchemes() const { return asset->controlSchemes(); }
    /// Every binding of every map, in order.
    std::vector<engine::InputBinding> bindings() const;
    bool Contains(const engine::InputAction* action) const { return asset->Contains(action); }
    engine::InputAction* FindAction(std::string_view nameOrPath) const {
        return asset->FindAction(nameOrPath);
    }
    int FindBinding(const engine::InputActionAsset::BindingMask& mask, engine::InputAction** action) const {
        return asset->FindBinding(mask, action);
    }
    /// Enumeration: every action of every map.
    std::vector<engine::InputAction*> actions() const { return asset->allActions(); }
    void Enable() { asset->Enable(); }
    void Disable() { asset->Disable(); }
    bool enabled() const { return asset->enabled(); }
    void Dispose() { asset->Dispose(); }

    // --- control schemes (index looked up by name on first use, -1 before) ---
    const engine::InputControlScheme& KeyboardMouseScheme();
    const engine::InputControlScheme& GamepadScheme();
    const engine::InputControlScheme& G920Scheme();
    const engine::InputControlScheme& OculusQuestScheme();

    class IVehicleActions {
    public:
        virtual ~IVehicleActions() = default;
        virtual void OnThrottle(const Context& context) = 0;
        virtual void OnBrake(const Context& context) = 0;
        virtual void OnSteering(const Context& context) = 0;
        virtual void OnHandbrake(const Context& context) = 0;
        virtual void OnStartStopEngine(const Context& context) = 0;
        virtual void OnLowBeamLights(const Context& context) = 0;
        virtual void OnInteriorLights(const Context& context) = 0;
        virtual void OnHighBeamLights(const Context& context) = 0;
        virtual void OnIndicatorRight(const Context& context) = 0;
        virtual void OnIndicatorLeft(const Context& context) = 0;
        virtual void OnIndicatorHazard(const Context& context) = 0;
        virtual void OnGearShiftUp(const Context& context) = 0;
        virtual void OnGearShiftDown(const Context& context) = 0;
        virtual void OnNOS(const Context& context) = 0;
        virtual void OnTrailerDetach(const Context& context) = 0;
        virtual void OnNGear(const Context& context) = 0;
        virtual void On_1stGear(const Context& context) = 0;
        virtual void On_2ndGear(const Context& context) = 0;
        virtual void On_3rdGear(const Context& context) = 0;
        virtual void On_4thGear(const Context& context) = 0;
        virtual void On_5thGear(const Context& context) = 0;
        virtual void On_6thGear(const Context& context) = 0;
        virtual void OnRGear(const Context& context) = 0;
        virtual void OnClutch(const Context& context) = 0;
    };

    class VehicleActions {
    public:
        explicit VehicleActions(Orvik_InputActions& wrapper);
        ~VehicleActions();
        engine::InputAction* Throttle() const { return actions_[0]; }         ///< "Throttle"
        engine::InputAction* Brake() const { return actions_[1]; }            ///< "Brake"
        engine::InputAction* Steering() const { return actions_[2]; }         ///< "Steering"
        engine::InputAction* Handbrake() const { return actions_[3]; }        ///< "Handbrake"
        engine::InputAction* StartStopEngine() const { return actions_[4]; }  ///< "Start/Stop Engine"
        engine::InputAction* LowBeamLights() const { return actions_[5]; }    ///< "Low Beam Lights"
        engine::InputAction* InteriorLights() const { return actions_[6]; }   ///< "Interior Lights"
        engine::InputAction* HighBeamLights() const { return actions_[7]; }   ///< "High Beam Lights"
        engine::InputAction* IndicatorRight() const { return actions_[8]; }   ///< "Indicator Right"
        engine::InputAction* IndicatorLeft() const { return actions_[9]; }    ///< "Indicator Left"
        engine::InputAction* IndicatorHazard() const { return actions_[10]; } ///< "Indicator Hazard"
        engine::InputAction* GearShiftUp() const { return actions_[11]; }     ///< "Gear Shift Up"
        engine::InputAction* GearShiftDown() const { return actions_[12]; }   ///< "Gear Shift Down"
        engine::InputAction* NOS() const { return actions_[13]; }             ///< "NOS"
        engine::InputAction* TrailerDetach() const { return actions_[14]; }   ///< "Trailer Detach"
        engine::InputAction* NGear() const { return actions_[15]; }           ///< "N Gear"
        engine::InputAction* _1stGear() const { return actions_[16]; }        ///< "1stGear"
        engine::InputAction* _2ndGear() const { return actions_[17]; }        ///< "2ndGear"
        engine::InputAction* _3rdGear() const { return actions_[18]; }        ///< "3rdGear"
        engine::InputAction* _4thGear() const { return actions_[19]; }        ///< "4thGear"
        engine::InputAction* _5thGear() const { return actions_[20]; }        ///< "5thGear"
        engine::InputAction* _6thGear() const { return actions_[21]; }        ///< "6thGear"
        engine::InputAction* RGear() const { return actions_[22]; }           ///< "RGear"
        engine::InputAction* Clutch() const { return actions_[23]; }          ///< "Clutch"
        engine::InputActionMap* Get() const { return map_; }
        void Enable() { map_->Enable(); }
        void Disable() { map_->Disable(); }
        bool enabled() const { return map_->enabled(); }
        /// Attaches a receiver (ignored when null or already attached).
        void AddCallbacks(IVehicleActions* instance);
        void RemoveCallbacks(IVehicleActions* instance);
        /// Detaches every receiver, then attaches `instance` (if any).
        void SetCallbacks(IVehicleActions* instance);

    private:
        struct Receiver {
            IVehicleActions* instance;
            std::vector<engine::Connection> connections; ///< started, performed, canceled per action
        };
        engine::InputActionMap* map_ = nullptr;
        std::vector<engine::InputAction*> actions_;
        std::vector<Receiver> receivers_;
    };

    class ICameraActions {
    public:
        virtual ~ICameraActions() = default;
        virtual void OnOrbit(const Context& context) = 0;
        virtual void OnChangeCamera(const Context& context) = 0;
        virtual void OnLookBack(const Context& context) = 0;
        virtual void OnZoom(const Context& context) = 0;
    };

    class CameraActions {
    public:
        explicit CameraActions(Orvik_InputActions& wrapper);
        ~CameraActions();
        engine::InputAction* Orbit() const { return actions_[0]; }        ///< "Orbit"
        engine::InputAction* ChangeCamera() const { return actions_[1]; } ///< "Change Camera"
        engine::InputAction* LookBack() const { return actions_[2]; }     ///< "Look Back"
        engine::InputAction* Zoom() const { return actions_[3]; }         ///< "Zoom"
        engine::InputActionMap* Get() const { return map_; }
        void Enable() { map_->Enable(); }
        void Disable() { map_->Disable(); }
        bool enabled() const { return map_->enabled(); }
        /// Attaches a receiver (ignored when null or already attached).
        void AddCallbacks(ICameraActions* instance);
        void RemoveCallbacks(ICameraActions* instance);
        /// Detaches every receiver, then attaches `instance` (if any).
        void SetCallbacks(ICameraActions* instance);

    private:
        struct Receiver {
            ICameraActions* instance;
            std::vector<engine::Connection> connections; ///< started, performed, canceled per action
        };
        engine::InputActionMap* map_ = nullptr;
        std::vector<engine::InputAction*> actions_;
        std::vector<Receiver> receivers_;
    };

    class IOptionalActions {
    public:
        virtual ~IOptionalActions() = default;
        virtual void OnSlowMotion(const Context& context) = 0;
        virtual void OnRecord(const Context& context) = 0;
        virtual void OnReplay(const Context& context) = 0;
    };

    class OptionalActions {
    public:
        explicit OptionalActions(Orvik_InputActions& wrapper);
        ~OptionalActions();
        engine::InputAction* SlowMotion() const { return actions_[0]; } ///< "Slow Motion"
        engine::InputAction* Record() const { return actions_[1]; }     ///< "Record"
        engine::InputAction* Replay() const { return actions_[2]; }     ///< "Replay"
        engine::InputActionMap* Get() const { return map_; }
        void Enable() { map_->Enable(); }
        void Disable() { map_->Disable(); }
        bool enabled() const { return map_->enabled(); }
        /// Attaches a receiver (ignored when null or already attached).
        void AddCallbacks(IOptionalActions* instance);
        void RemoveCallbacks(IOptionalActions* instance);
        /// Detaches every receiver, then attaches `instance` (if any).
        void SetCallbacks(IOptionalActions* instance);

    private:
        struct Receiver {
            IOptionalActions* instance;
            std::vector<engine::Connection> connections; ///< started, performed, canceled per action
        };
        engine::InputActionMap* map_ = nullptr;
        std::vector<engine::InputAction*> actions_;
        std::vector<Receiver> receivers_;
    };

    VehicleActions Vehicle{*this};
    CameraActions Camera{*this};
    OptionalActions Optional{*this};

private:
    const engine::InputControlScheme& scheme(int& index, std::string_view name);
    int m_KeyboardMouseSchemeIndex = -1;
    int m_GamepadSchemeIndex = -1;
    int m_G920SchemeIndex = -1;
    int m_OculusQuestSchemeIndex = -1;
};
