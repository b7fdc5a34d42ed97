/*
 * Bridges the engine's input actions to the game in two ways. OnUpdate polls continuous values
 * such as throttle and steering into the shared record, while button-like commands arrive through
 * signal handlers that forward them to Orvik_Events. Both depend on InitializeInputActions, which
 * builds the action set and attaches the handlers; it runs from OnEnable and again from GetInputs
 * while the set is missing or disabled. OnDisable detaches the handlers but keeps the set, and
 * OnDestroy disposes of it.
 */
#include "orvik/input/Orvik_InputManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/input/InputSystem.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_MobileButtons.h"
#include "orvik/input/Orvik_UI_Controller.h"
#include "orvik/input/Orvik_UI_Joystick.h"
#include "orvik/input/Orvik_UI_SteeringWheelController.h"

#include <exception>

namespace {

// A function-local static is built on the first call, so a start-up hook in another source file
// can install its source without depending on the order in which globals are initialized.
Orvik_InputManager::MobileInputsSource& MobileSource() {
    static Orvik_InputManager::MobileInputsSource source;
    return source;
}

// Stands in for the mobile controls' record until they exist: always zero.
const Orvik_Inputs& ZeroMobileRecord() {
    static const Orvik_Inputs zero{};
    return zero;
}

} // namespace

std::optional<std::string> Orvik_InputManager::definitionOverride;

ORVIK_STARTUP_HOOK(Orvik_InputManager_ResetStatics) {
    Orvik_InputManager::definitionOverride.reset();
}

void Orvik_InputManager::SetMobileInputsSource(MobileInputsSource source) {
    MobileSource() = std::move(source);
}

// The pointer is borrowed for immediate reading. The mobile controls replace their record object
// when they reset, so a caller that kept the pointer could be left with a deleted record.
const Orvik_Inputs* Orvik_InputManager::MobileInputs() {
    return MobileSource() ? MobileSource()() : &ZeroMobileRecord();
}

Orvik_InputManager::Orvik_InputManager() : inputs(std::make_shared<Orvik_Inputs>()) {}

// OnDestroy empties inputActions after disposing of it, so this disposes of the set only when it
// is still held at destruction.
Orvik_InputManager::~Orvik_InputManager() {
    if (inputActions) inputActions->Dispose();
}

void Orvik_InputManager::Describe(engine::Fields<Orvik_InputManager>& f) {
    f.field("gyroUsed", &Orvik_InputManager::gyroUsed);
}

// ------------------------------------------------------------------------------------------ lifecycle

void Orvik_InputManager::OnCreate() {
    if (Instance() != this) {
        // Set before the destroy request, so that lifecycle callbacks still arriving for this
        // object return early. OnDestroy does not test the flag: a duplicate has no action set,
        // handlers or input system of its own to release there.
        duplicate_ = true;
        engine::Object::Destroy(&sceneObject());
        return;
    }
    // Devices: use the world's input system, or bring one.
    if (!world().GetSubsystem<engine::InputSystem>()) {
        // The world is handed a raw pointer while ownership stays in ownedInputSystem_, so
        // OnDestroy has to remove the subsystem before deleting it.
        ownedInputSystem_ = std::make_unique<engine::InputSystem>();
        world().AddSubsystem(ownedInputSystem_.get());
    }
    // This replaces the record made in the constructor. Code that shares the record must take the
    // pointer after this point, or it holds an object that is no longer filled.
    inputs = std::make_shared<Orvik_Inputs>();
}

void Orvik_InputManager::OnEnable() {
    if (duplicate_) return;
    InitializeInputActions();
    // A newly built set is already enabled by InitializeInputActions. This line matters on a later
    // enable, when the set survived OnDisable in a disabled state. After a failed build the
    // pointer is still null.
    if (inputActions && !inputActions->enabled()) inputActions->Enable();
}

void Orvik_InputManager::OnDisable() {
    if (duplicate_) return;
    // Handlers go first, so a signal raised while the set is being disabled no longer reaches
    // them.
    UnsubscribeFromEvents();
    m_GamepadOrbit = {};
    if (inputActions) {
        inputActions->Disable();
        inputActions->Vehicle.Disable();
        inputActions->Camera.Disable();
        inputActions->Optional.Disable();
    }
}

void Orvik_InputManager::OnDestroy() {
    Orvik_Singleton<Orvik_InputManager>::OnDestroy();
    if (inputActions) {
        inputActions->Dispose();
        inputActions.reset();
    }
    // The stored signal pointers were obtained through the set that has just been released, so the
    // list is dropped without calling Disconnect on them.
    eventsSubscribed = false;
    handlers_.clear();
    if (ownedInputSystem_) {
        world().RemoveSubsystem(ownedInputSystem_.get());
        ownedInputSystem_.reset();
    }
}

void Orvik_InputManager::OnUpdate() {
    if (duplicate_) return;
    GetInputs();
}

// While the set is disabled, any update that still runs finds enabled() false and resets the
// record, so a held pedal does not stay pressed. Resuming checks isActiveAndEnabled() so that it
// does not wake a set that OnDisable switched off.
void Orvik_InputManager::OnApplicationPause(bool paused) {
    if (duplicate_ || !inputActions) return;
    if (paused)
        inputActions->Disable();
    else if (isActiveAndEnabled())
        inputActions->Enable();
}

void Orvik_InputManager::OnApplicationFocus(bool focused) {
    if (duplicate_ || !inputActions) return;
    if (focused) {
        if (isActiveAndEnabled()) inputActions->Enable();
    } else {
        inputActions->Disable();
    }
}

// ------------------------------------------------------------------------------------ action set

void Orvik_InputManager::InitializeInputActions() {
    // The mutex is not recursive and stays held during SubscribeToEvents, so that method must not
    // lock it again. Repeated calls are harmless to state: an existing set is not rebuilt and
    // attached handlers are not attached twice.
    std::lock_guard<std::mutex> lock(inputLock);
    if (!inputActions) {
        try {
            // Built into a local first: if the constructor throws, inputActions stays null and the
            // next update tries again.
            auto built = definitionOverride ? std::make_unique<Orvik_InputActions>(*definitionOverride)
                                            : std::make_unique<Orvik_InputActions>();
            inputActions = std::move(built);
            inputActions->Enable();
            inputActions->Vehicle.Enable();
            inputActions->Camera.Enable();
            inputActions->Optional.Enable();
        } catch (const std::exception& e) {
            engine::LogError(std::string("Orvik: Failed to initialize InputActions: ") + e.what());
            return;
        }
    }
    // Kept outside the creation branch because a set that survived OnDisable has lost its handlers
    // and needs them attached again.
    if (!eventsSubscribed) SubscribeToEvents();
}

void Orvik_InputManager::SubscribeToEvents() {
    if (!inputActions || eventsSubscribed) return;
    using Handler = void (Orvik_InputManager::*)(const engine::InputCallbackContext&);
    // Each connection is stored with its signal, because Disconnect must be called on the signal
    // that issued it. The lambda captures this, so a connection must not outlive the manager.
    auto attach = [this](engine::Signal<const engine::InputCallbackContext&>& signal, Handler handler) {
        handlers_.emplace_back(
            &signal,
            signal.Connect([this, handler](const engine::InputCallbackContext& c) { (this->*handler)(c); }));
    };
    auto& v = inputActions->Vehicle;
    auto& c = inputActions->Camera;
    auto& o = inputActions->Optional;
    attach(v.StartStopEngine()->performed, &Orvik_InputManager::StartStopEngine_performed);
    attach(v.LowBeamLights()->performed, &Orvik_InputManager::LowBeamLights_performed);
    attach(v.HighBeamLights()->performed, &Orvik_InputManager::HighBeamLights_performed);
    attach(c.ChangeCamera()->performed, &Orvik_InputManager::ChangeCamera_performed);
    attach(v.IndicatorLeft()->performed, &Orvik_InputManager::IndicatorLeft_performed);
    attach(v.IndicatorRight()->performed, &Orvik_InputManager::IndicatorRight_performed);
    attach(v.IndicatorHazard()->performed, &Orvik_InputManager::IndicatorHazard_performed);
    attach(v.InteriorLights()->performed, &Orvik_InputManager::InteriorLights_performed);
    attach(v.GearShiftUp()->performed, &Orvik_InputManager::GearShiftUp_performed);
    attach(v.GearShiftDown()->performed, &Orvik_InputManager::GearShiftDown_performed);
    attach(v.NGear()->performed, &Orvik_InputManager::NGear_performed);
    // NGear, SlowMotion and LookBack need both signals. With performed alone, listeners would
    // receive true and never the matching false.
    attach(v.NGear()->canceled, &Orvik_InputManager::NGear_canceled);
    attach(o.SlowMotion()->performed, &Orvik_InputManager::SlowMotion_performed);
    attach(o.SlowMotion()->canceled, &Orvik_InputManager::SlowMotion_canceled);
    attach(o.Record()->performed, &Orvik_InputManager::Record_performed);
    attach(o.Replay()->performed, &Orvik_InputManager::Replay_performed);
    attach(c.LookBack()->performed, &Orvik_InputManager::LookBack_performed);
    attach(c.LookBack()->canceled, &Orvik_InputManager::LookBack_canceled);
    attach(v.TrailerDetach()->performed, &Orvik_InputManager::TrailerDetach_performed);
    eventsSubscribed = true;
}

void Orvik_InputManager::UnsubscribeFromEvents() {
    if (!inputActions || !eventsSubscribed) return;
    for (auto& [signal, connection] : handlers_) signal->Disconnect(connection);
    handlers_.clear();
    eventsSubscribed = false;
}

// ---------------------------------------------------------------------------------------- reading

void Orvik_InputManager::GetInputs() {
    if (!inputActions || !inputActions->enabled()) {
        // The record is reset before the retry and the method then returns, so even a successful
        // build delivers its first values on the next update.
        ResetInputs();
        InitializeInputActions();
        return;
    }
    const Orvik_Settings* settings = Settings();
    if (settings && settings->mobileControllerEnabled) {
        m_GamepadOrbit = {};
        // Values are copied field by field, so holders of the shared record keep seeing the same
        // object. Fields not listed here, such as clutchInput and scroll, keep their current
        // values. The action set stays enabled in this mode, so attached command handlers can
        // still fire.
        if (const Orvik_Inputs* mobile = MobileInputs()) {
            inputs->throttleInput = mobile->throttleInput;
            inputs->brakeInput = mobile->brakeInput;
            inputs->steerInput = mobile->steerInput;
            inputs->handbrakeInput = mobile->handbrakeInput;
            inputs->boostInput = mobile->boostInput;
        }
        return;
    }
    // If a read throws, fields assigned before it hold new values and the later ones keep those of
    // the previous frame.
    try {
        auto& v = inputActions->Vehicle;
        auto& c = inputActions->Camera;
        inputs->throttleInput = v.Throttle()->ReadFloat();
        inputs->brakeInput = v.Brake()->ReadFloat();
        inputs->steerInput = v.Steering()->ReadFloat();
        inputs->handbrakeInput = v.Handbrake()->ReadFloat();
        inputs->boostInput = v.NOS()->ReadFloat();
        inputs->clutchInput = v.Clutch()->ReadFloat();
        const engine::Vector2 orbit = c.Orbit()->ReadVector2();
        inputs->orbitX = orbit.x;
        inputs->orbitY = orbit.y;
        inputs->scroll = c.Zoom()->ReadVector2();
        // The device behind the orbit decides whether it counts as gamepad orbit. An orbit of
        // (0.5, -0.2) from a gamepad reaches both the record and m_GamepadOrbit; the same orbit
        // from another device reaches the record, while m_GamepadOrbit becomes zero.
        const engine::InputControl* driver = c.Orbit()->activeControl();
        m_GamepadOrbit =
            driver && driver->device().kind() == engine::DeviceKind::Gamepad ? orbit : engine::Vector2{};
    } catch (const std::exception& e) {
        engine::LogError(std::string("Orvik: Error reading input values: ") + e.what());
    }
}

// An existing record is overwritten in place rather than replaced, so everyone sharing it sees the
// reset. A new one is made only when the pointer is null.
void Orvik_InputManager::ResetInputs() {
    m_GamepadOrbit = {};
    if (!inputs) {
        inputs = std::make_shared<Orvik_Inputs>();
        return;
    }
    *inputs = Orvik_Inputs{};
}

// --------------------------------------------------------------------------------------- handlers

void Orvik_InputManager::StartStopEngine_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnStartStopEngine();
}
void Orvik_InputManager::LowBeamLights_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnLowBeamHeadlights();
}
void Orvik_InputManager::HighBeamLights_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnHighBeamHeadlights();
}
void Orvik_InputManager::ChangeCamera_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnChangeCamera();
}
void Orvik_InputManager::IndicatorLeft_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnIndicatorLeft();
}
void Orvik_InputManager::IndicatorRight_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnIndicatorRight();
}
void Orvik_InputManager::IndicatorHazard_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnIndicatorHazard();
}
void Orvik_InputManager::InteriorLights_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnInteriorlights();
}
void Orvik_InputManager::GearShiftUp_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnGearShiftUp();
}
void Orvik_InputManager::GearShiftDown_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnGearShiftDown();
}
// The flag carries the held state: true when the action is performed, false when it is canceled.
void Orvik_InputManager::NGear_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnNGear(true);
}
void Orvik_InputManager::NGear_canceled(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnNGear(false);
}
void Orvik_InputManager::SlowMotion_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnSlowMotion(true);
}
void Orvik_InputManager::SlowMotion_canceled(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnSlowMotion(false);
}
void Orvik_InputManager::Record_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnRecord();
}
void Orvik_InputManager::Replay_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnReplay();
}
void Orvik_InputManager::LookBack_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnLookBack(true);
}
void Orvik_InputManager::LookBack_canceled(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnLookBack(false);
}
void Orvik_InputManager::TrailerDetach_performed(const engine::InputCallbackContext&) {
    Orvik_Events::Event_OnTrailerDetach();
}

// ---------------------------------------------------------------------------------- registration

ORVIK_REGISTER_COMPONENT(Orvik_InputManager)

void Orvik_RegisterInputTypes() {
    // The manager's string is the one its typeName() returns, so a rename has to change both.
    engine::RegisterComponent<Orvik_InputManager>("Orvik_InputManager");
    engine::RegisterComponent<Orvik_MobileButtons>("Orvik_MobileButtons");
    engine::RegisterComponent<Orvik_UI_Controller>("Orvik_UI_Controller");
    engine::RegisterComponent<Orvik_UI_SteeringWheelController>("Orvik_UI_SteeringWheelController");
    engine::RegisterComponent<Orvik_UI_Joystick>("Orvik_UI_Joystick");
}
