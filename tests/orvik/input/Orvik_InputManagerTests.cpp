/*
 * Feeds SDL events and virtual joystick axes to the input manager and checks what comes out:
 * values in its record and events on the hub. Input is queued first, then one world step lets the
 * manager read it, and only then is the record or an event counter checked. The event hub, the
 * definition override, the mobile source and the settings are shared between tests, so the
 * start-up hooks in SetUp or the test itself have to put them back.
 */
#include "orvik/input/Orvik_InputManager.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_PlayerInputs.h"
#include "tests/engine/input/VirtualJoystick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class InputManagerTest : public ::testing::Test {
protected:
    // The last argument, 0, tells setenv to keep a value that is already set, so whoever runs the
    // tests can choose another video driver or assets folder.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::string here = __FILE__; // …/tests/orvik/input/…: the repository's assets sit beside tests/
        // Cuts at the last match: /a/tests/orvik/input/X.cpp gives /a, and so /a/assets.
        setenv("ORVIK_ASSETS", (here.substr(0, here.rfind("/tests/orvik/")) + "/assets").c_str(), 0);
    }
    // The manager is asked for only after the start-up hooks, because they reset the singleton
    // state and the overrides. The closing frame gives it one step before a test pushes input,
    // since values flow only from the frame after its actions are built.
    void SetUp() override {
        world.AddSubsystem(&input);
        world.BeginPlay(); // start-up hooks: events, singleton state, settings copy, overrides
        manager = Orvik_InputManager::Instance();
        ASSERT_NE(manager, nullptr);
        Frame();
    }
    void Frame() { world.Step(kFrame); }
    // Runs a frame for each change. Use PushKey directly when several keys must arrive in the same
    // frame.
    void Key(SDL_Scancode code, bool down) {
        PushKey(code, down);
        Frame();
    }
    // The manager is not null here: the assertion in SetUp is fatal, and GoogleTest then skips the
    // test body.
    const Orvik_Inputs& in() const { return *manager->inputs; }

    engine::InputSystem input; // outlives the world (declared first)
    engine::World world;
    Orvik_InputManager* manager = nullptr;
};

// ---------------------------------------------------------------------------------------- keyboard

TEST_F(InputManagerTest, KeyboardDrivesThrottleBrakeAndSteering) {
    struct Row {
        std::vector<SDL_Scancode> keys;
        float throttle, brake, steer;
    };
    // Opposite steering keys cancel out (-1 + 1 = 0), while throttle and brake are separate values
    // that can both be 1, as the last row shows.
    const Row rows[] = {
        {{}, 0, 0, 0},
        {{SDL_SCANCODE_W}, 1, 0, 0},
        {{SDL_SCANCODE_UP}, 1, 0, 0},
        {{SDL_SCANCODE_S}, 0, 1, 0},
        {{SDL_SCANCODE_DOWN}, 0, 1, 0},
        {{SDL_SCANCODE_A}, 0, 0, -1},
        {{SDL_SCANCODE_D}, 0, 0, 1},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 0, 0},
        {{SDL_SCANCODE_LEFT}, 0, 0, -1},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_D}, 1, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "keys held: " << r.keys.size() << " first " << (r.keys.empty() ? 0 : r.keys[0]));
        for (SDL_Scancode k : r.keys) PushKey(k, true);
        Frame();
        EXPECT_FLOAT_EQ(in().throttleInput, r.throttle);
        EXPECT_FLOAT_EQ(in().brakeInput, r.brake);
        EXPECT_FLOAT_EQ(in().steerInput, r.steer);
        // Keys stay down until a release is pushed, so a row that skipped this would leak its keys
        // into the next one.
        for (SDL_Scancode k : r.keys) PushKey(k, false);
        Frame();
        EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    }
    // Both keys remain held, so the handbrake still has to read 1 in the frame where boost is
    // pressed.
    Key(SDL_SCANCODE_SPACE, true);
    Key(SDL_SCANCODE_F, true);
    EXPECT_FLOAT_EQ(in().handbrakeInput, 1.0f);
    EXPECT_FLOAT_EQ(in().boostInput, 1.0f);
}

// ------------------------------------------------------------------------------- gamepad and wheel

TEST_F(InputManagerTest, GamepadTriggersAndSticks) {
    VirtualJoystick pad = VirtualJoystick::Gamepad();
    ASSERT_TRUE(pad.ok());
    Frame();
    // SDL maps a virtual pad's trigger axis -32768..32767 onto released..fully pulled.
    constexpr int16_t kOff = -32768;
    struct Row {
        int16_t rightTrigger, leftTrigger, leftX;
        float throttle, brake, steer;
    };
    // A raw 0 is a half-pulled trigger, (0 + 32768) / 65535 ≈ 0.5, so an idle trigger has to be
    // sent as kOff. For the stick, 16384 / 32767 is slightly over 0.5, which the tolerance
    // absorbs. The expected 0.5 also means that the half-way value comes through without being
    // rescaled.
    const Row rows[] = {
        {kOff, kOff, 0, 0, 0, 0},  {32767, kOff, 0, 1, 0, 0},      {0, kOff, 0, 0.5f, 0, 0},
        {kOff, 32767, 0, 0, 1, 0}, {kOff, kOff, -32767, 0, 0, -1}, {kOff, kOff, 16384, 0, 0, 0.5f},
    };
    for (const Row& r : rows) {
        // All three axes are sent for each row, so no row depends on what the previous one left
        // behind.
        pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, r.rightTrigger);
        pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, r.leftTrigger);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, r.leftX);
        Frame();
        EXPECT_NEAR(in().throttleInput, r.throttle, 1e-3f);
        EXPECT_NEAR(in().brakeInput, r.brake, 1e-3f);
        EXPECT_NEAR(in().steerInput, r.steer, 1e-3f);
    }
    // Right stick orbits the camera and counts as gamepad orbit; the dead zone applies.
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    Frame();
    EXPECT_NEAR(in().orbitX, 1.0f, 1e-3f);
    // The record's orbit can come from the mouse as well, whereas GamepadOrbit() has to stay zero
    // for mouse motion, as the mouse test checks.
    EXPECT_NEAR(manager->GamepadOrbit().x, 1.0f, 1e-3f);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 3000); // ~0.09: inside the dead zone
    Frame();
    EXPECT_FLOAT_EQ(in().orbitX, 0.0f);
    // Unplugged: the record goes back to zero.
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Lets the full pull be read while the pad is still attached, so the zero further down has to
    // come from losing the device.
    Frame();
    pad.Detach();
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
}

TEST_F(InputManagerTest, WheelPedalsAtRestReadZeroAndPressedReadOne) {
    VirtualJoystick wheel = VirtualJoystick::WithIds(0x046d, 0xc262, 4, 18, 1);
    ASSERT_TRUE(wheel.ok());
    // Pedals rest at the top of their range, not in the middle. Left at a raw 0 they would read as
    // half pressed, so they are moved to rest before the zero checks.
    for (int a = 1; a <= 3; ++a) wheel.Axis(a, 32767);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    EXPECT_FLOAT_EQ(in().brakeInput, 0.0f);
    EXPECT_FLOAT_EQ(in().clutchInput, 0.0f);
    EXPECT_FLOAT_EQ(in().steerInput, 0.0f);
    struct Row {
        int axis;
        int16_t raw;
        // A pointer to member, so one loop can check a different field of the record in each row.
        float Orvik_Inputs::*field;
        float expected;
    };
    // Pedals run backwards: with the raw value scaled to -1..1, the result is (1 - value) / 2, so
    // 0 gives 0.5 and -32768 gives 1. Steering keeps its sign and has its centre at 0.
    const Row rows[] = {
        {1, 0, &Orvik_Inputs::throttleInput, 0.5f},  {1, -32768, &Orvik_Inputs::throttleInput, 1.0f},
        {2, 0, &Orvik_Inputs::brakeInput, 0.5f},     {2, -32768, &Orvik_Inputs::brakeInput, 1.0f},
        {0, 16384, &Orvik_Inputs::steerInput, 0.5f}, {0, -32767, &Orvik_Inputs::steerInput, -1.0f},
    };
    for (const Row& r : rows) {
        wheel.Axis(r.axis, r.raw);
        Frame();
        EXPECT_NEAR(in().*r.field, r.expected, 1e-3f) << "axis " << r.axis << " raw " << r.raw;
        // Puts the axis back to its own rest position, 0 for steering and 32767 for a pedal, so
        // that the next row starts from a wheel at rest.
        wheel.Axis(r.axis, r.axis == 0 ? 0 : 32767);
        Frame();
    }
}

TEST_F(InputManagerTest, ClutchNormalization) {
    VirtualJoystick wheel = VirtualJoystick::WithIds(0x046d, 0xc262, 4, 18, 1);
    ASSERT_TRUE(wheel.ok());
    struct Row {
        int16_t raw;
        float clutch;
    };
    // Normalize(min=1, max=-1, zero=1): released (+1) → 0, half (0) → 0.5, pressed (-1) → 1.
    for (const Row& r :
         {Row{32767, 0.0f}, Row{16384, 0.25f}, Row{0, 0.5f}, Row{-16384, 0.75f}, Row{-32768, 1.0f}}) {
        // For example, 16384 scales to about 0.5 and (1 - 0.5) / 2 = 0.25, while -16384 scales to
        // about -0.5 and gives 0.75.
        wheel.Axis(3, r.raw);
        Frame();
        EXPECT_NEAR(in().clutchInput, r.clutch, 1e-3f) << "raw " << r.raw;
    }
}

// ------------------------------------------------------------------------------ discrete commands

struct CommandRow {
    const char* name;
    SDL_Scancode key;
    // Takes the counter as an argument because each row gets a new one inside the loop. The
    // std::function hides the signal's type, so signals with different arguments fit into one
    // table.
    std::function<engine::Connection(int&)> subscribe;
};

// The result refers to the signal, and the connected handler refers to n, so the signal must
// outlive the returned function and the connection must be gone before n is. The handler takes any
// arguments and ignores them, which lets it fit signals of any signature.
template <class S> std::function<engine::Connection(int&)> Count(S& signal) {
    return [&signal](int& n) { return signal.Connect([&n](auto...) { ++n; }); };
}

TEST_F(InputManagerTest, EachDiscreteCommandRaisesItsEventOncePerPress) {
    using E = Orvik_Events;
    const CommandRow rows[] = {
        {"StartStopEngine", SDL_SCANCODE_I, Count(E::OnStartStopEngine)},
        {"LowBeam", SDL_SCANCODE_L, Count(E::OnLowBeamHeadlights)},
        {"HighBeam", SDL_SCANCODE_K, Count(E::OnHighBeamHeadlights)},
        {"ChangeCamera", SDL_SCANCODE_C, Count(E::OnChangeCamera)},
        {"IndicatorLeft", SDL_SCANCODE_Q, Count(E::OnIndicatorLeft)},
        {"IndicatorRight", SDL_SCANCODE_E, Count(E::OnIndicatorRight)},
        {"IndicatorHazard", SDL_SCANCODE_Z, Count(E::OnIndicatorHazard)},
        {"InteriorLights", SDL_SCANCODE_M, Count(E::OnInteriorlights)},
        {"GearShiftUp (left shift)", SDL_SCANCODE_LSHIFT, Count(E::OnGearShiftUp)},
        {"GearShiftUp (right shift)", SDL_SCANCODE_RSHIFT, Count(E::OnGearShiftUp)},
        {"GearShiftDown", SDL_SCANCODE_LCTRL, Count(E::OnGearShiftDown)},
        {"Record", SDL_SCANCODE_R, Count(E::OnRecord)},
        {"Replay", SDL_SCANCODE_P, Count(E::OnReplay)},
        {"TrailerDetach", SDL_SCANCODE_T, Count(E::OnTrailerDetach)},
    };
    for (const CommandRow& r : rows) {
        SCOPED_TRACE(r.name);
        int count = 0;
        // The connection is not kept, so this row relies on ResetEvents() at the end of the loop
        // body to remove the handler before count goes out of scope.
        r.subscribe(count);
        Key(r.key, true);
        Frame(); // held over several frames: still one
        Frame();
        EXPECT_EQ(count, 1);
        // Releasing raises nothing but arms the command again: the count stays at 1 here and
        // reaches 2 only with the next press.
        Key(r.key, false);
        EXPECT_EQ(count, 1);
        Key(r.key, true);
        Key(r.key, false);
        EXPECT_EQ(count, 2);
        Orvik_Events::ResetEvents(); // drops the counter (the manager itself subscribes to no hub event)
    }
}

TEST_F(InputManagerTest, HeldStatesGiveTrueThenFalse) {
    struct Row {
        const char* name;
        SDL_Scancode key;
        engine::Signal<bool>* signal;
    };
    for (const Row& r : {Row{"NGear", SDL_SCANCODE_N, &Orvik_Events::OnNGear},
                         Row{"SlowMotion", SDL_SCANCODE_G, &Orvik_Events::OnSlowMotion},
                         Row{"LookBack", SDL_SCANCODE_B, &Orvik_Events::OnLookBack}}) {
        SCOPED_TRACE(r.name);
        // Keeps the whole sequence, not a count, so a second true while the key is held or a
        // missing false on release makes the comparison fail.
        std::vector<bool> seen;
        const engine::Connection c = r.signal->Connect([&seen](bool s) { seen.push_back(s); });
        Key(r.key, true);
        Frame();
        EXPECT_EQ(seen, std::vector<bool>({true}));
        Key(r.key, false);
        EXPECT_EQ(seen, std::vector<bool>({true, false}));
        // The handler refers to seen, so it has to go before this iteration ends.
        r.signal->Disconnect(c);
    }
}

// ------------------------------------------------------------------------------- camera values

TEST_F(InputManagerTest, MouseOrbitIsScaledAndNotGamepadAndWheelZoomIsInverted) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    // Mouse motion is scaled by a quarter and its vertical direction is flipped: 8 across gives
    // 2.0 and -4 down the y axis gives 1.0.
    m.motion.xrel = 8;
    m.motion.yrel = -4;
    SDL_PushEvent(&m);
    Frame();
    EXPECT_FLOAT_EQ(in().orbitX, 2.0f);
    EXPECT_FLOAT_EQ(in().orbitY, 1.0f);
    EXPECT_FLOAT_EQ(manager->GamepadOrbit().magnitude(), 0.0f);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    // Both the whole-notch and the precise field are filled, so the expected -0.12 for one notch
    // holds whichever of them is read.
    w.wheel.y = 1;
    w.wheel.preciseY = 1.0f;
    SDL_PushEvent(&w);
    Frame();
    EXPECT_NEAR(in().scroll.y, -0.12f, 1e-6f);
    // Scroll and mouse orbit belong to a single frame: with no new event, both must fall back to
    // zero.
    Frame();
    EXPECT_FLOAT_EQ(in().scroll.y, 0.0f);
    EXPECT_FLOAT_EQ(in().orbitX, 0.0f);
}

// -------------------------------------------------------------------------- lifecycle and failures

TEST_F(InputManagerTest, MalformedDefinitionLogsAndManagerRecovers) {
    // A fresh manager that starts from a broken definition.
    engine::Object::DestroyImmediate(&manager->sceneObject());
    // The map is there but its action list is empty, so the build gets as far as the map and fails
    // on the action, and the message has to name both.
    Orvik_InputManager::definitionOverride = R"({"maps":[{"name":"Vehicle","actions":[]}]})";
    // Capturing starts before Instance(), because creating the manager already makes and logs the
    // first failed attempt.
    engine::LogCapture log;
    manager = Orvik_InputManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->inputActions, nullptr);
    EXPECT_EQ(log.count("Orvik: Failed to initialize InputActions: "), 1);
    EXPECT_EQ(log.count("map 'Vehicle', action 'Throttle'"), 1)
        << (log.lines().empty() ? "" : log.lines()[0]);
    // W is pressed while the definition is broken and is never released, so after the recovery the
    // throttle must reach 1 without a new press.
    PushKey(SDL_SCANCODE_W, true);
    Frame(); // retried and failed again; the record stays zero
    EXPECT_EQ(log.count("Orvik: Failed to initialize InputActions: "), 2);
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    EXPECT_FALSE(manager->eventsSubscribed);
    Orvik_InputManager::definitionOverride.reset();
    Frame(); // built now; values flow from the next frame
    ASSERT_NE(manager->inputActions, nullptr);
    EXPECT_TRUE(manager->eventsSubscribed);
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 1.0f);
    // Still 2: one failure at creation, one in the retried frame, and none once the override is
    // gone.
    EXPECT_EQ(log.count("Orvik: Failed to initialize InputActions: "), 2);
}

TEST_F(InputManagerTest, DuplicateManagerDestroysItselfAndNeverDoublesCommands) {
    engine::SceneObject* extra = world.CreateObject("Second manager");
    // A Ref turns false when its object is destroyed, so it can still be asked after the raw
    // pointer has become useless.
    const engine::Ref<engine::SceneObject> extraRef(extra);
    auto* second = extra->AddComponent<Orvik_InputManager>();
    EXPECT_NE(second, manager);
    int starts = 0;
    Orvik_Events::OnStartStopEngine.Connect([&starts] { ++starts; });
    // If the second manager had attached its handlers as well, this one press would count 2.
    Key(SDL_SCANCODE_I, true);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(extraRef) << "the duplicate's object is destroyed";
    EXPECT_EQ(Orvik_InputManager::Instance(), manager);
}

TEST_F(InputManagerTest, DisableAndEnableReattachHandlersExactlyOnce) {
    int starts = 0;
    Orvik_Events::OnStartStopEngine.Connect([&starts] { ++starts; });
    // Repeated so that leftovers add up: if disabling did not detach, the first attachment plus
    // three more would make one press count 4. Disabling has to clear eventsSubscribed at once,
    // whereas after enabling it is checked only once a frame has run.
    for (int i = 0; i < 3; ++i) {
        manager->setEnabled(false);
        EXPECT_FALSE(manager->eventsSubscribed);
        EXPECT_EQ(manager->GamepadOrbit().magnitude(), 0.0f);
        manager->setEnabled(true);
        Frame();
        EXPECT_TRUE(manager->eventsSubscribed);
    }
    Key(SDL_SCANCODE_I, true);
    Key(SDL_SCANCODE_I, false);
    EXPECT_EQ(starts, 1);
}

TEST_F(InputManagerTest, FocusLossZeroesRecordAndValuesReturnOnFocus) {
    Key(SDL_SCANCODE_W, true);
    ASSERT_FLOAT_EQ(in().throttleInput, 1.0f);
    // Kept to compare addresses later. Whoever holds this pointer would go on reading stale values
    // if losing focus replaced the record.
    const Orvik_Inputs* record = manager->inputs.get();
    world.NotifyFocus(false);
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    EXPECT_EQ(manager->inputs.get(), record) << "the same record is zeroed, not replaced";
    // A second frame without focus, to show that the held key does not creep back in. W stays down
    // all along, so the value returns on focus without a new press.
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    world.NotifyFocus(true);
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 1.0f);
    // Pausing follows the same rule as losing focus: zero while it lasts, then the held key again.
    world.NotifyPause(true);
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f);
    world.NotifyPause(false);
    Frame();
    EXPECT_FLOAT_EQ(in().throttleInput, 1.0f);
}

TEST_F(InputManagerTest, MobileModeTakesMobileRecordAndLeavesClutch) {
    Orvik_Settings* settings = Orvik_Core::Settings();
    if (!settings) GTEST_SKIP() << "settings asset not found (ORVIK_ASSETS)";
    VirtualJoystick wheel = VirtualJoystick::WithIds(0x046d, 0xc262, 4, 18, 1);
    ASSERT_TRUE(wheel.ok());
    wheel.Axis(3, -32768);
    Key(SDL_SCANCODE_W, true);
    ASSERT_NEAR(in().clutchInput, 1.0f, 1e-3f);
    settings->mobileControllerEnabled = true;
    // The pedal goes back to rest only after the switch to mobile mode, so a device read would
    // pull the clutch down to 0 and the check for 1 would fail.
    wheel.Axis(3, 32767);
    Frame();
    EXPECT_NEAR(in().clutchInput, 1.0f, 1e-3f) << "devices are not read in mobile mode";
    EXPECT_FLOAT_EQ(in().throttleInput, 0.0f) << "taken from the mobile record, which is zero";
    Orvik_Inputs mobile;
    mobile.steerInput = -0.5f;
    // The source returns the address of a local, so it has to be replaced before this test
    // returns.
    Orvik_InputManager::SetMobileInputsSource([&mobile] { return &mobile; });
    Frame();
    EXPECT_FLOAT_EQ(in().steerInput, -0.5f);
    Orvik_InputManager::SetMobileInputsSource([] { return static_cast<const Orvik_Inputs*>(nullptr); });
    // Changed after the source has begun to return null: a manager still reading the earlier
    // pointer would show 0.25 here.
    mobile.steerInput = 0.25f;
    Frame();
    EXPECT_FLOAT_EQ(in().steerInput, -0.5f) << "no mobile controls: the record keeps its values";
    // The source and the setting are not part of this test's world, so both are put back by hand.
    Orvik_InputManager::SetMobileInputsSource(nullptr);
    settings->mobileControllerEnabled = false;
}

TEST_F(InputManagerTest, PlayerVehicleReadsTheManagersRecord) {
    EXPECT_EQ(Orvik_CarControllerV4::PlayerInputs(), nullptr);
    // Before this call the vehicle side has no record at all. Afterwards it must give the
    // manager's own one, not a copy.
    Orvik_ConnectPlayerInputs();
    EXPECT_EQ(Orvik_CarControllerV4::PlayerInputs(), manager->inputs);
}

} // namespace
