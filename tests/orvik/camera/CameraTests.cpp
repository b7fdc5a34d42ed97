// The vehicle camera rig: view cycle, chase view, top view, look-back, orbit, shake, auto-focus.
#include "tests/orvik/camera/CameraRigFixture.h"

#include "engine/physics/Collision.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/camera/Orvik_FixedCamera.h"
#include "orvik/camera/Orvik_HoodCamera.h"
#include "orvik/camera/Orvik_UI_Drag.h"
#include "orvik/camera/Orvik_WheelCamera.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Quaternion;
using engine::Vector3;
using Mode = Orvik_Camera::CameraMode;

// Drives the vehicle camera rig through its views and compares its targets and the engine camera's
// pose with worked-out values. The usual order is car, rig, SetTarget, then view or car state,
// then enough steps for the easing to settle. Input arrives as direct calls or through the static
// Orvik_Events hub, which is shared by whatever rigs are enabled. Table tests that build a car and
// rig for each row therefore destroy both at the end of the row.
class CameraTest : public CameraRigTest {};

// Reads the engine camera, not the rig: the pivot between them adds its own offset, such as 100 m
// in the top view. The rig must have a camera.
Vector3 CameraPosition(Orvik_Camera& rig) {
    return rig.actualCamera->transform().position();
}

TEST_F(CameraTest, ChangeCameraWalksTheAllowedViewsInOrder) {
    struct Row {
        const char* name;
        bool hood, wheel, fixed, cinematic, top, mounts;
        std::vector<Mode> expected; // modes after successive ChangeCamera calls
    };
    // A view is entered only if its flag is set, and hood and wheel also need a mount on the
    // vehicle. In the last row both flags are on but the car has no mounts, so the first change
    // goes straight to FIXED. With no optional view the cycle stays in TPS.
    const Row rows[] = {
        {"every optional view off", false, false, false, false, false, true, {Mode::TPS, Mode::TPS}},
        {"only top added", false, false, false, false, true, true, {Mode::TOP, Mode::TPS, Mode::TOP}},
        {"all views with mounts",
         true,
         true,
         true,
         true,
         true,
         true,
         {Mode::FPS, Mode::WHEEL, Mode::FIXED, Mode::CINEMATIC, Mode::TOP, Mode::TPS}},
        {"all flags, vehicle without mounts",
         true,
         true,
         true,
         true,
         false,
         false,
         {Mode::FIXED, Mode::CINEMATIC, Mode::TPS}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Orvik_CarControllerV4* car = MakeCar();
        if (row.mounts) {
            engine::SceneObject* hood = world.CreateObject("Hood");
            hood->transform().SetParent(&car->transform(), false);
            hood->AddComponent<Orvik_HoodCamera>();
            engine::SceneObject* wheel = world.CreateObject("WheelMount");
            wheel->transform().SetParent(&car->transform(), false);
            wheel->AddComponent<Orvik_WheelCamera>();
        }
        Orvik_Camera* rig = MakeRig();
        rig->useHoodCameraMode = row.hood;
        rig->useWheelCameraMode = row.wheel;
        rig->useFixedCameraMode = row.fixed;
        rig->useCinematicCameraMode = row.cinematic;
        rig->useTopCameraMode = row.top;
        rig->SetTarget(car);
        for (Mode expected : row.expected) {
            Orvik_Events::Event_OnChangeCamera(); // the hub event reaches the enabled rig
            EXPECT_EQ(rig->cameraMode, expected);
        }
        // Coming back to TPS closes the cycle, so the counter must have wrapped to 0.
        if (row.expected.back() == Mode::TPS) {
            EXPECT_EQ(rig->cameraSwitchCount, 0);
        }
        // Destroyed at once, so the next row's hub event does not also reach this rig.
        engine::Object::DestroyImmediate(&rig->sceneObject());
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CameraTest, ChaseFieldOfViewFollowsSpeed) {
    struct Row {
        float speed, fov;
    };
    // The target is 40 + 20 × |speed| / 150 with the ratio capped at 1: 75 gives 50 in either
    // direction, and 300 stays at 60.
    const Row rows[] = {{0, 40}, {75, 50}, {-75, 50}, {150, 60}, {300, 60}};
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        car->speed = row.speed;
        Run(3.0f);
        EXPECT_NEAR(rig->targetFieldOfView, row.fov, 1e-4f);
        EXPECT_NEAR(rig->actualCamera->fieldOfView, row.fov, 0.05f) << "the camera eases to it";
    }
}

TEST_F(CameraTest, ChaseViewSitsBehindAndAboveTheCarLookingAtIt) {
    Orvik_CarControllerV4* car = MakeCar({10, 0, 5}, 90.0f); // facing +x
    Orvik_Camera* rig = MakeRig();
    // Auto-focus would refit distance and height to this car, 5.4 and 1.3 instead of the 6 and 2
    // checked below.
    rig->TPSAutoFocus = false;
    rig->SetTarget(car);
    Run(3.0f);
    const Vector3 offset = CameraPosition(*rig) - car->transform().position();
    EXPECT_NEAR(offset.x, -6.0f, 0.3f) << "TPSDistance behind along the car's forward";
    EXPECT_NEAR(offset.y, 2.0f, 0.05f) << "TPSHeight";
    EXPECT_NEAR(offset.z, 0.0f, 0.1f);
    const Vector3 view = rig->actualCamera->transform().forward();
    EXPECT_GT(Vector3::Dot(view, Vector3::right()), 0.95f);
    EXPECT_LT(view.y, 0.0f) << "pitched down by TPSPitch";
}

TEST_F(CameraTest, LookBackAndReverseChooseTheViewDirection) {
    struct Row {
        int vehicleDirection;
        bool lookBack, autoReverse;
        int expected; // +1: rig behind the car looking along its forward
    };
    // Reversing flips the view only with autoReverse on, and look-back flips it once more, so both
    // together give +1 again. Direction 0 counts as forward. With −1 the rig ends up at z +6, in
    // front of the car.
    const Row rows[] = {
        {1, false, true, 1},   {1, true, true, -1}, {-1, false, true, -1}, {-1, true, true, 1},
        {-1, false, false, 1}, {0, false, true, 1}, {0, true, true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "direction " << row.vehicleDirection << " lookBack "
                                        << row.lookBack << " autoReverse " << row.autoReverse);
        Orvik_CarControllerV4* car = MakeCar();
        Orvik_Camera* rig = MakeRig();
        rig->TPSAutoFocus = false;
        rig->TPSAutoReverse = row.autoReverse;
        rig->SetTarget(car);
        car->direction = row.vehicleDirection;
        Orvik_Events::Event_OnLookBack(row.lookBack);
        Run(3.0f);
        EXPECT_EQ(rig->direction, row.expected);
        const Vector3 offset = CameraPosition(*rig) - car->transform().position();
        EXPECT_NEAR(offset.z, -6.0f * row.expected, 0.3f);
        // A half turn has no unique shortest way round, so the flipped rows also check that the
        // rotation stays finite.
        EXPECT_TRUE(engine::IsFinite(rig->transform().rotation()));
        engine::Object::DestroyImmediate(&rig->sceneObject());
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CameraTest, AirborneChaseViewKeepsItsHeadingButFollowsPosition) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->TPSAutoFocus = false;
    rig->SetTarget(car);
    Run(1.5f); // free fall counts only after the first second
    car->isGrounded = false;
    // The car moves and turns at once, so the two can be told apart: with the old heading kept the
    // camera belongs at z 14, while following the turn would put it near z 20.
    car->transform().SetPositionAndRotation({0, 3, 20}, Quaternion::Euler(0, 90, 0));
    Run(1.0f);
    EXPECT_NEAR(rig->TPSLastRotation.eulerAngles().y, 0.0f, 0.5f) << "no turn while airborne";
    EXPECT_NEAR(CameraPosition(*rig).z, 20.0f - 6.0f, 0.3f) << "still follows the car";
    car->isGrounded = true;
    Run(3.0f);
    EXPECT_NEAR(rig->TPSLastRotation.eulerAngles().y, 90.0f, 1.0f);
}

TEST_F(CameraTest, TopViewLooksAheadWithSpeedFromFarAbove) {
    struct Row {
        float speed, lookAhead, size;
    };
    // Both values grow with speed / 100, capped at 1: look-ahead is 10 times that share, size is
    // 10 plus 10 times it. Speed 50 gives 5 and 15; 250 gives the same as 100.
    const Row rows[] = {{0, 0, 10}, {50, 5, 15}, {100, 10, 20}, {250, 10, 20}};
    for (bool ortho : {false, true}) {
        Orvik_CarControllerV4* car = MakeCar();
        Orvik_Camera* rig = MakeRig();
        rig->useOrthoForTopCamera = ortho;
        rig->SetTarget(car);
        rig->ChangeCamera(Mode::TOP);
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "speed " << row.speed << " ortho " << ortho);
            car->speed = row.speed;
            Run(3.0f);
            EXPECT_NEAR(rig->topCameraDistanceOffset, row.lookAhead, 1e-4f);
            EXPECT_NEAR(rig->targetFieldOfView, row.size, 1e-4f);
            EXPECT_NEAR(rig->actualCamera->orthographicSize, row.size, 1e-4f);
            EXPECT_EQ(rig->actualCamera->orthographic, ortho);
            EXPECT_NEAR(rig->pivot->transform().localPosition().z, -100.0f, 1e-4f);
            // The camera stands 100 m back along a view pitched and turned by 45°, from a point
            // ahead of the car. At speed 0 that is about (−50, 70.7, −50).
            const Vector3 expected =
                Vector3(0, 0, row.lookAhead) - Quaternion::Euler(45, 45, 0) * Vector3(0, 0, 100);
            EXPECT_NEAR(Vector3::Distance(CameraPosition(*rig), expected), 0.0f, 1e-3f);
        }
        engine::Object::DestroyImmediate(&rig->sceneObject());
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CameraTest, OrbitPitchIsClampedAndSeededFromTheChaseView) {
    struct Row {
        float dragY, orbitY; // from a seed pitch of 350 degrees (−10)
    };
    // One unit of drag takes 10 degrees off the pitch, which is then clamped to −15..70. From −10,
    // a drag of 1 would give −20 and stops at −15; −5 gives 40; −100 stops at 70.
    const Row rows[] = {{0, -10}, {1, -15}, {-5, 40}, {-100, 70}, {100, -15}};
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dragY);
        // Zeroed for each row, so the drag has to start from TPSLastRotation and not from the
        // previous row's angles.
        rig->orbitX = rig->orbitY = 0.0f;
        rig->TPSLastRotation = Quaternion::Euler(350, 30, 0);
        rig->OnDrag(0.0f, row.dragY);
        EXPECT_NEAR(rig->orbitX, 30.0f, 1e-3f) << "heading seeded from the chase view";
        EXPECT_NEAR(rig->orbitY, row.orbitY, 1e-3f);
    }
    // A NaN that got into an angle would stay, because any sum with it is NaN again.
    rig->OnDrag(NAN, 1.0f);
    EXPECT_TRUE(std::isfinite(rig->orbitY)) << "a bad drag is skipped";
}

TEST_F(CameraTest, OrbitResetsAfterGamepadButStaysAfterTouchUnlessFastWithReset) {
    struct Row {
        bool gamepad, orbitReset;
        float speed;
        bool resets;
    };
    // Gamepad orbit resets even at rest with orbitReset off. Touch orbit needs both orbitReset and
    // speed: 10 is too slow, 30 is enough, and 100 without the flag does nothing. The checks at
    // 1.5 s and 2.5 s bracket the moment of the reset.
    const Row rows[] = {{true, false, 0, true},
                        {false, false, 100, false},
                        {false, true, 10, false},
                        {false, true, 30, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "gamepad " << row.gamepad << " reset " << row.orbitReset << " speed " << row.speed);
        Orvik_CarControllerV4* car = MakeCar();
        Orvik_Camera* rig = MakeRig();
        rig->SetTarget(car);
        rig->orbitReset = row.orbitReset;
        car->speed = row.speed;
        Run(0.1f);
        rig->OnDrag(0.5f, 0.2f);
        rig->orbitDrivenByGamepad = row.gamepad;
        Run(1.5f);
        EXPECT_NE(rig->orbitX, 0.0f) << "still orbited 1.5 s after the last change";
        Run(1.0f);
        EXPECT_EQ(rig->orbitX == 0.0f && rig->orbitY == 0.0f, row.resets);
        engine::Object::DestroyImmediate(&rig->sceneObject());
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CameraTest, DragSurfaceOrbitsThePlayerCameraByPointerMovement) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    // The surface is handed no rig, so the drag below can only work if the manager knows this one
    // as the player camera.
    ASSERT_EQ(manager->activePlayerCamera.get(), rig) << "the rig announced itself on enable";
    auto* surface = world.CreateObject("Drag")->AddComponent<Orvik_UI_Drag>();
    engine::PointerEventData e;
    e.delta = {200.0f, 100.0f};
    surface->OnDrag(e);
    // No step has run and the car has heading 0, so the seed is 0 and the drag adds 20 degrees.
    EXPECT_NEAR(rig->orbitX, 0.0f + 200.0f * 100.0f / 1000.0f, 1e-3f);
    EXPECT_NEAR(rig->orbitY, -10.0f, 1e-3f) << "seed 0, minus 100 × 100 / 1000";
}

TEST_F(CameraTest, ImpactShakeNeedsEnoughSpeedAlongTheNormal) {
    struct Row {
        const char* name;
        Vector3 normal, relative;
        bool shakes;
        float fovDrop;
    };
    // What counts is the speed along the contact normal: 4 is too little, 8 shakes, and a glancing
    // 30 has no part along it. A vertical normal does not shake even at 30. The field of view
    // drops by that speed, at most 15, so 8 takes off 8 and 30 takes off 15.
    const Row rows[] = {
        {"side impact at 4", {1, 0, 0}, {4, 0, 0}, false, 0},
        {"head-on at 30", {0, 0, 1}, {0, 0, -30}, true, 15},
        {"head-on at 8", {0, 0, 1}, {0, 0, -8}, true, 8},
        {"from above at 30", {0, 1, 0}, {0, -30, 0}, false, 0},
        {"glancing at 30", {0, 0, 1}, {30, 0, 0}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Orvik_CarControllerV4* car = MakeCar();
        Orvik_Camera* rig = MakeRig();
        rig->SetTarget(car);
        Run(3.0f);
        // The drop is measured from the camera's current field of view, not from the old target,
        // so the camera first gets 3 s to settle.
        const float fov = rig->actualCamera->fieldOfView;
        const float before = rig->targetFieldOfView;
        engine::Collision hit;
        hit.contacts.push_back({});
        hit.contacts[0].normal = row.normal;
        hit.relativeVelocity = row.relative;
        Orvik_Events::Event_OnOrvikPlayerCollision(car, hit);
        if (row.shakes) {
            // Read before the next step, since the chase view sets the target from speed again.
            EXPECT_NEAR(rig->targetFieldOfView, fov - row.fovDrop, 1e-3f);
            EXPECT_GT(rig->collisionPos.magnitude(), 0.0f);
        } else {
            EXPECT_EQ(rig->targetFieldOfView, before);
            EXPECT_EQ(rig->collisionPos, Vector3::zero());
        }
        Run(2.0f);
        EXPECT_LT(rig->pivot->transform().localPosition().magnitude(), 1e-3f) << "the shake eases out";
        engine::Object::DestroyImmediate(&rig->sceneObject());
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CameraTest, AutoFocusFitsTheCarAndLeavesDistanceWithoutSize) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car); // extent 2 (the 4 m long box)
    Run(1.0f);
    EXPECT_GT(rig->TPSDistance, 5.4f);
    EXPECT_LT(rig->TPSDistance, 6.0f) << "eases rather than jumps";
    Run(2.5f);
    // An exact match after 3.5 s means the easing ends on the fitted value, 2 × 2.7 = 5.4, and
    // does not just come close.
    EXPECT_FLOAT_EQ(rig->TPSDistance, 2.0f * 2.7f);
    EXPECT_FLOAT_EQ(rig->TPSHeight, 2.0f * 0.65f);

    Orvik_CarControllerV4* bare = MakeCar({20, 0, 0}, 0.0f, false); // no renderer: extent 0
    // 7 and 3 differ from both the defaults and the fitted values, so any refit would show.
    rig->TPSDistance = 7.0f;
    rig->TPSHeight = 3.0f;
    rig->SetTarget(bare);
    Run(4.0f);
    EXPECT_EQ(rig->TPSDistance, 7.0f);
    EXPECT_EQ(rig->TPSHeight, 3.0f);
    rig->StartRoutine(rig->AutoFocus(nullptr, nullptr));
    Run(4.0f);
    EXPECT_EQ(rig->TPSDistance, 7.0f);
}

TEST_F(CameraTest, PausedGameFreezesTheRig) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    Run(2.0f);
    const Vector3 before = rig->transform().position();
    // The time scale is global and must go back to 1 before the test ends. The check in between is
    // an EXPECT, so a failure there does not skip the restore.
    engine::Time::setTimeScale(0.0f);
    car->transform().setPosition({0, 0, 30});
    Run(1.0f);
    EXPECT_EQ(rig->transform().position(), before);
    engine::Time::setTimeScale(1.0f);
    Run(0.1f);
    EXPECT_GT(rig->transform().position().z, before.z + 20.0f);
}

TEST_F(CameraTest, RenderingSwitchTurnsTheCameraObjectOffAndOn) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    rig->ToggleCamera(false);
    Run(0.1f);
    EXPECT_FALSE(rig->actualCamera->sceneObject().activeSelf());
    rig->ToggleCamera(true);
    Run(0.1f);
    EXPECT_TRUE(rig->actualCamera->sceneObject().activeSelf());
}

TEST_F(CameraTest, RigWithoutEngineCameraStillRunsEveryView) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig(false);
    ASSERT_FALSE(rig->actualCamera);
    ASSERT_TRUE(rig->pivot) << "the pivot is made even without a camera";
    rig->useTopCameraMode = true;
    rig->SetTarget(car);
    // Seven changes are more than the six views, so the cycle wraps at least once whichever views
    // are allowed.
    for (int i = 0; i < 7; ++i) {
        rig->ChangeCamera();
        Run(0.1f);
        engine::Collision hit;
        hit.contacts.push_back({});
        hit.contacts[0].normal = {0, 0, 1};
        hit.relativeVelocity = {0, 0, -30};
        // As hard as the head-on hit that shakes a normal rig, so the shake code runs here with no
        // camera to read a field of view from.
        rig->Collision(hit);
    }
    EXPECT_TRUE(engine::IsFinite(rig->transform().position()));
}

TEST_F(CameraTest, FixedViewTracksOnlyWhileSelected) {
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    Orvik_FixedCamera* fixed = Orvik_Camera::FixedCamera();
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->canTrackNow);
    rig->ChangeCamera(Mode::FIXED);
    Run(0.1f);
    EXPECT_TRUE(fixed->canTrackNow);
    EXPECT_EQ(rig->transform().parent(), &fixed->transform());
    rig->ChangeCamera(Mode::TPS);
    Run(0.1f);
    EXPECT_FALSE(fixed->canTrackNow);
    // Leaving the view must make the rig a root again, or the fixed rig would go on carrying it.
    EXPECT_EQ(rig->transform().parent(), nullptr);
}

} // namespace
