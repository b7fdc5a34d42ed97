/*
 * Turns the on-screen controls into five driving values and publishes them in a static record,
 * which the input manager pulls through an installed source function. Each update applies the
 * layout chosen in the settings, reads the controls, then writes the record. Visibility is part of
 * the data path, because a hidden control counts as zero. The tilt layout also moves the brake
 * button to the left button's place, so its original placement must be cached at start and
 * restored when another layout takes over.
 */
#include "orvik/input/Orvik_MobileButtons.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/input/Orvik_UI_Controller.h"
#include "orvik/input/Orvik_UI_Joystick.h"
#include "orvik/input/Orvik_UI_SteeringWheelController.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

ORVIK_REGISTER_COMPONENT(Orvik_MobileButtons)

std::shared_ptr<Orvik_Inputs> Orvik_MobileButtons::mobileInputs = std::make_shared<Orvik_Inputs>();

ORVIK_STARTUP_HOOK(Orvik_MobileButtons_ResetStatics) {
    Orvik_MobileButtons::ResetStaticInputs();
}

void Orvik_MobileButtons::Describe(engine::Fields<Orvik_MobileButtons>& f) {
    using M = Orvik_MobileButtons;
    f.field("gasButton", &M::gasButton);
    f.field("gradualGasButton", &M::gradualGasButton);
    f.field("brakeButton", &M::brakeButton);
    f.field("leftButton", &M::leftButton);
    f.field("rightButton", &M::rightButton);
    f.field("handbrakeButton", &M::handbrakeButton);
    f.field("NOSButton", &M::NOSButton);
    f.field("NOSButtonSteeringWheel", &M::NOSButtonSteeringWheel);
    f.field("useGradualThrottle", &M::useGradualThrottle);
    f.field("lastUseGradualThrottle", &M::lastUseGradualThrottle);
    f.field("steeringWheel", &M::steeringWheel);
    f.field("joystick", &M::joystick);
}

// The record is replaced, not zeroed, so a raw pointer taken from the old one must not be used
// afterwards. The source calls get() on each read and therefore follows the replacement.
void Orvik_MobileButtons::ResetStaticInputs() {
    mobileInputs = std::make_shared<Orvik_Inputs>();
    // The input manager reads whatever record is current at the time it reads.
    Orvik_InputManager::SetMobileInputsSource([] { return mobileInputs.get(); });
}

// ------------------------------------------------------------------------------------ lifecycle

void Orvik_MobileButtons::OnCreate() {
    // The lambda captures nothing because mobileInputs is static, so the installed source does not
    // depend on this component staying alive.
    Orvik_InputManager::SetMobileInputsSource([] { return mobileInputs.get(); });
}

void Orvik_MobileButtons::OnStart() {
    // Caching must come before any layout moves the brake. It also precedes CheckMobileButtons,
    // whose disable path restores the brake and does nothing until a placement is cached.
    CacheBrakeButtonLayout();
    CheckMobileButtons();
}

void Orvik_MobileButtons::OnEnable() {
    vehicleChanged_ = Orvik_Events::OnVehicleChanged.Connect([this] { CheckMobileButtons(); });
}

void Orvik_MobileButtons::OnDisable() {
    // The handler captures this, so it must not stay connected while the component is disabled or
    // gone.
    Orvik_Events::OnVehicleChanged.Disconnect(vehicleChanged_);
    vehicleChanged_ = 0;
    // No update will overwrite the record now, so a fresh one keeps the last held pedal from
    // staying pressed for the input manager.
    mobileInputs = std::make_shared<Orvik_Inputs>();
    DisableTiltSensor();
    gyroInput = 0.0f;
}

void Orvik_MobileButtons::OnUpdate() {
    const Orvik_Settings* settings = Settings();
    const bool on = settings && settings->mobileControllerEnabled;
    // CheckMobileButtons stores the new state, so this branch runs once per switch. When switching
    // off, the inputs are cleared here because the early return below skips SetMobileInputs, which
    // would leave the last values published.
    if (on != lastMobileControllerEnabled) {
        CheckMobileButtons();
        if (!on) {
            StopTiltSteering();
            ClearInputs();
        }
    }
    if (!on) return;

    // The layout is applied before the controls are read, so that GetInput sees which buttons are
    // now hidden and returns 0 for them.
    switch (settings->mobileController) {
    case Orvik_Settings::MobileController::TouchScreen:
        SetTouchScreenLayout();
        break;
    case Orvik_Settings::MobileController::Gyro:
        SetGyroLayout();
        break;
    case Orvik_Settings::MobileController::SteeringWheel:
        SetSteeringWheelLayout();
        break;
    case Orvik_Settings::MobileController::Joystick:
        SetJoystickLayout();
        break;
    }

    throttleInput = GetInput(useGradualThrottle ? gradualGasButton.get() : gasButton.get());
    brakeInput = GetInput(brakeButton.get());
    leftInput = GetInput(leftButton.get());
    rightInput = GetInput(rightButton.get());
    handbrakeInput = GetInput(handbrakeButton.get());
    // Either nitrous button gives boost; both fully pressed add up to 2 and are clamped to 1.
    // Boost then also feeds the throttle: gas 0.4 with boost 0.3 gives 0.7, and boost 1 alone
    // gives full throttle.
    boostInput = std::clamp(GetInput(NOSButton.get()) + GetInput(NOSButtonSteeringWheel.get()), 0.0f, 1.0f);
    throttleInput = std::clamp(throttleInput + boostInput, 0.0f, 1.0f);

    const Orvik_UI_SteeringWheelController* wheel = steeringWheel.get();
    // An inactive wheel or joystick may still hold its last value, so it is read only while active
    // and enabled.
    steeringWheelInput = wheel && wheel->isActiveAndEnabled() ? wheel->input : 0.0f;
    const Orvik_UI_Joystick* stick = joystick.get();
    joystickInput = stick && stick->isActiveAndEnabled() ? stick->InputHorizontal() : 0.0f;

    // Swaps the two gas buttons only when the mode changes. The newly chosen button was already
    // read above, so if it was still hidden it contributes 0 on this frame.
    if (useGradualThrottle != lastUseGradualThrottle) {
        Show(gasButton.get(), !useGradualThrottle);
        Show(gradualGasButton.get(), useGradualThrottle);
    }
    lastUseGradualThrottle = useGradualThrottle;

    SetMobileInputs();
}

// ---------------------------------------------------------------------------- showing and hiding

void Orvik_MobileButtons::Show(Orvik_UI_Controller* control, bool shown) {
    // Compares the object's own flag, not its state in the hierarchy, so a control hidden through
    // its parent is not set again every frame. A null control is ignored.
    if (control && control->sceneObject().activeSelf() != shown) control->sceneObject().SetActive(shown);
}

// canUseNos is refreshed by SetMobileInputs at the end of an update, so a change of vehicle shows
// in the button one update later.
void Orvik_MobileButtons::NitrousPerVehicle(Orvik_UI_Controller* control) {
    Show(control, canUseNos);
}

void Orvik_MobileButtons::CheckMobileButtons() {
    const Orvik_Settings* settings = Settings();
    // Missing settings count as switched off. The stored value is what OnUpdate compares against
    // to detect a switch.
    lastMobileControllerEnabled = settings && settings->mobileControllerEnabled;
    if (lastMobileControllerEnabled)
        EnableButtons();
    else
        DisableButtons();
}

// Shows the controls of every layout at once; the layout step in OnUpdate then hides those the
// chosen layout does not use.
void Orvik_MobileButtons::EnableButtons() {
    Show(gradualGasButton.get(), useGradualThrottle);
    Show(gasButton.get(), !useGradualThrottle);
    for (Orvik_UI_Controller* c : {leftButton.get(), rightButton.get(), brakeButton.get(),
                                   handbrakeButton.get(), NOSButton.get(), NOSButtonSteeringWheel.get()})
        Show(c, true);
    if (Orvik_UI_SteeringWheelController* w = steeringWheel.get()) w->sceneObject().SetActive(true);
    if (Orvik_UI_Joystick* j = joystick.get()) j->sceneObject().SetActive(true);
}

void Orvik_MobileButtons::DisableButtons() {
    for (Orvik_UI_Controller* c :
         {gasButton.get(), gradualGasButton.get(), leftButton.get(), rightButton.get(), brakeButton.get(),
          handbrakeButton.get(), NOSButton.get(), NOSButtonSteeringWheel.get()})
        Show(c, false);
    if (Orvik_UI_SteeringWheelController* w = steeringWheel.get()) w->sceneObject().SetActive(false);
    if (Orvik_UI_Joystick* j = joystick.get()) j->sceneObject().SetActive(false);
    RestoreBrakeButtonLayout();
}

// The left button's hidden state marks the moment of return from another layout, so it has to be
// tested before Show changes it. Later calls find the button active and leave the brake alone.
void Orvik_MobileButtons::ShowSteeringButtons(bool shown) {
    Orvik_UI_Controller* left = leftButton.get();
    // The brake goes back to its own place before the left button takes that side again.
    if (shown && left && !left->sceneObject().activeSelf()) RestoreBrakeButtonLayout();
    Show(left, shown);
    Show(rightButton.get(), shown);
}

namespace {
template <class C> void ShowObject(C* c, bool shown) {
    if (c && c->sceneObject().activeSelf() != shown) c->sceneObject().SetActive(shown);
}
} // namespace

void Orvik_MobileButtons::SetTouchScreenLayout() {
    StopTiltSteering();
    ShowObject(steeringWheel.get(), false);
    NitrousPerVehicle(NOSButton.get());
    ShowObject(joystick.get(), false);
    ShowSteeringButtons(true);
}

void Orvik_MobileButtons::SetSteeringWheelLayout() {
    StopTiltSteering();
    Orvik_UI_SteeringWheelController* wheel = steeringWheel.get();
    // A hidden wheel means this layout is just being entered, possibly from tilt steering with the
    // brake on the left. The test must precede ShowObject, which makes the wheel active.
    if (wheel && !wheel->sceneObject().activeSelf()) RestoreBrakeButtonLayout();
    ShowObject(wheel, true);
    Show(NOSButton.get(), false);
    NitrousPerVehicle(NOSButtonSteeringWheel.get());
    ShowObject(joystick.get(), false);
    ShowSteeringButtons(false);
}

void Orvik_MobileButtons::SetJoystickLayout() {
    StopTiltSteering();
    ShowObject(steeringWheel.get(), false);
    NitrousPerVehicle(NOSButton.get());
    Orvik_UI_Joystick* stick = joystick.get();
    if (stick && !stick->sceneObject().activeSelf()) RestoreBrakeButtonLayout();
    ShowObject(stick, true);
    ShowSteeringButtons(false);
}

void Orvik_MobileButtons::SetGyroLayout() {
    ShowObject(steeringWheel.get(), false);
    NitrousPerVehicle(NOSButton.get());
    ShowObject(joystick.get(), false);

    if (Orvik_InputManager* manager = Orvik_InputManager::Instance()) manager->gyroUsed = true;
    engine::Accelerometer* sensor = CurrentAccelerometer();
    // Runs only when the sensor changes, including when it disappears. The old sensor is switched
    // off before the new one, or null, is remembered.
    if (sensor != enabledAccelerometer) {
        DisableTiltSensor();
        if (sensor) sensor->SetEnabled(true);
        enabledAccelerometer = sensor;
    }
    if (!sensor) {
        // Nothing to tilt: no steering from it, and the buttons and brake stay usable where they are.
        gyroInput = 0.0f;
        // If the sensor vanished during tilt steering, the left button is still hidden, so this
        // call also puts the brake back.
        ShowSteeringButtons(true);
        return;
    }
    ShowSteeringButtons(false);
    const Orvik_Settings* settings = Settings();
    const float gain = settings ? settings->gyroSensitivity : 2.0f;
    const float target = sensor->acceleration().x * gain;
    // Moves a fraction of the remaining distance each frame. With a delta of 0.02 s the fraction
    // is 0.1, so a target of 0.6 gives 0.06, then 0.114. The clamp stops long frames overshooting:
    // from 0.2 s upwards the value lands on the target.
    gyroInput += (target - gyroInput) * std::clamp(engine::Time::deltaTime() * 5.0f, 0.0f, 1.0f);
    // The brake takes the freed left side.
    Orvik_UI_Controller* brake = brakeButton.get();
    Orvik_UI_Controller* left = leftButton.get();
    engine::RectTransform* b = brake ? brake->GetComponent<engine::RectTransform>() : nullptr;
    engine::RectTransform* l = left ? left->GetComponent<engine::RectTransform>() : nullptr;
    // These four properties are the ones CacheBrakeButtonLayout saves and RestoreBrakeButtonLayout
    // writes back. Any further property changed here must be added to both.
    if (b && l) {
        b->anchorMin = l->anchorMin;
        b->anchorMax = l->anchorMax;
        b->pivot = l->pivot;
        b->anchoredPosition = l->anchoredPosition;
    }
}

// ------------------------------------------------------------------------------------ tilt sensor

engine::Accelerometer* Orvik_MobileButtons::CurrentAccelerometer() const {
    engine::InputSystem* input = engine::InputSystem::current();
    return input ? static_cast<engine::Accelerometer*>(input->FirstOfKind(engine::DeviceKind::Accelerometer))
                 : nullptr;
}

// Compares addresses only and never dereferences the sensor, so it can be asked about a device
// that has since been removed.
bool Orvik_MobileButtons::StillPresent(const engine::Accelerometer* sensor) const {
    engine::InputSystem* input = engine::InputSystem::current();
    if (!sensor || !input) return false;
    for (const auto& d : input->devices())
        if (d.get() == sensor) return true;
    return false;
}

void Orvik_MobileButtons::DisableTiltSensor() {
    // The remembered pointer is not owned, so it is used only if the device is still listed. It is
    // forgotten in either case.
    if (StillPresent(enabledAccelerometer)) enabledAccelerometer->SetEnabled(false);
    enabledAccelerometer = nullptr;
}

void Orvik_MobileButtons::StopTiltSteering() {
    if (Orvik_InputManager* manager = Orvik_InputManager::Instance(); manager && manager->gyroUsed)
        manager->gyroUsed = false;
    DisableTiltSensor();
    // SetMobileInputs adds gyroInput to the steering in every layout, so a leftover tilt would
    // keep turning the vehicle after a change of layout.
    gyroInput = 0.0f;
}

// ------------------------------------------------------------------------------------- publishing

float Orvik_MobileButtons::GetInput(const Orvik_UI_Controller* button) {
    // Checks the whole hierarchy, so a button under a hidden parent also yields 0 whatever value
    // it still holds.
    if (!button || !button->sceneObject().activeInHierarchy()) return 0.0f;
    return button->input;
}

void Orvik_MobileButtons::SetMobileInputs() {
    Orvik_SceneManager* manager = OrvikSceneManager();
    const Orvik_CarControllerV4* player = manager ? manager->activePlayerVehicle.get() : nullptr;
    canUseNos = player && player->useNOS;
    Orvik_Inputs& in = *mobileInputs;
    in.throttleInput = throttleInput;
    in.brakeInput = brakeInput;
    // All steering sources are summed, since unused ones are 0. Left and right pressed together
    // cancel out: 1 - 1 = 0. No clamp is applied here.
    in.steerInput = rightInput - leftInput + steeringWheelInput + gyroInput + joystickInput;
    in.handbrakeInput = handbrakeInput;
    in.boostInput = boostInput;
}

void Orvik_MobileButtons::ClearInputs() {
    // gyroInput is the value that carries over between updates, because it is smoothed; the others
    // are recomputed by each full update.
    throttleInput = brakeInput = leftInput = rightInput = steeringWheelInput = handbrakeInput = boostInput =
        gyroInput = joystickInput = 0.0f;
    mobileInputs = std::make_shared<Orvik_Inputs>();
}

// ------------------------------------------------------------------------------------ brake layout

void Orvik_MobileButtons::CacheBrakeButtonLayout() {
    Orvik_UI_Controller* brake = brakeButton.get();
    engine::RectTransform* b = brake ? brake->GetComponent<engine::RectTransform>() : nullptr;
    // Without a brake button or its RectTransform the cached flag is not set, and restoring then
    // does nothing.
    if (!b) return;
    orgBrakeAnchorMin = b->anchorMin;
    orgBrakeAnchorMax = b->anchorMax;
    orgBrakePivot = b->pivot;
    orgBrakeAnchoredPosition = b->anchoredPosition;
    brakeLayoutCached = true;
}

void Orvik_MobileButtons::RestoreBrakeButtonLayout() {
    Orvik_UI_Controller* brake = brakeButton.get();
    engine::RectTransform* b = brake ? brake->GetComponent<engine::RectTransform>() : nullptr;
    // Without a cached placement the saved fields hold nothing taken from the button, so writing
    // them would misplace it.
    if (!b || !brakeLayoutCached) return;
    b->anchorMin = orgBrakeAnchorMin;
    b->anchorMax = orgBrakeAnchorMax;
    b->pivot = orgBrakePivot;
    b->anchoredPosition = orgBrakeAnchoredPosition;
}
