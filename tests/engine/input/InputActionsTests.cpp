/*
 * Checks that input definitions written as JSON are parsed, bound to devices and turned into
 * action values and callbacks. The action tests load an asset, enable it and then change controls
 * through SDL events or SetControl; bindings, composites and processors turn that into the value
 * an action reads and the started, performed and canceled signals it sends. Queued SDL events take
 * effect when pumped, while SetControl and HandleEvent act at once. The device tests skip the
 * assets and read controls directly. The last test frees an asset from inside one of its own
 * callbacks.
 */
#include "engine/input/InputActions.h"
#include "engine/input/InputSystem.h"
#include "tests/engine/input/VirtualJoystick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace engine;

namespace {

// Each test gets a new input system, so held keys and added devices do not carry over to the next
// one.
class InputTest : public ::testing::Test {
protected:
    // Selects a video driver that needs no display, before any test creates the input system. The
    // last argument 0 leaves a driver already chosen in the environment alone.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
    void SetUp() override { input = std::make_unique<InputSystem>(); }
    // Runs after the test body, so assets that are local to a test are destroyed before the input
    // system they were bound to.
    void TearDown() override { input.reset(); }
    /// Polls SDL's queue (pushed events, virtual joystick updates) and publishes mouse motion.
    void Pump() { input->PumpEvents(); }
    // One key change per pump, so a press and its release fall into separate frames. A test that
    // needs both in one frame queues them with PushKey and pumps once.
    void Key(SDL_Scancode code, bool down) {
        PushKey(code, down);
        Pump();
    }
    std::unique_ptr<InputSystem> input;
};

// Wraps action and binding lists into an asset with the single map M. The raw strings use the
// delimiter j because the JSON contains a closing parenthesis followed by a quote, as in
// Scale(factor=2)", which would end a plain raw string.
std::string Definition(const std::string& actions, const std::string& bindings) {
    return R"j({"name":"T","version":1,"maps":[{"name":"M","actions":[)j" + actions + R"j(],"bindings":[)j" +
           bindings + "]}]}";
}

// Counts the three phases of one action. The handlers capture this, so a counter has to stay where
// it is once attached.
struct Counter {
    int started = 0, performed = 0, canceled = 0;
    void attach(InputAction& a) {
        a.started.Connect([this](const InputCallbackContext&) { ++started; });
        a.performed.Connect([this](const InputCallbackContext&) { ++performed; });
        a.canceled.Connect([this](const InputCallbackContext&) { ++canceled; });
    }
};

} // namespace

// ------------------------------------------------------------------------------------ malformed text

struct MalformedCase {
    // Shown as the trace of a failing case.
    const char* what;
    std::string text;
    std::vector<std::string> fragments; ///< all must appear in the message
};

TEST(InputActionsParse, MalformedDefinitionsNameMapActionAndBinding) {
    // A valid action that most cases share, so the fault under test is the only one in the text.
    const std::string axis = R"j({"name":"Steer","type":"value","control":"axis"})j";
    // Binding numbers start at 0 and count a composite and its parts in one row. The composite
    // itself is binding 0, so the wrong part 'left' is reported as binding 1.
    const MalformedCase cases[] = {
        {"not JSON", "{\"maps\": [", {"not valid JSON"}},
        {"no maps", R"j({"name":"T"})j", {"maps"}},
        {"unknown processor",
         Definition(axis, R"j({"action":"Steer","path":"<Keyboard>/a","processors":"Scal(factor=2)"})j"),
         {"map 'M'", "action 'Steer'", "binding 0 '<Keyboard>/a'", "unknown processor 'Scal'"}},
        {"bad parameter",
         Definition(axis, R"j({"action":"Steer","path":"<Keyboard>/a","processors":"Scale(factr=2)"})j"),
         {"action 'Steer'", "unknown parameter 'factr'"}},
        {"parameter not a number",
         Definition(axis, R"j({"action":"Steer","path":"<Keyboard>/a","processors":"Scale(factor=x)"})j"),
         {"binding 0", "not a number"}},
        {"binding names a missing action",
         Definition(axis, R"j({"action":"Throttle","path":"<Keyboard>/w"})j"),
         {"map 'M'", "action 'Throttle'", "binding 0", "no action named 'Throttle'"}},
        {"path without layout",
         Definition(axis, R"j({"action":"Steer","path":"Keyboard/a"})j"),
         {"action 'Steer'", "binding 0 'Keyboard/a'", "<Layout>"}},
        {"unknown composite part",
         Definition(
             axis,
             R"j({"action":"Steer","name":"wasd","composite":"1DAxis","parts":[{"part":"left","path":"<Keyboard>/a"}]})j"),
         {"action 'Steer'", "binding 1 '<Keyboard>/a'", "'left' is not a part"}},
        {"unknown composite",
         Definition(axis, R"j({"action":"Steer","composite":"3DVector","parts":[]})j"),
         {"action 'Steer'", "binding 0", "unknown composite '3DVector'"}},
        {"unknown interaction",
         Definition(R"j({"name":"Go","type":"button","interactions":"Hold"})j", ""),
         {"map 'M'", "action 'Go'", "unknown interaction 'Hold'"}},
        {"bad action type",
         Definition(R"j({"name":"Go","type":"trigger"})j", ""),
         {"action 'Go'", "type must be"}},
        {"unknown key",
         Definition(axis, R"j({"action":"Steer","path":"<Keyboard>/a","grups":"x"})j"),
         {"binding 0", "unknown key \"grups\""}},
        {"duplicate action", Definition(axis + "," + axis, ""), {"action 'Steer'", "second action"}},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the parser's own error type is caught. Any other exception leaves the test body and
        // fails the test.
        try {
            InputActionAsset::FromJson(c.text);
            // Reached when the parser accepts the text, which is a failure for each of these
            // cases.
            ADD_FAILURE() << "no error";
        } catch (const InputActionsError& e) {
            // Fragments are searched separately, so the wording and order of the message may
            // change as long as map, action and binding are still named.
            for (const std::string& f : c.fragments)
                EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
        }
    }
}

// -------------------------------------------------------------------------------- composites, merge

TEST_F(InputTest, OneDimensionalCompositesAndLargestMagnitudeWins) {
    // Steer has two composites that compete for its value. Gas has one composite with a positive
    // part alone and a range that starts at 0.
    auto asset = InputActionAsset::FromJson(Definition(
        R"j({"name":"Steer","type":"value","control":"axis"},{"name":"Gas","type":"value","control":"axis"})j",
        R"j({"action":"Steer","name":"wasd","composite":"1DAxis","parts":[
              {"part":"negative","path":"<Keyboard>/a"},{"part":"positive","path":"<Keyboard>/d"}]},
           {"action":"Steer","name":"arrows","composite":"1DAxis","parts":[
              {"part":"negative","path":"<Keyboard>/leftArrow"},{"part":"positive","path":"<Keyboard>/rightArrow"}]},
           {"action":"Gas","name":"w","composite":"1DAxis(minValue=0)","parts":[{"part":"positive","path":"<Keyboard>/w"}]})j"));
    asset->Enable();
    // An action can be looked up with its map in front or by its bare name.
    InputAction* steer = asset->FindAction("M/Steer");
    InputAction* gas = asset->FindAction("Gas");
    ASSERT_TRUE(steer && gas);
    struct Row {
        std::vector<SDL_Scancode> held;
        float steer, gas;
    };
    const Row rows[] = {
        {{}, 0, 0},
        {{SDL_SCANCODE_A}, -1, 0},
        {{SDL_SCANCODE_D}, 1, 0},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 0}, // both sides: the midpoint
        {{SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_RIGHT},
         1,
         0},                      // 0 from wasd, 1 from arrows: larger wins
        {{SDL_SCANCODE_W}, 0, 1}, // minimum 0: idle reads 0, pressed 1
    };
    // Each row releases its keys at the end, so the next one starts with nothing held.
    for (const Row& r : rows) {
        for (SDL_Scancode k : r.held) Key(k, true);
        EXPECT_FLOAT_EQ(steer->ReadFloat(), r.steer);
        EXPECT_FLOAT_EQ(gas->ReadFloat(), r.gas);
        // The keys are released one pump at a time, so a row with several keys passes through
        // intermediate values that are not checked.
        for (SDL_Scancode k : r.held) Key(k, false);
    }
    Key(SDL_SCANCODE_RIGHT, true);
    // The active control is the key that drives the composite, not the composite itself, and it is
    // null once nothing is held.
    ASSERT_NE(steer->activeControl(), nullptr);
    EXPECT_EQ(steer->activeControl()->name(), "rightArrow");
    Key(SDL_SCANCODE_RIGHT, false);
    EXPECT_EQ(steer->activeControl(), nullptr);
}

TEST_F(InputTest, ProcessorsTransformBoundValues) {
    // Three processors sit on bindings, while those of Zoom sit on the action and so apply to a
    // binding that has none of its own. They run in the order written: scale first, then invert.
    auto asset = InputActionAsset::FromJson(Definition(
        R"j({"name":"Scaled","type":"value"},{"name":"Norm","type":"value"},{"name":"Stick","type":"value","control":"vector2"},
           {"name":"Zoom","type":"value","control":"vector2","processors":"ScaleVector2(x=0.001,y=0.001),InvertVector2"})j",
        R"j({"action":"Scaled","path":"<Joystick>/z","processors":"Scale(factor=2)"},
           {"action":"Norm","path":"<Joystick>/rz","processors":"Normalize(min=1,max=-1,zero=1)"},
           {"action":"Stick","path":"<Joystick>/stick","processors":"StickDeadzone"},
           {"action":"Zoom","path":"<Mouse>/scroll"})j"));
    asset->Enable();
    // Added after the asset was enabled, so the joystick bindings have to pick up a device that
    // did not exist when they were set up.
    auto& joy = input->AddDevice(std::make_unique<Joystick>("J", 4));
    // With min=1, max=-1 and zero=1, Normalize maps v to (1 - v) / 2: released 1 gives 0, half way
    // 0 gives 0.5 and fully pressed -1 gives 1.
    joy.find("rz")->setRestValue(1.0f); // a clutch pedal: released at 1
    struct Row {
        const char* path;
        float value;
        const char* action;
        Vector2 expected;
    };
    const Row rows[] = {
        {"z", 0.3f, "Scaled", {0.6f, 0}},        {"rz", 1.0f, "Norm", {0.0f, 0}}, // clutch released
        {"rz", 0.0f, "Norm", {0.5f, 0}},                                          // half way
        {"rz", -1.0f, "Norm", {1.0f, 0}},                                         // fully pressed
        {"stick/x", 0.1f, "Stick", {0.0f, 0}},   // inside the dead zone (0.125)
        {"stick/x", 0.525f, "Stick", {0.5f, 0}}, // (0.525 - 0.125) / 0.8
        {"stick/x", 0.95f, "Stick", {1.0f, 0}},  // beyond the outer edge (0.925)
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.action) + " " + r.path + "=" + std::to_string(r.value));
        // Controls keep their values from row to row. That does no harm because each action here
        // reads a control of its own.
        ASSERT_TRUE(input->SetControl(joy, r.path, r.value));
        // Reading a single-axis action as a vector puts its value in x and leaves y at 0, so one
        // table serves both kinds.
        const Vector2 v = asset->FindAction(r.action)->ReadVector2();
        EXPECT_NEAR(v.x, r.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, r.expected.y, 1e-5f);
    }
    // One wheel notch: 120 raw units, scaled by 0.001 and inverted.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The whole and the precise step are both filled in, as in an event from a real wheel.
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    SDL_PushEvent(&wheel);
    Pump();
    EXPECT_NEAR(asset->FindAction("Zoom")->ReadVector2().y, -0.12f, 1e-6f);
    Pump(); // the next frame without wheel motion
    EXPECT_FLOAT_EQ(asset->FindAction("Zoom")->ReadVector2().y, 0.0f);
}

TEST_F(InputTest, TwoDimensionalCompositeModes) {
    // Analog keeps partial deflection because of its mode. Digital has no down and left parts,
    // which must simply count as not pressed.
    auto asset = InputActionAsset::FromJson(Definition(
        R"j({"name":"Analog","type":"value","control":"vector2"},{"name":"Digital","type":"value","control":"vector2"})j",
        R"j({"action":"Analog","composite":"2DVector(mode=2)","parts":[{"part":"up","path":"<Joystick>/stick/up"},
              {"part":"down","path":"<Joystick>/stick/down"},{"part":"left","path":"<Joystick>/stick/left"},
              {"part":"right","path":"<Joystick>/stick/right"}]},
           {"action":"Digital","composite":"2DVector","parts":[{"part":"up","path":"<Keyboard>/w"},
              {"part":"right","path":"<Keyboard>/d"}]})j"));
    asset->Enable();
    auto& joy = input->AddDevice(std::make_unique<Joystick>("J", 4));
    // The half-axis controls are positive amounts: x = -0.3 appears as 0.3 on stick/left and as 0
    // on stick/right, so the composite yields 0 - 0.3.
    input->SetControl(joy, "stick/x", -0.3f);
    input->SetControl(joy, "stick/y", 0.4f);
    const Vector2 a = asset->FindAction("Analog")->ReadVector2();
    EXPECT_NEAR(a.x, -0.3f, 1e-6f);
    EXPECT_NEAR(a.y, 0.4f, 1e-6f);
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_D, true);
    // Both keys give (1, 1), which is scaled to length 1, so a diagonal is no stronger than a
    // single direction.
    const Vector2 d = asset->FindAction("Digital")->ReadVector2(); // normalized by default
    EXPECT_NEAR(d.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(d.y, 0.70710678f, 1e-5f);
}

// --------------------------------------------------------------------------------------- callbacks

TEST_F(InputTest, PressPerformsOncePerPressAndCancelsOnRelease) {
    // Press reacts to the change from released to pressed, and the counts below are running totals
    // over the whole test.
    auto asset =
        InputActionAsset::FromJson(Definition(R"j({"name":"Lights","type":"button","interactions":"Press"})j",
                                              R"j({"action":"Lights","path":"<Keyboard>/l"})j"));
    asset->Enable();
    Counter c;
    c.attach(*asset->FindAction("Lights"));
    Key(SDL_SCANCODE_L, true);
    // Frames that pass while the key stays down must not perform again.
    Pump();
    Pump();
    EXPECT_EQ(c.performed, 1);
    EXPECT_EQ(c.canceled, 0);
    Key(SDL_SCANCODE_L, false);
    EXPECT_EQ(c.canceled, 1);
    // Pressed and released between two frames: both still happen, in order.
    PushKey(SDL_SCANCODE_L, true);
    // Queued without a pump in between, so the final state of the frame equals the state before
    // it. Comparing states once per frame would miss the press, so the events have to be handled
    // one by one.
    PushKey(SDL_SCANCODE_L, false);
    Pump();
    EXPECT_EQ(c.performed, 2);
    EXPECT_EQ(c.canceled, 2);
    // Key repeat is not a new press.
    Key(SDL_SCANCODE_L, true);
    // Built by hand because PushKey has no way to mark an event as a repeat.
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.scancode = SDL_SCANCODE_L;
    repeat.key.repeat = 1;
    SDL_PushEvent(&repeat);
    Pump();
    // The third perform comes from the new press above; a repeat counted as a press would make it
    // 4.
    EXPECT_EQ(c.performed, 3);
    // Disabling while held cancels; a key held when enabled must be released first.
    asset->Disable();
    // The key is still down, so the cancel comes from Disable itself. Without it, a listener would
    // wait for an end that does not arrive.
    EXPECT_EQ(c.canceled, 3);
    asset->Enable();
    // A pump with the key still down gives the action a chance to fire wrongly.
    Pump();
    EXPECT_EQ(c.performed, 3);
    // The release arms the action again, and the press after it is the fourth that counts.
    Key(SDL_SCANCODE_L, false);
    Key(SDL_SCANCODE_L, true);
    EXPECT_EQ(c.performed, 4);
}

TEST_F(InputTest, ValueActionPerformsOnChangesAndChecksInitialState) {
    // With the initial state check, enabling looks at the current value of the control instead of
    // waiting for its next change.
    auto asset =
        InputActionAsset::FromJson(Definition(R"j({"name":"Gas","type":"value","initialStateCheck":true})j",
                                              R"j({"action":"Gas","path":"<Joystick>/z"})j"));
    auto& joy = input->AddDevice(std::make_unique<Joystick>("J", 4));
    // Set while the asset is still disabled, so the action can learn of 0.5 from the check on
    // enabling alone.
    input->SetControl(joy, "z", 0.5f);
    Counter c;
    c.attach(*asset->FindAction("Gas"));
    asset->Enable(); // already moved: performs at once
    EXPECT_EQ(c.performed, 1);
    // Value actions perform on changes, so writing the same value again is silent.
    input->SetControl(joy, "z", 0.5f); // no change
    EXPECT_EQ(c.performed, 1);
    input->SetControl(joy, "z", 0.7f);
    EXPECT_EQ(c.performed, 2);
    // Going back to zero cancels and does not perform, so the count of performs stays at 2.
    input->SetControl(joy, "z", 0.0f);
    EXPECT_EQ(c.canceled, 1);
    // Disposing cuts the action off from its controls, but the asset object stays usable: the
    // action can still be found, gets no more callbacks and reads 0 although the axis is at 0.9.
    asset->Dispose();
    input->SetControl(joy, "z", 0.9f);
    EXPECT_EQ(c.performed, 2);
    EXPECT_FLOAT_EQ(asset->FindAction("Gas")->ReadFloat(), 0.0f);
}

TEST_F(InputTest, GroupsMaskAndDeviceRestriction) {
    // The second binding belongs to two groups separated by a semicolon. The mask below finds it
    // through one, the lookup at the end through the other.
    auto asset = InputActionAsset::FromJson(Definition(
        R"j({"name":"Go","type":"button"})j",
        R"j({"action":"Go","path":"<Keyboard>/g","groups":"Keyboard Mouse"},{"action":"Go","path":"<Joystick>/button1","groups":"Stick;Other"})j"));
    asset->Enable();
    auto& joy = input->AddDevice(std::make_unique<Joystick>("J", 4));
    InputAction* go = asset->FindAction("Go");
    // Limits the action to bindings of the group Stick. The mask is set after enabling, so it has
    // to take effect on a live asset.
    asset->bindingMask = InputActionAsset::BindingMask{"", "Stick"};
    Key(SDL_SCANCODE_G, true);
    // G is held, but its binding is masked out.
    EXPECT_FLOAT_EQ(go->ReadFloat(), 0.0f);
    input->SetControl(joy, "button1", 1.0f);
    EXPECT_FLOAT_EQ(go->ReadFloat(), 1.0f);
    // The mask goes first, since it would otherwise hide the keyboard binding that the device list
    // is about to leave as the only usable one.
    asset->bindingMask.reset();
    asset->devices = std::vector<InputDevice*>{&input->keyboard()};
    // Button and key are now both at 1. G has been held since the start, and the key must be the
    // active control because the joystick is not in the list.
    input->SetControl(joy, "button1", 1.0f);
    EXPECT_EQ(&go->activeControl()->device(), &input->keyboard());
    InputAction* found = nullptr;
    // Returns the position of the binding, counted from 0, and hands back its action through the
    // pointer.
    EXPECT_EQ(asset->FindBinding({"", "Other"}, &found), 1);
    EXPECT_EQ(found, go);
}

// ----------------------------------------------------------------------------------------- devices

TEST_F(InputTest, KeyboardEitherShiftAndCtrl) {
    // Each physical key paired with the combined control that should follow it.
    struct Row {
        SDL_Scancode key;
        const char* either;
    };
    for (const Row& r : {Row{SDL_SCANCODE_LSHIFT, "shift"}, Row{SDL_SCANCODE_RSHIFT, "shift"},
                         Row{SDL_SCANCODE_LCTRL, "ctrl"}, Row{SDL_SCANCODE_RCTRL, "ctrl"}}) {
        Key(r.key, true);
        EXPECT_FLOAT_EQ(input->keyboard().find(r.either)->ReadFloat(), 1.0f) << r.either;
        // Released before the next row, so the other side of the pair is tested with nothing else
        // held.
        Key(r.key, false);
        EXPECT_FLOAT_EQ(input->keyboard().find(r.either)->ReadFloat(), 0.0f) << r.either;
    }
}

TEST_F(InputTest, MouseDeltaIsPerFrameWithYUp) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.xrel = 4;
    m.motion.yrel = -2; // SDL: up is negative
    SDL_PushEvent(&m);
    // Two events in one frame must add up: 2 * 4 = 8 in x and, with the sign turned, 2 * 2 = 4 in
    // y.
    SDL_PushEvent(&m);
    Pump();
    const Vector2 d = input->mouse().find("delta")->ReadVector2();
    EXPECT_FLOAT_EQ(d.x, 8.0f);
    EXPECT_FLOAT_EQ(d.y, 4.0f);
    // A frame without motion must clear the delta, or the last movement would go on for as long as
    // the mouse rests.
    Pump();
    EXPECT_FLOAT_EQ(input->mouse().find("delta")->ReadVector2().magnitude(), 0.0f);
}

TEST_F(InputTest, GamepadFromSdlHotPlugsWithSticksYUpAndTriggers) {
    VirtualJoystick pad = VirtualJoystick::Gamepad();
    ASSERT_TRUE(pad.ok());
    // The device appears when SDL's notice of it is pumped. The changes made further down need a
    // pump of their own before they can be read.
    Pump();
    auto* gp = input->FirstOfKind(DeviceKind::Gamepad);
    ASSERT_NE(gp, nullptr);
    EXPECT_TRUE(gp->IsA("Gamepad"));
    // SDL counts stick axes positive downwards, so the raw -32767 has to read as +1.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767); // pushed up
    // About half of the full range: 16384 / 32767 = 0.50002, which the tolerance of 1e-3 covers.
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 16384);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    // One button feeds two controls: the direction reads 1, and the combined x axis reads -1
    // because left is its negative side.
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Pump();
    EXPECT_NEAR(gp->find("leftStick/y")->ReadFloat(), 1.0f, 1e-4f);
    EXPECT_NEAR(gp->find("leftStick/up")->ReadFloat(), 1.0f, 1e-4f);
    EXPECT_NEAR(gp->find("rightStick/right")->ReadFloat(), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(gp->find("rightTrigger")->ReadFloat(), 1.0f);
    EXPECT_FLOAT_EQ(gp->find("buttonSouth")->ReadFloat(), 1.0f);
    EXPECT_FLOAT_EQ(gp->find("dpad/left")->ReadFloat(), 1.0f);
    EXPECT_FLOAT_EQ(gp->find("dpad/x")->ReadFloat(), -1.0f);
    // The number tells users of the device list that it has changed. Only the difference matters,
    // so no exact step is expected.
    const uint64_t before = input->deviceGeneration();
    pad.Detach();
    Pump();
    EXPECT_EQ(input->FirstOfKind(DeviceKind::Gamepad), nullptr);
    EXPECT_NE(input->deviceGeneration(), before);
}

TEST_F(InputTest, WheelMatchedByVendorAndProduct) {
    // Two joysticks that differ in their ids: the first pair is a known wheel model, the second is
    // not.
    VirtualJoystick wheel = VirtualJoystick::WithIds(0x046d, 0xc262, 4, 18, 1);
    VirtualJoystick other = VirtualJoystick::WithIds(0x1234, 0x5678, 4, 8, 1);
    ASSERT_TRUE(wheel.ok() && other.ok());
    Pump();
    InputDevice* w = input->FirstOfKind(DeviceKind::Wheel);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsA(kWheelLayout));
    // A wheel matches its own layout and the general one, so bindings written for any joystick
    // still reach it.
    EXPECT_TRUE(w->IsA("Joystick"));
    EXPECT_NE(input->FirstOfKind(DeviceKind::Joystick), nullptr); // the unknown one is a plain joystick
    // Released pedals report the top of their range. Axis 1 arrives as stick/y with its sign
    // turned, hence -1, while axes 2 and 3 keep theirs and read 1 as z and rz.
    for (int a = 1; a <= 3; ++a) wheel.Axis(a, 32767);            // pedals released
    wheel.Axis(0, -32767);                                        // full left
    wheel.Button(12, true);                                       // button13
    wheel.Hat(0, SDL_HAT_DOWN);
    Pump();
    EXPECT_NEAR(w->find("stick/x")->ReadFloat(), -1.0f, 1e-4f);
    EXPECT_NEAR(w->find("stick/y")->ReadFloat(), -1.0f, 1e-4f);
    EXPECT_NEAR(w->find("z")->ReadFloat(), 1.0f, 1e-4f);
    EXPECT_NEAR(w->find("rz")->ReadFloat(), 1.0f, 1e-4f);
    // The rest value of a pedal is 1, not 0, so a released pedal does not count as moved.
    EXPECT_TRUE(w->find("z")->atRest());
    EXPECT_FLOAT_EQ(w->find("button13")->ReadFloat(), 1.0f);
    EXPECT_FLOAT_EQ(w->find("hat/down")->ReadFloat(), 1.0f);
    EXPECT_NE(FindWheelModel(0x046d, 0xc24f), nullptr);
    // The vendor alone is not enough: an unlisted product of the same vendor gives null.
    EXPECT_EQ(FindWheelModel(0x046d, 0x0001), nullptr);
}

TEST_F(InputTest, HandControllerAttachesAndBindsByUsage) {
    // The usage in braces narrows the layout to one hand, since both controllers share the same
    // layout and control names.
    auto asset = InputActionAsset::FromJson(
        Definition(R"j({"name":"Gas","type":"value"})j",
                   R"j({"action":"Gas","path":"<OculusTouchController>{RightHand}/trigger"})j"));
    asset->Enable();
    auto& left = input->AddDevice(std::make_unique<HandController>(HandController::Hand::Left));
    auto& right = input->AddDevice(std::make_unique<HandController>(HandController::Hand::Right));
    // The left hand gets the larger value on purpose: if both were bound, 0.9 would win over 0.4
    // and show the mistake.
    input->SetControl(left, "trigger", 0.9f);
    EXPECT_FLOAT_EQ(asset->FindAction("Gas")->ReadFloat(), 0.0f);
    input->SetControl(right, "trigger", 0.4f);
    EXPECT_FLOAT_EQ(asset->FindAction("Gas")->ReadFloat(), 0.4f);
    // The trigger was still at 0.4 when its device went away, so the action must fall back to 0
    // instead of keeping the last value.
    EXPECT_TRUE(input->RemoveDevice(right));
    EXPECT_FLOAT_EQ(asset->FindAction("Gas")->ReadFloat(), 0.0f);
    // The built-in keyboard is not removable, and the call reports that by returning false.
    EXPECT_FALSE(input->RemoveDevice(input->keyboard()));
}

TEST_F(InputTest, AccelerometerInGWithLandscapeRemap) {
    // The input system takes ownership of the device and returns a reference to it.
    auto& acc = static_cast<Accelerometer&>(input->AddDevice(std::make_unique<Accelerometer>()));
    // Sensor events name their source by this id, so without it the events below would not find
    // the device.
    acc.setSdlId(77);
    struct Row {
        ScreenOrientation orientation;
        Vector3 expected; ///< for a natural reading of (1 g right, 0.5 g up, -1 g)
    };
    // The remap turns x and y and leaves z alone. LandscapeLeft maps (x, y) to (-y, x), so (1,
    // 0.5) becomes (-0.5, 1); LandscapeRight maps it to (y, -x), which is (0.5, -1).
    const Row rows[] = {
        {ScreenOrientation::Portrait, {1, 0.5f, -1}},
        {ScreenOrientation::PortraitUpsideDown, {-1, -0.5f, -1}},
        {ScreenOrientation::LandscapeLeft, {-0.5f, 1, -1}},
        {ScreenOrientation::LandscapeRight, {0.5f, -1, -1}},
    };
    for (const Row& r : rows) {
        input->SetScreenOrientation(r.orientation);
        SDL_Event e{};
        e.type = SDL_SENSORUPDATE;
        e.sensor.which = 77;
        // SDL reports metres per second squared. Dividing by 9.80665 gives 1 g here and 0.5 g for
        // the next value.
        e.sensor.data[0] = 9.80665f;
        e.sensor.data[1] = 4.903325f;
        e.sensor.data[2] = -9.80665f;
        // Passed in directly and not through the queue, so no pump is needed.
        input->HandleEvent(e);
        const Vector3 g = acc.acceleration();
        EXPECT_NEAR(g.x, r.expected.x, 1e-5f);
        EXPECT_NEAR(g.y, r.expected.y, 1e-5f);
        EXPECT_NEAR(g.z, r.expected.z, 1e-5f);
    }
}

// -------------------------------------------------------------------------------- asset lifetime

// A callback frees the asset its action belongs to (a menu closing its own map): the dispatch stops
// there and nothing of the freed asset is read again.
TEST_F(InputTest, AssetFreedInsideItsOwnCallback) {
    // One point in the dispatch at which the asset disappears.
    struct Case {
        const char* name;
        const char* phase; ///< the signal whose handler frees the asset
        const char* action;
        bool disableWhileHeld; ///< the cancel comes from disabling the map while the key is held
    };
    // Each case leaves work pending after the handler: a further phase of the same action, further
    // actions on the same key, or the rest of a map that is being disabled.
    const Case cases[] = {
        {"started of a button (performed would follow)", "started", "Close", false},
        {"performed of a value action, more actions after it", "performed", "Gas", false},
        {"canceled while the map is being disabled", "canceled", "Close", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three actions share one key, so a single press still has others to visit when the
        // handler has freed them all.
        std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(Definition(
            R"j({"name":"Close","type":"button"},{"name":"Gas","type":"value"},{"name":"Also","type":"button"})j",
            R"j({"action":"Close","path":"<Keyboard>/escape"},{"action":"Gas","path":"<Keyboard>/escape"},
                {"action":"Also","path":"<Keyboard>/escape"})j"));
        asset->Enable();
        int calls = 0;
        // Points into the asset and is dangling once the handler has run. It is used just to pick
        // and connect the signal.
        InputAction& target = *asset->FindAction(c.action);
        auto free = [&](const InputCallbackContext&) {
            // Counted before the reset, because freeing the asset also destroys the signal that is
            // calling this handler. Nothing may touch the action or its context afterwards.
            ++calls;
            asset.reset();
        };
        Signal<const InputCallbackContext&>& signal = std::string(c.phase) == "started"     ? target.started
                                                      : std::string(c.phase) == "performed" ? target.performed
                                                                                            : target.canceled;
        signal.Connect(free);
        // In the first two cases the asset is gone when this returns. In the third the press
        // merely starts the action, and the cancel comes from Disable below.
        Key(SDL_SCANCODE_ESCAPE, true);
        if (c.disableWhileHeld) {
            ASSERT_TRUE(asset);
            // The map is destroyed while its own Disable is still running, so that call must not
            // go back to its members after the callback.
            asset->FindActionMap("M")->Disable();
        }
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(asset);
        // The release arrives with no asset left. Controls must hold no link to the freed actions,
        // and the count must stay at 1.
        Key(SDL_SCANCODE_ESCAPE, false);
        Pump();
        EXPECT_EQ(calls, 1);
    }
}
