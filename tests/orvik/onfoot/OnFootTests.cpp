// Walking and getting in and out. Keys and mouse motion go in through the window's event path
// (injected SDL events reach the input system as polled ones do); the character walks on the
// capsule's collide-and-slide physics; the vehicle side uses the real sedan template.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/input/WindowInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/onfoot/Orvik_EnterExitInputManager.h"
#include "orvik/onfoot/Orvik_EnterExitJoystick.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_EnterExitUI.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/onfoot/Orvik_FPSCharacterController.h"
#include "orvik/onfoot/Orvik_MobileCharacterController.h"
#include "orvik/onfoot/Orvik_OnFoot.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

namespace {

// Frames are 1/60 s while the fixture sets fixed steps of 0.02 s, so the two do not line up: 60
// frames span 50 fixed steps, and a frame can pass without one.
constexpr float kFrame = 1.0f / 60.0f;

// A world with ground, physics and a window fed by injected events. Tests place walkers and cars,
// send keys or mouse motion, and advance time by whole frames; nothing moves between calls to
// Frames.
class OnFoot : public ::testing::Test {
protected:
    OnFoot() {
        // Types are registered before a template is loaded, since a template names its components
        // and those names must be known by then.
        engine::RegisterAssetTypes();
        engine::RegisterPhysicsTypes();
        engine::RegisterRenderTypes();
        Orvik_RegisterFoundationTypes();
        Orvik_RegisterVehicleTypes();
        Orvik_RegisterCustomizationTypes(); // the demo vehicles carry their customization
        Orvik_RegisterOnFootTypes();
        Orvik_RegisterStartupHooks();
        world.AddSubsystem(&window);
        world.AddSubsystem(&input);
        connection = engine::ConnectInputToWindow(input, window);
        world.BeginPlay();
        world.time.fixedDeltaTime = 0.02f;
        // With this off, spawning a sedan does not make it the player's vehicle, so the tests can
        // tie activePlayerVehicle to getting in and out alone.
        Orvik_SceneManager::Instance()->registerLastSpawnedVehicleAsPlayerVehicle = false;
        // One metre thick and centred at -0.5, so its top is at y = 0 and heights in the tests
        // read as heights above ground.
        Box("Ground", {0, -0.5f, 0}, {200, 1, 200});
    }
    // Runs before the members are destroyed, while both the input system and the window still
    // exist to be disconnected.
    ~OnFoot() override { engine::DisconnectInputFromWindow(input, window, connection); }

    SceneObject* Box(const char* name, const Vector3& centre, const Vector3& size) {
        SceneObject* o = world.CreateObject(name);
        o->transform().setPosition(centre);
        o->AddComponent<engine::BoxCollider>()->setSize(size);
        return o;
    }

    // Spawns the on-foot character, with yaw in degrees: 0 faces +z and 90 faces +x. The two
    // Instance() calls make sure that the managers for input and for getting in and out are there
    // before the first frame.
    Orvik_EnterExitPlayer* Walker(const Vector3& at = {}, float yaw = 0) {
        auto t = engine::Resources::Load<engine::Template>("Characters/OnFootCharacter");
        EXPECT_TRUE(t);
        SceneObject* o = engine::Instantiate(*t, at, Quaternion::Euler(0, yaw, 0));
        Orvik_EnterExitInputManager::Instance();
        Orvik_EnterExitManager::Instance();
        return o->GetComponent<Orvik_EnterExitPlayer>();
    }

    /// The sedan standing at `at`, enterable.
    Orvik_EnterExitVehicle* Car(const Vector3& at, float yaw = 0, float pitch = 0) {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        EXPECT_TRUE(t);
        SceneObject* o = engine::Instantiate(*t, at, Quaternion::Euler(pitch, yaw, 0));
        return o->AddComponent<Orvik_EnterExitVehicle>();
    }

    // Only changes the state of the key. It takes effect in a later frame, so the callers step the
    // world after it.
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        window.InjectEvent(e);
    }
    void Mouse(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        window.InjectEvent(e);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame);
    }
    void Hold(SDL_Scancode code, float seconds) {
        Key(code, true);
        // Rounded rather than cut off, because 2 s divided by a float 1/60 may come out just under
        // 120 and would lose a frame. The frame after the release lets the key-up be seen before
        // the test goes on.
        Frames(int(std::lround(seconds / kFrame)));
        Key(code, false);
        Frames(1);
    }
    // One frame down and one frame up, so a press also moves time on by 1/30 s.
    void Press(SDL_Scancode code) {
        Key(code, true);
        Frames(1);
        Key(code, false);
        Frames(1);
    }

    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Window window; // never opened: events are injected into its pump
    engine::InputSystem input;
    engine::Connection connection = 0;
};

// Heading in degrees from +z towards +x, between -180 and 180. Only the horizontal parts of
// forward are used, so a moderate pitch does not change it: forward (1, 0, 0) gives atan2(1, 0) =
// 90.
float Yaw(const engine::Transform& t) {
    return std::atan2(t.forward().x, t.forward().z) * 57.29578f;
}

} // namespace

TEST_F(OnFoot, WalksTenMetresInTwoSecondsAndTurnsWithTheMouse) {
    Orvik_EnterExitPlayer* p = Walker();
    Frames(10); // settles on the ground
    const Vector3 start = p->transform().position();
    Hold(SDL_SCANCODE_W, 2.0f);
    const Vector3 walked = p->transform().position() - start;
    EXPECT_NEAR(walked.z, 10.0f, 0.2f) << "2 s at moveSpeed 5 m/s";
    EXPECT_NEAR(walked.x, 0.0f, 0.01f);
    EXPECT_NEAR(walked.y, 0.0f, 0.05f) << "on the ground all the way (within the capsule's skin)";

    // 45 pixels to the right at lookSensitivity 2: the body yaws 90 degrees, and W then walks +x.
    Mouse(45, 0);
    // Look input is turned into rotation while frames run, so the yaw is read only after them.
    Frames(2);
    EXPECT_NEAR(Yaw(p->transform()), 90.0f, 0.5f);
    const Vector3 turned = p->transform().position();
    Hold(SDL_SCANCODE_W, 1.0f);
    EXPECT_NEAR(p->transform().position().x - turned.x, 5.0f, 0.15f);
    // Looking down is held at the pitch limit.
    Mouse(0, 200);
    Frames(2);
    EXPECT_FLOAT_EQ(p->GetComponent<Orvik_FPSCharacterController>()->xRotation, 90.0f);
}

TEST_F(OnFoot, WallsStopItAndOnlyStepsWithinTheCapsulesStepHeightAreClimbed) {
    // Capsule radius 0.35 m, step offset 0.35 m; obstacles 2 m ahead and 30 m deep, 4 s of W.
    const struct {
        const char* what;
        float height;
        bool climbs;
    } cases[] = {{"wall", 2.0f, false}, {"low step", 0.25f, true}, {"high step", 0.5f, false}};
    // All three side by side, 20 m apart, walked at once.
    std::vector<Orvik_EnterExitPlayer*> walkers;
    for (const auto& c : cases) {
        // `c` is a reference into the array, so the difference of addresses is its index: x is 0,
        // 20 and 40. A copy here would break this.
        const float x = float(&c - cases) * 20.0f;
        // The box stands on the ground, its centre at half its height. Centred at z = 17 and 30
        // deep, it runs from z = 2 to z = 32.
        Box(c.what, {x, c.height / 2, 2.0f + 15.0f}, {4, c.height, 30});
        walkers.push_back(Walker({x, 0, 0}));
    }
    Frames(10);
    // One key drives all three walkers, as they read the same input. Unhindered they cover 5 m/s ×
    // 4 s = 20 m, so the one on the low step is still on the box, which ends at 32 m.
    Hold(SDL_SCANCODE_W, 4.0f);
    Frames(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 at = walkers[size_t(&c - cases)]->transform().position();
        if (c.climbs) {
            EXPECT_GT(at.z, 4.0f) << "walked on over the step";
            EXPECT_NEAR(at.y, c.height, 0.1f) << "standing on top of it";
        } else {
            // The walker's position is the capsule's axis, so contact leaves it one radius in
            // front of the face: 2 - 0.35 = 1.65 m.
            EXPECT_NEAR(at.z, 2.0f - 0.35f, 0.15f) << "stopped with its capsule against the face";
            EXPECT_LT(at.y, 0.1f);
        }
    }
}

TEST_F(OnFoot, TabGetsInAndOutOnceACooldownHasPassed) {
    Orvik_EnterExitVehicle* car = Car({0, 0.2f, 0});
    Orvik_EnterExitPlayer* p = Walker({-2.0f, 0, 0}, 90); // 1.1 m from the car's side, facing it
    // Detection needs frames to run and the walker to face the car. Tab acts on detectedVehicle,
    // so that is asserted first.
    Frames(20);
    ASSERT_EQ(p->detectedVehicle.get(), car);
    EXPECT_FALSE(car->CarController()->canControl) << "a free car cannot be driven";
    Press(SDL_SCANCODE_TAB);
    ASSERT_EQ(p->inVehicle.get(), car);
    EXPECT_EQ(car->driver.get(), p);
    // The character's object is switched off while it sits in the car and on again when it gets
    // out, so its own components do not run during the drive.
    EXPECT_FALSE(p->sceneObject().activeSelf());
    EXPECT_EQ(Orvik_SceneManager::Instance()->activePlayerVehicle.get(), car->CarController())
        << "player vehicle " << Orvik_SceneManager::Instance()->activePlayerVehicle.get();
    EXPECT_TRUE(car->CarController()->canControl);
    // A second press within the second of cooldown does nothing.
    Press(SDL_SCANCODE_TAB);
    EXPECT_EQ(p->inVehicle.get(), car) << "blocked by the cooldown";
    // 60 frames are a full second, and the presses before and after add their own frames on top,
    // so the cooldown is over.
    Frames(60);
    Press(SDL_SCANCODE_TAB);
    EXPECT_FALSE(p->inVehicle);
    EXPECT_TRUE(p->sceneObject().activeSelf());
    EXPECT_FALSE(Orvik_SceneManager::Instance()->activePlayerVehicle);
}

TEST_F(OnFoot, GettingOutIsRefusedAboveTheSpeedLimitEitherWay) {
    Orvik_EnterExitVehicle* car = Car({0, 0.2f, 0});
    Orvik_EnterExitPlayer* p = Walker({-3, 0, 0});
    Frames(2);
    // Backwards counts by magnitude, and the limit itself still allows getting out: 25 and -25 are
    // refused, 20 is not.
    for (float kmh : {25.0f, -25.0f, 20.0f}) {
        // GetIn and GetOut are called directly with no frame in between, so neither Tab's cooldown
        // nor a recomputed speed plays a part.
        p->GetIn(car);
        ASSERT_EQ(p->inVehicle.get(), car);
        car->CarController()->speed = kmh; // read by the check, before any step recomputes it
        p->GetOut();
        // Compares two truths: the player is still in the car exactly when the magnitude is above
        // 20.
        EXPECT_EQ(p->inVehicle.get() == car, std::fabs(kmh) > 20.0f) << kmh << " km/h";
        p->GetOutImmediately(); // always gets out
        EXPECT_FALSE(p->inVehicle);
    }
}

TEST_F(OnFoot, GetsOutUprightBesideAPitchedCarAtTheMadeGetOutPoint) {
    Orvik_EnterExitVehicle* car = Car({0, 3, 0}, 40, -30); // nose up 30 degrees, heading 40
    Orvik_EnterExitPlayer* p = Walker({-5, 0, 0});
    Frames(1);
    // No get-out point was assigned, so the vehicle has made one itself, to its left in its own
    // space.
    ASSERT_TRUE(car->getOutPosition);
    EXPECT_EQ(car->getOutPosition->sceneObject().name(), "Get Out Position");
    EXPECT_EQ(car->getOutPosition->localPosition(), (Vector3{-1.5f, 0.5f, 0.15f}));
    p->GetIn(car);
    p->GetOutImmediately();
    const engine::Transform& t = p->transform();
    // Compared with where the point is now, not with a fixed place, since the car hangs in the air
    // and may move as frames run.
    EXPECT_LT((t.position() - car->getOutPosition->position()).magnitude(), 1e-3f);
    // 0.9999 allows a tilt of about 0.8 degrees. The car's 30 degrees of pitch would give 0.87, so
    // only its heading may be passed on.
    EXPECT_GT(t.up().y, 0.9999f) << "upright";
    EXPECT_NEAR(Yaw(t), 40.0f, 0.1f) << "facing the car's heading";
}

TEST_F(OnFoot, ASharedCameraStaysOnWhileAnotherCarUsingItIsDriven) {
    SceneObject* rigObject = world.CreateObject("Rig");
    rigObject->AddComponent<engine::Camera>();
    auto* rig = rigObject->AddComponent<Orvik_Camera>();
    Orvik_EnterExitVehicle* a = Car({0, 0.2f, 0});
    Orvik_EnterExitVehicle* b = Car({10, 0.2f, 0});
    a->correspondingCamera = rig;
    b->correspondingCamera = rig;
    Orvik_EnterExitPlayer* p = Walker({-5, 0, 0});
    Frames(2);
    p->GetIn(a);
    EXPECT_TRUE(rig->isRendering);
    // Gives the free car b frames in which it could switch the shared camera off.
    Frames(2);
    EXPECT_TRUE(rig->isRendering) << "b is free but a, driven, uses the same camera";
    p->GetOutImmediately();
    // Checked without a frame in between: leaving the last driven car stops the rendering within
    // the call itself.
    EXPECT_FALSE(rig->isRendering);
}

TEST_F(OnFoot, AStartInsideAVehicleTakesTheFirstFreeOneAFrameAfterEnabling) {
    Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Instance();
    Orvik_EnterExitVehicle* first = Car({0, 0.2f, 0});
    Car({10, 0.2f, 0});
    auto t = engine::Resources::Load<engine::Template>("Characters/OnFootCharacter");
    SceneObject* o = engine::Instantiate(*t, {-5, 0, 0}, Quaternion::identity(), nullptr);
    auto* p = o->GetComponent<Orvik_EnterExitPlayer>();
    // Instantiate has already enabled the player with the flag off. Switching the object off and
    // on enables it again, this time with playerStartsAsInVehicle set.
    o->SetActive(false);
    p->playerStartsAsInVehicle = true;
    o->SetActive(true);
    EXPECT_FALSE(p->inVehicle) << "not in the enabling frame";
    Frames(2);
    EXPECT_EQ(p->inVehicle.get(), first);
    // The flag works once. Getting out activates the player's object again, and a flag still set
    // would put it straight back into a car.
    EXPECT_FALSE(p->playerStartsAsInVehicle);
    EXPECT_EQ(manager->activePlayer.get(), p);
}

TEST_F(OnFoot, ThePromptNamesTheCarAndSaysHowToEnterOnADesktopOrAPhone) {
    engine::Renderer renderer(world);
    engine::UiSystem ui(world, nullptr, &renderer);
    Orvik_EnterExitVehicle* car = Car({0, 0.2f, 0});
    car->sceneObject().setName("Sedan 7");
    Walker({-2.0f, 0, 0}, 90);
    Orvik_EnterExitManager::Instance();
    SceneObject* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* prompt = canvas->AddComponent<Orvik_EnterExitUI>();
    prompt->canvasGroup = canvas->AddComponent<engine::CanvasGroup>();
    // Starts invisible, so the alpha checked below can only come from the prompt fading itself in.
    prompt->canvasGroup->alpha = 0;
    prompt->vehicleNameText = world.CreateObject("Name")->AddComponent<engine::Text>();
    prompt->actionText = world.CreateObject("Action")->AddComponent<engine::Text>();
    prompt->interactButton = world.CreateObject("Button")->AddComponent<engine::Button>();
    // A full second: enough for the car to be detected and for a fade of 4 per second, which needs
    // about a quarter of that.
    Frames(60);
    EXPECT_EQ(prompt->actionText->text, "Press [Tab] to Enter Vehicle");
    EXPECT_EQ(prompt->vehicleNameText->text, "Sedan 7");
    EXPECT_GT(prompt->canvasGroup->alpha, 0.9f) << "faded in at 4/s";
    EXPECT_FALSE(prompt->interactButton->sceneObject().activeSelf()) << "no button on a desktop";
    Orvik_Settings::Instance()->mobileControllerEnabled = true;
    auto* settings = Orvik_EnterExitSettings::Instance();
    ASSERT_NE(settings, nullptr);
    // The phone form is tested with both switches on, the general one in Orvik_Settings and this
    // one for walking.
    settings->mobileController = true;
    Frames(2);
    EXPECT_EQ(prompt->actionText->text, "Enter Vehicle");
    EXPECT_TRUE(prompt->interactButton->sceneObject().activeSelf());
    // Instance() hands out a shared object, so the switch is put back for whoever uses it next.
    settings->mobileController = false;
}

TEST_F(OnFoot, TheJoystickReportsAtMostAUnitDeflectionAndNothingWithoutARange) {
    engine::Renderer renderer(world);
    renderer.SetScreenSize(800, 600);
    engine::UiSystem ui(world, nullptr, &renderer);
    SceneObject* canvas = world.CreateObject("Canvas");
    // At constant pixel size a canvas unit is one pixel, so the pointer's pixel offset and the
    // joystick's 80-unit range can be compared directly.
    canvas->AddComponent<engine::Canvas>()->scaleMode = engine::CanvasScaleMode::ConstantPixelSize;
    SceneObject* stick = world.CreateObject("Stick");
    stick->transform().SetParent(&canvas->transform(), false);
    stick->AddComponent<engine::RectTransform>()->Place({0, 0}, {200, 200}, {200, 200});
    SceneObject* knob = world.CreateObject("Knob");
    knob->transform().SetParent(&stick->transform(), false);
    auto* knobRect = knob->AddComponent<engine::RectTransform>();
    auto* joystick = stick->AddComponent<Orvik_EnterExitJoystick>();
    joystick->knob = knobRect;
    Frames(1);
    const engine::Vector2 centre = stick->GetComponent<engine::RectTransform>()->screenRect().center();
    engine::PointerEventData e;
    // Unclamped, this offset would be a deflection of 1000 / 80 = 12.5. The result must keep the
    // direction and shrink to length 1.
    e.position = centre + engine::Vector2{1000, 0}; // far past the 80-unit range
    joystick->OnPointerDown(e);
    EXPECT_NEAR(joystick->inputVector.magnitude(), 1.0f, 1e-4f);
    EXPECT_GT(joystick->inputVector.x, 0.99f);
    EXPECT_NEAR(knobRect->anchoredPosition.magnitude(), 80.0f, 1e-3f) << "the knob stays on the rim";
    // `move` is static, so the character controller gets the deflection without a link to the
    // joystick. Release must therefore write zero to it, or the character would walk on.
    EXPECT_EQ(Orvik_MobileCharacterController::move, joystick->inputVector);
    joystick->OnPointerUp(e);
    EXPECT_EQ(Orvik_MobileCharacterController::move, (engine::Vector2{0, 0}));
    // The deflection is the offset over the range, so a range of zero needs its own case ahead of
    // the division.
    joystick->maxRange = 0;
    joystick->OnPointerDown(e);
    EXPECT_EQ(joystick->inputVector, (engine::Vector2{0, 0})) << "no range, no deflection (and no NaN)";
}
