// The demo's touch controls driven through the window's event pump: SDL finger events (several at
// once) and the mouse as one finger, for each of the four controller types.
#include "tests/apps/DemoScreenFixture.h"

#include "engine/input/InputDevice.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_MobileButtons.h"
#include "orvik/input/Orvik_UI_Controller.h"
#include "orvik/input/Orvik_UI_SteeringWheelController.h"

namespace {

using engine::Vector2;
using MC = Orvik_Settings::MobileController;

// Each test selects a controller type, feeds it finger or mouse events, runs frames and then reads
// the player's input record. The values depend on the exact number of frames run: buttons ramp
// over time, and some values need one more frame to reach the record.
class TouchControls : public DemoScreenTest {
protected:
    void SetUp() override {
        Open(false);
        Orvik_ConnectPlayerInputs();
        manager = Orvik_InputManager::Instance();
        Orvik_Settings::Instance()->mobileControllerEnabled = true;
        Use(MC::TouchScreen);
        mobile = canvasObject->GetComponentInChildren<Orvik_MobileButtons>();
    }
    // Writing the setting notifies nobody, so two frames run here to let the controls switch over.
    // Callers can check widgets straight afterwards, but any held ramp has also moved on by two
    // frames.
    void Use(MC type) {
        Orvik_Settings::Instance()->mobileController = type;
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    const Orvik_Inputs& record() const { return *manager->inputs; }
    // Counts a widget under a hidden parent as hidden too. The lookup result is used unchecked, so
    // the name must exist even while its widget is inactive.
    bool Shown(const char* name) const { return Widget(name)->activeInHierarchy(); }
    Vector2 Anchored(const char* name) const {
        return Widget(name)->GetComponent<engine::RectTransform>()->anchoredPosition;
    }

    Orvik_InputManager* manager = nullptr;
    Orvik_MobileButtons* mobile = nullptr;
};

TEST_F(TouchControls, TwoFingersAtOnceDriveThrottleAndSteering) {
    ASSERT_TRUE(Shown("Gas") && Shown("Right"));
    Finger(SDL_FINGERDOWN, 11, Centre("Gas"));
    Finger(SDL_FINGERDOWN, 12, Centre("Right"));
    Frames(30); // half a second: both ramps (10 per second) are full
    EXPECT_EQ(record().throttleInput, 1.0f);
    EXPECT_EQ(record().steerInput, 1.0f);
    EXPECT_GT(car->throttleInput, 0.9f) << "the player's vehicle takes the record";
    EXPECT_GT(car->steerInput, 0.5f);

    // The gas finger slides off its button and lifts elsewhere: the gas is released all the same.
    const Vector2 away{W * 0.5f, H * 0.6f};
    Finger(SDL_FINGERMOTION, 11, away);
    Frames(2);
    EXPECT_EQ(record().throttleInput, 1.0f) << "still held while the finger is down";
    Finger(SDL_FINGERUP, 11, away);
    // Twelve frames allow a fall of 2.0, twice what a full button needs, so the exact zero also
    // shows that the ramp stops at its end.
    Frames(12); // 0.2 s at 10 per second of fall
    EXPECT_EQ(record().throttleInput, 0.0f);
    EXPECT_EQ(record().steerInput, 1.0f) << "the other finger keeps steering";
    Finger(SDL_FINGERUP, 12, Centre("Right"));
    Frames(12);
    EXPECT_EQ(record().steerInput, 0.0f);
}

TEST_F(TouchControls, ButtonsRampWithSensitivityAndNitrousOpensTheThrottle) {
    const Orvik_UI_Controller* gas = Widget("Gas")->GetComponent<Orvik_UI_Controller>();
    Finger(SDL_FINGERDOWN, 1, Centre("Gas"));
    // The press counts from the first of these frames: 3 x 10 / 60 = 0.5. One frame more or less
    // would miss the tolerance by far.
    Frames(3); // 3 / 60 s × 10 per second
    EXPECT_NEAR(gas->input, 0.5f, 1e-4f);
    Finger(SDL_FINGERUP, 1, Centre("Gas"));
    Frames(1);
    EXPECT_NEAR(gas->input, 0.5f - 10.0f / 60.0f, 1e-4f);
    // By now the button itself has fallen a second step, to about 0.167, while the record still
    // shows the 0.333 of the frame before.
    Frames(1); // the pedal's value reaches the player's record after all per-frame work
    EXPECT_NEAR(record().throttleInput, 0.5f - 10.0f / 60.0f, 1e-4f);
    Frames(10);
    EXPECT_EQ(record().throttleInput, 0.0f);
    ASSERT_TRUE(Shown("NOS")) << "the vehicle has nitrous";
    Finger(SDL_FINGERDOWN, 2, Centre("NOS"));
    // The gas has just been checked at zero and no finger is on it, so the full throttle comes
    // from the nitrous button alone.
    Frames(12);
    EXPECT_EQ(record().throttleInput, 1.0f);
    EXPECT_EQ(record().boostInput, 1.0f);
    Finger(SDL_FINGERUP, 2, Centre("NOS"));
}

TEST_F(TouchControls, TheMouseActsAsOneFingerAndLeftAndRightCancel) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    const Vector2 left = Centre("Left");
    e.button.x = int(left.x);
    // SDL counts y downwards from the top of the window and the canvas upwards from the bottom,
    // hence the flip.
    e.button.y = int(H - left.y);
    SDL_PushEvent(&e);
    Frames(12);
    EXPECT_EQ(record().steerInput, -1.0f);
    // No button-up was sent for the mouse, so Left is still held at -1 while Right ramps to +1,
    // and the two sum to zero.
    Finger(SDL_FINGERDOWN, 3, Centre("Right"));
    Frames(12);
    EXPECT_EQ(record().steerInput, 0.0f);
}

TEST_F(TouchControls, JoystickGivesItsOffsetOverTheRadiusUpToOne) {
    Use(MC::Joystick);
    ASSERT_TRUE(Shown("Joystick"));
    EXPECT_FALSE(Shown("Left"));
    const engine::Rect r = ScreenRect("Joystick");
    const Vector2 c = r.center();
    const float radius = r.width * 0.5f; // canvas units are pixels at 1280 × 720
    Finger(SDL_FINGERDOWN, 4, c);
    Frames(1);
    EXPECT_EQ(record().steerInput, 0.0f) << "the centre gives nothing";
    // The joystick has no ramp: half the radius gives 0.5 after a single frame.
    Finger(SDL_FINGERMOTION, 4, c + Vector2{radius * 0.5f, 0});
    Frames(1);
    EXPECT_NEAR(record().steerInput, 0.5f, 0.01f);
    // The offset is limited by its length, not per axis: (3, 3) radii shrink to (0.707, 0.707),
    // where a limit on each axis would give 1.
    Finger(SDL_FINGERMOTION, 4, c + Vector2{radius * 3.0f, radius * 3.0f});
    Frames(1);
    EXPECT_NEAR(record().steerInput, std::sqrt(0.5f), 0.01f) << "beyond the rim: length 1";
    Finger(SDL_FINGERMOTION, 4, c + Vector2{-radius * 4.0f, 0});
    Frames(1);
    EXPECT_NEAR(record().steerInput, -1.0f, 1e-4f);
    Finger(SDL_FINGERUP, 4, c + Vector2{-radius * 4.0f, 0});
    Frames(1);
    EXPECT_EQ(record().steerInput, 0.0f);
}

TEST_F(TouchControls, SteeringWheelFollowsTheFingerAroundAndReturnsToCentre) {
    Use(MC::SteeringWheel);
    ASSERT_TRUE(Shown("SteeringWheel"));
    EXPECT_FALSE(Shown("Left"));
    const Vector2 c = Centre("SteeringWheel");
    const float r = 100.0f;
    Finger(SDL_FINGERDOWN, 5, c + Vector2{0, r}); // at the top
    Frames(1);
    // Sine for x and cosine for y make the angle start at the top and grow clockwise, so 135
    // degrees ends at about (70.7, -70.7) from the centre.
    for (int deg = 5; deg <= 135; deg += 5) { // clockwise round to the lower right
        const float a = deg * 3.14159265f / 180.0f;
        Finger(SDL_FINGERMOTION, 5, c + Vector2{r * std::sin(a), r * std::cos(a)});
        Frames(1);
    }
    Frames(3); // the wheel's value reaches the record after all per-frame work
    auto* wheel = Widget("SteeringWheel")->GetComponent<Orvik_UI_SteeringWheelController>();
    EXPECT_NEAR(wheel->steeringWheelAngle, 135.0f, 0.5f);
    // The wheel's input is rounded to hundredths, so the tolerance leaves room for one such step.
    EXPECT_NEAR(record().steerInput, 0.5f, 0.011f) << "135 of 270 degrees";
    // This point lies in the same 135 degree direction, only further out, so lifting here adds no
    // turn.
    Finger(SDL_FINGERUP, 5, c + Vector2{r, -r});
    Frames(1);
    // One frame takes off 2000 / 60 = 33.3 degrees, leaving about 101.7. The rest needs four more
    // frames, and the six below must end on exactly zero without swinging past it.
    EXPECT_LT(wheel->steeringWheelAngle, 135.0f - 30.0f) << "2000 degrees per second back";
    Frames(6);
    EXPECT_EQ(wheel->steeringWheelAngle, 0.0f);
    Frames(1);
    EXPECT_EQ(record().steerInput, 0.0f);
}

TEST_F(TouchControls, TiltSteersWithTheLandscapeRemapAndFreesTheLeftSideForTheBrake) {
    auto& acc =
        static_cast<engine::Accelerometer&>(input.AddDevice(std::make_unique<engine::Accelerometer>()));
    // Taken before tilt moves the brake, so that the return to its own place can be checked later.
    const Vector2 brakeHome = Anchored("Brake");
    Use(MC::Gyro);
    EXPECT_TRUE(acc.enabled());
    EXPECT_TRUE(manager->gyroUsed);
    // Held in landscape (turned a quarter counter-clockwise), its natural -y side dips: the screen's
    // x reads +0.25 g, times the settings' gyroSensitivity of 2.
    acc.SetRawAcceleration({0.0f, -0.25f * 9.80665f, 9.5f});
    Frames(120);
    EXPECT_NEAR(mobile->gyroInput, 0.5f, 0.01f);
    EXPECT_NEAR(record().steerInput, 0.5f, 0.01f);
    EXPECT_FALSE(Shown("Left"));
    EXPECT_EQ(Anchored("Brake"), Anchored("Left")) << "the brake takes the left side";

    Use(MC::TouchScreen);
    EXPECT_FALSE(acc.enabled()) << "the sensor is on only for tilt";
    EXPECT_FALSE(manager->gyroUsed);
    EXPECT_EQ(mobile->gyroInput, 0.0f);
    EXPECT_EQ(Anchored("Brake"), brakeHome);
    EXPECT_TRUE(Shown("Left"));

    // Tilt is selected again so that the switch-off has a running sensor to stop. The raw reading
    // is still tilted, so the zero steering below comes from clearing and not from a level device.
    Use(MC::Gyro);
    Orvik_Settings::Instance()->mobileControllerEnabled = false; // switched off: cleared at once
    Frames(1);
    EXPECT_FALSE(acc.enabled());
    EXPECT_EQ(Orvik_MobileButtons::mobileInputs->steerInput, 0.0f);
    EXPECT_FALSE(Shown("Gas"));
}

TEST_F(TouchControls, TiltWithoutAnAccelerometerSteersZeroAndKeepsTheButtons) {
    const Vector2 brakeHome = Anchored("Brake");
    // No accelerometer is added in this test, so tilt has nothing to read and the steering buttons
    // must stay usable.
    Use(MC::Gyro);
    Frames(10);
    EXPECT_EQ(mobile->gyroInput, 0.0f);
    EXPECT_EQ(record().steerInput, 0.0f);
    EXPECT_TRUE(Shown("Left"));
    EXPECT_TRUE(Shown("Right"));
    EXPECT_EQ(Anchored("Brake"), brakeHome);
    Finger(SDL_FINGERDOWN, 6, Centre("Left"));
    Frames(12);
    EXPECT_EQ(record().steerInput, -1.0f);
}

TEST(SteeringWheelController, AZeroMaximumAngleGivesZeroNotNaN) {
    engine::World world;
    world.BeginPlay();
    auto* wheel = engine::SceneObject::Create("Wheel")->AddComponent<Orvik_UI_SteeringWheelController>();
    // A plain division by the zero maximum would give infinity at this angle and NaN at a centred
    // wheel; the getter has to return zero instead.
    wheel->steeringWheelAngle = 90.0f;
    wheel->steeringWheelMaximumsteerAngle = 0.0f;
    EXPECT_EQ(wheel->GetSteeringWheelInput(), 0.0f);
    wheel->steeringWheelMaximumsteerAngle = 270.0f;
    wheel->steeringWheelAngle = 135.0f;
    EXPECT_EQ(wheel->GetSteeringWheelInput(), 0.5f);
    // 33.75 / 270 is exactly 0.125 in binary, so this is a true tie: 12.5 goes to 12, where
    // rounding halves up would give 0.13.
    wheel->steeringWheelAngle = 270.0f * 0.125f; // 12.5 hundredths: halves go to even
    EXPECT_EQ(wheel->GetSteeringWheelInput(), 0.12f);
}

} // namespace
