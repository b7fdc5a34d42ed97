#pragma once
// The on-screen controls of a touch screen: owns the pedals, buttons, wheel and stick of the
// canvas, shows the set of the settings' mobile controller type (TouchScreen: left and right
// buttons; Gyro: tilt from the accelerometer; SteeringWheel: the on-screen wheel; Joystick: the
// thumb stick; all with gas, brake, handbrake and nitrous), reads them every frame and publishes
// the result in the static record `mobileInputs`, which the input manager takes while the
// settings' mobileControllerEnabled is on.
//
// steerInput = right − left + wheel + tilt + stick (the vehicle clamps it); pressing nitrous
// also opens the throttle fully.
//
// On a device without an accelerometer the tilt type steers 0 and keeps the left and right
// buttons and the brake where they are; no sensor is read.
#include "engine/core/Object.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Inputs.h"

#include <memory>

namespace engine {
class Accelerometer;
template <class T> class Fields;
} // namespace engine
class Orvik_UI_Controller;
class Orvik_UI_SteeringWheelController;
class Orvik_UI_Joystick;

class Orvik_MobileButtons : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_MobileButtons"; }

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_UI_Controller> gasButton;
    engine::Ref<Orvik_UI_Controller> gradualGasButton; ///< used instead of gasButton with useGradualThrottle
    engine::Ref<Orvik_UI_Controller> brakeButton;
    engine::Ref<Orvik_UI_Controller> leftButton, rightButton;
    engine::Ref<Orvik_UI_Controller> handbrakeButton;
    engine::Ref<Orvik_UI_Controller> NOSButton;              ///< touch-screen, tilt and joystick types
    engine::Ref<Orvik_UI_Controller> NOSButtonSteeringWheel; ///< placed for the wheel type
    bool useGradualThrottle = false;
    bool lastUseGradualThrottle = false;
    engine::Ref<Orvik_UI_SteeringWheelController> steeringWheel;
    engine::Ref<Orvik_UI_Joystick> joystick;
    /// The published record; replaced by a fresh one by ResetStaticInputs and ClearInputs.
    static std::shared_ptr<Orvik_Inputs> mobileInputs;
    float throttleInput = 0.0f, brakeInput = 0.0f, leftInput = 0.0f, rightInput = 0.0f,
          steeringWheelInput = 0.0f, handbrakeInput = 0.0f, boostInput = 1.0f, gyroInput = 0.0f,
          joystickInput = 0.0f; ///< last values read (boost is overwritten on the first frame)
    bool canUseNos = false;     ///< the player vehicle has nitrous
    engine::Vector2 orgBrakeAnchorMin{}, orgBrakeAnchorMax{}, orgBrakePivot{}, orgBrakeAnchoredPosition{};
    bool brakeLayoutCached = false;
    engine::Accelerometer* enabledAccelerometer = nullptr; ///< the tilt sensor switched on here, if any
    bool lastMobileControllerEnabled = false;

    void CheckMobileButtons();
    void EnableButtons();
    void DisableButtons();
    void SetTouchScreenLayout();
    void SetGyroLayout();
    void SetSteeringWheelLayout();
    void SetJoystickLayout();
    /// 0 when the control is absent or its object inactive, else its input.
    static float GetInput(const Orvik_UI_Controller* button);
    void SetMobileInputs();
    void StopTiltSteering();
    void DisableTiltSensor();
    void ClearInputs();
    void CacheBrakeButtonLayout();
    void RestoreBrakeButtonLayout();
    /// Replaces mobileInputs with a fresh record (start of the application).
    static void ResetStaticInputs();

    static void Describe(engine::Fields<Orvik_MobileButtons>& f);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void Show(Orvik_UI_Controller* control, bool shown);
    void NitrousPerVehicle(Orvik_UI_Controller* control);
    void ShowSteeringButtons(bool shown);
    engine::Accelerometer* CurrentAccelerometer() const;
    bool StillPresent(const engine::Accelerometer* sensor) const;
    engine::Connection vehicleChanged_ = 0;
};
