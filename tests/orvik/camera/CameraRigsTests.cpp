// The roadside and cinematic rigs and the hood mount.
#include "tests/orvik/camera/CameraRigFixture.h"

#include "engine/core/Random.h"
#include "engine/physics/Joints.h"
#include "orvik/camera/Orvik_CinematicCamera.h"
#include "orvik/camera/Orvik_FOVForCinematicCamera.h"
#include "orvik/camera/Orvik_FixedCamera.h"
#include "orvik/camera/Orvik_HoodCamera.h"

#include <cmath>

namespace {

using engine::Quaternion;
using engine::Vector3;
using Mode = Orvik_Camera::CameraMode;

// Checks where the roadside, cinematic and hood views put the camera and what field of view they
// ask for. A typical test places a car whose state is set by hand, gives it to a rig with
// SetTarget, picks a view and steps the world before reading positions back. Fixed-view tests that
// need tracking share Enter(), then move the fixed rig by hand and let one step react. The physics
// variant adds a world for ray casts. The joint test needs no rig, only mounts.
class FixedRigTest : public CameraRigTest {
protected:
    // The default argument keeps the class default-constructible, which TEST_F needs; the physics
    // variant passes true.
    explicit FixedRigTest(bool withPhysics = false) : CameraRigTest(withPhysics) {}
    /// A rig in FIXED on a car at the origin facing +z.
    void Enter() {
        car = MakeCar();
        rig = MakeRig();
        rig->SetTarget(car);
        rig->ChangeCamera(Mode::FIXED);
        Run(0.04f);
        fixed = Orvik_Camera::FixedCamera();
        ASSERT_TRUE(fixed->canTrackNow);
    }
    Orvik_CarControllerV4* car = nullptr;
    Orvik_Camera* rig = nullptr;
    Orvik_FixedCamera* fixed = nullptr;
};

TEST_F(FixedRigTest, FieldOfViewNarrowsWithDistance) {
    struct Row {
        float maxDistance, distance, fov;
    };
    // The share distance × 1.5 / maxDistance, capped at 1, blends toward 20 degrees, from 70 up to
    // 5 m and from 60 beyond. At 5 m the share is 0.15, so 70 − 50 × 0.15 = 62.5; at 5.01 m the
    // result drops to about 54. At 33.4 m the share would be 1.002, so the cap holds it at 20.
    const Row rows[] = {
        {50, 1, 70 + (20 - 70) * 0.03f},
        {50, 5, 62.5f},
        {50, 5.01f, 60 + (20 - 60) * (5.01f * 1.5f / 50)},
        {50, 20, 60 + (20 - 60) * 0.6f},
        {50, 33.4f, 20},
        {50, 49, 20},
        {0, 10, 20}, // no range: narrow, never a division by zero
    };
    Enter();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "max " << row.maxDistance << " at " << row.distance);
        fixed->maxDistance = row.maxDistance;
        fixed->transform().setPosition({0, 0, -row.distance});
        world.Step(0.02f);
        EXPECT_NEAR(fixed->distance, row.distance, 1e-3f);
        EXPECT_NEAR(rig->targetFieldOfView, row.fov, 1e-3f);
        EXPECT_TRUE(engine::IsFinite(fixed->transform().position()));
    }
}

TEST_F(FixedRigTest, LeftBehindItJumpsAheadOfTheCarAndFacesIt) {
    Enter();
    // A fixed seed makes the random angle and height repeatable from run to run.
    engine::Random::Global().InitState(7);
    fixed->transform().setPosition({0, 0, -60}); // farther than maxDistance
    world.Step(0.02f);
    const Vector3 p = fixed->transform().position();
    const float ahead = std::sqrt(p.x * p.x + p.z * p.z);
    // 0.9 × 50 = 45 m out at up to ±15°, 0.5..2.5 m up, then 5 m toward the car.
    EXPECT_NEAR(ahead, 40.0f, 0.2f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LE(std::fabs(std::atan2(p.x, p.z)) * 57.2958f, 15.01f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, 2.6f);
    const Vector3 toCar = (car->transform().position() - p).normalized();
    EXPECT_GT(Vector3::Dot(fixed->transform().forward(), toCar), 0.999f);
}

TEST_F(FixedRigTest, DoesNothingUntilTheViewIsEntered) {
    car = MakeCar();
    rig = MakeRig();
    rig->SetTarget(car);
    fixed = Orvik_Camera::FixedCamera();
    // 80 m is past the 50 m range, so a tracking rig would jump. Before the view is entered,
    // neither the steps nor a direct ChangePosition may move it.
    fixed->transform().setPosition({0, 0, -80});
    Run(0.1f);
    EXPECT_EQ(fixed->transform().position(), Vector3(0, 0, -80));
    fixed->ChangePosition();
    EXPECT_EQ(fixed->transform().position(), Vector3(0, 0, -80));
}

class FixedRigPhysicsTest : public FixedRigTest {
protected:
    FixedRigPhysicsTest() : FixedRigTest(true) {}
};

TEST_F(FixedRigPhysicsTest, AnObstacleAheadStopsTheJumpShort) {
    Enter();
    engine::SceneObject* wall = world.CreateObject("Wall");
    wall->transform().setPosition({0, 3, 20});
    // The wall spans x −30 to 30 and y −2 to 8, so a ray within 15° of straight ahead cannot pass
    // beside it.
    wall->AddComponent<engine::BoxCollider>()->setSize({60, 10, 1});
    engine::SceneObject* trigger = world.CreateObject("Trigger");
    trigger->transform().setPosition({0, 3, 10});
    auto* zone = trigger->AddComponent<engine::BoxCollider>();
    zone->setSize({60, 10, 1});
    // The trigger's near face is at z 9.5; a ray stopping there would leave the rig near 4.5, far
    // outside the tolerance below.
    zone->setIsTrigger(true);
    fixed->transform().setPosition({0, 0, -60});
    world.Step(0.02f);
    const Vector3 p = fixed->transform().position();
    // Hit on the wall's near face (z 19.5) minus the 5 m move toward the car; the trigger is ignored.
    EXPECT_NEAR(p.z, 19.5f - 5.0f, 0.6f);
}

using CinematicRigTest = CameraRigTest;

TEST_F(CinematicRigTest, StandsTenMetresAheadFacingTheCarWithItsFieldOfView) {
    // The car faces +x from (5, 0, 5), so ten metres ahead is (15, 0, 5), and looking back at it
    // means looking along −x.
    Orvik_CarControllerV4* car = MakeCar({5, 0, 5}, 90.0f);
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    Orvik_CinematicCamera* cinematic = Orvik_Camera::CinematicCamera();
    ASSERT_TRUE(cinematic->pivot);
    engine::SceneObject* animated = world.CreateObject("FOV");
    // The feed hangs below the cinematic pivot; its FOV is the value the rig has to take over as
    // its target.
    animated->transform().SetParent(&cinematic->pivot->transform(), false);
    auto* feed = animated->AddComponent<Orvik_FOVForCinematicCamera>();
    feed->FOV = 25.0f;
    rig->ChangeCamera(Mode::CINEMATIC);
    Run(5.0f);
    EXPECT_EQ(rig->transform().parent(), &cinematic->pivot->transform());
    EXPECT_NEAR(Vector3::Distance(cinematic->transform().position(), {15, 0, 5}), 0.0f, 0.05f);
    EXPECT_GT(Vector3::Dot(rig->actualCamera->transform().forward(), Vector3::left()), 0.99f);
    EXPECT_FLOAT_EQ(rig->targetFieldOfView, 25.0f);
    EXPECT_NEAR(rig->actualCamera->fieldOfView, 25.0f, 0.01f);
}

using HoodMountTest = CameraRigTest;

TEST_F(HoodMountTest, UnconnectedJointIsTiedToTheVehicleOrRemoved) {
    Orvik_CarControllerV4* car = MakeCar();
    // Parent, body and joint are added while the object is inactive, so they are in place when
    // SetActive(true) starts the hood component.
    auto makeMount = [&](engine::Transform* parent) {
        engine::SceneObject* o = world.CreateObject("Hood");
        o->SetActive(false);
        if (parent) o->transform().SetParent(parent, false);
        o->AddComponent<engine::RigidBody>();
        o->AddComponent<engine::ConfigurableJoint>();
        o->AddComponent<Orvik_HoodCamera>();
        o->SetActive(true);
        return o;
    };
    engine::SceneObject* inside = makeMount(&car->transform());
    engine::SceneObject* outside = makeMount(nullptr);
    world.Step(0.02f); // destruction is deferred to the end of the frame
    ASSERT_NE(inside->GetComponent<engine::Joint>(), nullptr);
    // Below a car the open joint is connected to the car's body; without a vehicle both the joint
    // and the mount's own body go.
    EXPECT_EQ(inside->GetComponent<engine::Joint>()->connectedBody.get(), car->Rigid());
    EXPECT_EQ(outside->GetComponent<engine::Joint>(), nullptr);
    EXPECT_EQ(outside->GetComponent<engine::RigidBody>(), nullptr);
}

TEST_F(HoodMountTest, HoodViewRidesTheMountAndBlinksInterpolation) {
    Orvik_CarControllerV4* car = MakeCar();
    engine::SceneObject* hood = world.CreateObject("Hood");
    hood->transform().SetParent(&car->transform(), false);
    // The car stands unturned at the origin, so this local offset is also the world position
    // expected of the camera.
    hood->transform().setLocalPosition({0, 1, 1});
    auto* body = hood->AddComponent<engine::RigidBody>();
    body->interpolation = engine::RigidbodyInterpolation::Interpolate;
    hood->AddComponent<Orvik_HoodCamera>();
    Orvik_Camera* rig = MakeRig();
    rig->SetTarget(car);
    // The rig starts in the chase view, and the next view is the hood because the car carries a
    // mount.
    rig->ChangeCamera();
    ASSERT_EQ(rig->cameraMode, Mode::FPS);
    Run(0.2f);
    EXPECT_EQ(rig->transform().parent(), &hood->transform());
    EXPECT_NEAR(Vector3::Distance(rig->actualCamera->transform().position(), {0, 1, 1}), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rig->targetFieldOfView, rig->hoodCameraFOV);
    EXPECT_EQ(body->interpolation, engine::RigidbodyInterpolation::Interpolate) << "restored after the blink";
}

} // namespace
