// Calipers, suspension arms, level of detail by camera distance, the flat shadow and the layer
// component, on the real sedan where the behaviour needs a vehicle.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "orvik/accessories/Orvik_Caliper.h"
#include "orvik/accessories/Orvik_LOD.h"
#include "orvik/accessories/Orvik_SetLayer.h"
#include "orvik/accessories/Orvik_ShadowRotConst.h"
#include "orvik/accessories/Orvik_SuspensionArm.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

// The dot product of two unit vectors can round to slightly above 1, where acos gives NaN, so it
// is clamped first. 57.29578 is 180/π.
float AngleDeg(const Vector3& a, const Vector3& b) {
    return std::acos(std::clamp(Vector3::Dot(a.normalized(), b.normalized()), -1.0f, 1.0f)) * 57.29578f;
}

// Each test gets its own world, with the driver's inputs in `player`. Tests write to that object
// and then step the world; the provider installed in the constructor hands the same object to the
// car controllers.
class WheelSideTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;
    // With `simulate` false there is neither a physics world nor a ground, and `physics` stays
    // null.
    explicit WheelSideTest(bool simulate = true) {
        Orvik_RegisterTypes();
        world.time.fixedDeltaTime = kDt;
        world.BeginPlay();
        if (simulate) {
            physics = std::make_unique<engine::PhysicsWorld>(world);
            SceneObject* g = world.CreateObject("Ground");
            // The box is 2 m thick and centred at y = -1, so its top lies at y = 0, just under the
            // sedan's spawn height of 0.1 m.
            g->transform().setPosition({0, -1, 0});
            g->AddComponent<engine::BoxCollider>()->setSize({400, 2, 400});
        }
        Orvik_SceneManager::Instance()->registerLastSpawnedVehicleAsPlayerVehicle = false;
        // The lambda holds its own shared_ptr instead of capturing `this`, so the inputs live as
        // long as the provider does, whatever happens to the fixture.
        auto shared = player;
        Orvik_CarControllerV4::SetPlayerInputsProvider([shared] { return shared; });
    }
    // The provider is static and would outlast this fixture, handing this test's inputs to cars
    // made in a later one.
    ~WheelSideTest() override { Orvik_CarControllerV4::SetPlayerInputsProvider(nullptr); }
    Orvik_CarControllerV4* Sedan() {
        auto t = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
        SceneObject* o = engine::Instantiate(*t, {0, 0.1f, 0}, Quaternion::identity());
        return o->GetComponent<Orvik_CarControllerV4>();
    }
    void Seconds(float s) {
        // Rounds to the nearest whole step, because s / kDt may land just below an integer and
        // truncating would lose a step: 0.5 s gives 25 steps.
        for (int i = 0, n = int(std::lround(s / kDt)); i < n; ++i) world.Step(kDt);
    }
    static Orvik_Caliper* CaliperOf(Orvik_CarControllerV4& car, Orvik_WheelCollider* wheel) {
        for (Orvik_Caliper* c : car.sceneObject().GetComponentsInChildren<Orvik_Caliper>(true))
            if (c->wheelCollider.get() == wheel) return c;
        return nullptr;
    }
    // Declared before `physics`, which is built on it: members are destroyed in reverse order, so
    // the physics world goes first.
    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics;
    std::shared_ptr<Orvik_Inputs> player = std::make_shared<Orvik_Inputs>();
};

// Positions and directions are compared in the car's own frame, before and after driving, so the
// car's travel and turning cancel out and only the caliper's motion relative to the car remains.
TEST_F(WheelSideTest, CalipersFollowTheWheelsSteerButNotItsSpin) {
    Orvik_CarControllerV4* car = Sedan();
    Seconds(0.5f);
    Orvik_WheelCollider* fl = car->FrontLeftWheelCollider.get();
    Orvik_Caliper* caliper = CaliperOf(*car, fl);
    ASSERT_TRUE(caliper);
    ASSERT_TRUE(caliper->newPivot);
    EXPECT_EQ(caliper->newPivot->name(), "Pivot_" + caliper->sceneObject().name());
    // A reference, so the readings taken after the drive use the car's new pose.
    const engine::Transform& body = car->transform();
    const Vector3 offset0 =
        body.InverseTransformDirection(caliper->transform().position() - fl->wheelPosition);
    const Vector3 up0 = body.InverseTransformDirection(caliper->transform().up());

    // Rolling with a steady half lock: the wheel spins many turns, the caliper keeps
    // its place beside the wheel centre and turns only by the steer angle about the car's up.
    player->throttleInput = 0.4f;
    player->steerInput = 0.5f;
    Seconds(3.0f);
    // The wheel's actual angle is the yardstick, not the input. Requiring more than 3° keeps the
    // heading check below from passing on a wheel that never turned.
    const float steer = fl->WheelCollider()->steerAngle();
    ASSERT_GT(std::fabs(steer), 3.0f);
    EXPECT_GT(std::fabs(fl->WheelCollider()->rpm()), 30.0f); // turns of the wheel in the 3 s
    const Vector3 up = body.InverseTransformDirection(caliper->transform().up());
    // Steering turns the caliper about the car's up axis and barely moves its up vector, whereas
    // spin about the axle would swing it round.
    EXPECT_LT(AngleDeg(up, up0), 1.5f); // no spin about the axle
    const Vector3 offset =
        body.InverseTransformDirection(caliper->transform().position() - fl->wheelPosition);
    // Only the length is compared, since steering swings the offset's direction round the wheel
    // centre.
    EXPECT_NEAR(offset.magnitude(), offset0.magnitude(), 0.03f);
    // The caliper's heading relative to the car is the wheel's steer angle.
    const Vector3 fwd = body.InverseTransformDirection(caliper->transform().forward());
    // With x first, atan2 gives 0 along the car's +z and grows toward +x: a forward of (0.17, 0,
    // 0.98) reads about 9.8°.
    const float yaw = std::atan2(fwd.x, fwd.z) * 57.29578f;
    EXPECT_NEAR(yaw, steer, 1.0f);
}

// Both front wheels get the same camber and caster. The right pivot must show them as set, the
// left one with the signs reversed.
TEST_F(WheelSideTest, ALeftCaliperMirrorsCamberAndCasterButNotSteer) {
    Orvik_CarControllerV4* car = Sedan();
    Seconds(0.2f);
    Orvik_WheelCollider* fl = car->FrontLeftWheelCollider.get();
    Orvik_WheelCollider* fr = car->FrontRightWheelCollider.get();
    fl->camber = fr->camber = 4.0f;
    fl->caster = fr->caster = 6.0f;
    Seconds(0.1f);
    const auto euler = [](Orvik_Caliper* c) {
        Vector3 e = c->newPivot->transform().localRotation().eulerAngles();
        // Folds angles above 180° to their negative equivalents, so that 356 reads as -4 and can
        // be compared with a signed value.
        for (float* a : {&e.x, &e.y, &e.z})
            if (*a > 180.0f) *a -= 360.0f;
        return e;
    };
    const Vector3 l = euler(CaliperOf(*car, fl)), r = euler(CaliperOf(*car, fr));
    EXPECT_NEAR(r.z, 4.0f, 0.1f);
    EXPECT_NEAR(l.z, -4.0f, 0.1f);
    EXPECT_NEAR(r.x, 6.0f, 0.1f);
    EXPECT_NEAR(l.x, -6.0f, 0.1f);
    EXPECT_NEAR(l.y, r.y, 0.1f); // same steer both sides
}

TEST_F(WheelSideTest, ACaliperWithoutAWheelSwitchesItselfOffAndMakesNoPivot) {
    SceneObject* o = world.CreateObject("Lonely Caliper");
    auto* c = o->AddComponent<Orvik_Caliper>();
    // No step runs before these checks, so the caliper must already be off when AddComponent
    // returns.
    EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(c->newPivot);
    EXPECT_EQ(o->transform().parent(), nullptr); // not hung under anything
}

TEST_F(WheelSideTest, SuspensionArmsTurnWithTheTravelAndRestThirtyDegreesBack) {
    // Rotation mode about the arm's z: d × 150 °/m − 30°. The sedan's arms are authored 30° up,
    // so at rest they sit level; a wheel pushed 0.1 m up turns its arm 15° up from there.
    Orvik_CarControllerV4* car = Sedan();
    Seconds(1.0f);
    Orvik_SuspensionArm* arm = nullptr;
    // The loop does not stop at a match; if several arms named this wheel, the last would be kept.
    for (auto* a : car->sceneObject().GetComponentsInChildren<Orvik_SuspensionArm>())
        if (a->wheelcollider.get() == car->FrontRightWheelCollider.get()) arm = a;
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->suspensionType, Orvik_SuspensionArm::SuspensionType::Rotation);
    // The arm's reference distance; travel is the current distance minus this.
    const float rest = arm->totalSuspensionDistance;
    const auto armZ = [&] {
        float z = arm->transform().localEulerAngles().z;
        return z > 180.0f ? z - 360.0f : z;
    };
    const float travel = arm->GetSuspensionDistance() - rest;
    // The authored 30° and the -30° offset cancel, leaving travel × 150: 0.02 m of travel gives
    // 3°.
    EXPECT_NEAR(armZ(), travel * 150.0f, 1.0f); // authored 30, minus the 30 offset
    // Moves the reference instead of the wheel: set 0.1 m below the current distance, it makes the
    // travel 0.1 m, which is 15°.
    arm->totalSuspensionDistance = arm->GetSuspensionDistance() - 0.1f;
    world.Step(kDt);
    // The suspension may move a little during the step, so the expected angle is corrected by that
    // change. If the travel ends at 0.102 m, the target is 15 + 0.002 × 150 = 15.3°.
    EXPECT_NEAR(armZ(), 15.0f + (arm->GetSuspensionDistance() - arm->totalSuspensionDistance - 0.1f) * 150.0f,
                1.0f);

    // Position mode moves the arm along its own axis by the travel, in metres.
    arm->suspensionType = Orvik_SuspensionArm::SuspensionType::Position;
    arm->axis = Orvik_SuspensionArm::Axis::Y;
    world.Step(kDt);
    // The shifted reference is still in force, so the travel is about 0.1 m and the arm has a real
    // displacement to show.
    const float d = arm->GetSuspensionDistance() - arm->totalSuspensionDistance;
    const Vector3 moved = arm->transform().localPosition() - arm->orgPos;
    EXPECT_NEAR(moved.magnitude(), std::fabs(d), 1e-3f);
}

TEST_F(WheelSideTest, DistantCarsShedTheirExtrasAndTakeThemBackWhenTheCameraComesClose) {
    // lodBias 2: level 2 below 50 m, 1 below 100 m, 0 below 200 m, unchanged beyond.
    Orvik_CarControllerV4* car = Sedan();
    auto* lod = car->GetComponent<Orvik_LOD>();
    ASSERT_TRUE(lod);
    SceneObject* camObj = world.CreateObject("Camera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    Orvik_SceneManager::Instance()->activeMainCamera = cam;
    Seconds(0.2f);
    ASSERT_FALSE(lod->lodGroup[0].group.empty()); // the lights
    ASSERT_FALSE(lod->lodGroup[1].group.empty()); // the sound sources
    EXPECT_EQ(lod->lodGroup[0].wheelColliderGroup.size(), 4u);
    // The first entry of each group stands for the whole group in the checks below.
    SceneObject* audio = lod->lodGroup[1].group[0].get();
    SceneObject* light = lod->lodGroup[0].group[0].get();
    ASSERT_TRUE(audio && light);
    EXPECT_EQ(audio->name(), "All Audio Sources");

    // The order of rows matters. 50 is not below 50, so it gives level 1; 150 gives level 0 and
    // turns the sound off; 250 is out of range and keeps the level left by 150. The last two rows
    // bring the camera back and expect the sound on again.
    const struct {
        float distance;
        int level;
        bool audioOn, lightsOn;
    } steps[] = {
        {40, 2, true, true},   {50, 1, true, true}, {150, 0, false, true},
        {250, 0, false, true}, {99, 1, true, true}, {40, 2, true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.distance);
        // Placed relative to the car's current position, so the distance is the row's value even
        // if the car has shifted.
        camObj->transform().setPosition(car->transform().position() + Vector3{0, 0, s.distance});
        world.Step(kDt);
        EXPECT_EQ(lod->level, s.level);
        EXPECT_EQ(audio->activeSelf(), s.audioOn);
        EXPECT_EQ(light->activeSelf(), s.lightsOn);
        EXPECT_TRUE(car->FrontLeftWheelCollider->alignWheel); // group 0 stays on to 200 m
    }
}

// For tests that need only transforms and component start-up, without a ground or simulated
// bodies.
class WheelSideNoPhysicsTest : public WheelSideTest {
protected:
    WheelSideNoPhysicsTest() : WheelSideTest(false) {}
};

TEST_F(WheelSideNoPhysicsTest, TheShadowLiesFlatAndTurnsOnlyWithTheHeading) {
    SceneObject* v = world.CreateObject("Vehicle");
    // Kept inactive until the controller is configured and the shadow is parented, so neither
    // starts on a half-built vehicle.
    v->SetActive(false);
    v->AddComponent<Orvik_CarControllerV4>()->overrideBehavior = true;
    SceneObject* s = world.CreateObject("Shadow");
    s->transform().SetParent(&v->transform(), false);
    s->AddComponent<Orvik_ShadowRotConst>();
    v->SetActive(true);
    v->transform().setRotation(Quaternion::Euler(12, 30, -8));
    world.Step(kDt);
    // The heading of 30° is kept, the vehicle's 12° pitch and -8° roll are dropped, and 90° about
    // x lays the shadow flat.
    const Quaternion want = Quaternion::Euler(90, 30, 0);
    EXPECT_LT(Quaternion::Angle(s->transform().rotation(), want), 0.5f);
}

TEST_F(WheelSideNoPhysicsTest, SetLayerNamesALayerForTheObjectAndItsDirectChildrenOnly) {
    // Uses the layer already carrying this name, or else gives the name to slot 9, so the test
    // works whether or not the name was registered beforehand.
    const int layer =
        engine::Layers::NameToLayer("Orvik_Vehicle") >= 0 ? engine::Layers::NameToLayer("Orvik_Vehicle") : 9;
    if (engine::Layers::NameToLayer("Orvik_Vehicle") < 0)
        engine::Layers::SetLayerName(layer, "Orvik_Vehicle");
    // Layer 0 is what the new objects start with, so 0 means untouched. The grandchild keeps it in
    // every row, and an unknown name changes nothing even with children included.
    const struct {
        const char* name;
        bool children;
        int self, child, grandchild;
    } cases[] = {
        {"Orvik_Vehicle", true, layer, layer, 0},
        {"Orvik_Vehicle", false, layer, 0, 0},
        {"No Such Layer", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.children ? " with children" : ""));
        SceneObject* o = world.CreateObject("Holder");
        SceneObject* child = world.CreateObject("Child");
        SceneObject* grand = world.CreateObject("Grandchild");
        child->transform().SetParent(&o->transform(), false);
        grand->transform().SetParent(&child->transform(), false);
        // The name and the children flag must be set before activation: the layers are checked
        // right after SetActive(true), with no step in between.
        o->SetActive(false);
        auto* set = o->AddComponent<Orvik_SetLayer>();
        set->layer = c.name;
        set->setChildren = c.children;
        o->SetActive(true);
        EXPECT_EQ(o->layer(), c.self);
        EXPECT_EQ(child->layer(), c.child);
        EXPECT_EQ(grand->layer(), c.grandchild);
    }
}

} // namespace
