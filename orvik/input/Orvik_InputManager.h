#pragma once
// The input manager: reads the player's devices through the action set (Orvik_InputActions) into
// one shared Orvik_Inputs record every frame, and turns every discrete driver command into an
// event of the hub (Orvik_Events). With the on-screen controls switched on in the settings it takes
// the continuous values from the mobile controls' record instead and reads no device.
//
// A self-creating singleton; a second manager placed in a scene destroys its own object when
// created and does nothing meanwhile (no handlers, no reading), so commands are never doubled.
//
// If the world has no engine::InputSystem when the manager is created, the manager adds one of
// its own (polling SDL's queue itself) and removes it when destroyed.
//
// Log lines: "Orvik: Failed to initialize InputActions: <message>" when the definition cannot be
// built (retried every frame, the record zeroed meanwhile) and "Orvik: Error reading input
// values: <message>" when a read fails.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/foundation/Orvik_Singleton.h"
#include "orvik/input/Orvik_InputActions.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class InputSystem;
template <class T> class Fields;
} // namespace engine

class Orvik_InputManager : public Orvik_Singleton<Orvik_InputManager> {
public:
    Orvik_InputManager();
    ~Orvik_InputManager() override;
    std::string_view typeName() const override { return "Orvik_InputManager"; }

    /// The record filled every frame; shared by reference with the player vehicle.
    std::shared_ptr<Orvik_Inputs> inputs;
    /// The action set; empty until initialization succeeds. Owned and disposed here.
    std::unique_ptr<Orvik_InputActions> inputActions;
    /// Set by the mobile controls while tilt steering is in use. Not read here.
    bool gyroUsed = false;
    /// The camera orbit of the last frame when a gamepad drove it, else zero.
    engine::Vector2 GamepadOrbit() const { return m_GamepadOrbit; }
    void SetGamepadOrbit(const engine::Vector2& orbit) { m_GamepadOrbit = orbit; }
    /// True while the handlers are attached to the command actions.
    bool eventsSubscribed = false;
    /// Guards creation of the action set and subscription.
    std::mutex inputLock;

    /// Where the mobile controls publish their record (Orvik_MobileButtons.mobileInputs). Until
    /// they install a source of their own it yields a static record that stays zero; a source
    /// yielding null means "no mobile controls present" (the record then keeps its values).
    using MobileInputsSource = std::function<const Orvik_Inputs*()>;
    static void SetMobileInputsSource(MobileInputsSource source);
    static const Orvik_Inputs* MobileInputs();

    /// Text parsed instead of the embedded definition while set (diagnostics and tests); reset by
    /// the start-up hooks.
    static std::optional<std::string> definitionOverride;

    // Handlers of the command actions; each ignores its context.
    void StartStopEngine_performed(const engine::InputCallbackContext&);
    void LowBeamLights_performed(const engine::InputCallbackContext&);
    void HighBeamLights_performed(const engine::InputCallbackContext&);
    void ChangeCamera_performed(const engine::InputCallbackContext&);
    void IndicatorLeft_performed(const engine::InputCallbackContext&);
    void IndicatorRight_performed(const engine::InputCallbackContext&);
    void IndicatorHazard_performed(const engine::InputCallbackContext&);
    void InteriorLights_performed(const engine::InputCallbackContext&);
    void GearShiftUp_performed(const engine::InputCallbackContext&);
    void GearShiftDown_performed(const engine::InputCallbackContext&);
    void NGear_performed(const engine::InputCallbackContext&);
    void NGear_canceled(const engine::InputCallbackContext&);
    void SlowMotion_performed(const engine::InputCallbackContext&);
    void SlowMotion_canceled(const engine::InputCallbackContext&);
    void Record_performed(const engine::InputCallbackContext&);
    void Replay_performed(const engine::InputCallbackContext&);
    void LookBack_performed(const engine::InputCallbackContext&);
    void LookBack_canceled(const engine::InputCallbackContext&);
    void TrailerDetach_performed(const engine::InputCallbackContext&);

    static void Describe(engine::Fields<Orvik_InputManager>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    void InitializeInputActions();
    void SubscribeToEvents();
    void UnsubscribeFromEvents();
    void GetInputs();
    void ResetInputs();

    engine::Vector2 m_GamepadOrbit{};
    bool duplicate_ = false; ///< a second manager: destroys itself, acts on nothing
    std::vector<std::pair<engine::Signal<const engine::InputCallbackContext&>*, engine::Connection>>
        handlers_;
    std::unique_ptr<engine::InputSystem> ownedInputSystem_;
};

/// Registers the input package's component types by name (the input manager and the mobile
/// controls: Orvik_MobileButtons, Orvik_UI_Controller, Orvik_UI_SteeringWheelController,
/// Orvik_UI_Joystick).
void Orvik_RegisterInputTypes();
