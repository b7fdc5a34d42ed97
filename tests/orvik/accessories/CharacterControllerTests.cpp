// The driver figure's parameters from the car: smoothed steering, reversing with hysteresis, the
// gear-change flag and the fright after a hard contact.
#include "engine/anim/Animator.h"
#include "engine/physics/Collision.h"
#include "orvik/accessories/Orvik_CharacterController.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

namespace {

using engine::AnimatorParameterType;

// Puts a driver component on a car and an animator on a child figure. Both car and driver are
// disabled, so the state changes only when a test sets the car's fields and calls Animate with a
// time step of its choice.
class DriverFigureTest : public VehicleTest {
protected:
    DriverFigureTest() {
        car = MakeVehicle();
        car->setEnabled(false); // its own frame work would rewrite what the tests set
        engine::SceneObject* figure = engine::SceneObject::Create("Driver");
        figure->transform().SetParent(&car->transform(), false);
        animator = figure->AddComponent<engine::Animator>();
        // These names must match the parameter strings given to the driver below, since the tests
        // read its results back through them.
        animator->parameters = {{"Steer", AnimatorParameterType::Float, 0.0f},
                                {"Reversing", AnimatorParameterType::Bool, 0.0f},
                                {"Danger", AnimatorParameterType::Bool, 0.0f},
                                {"Shifting", AnimatorParameterType::Bool, 0.0f}};
        driver = car->sceneObject().AddComponent<Orvik_CharacterController>();
        driver->setEnabled(false);
        driver->animator = engine::Ref<engine::Animator>(animator);
        driver->driverSteeringParameter = "Steer";
        driver->driverReversingParameter = "Reversing";
        driver->driverDangerParameter = "Danger";
        driver->driverShiftingGearParameter = "Shifting";
    }
    // Sets the body's speed along the car's own forward axis; a negative value rolls it backwards.
    void Velocity(float forward) { car->Rigid()->setVelocity(car->transform().forward() * forward); }
    // Delivers a contact by hand, with no physics step. The whole relative velocity lies along z,
    // so its length equals speed.
    void Contact(float speed) {
        engine::Collision c;
        c.relativeVelocity = {0, 0, -speed};
        static_cast<engine::Behaviour*>(driver)->OnContactBegin(c);
    }

    Orvik_CarControllerV4* car = nullptr;
    engine::Animator* animator = nullptr;
    Orvik_CharacterController* driver = nullptr;
};

// The steps run in order on one driver and rely on the state it keeps: -1.5 m/s is not reversing
// on the way down to -2, but still is on the way back up, until the speed rises above -1.
TEST_F(DriverFigureTest, ReversingStartsAtTwoMetresASecondAndEndsAboveMinusOne) {
    const struct {
        float forward; ///< m/s along the car
        bool reversing;
    } steps[] = {{5.0f, false}, {-1.5f, false}, {-2.0f, true}, {-1.5f, true}, {-1.0f, true}, {-0.9f, false}};
    for (const auto& s : steps) {
        Velocity(s.forward);
        driver->Animate(0.02f);
        EXPECT_NEAR(driver->directionInput, s.forward, 1e-4f);
        EXPECT_EQ(driver->reversing, s.reversing) << s.forward;
        EXPECT_EQ(animator->GetBool("Reversing"), s.reversing) << s.forward;
    }
}

TEST_F(DriverFigureTest, AContactAtTwoAndAHalfMetresASecondFrightensTheDriverForATenthOfASecond) {
    Contact(2.4f);
    // A zero time step passes the contact on to the animator without letting any fright fade.
    driver->Animate(0.0f);
    EXPECT_FALSE(animator->GetBool("Danger")) << "2.4 m/s leaves the driver calm";
    Contact(2.5f);
    float frightened = 0;
    // Counts the 0.01 s steps during which the flag stays up. The limit of 20 ends the loop if it
    // never drops, and the tolerance below allows one step either way.
    for (int i = 0; i < 20 && (driver->Animate(0.01f), animator->GetBool("Danger")); ++i) frightened += 0.01f;
    EXPECT_NEAR(frightened, 0.1f, 0.011f) << "1 - 5 t falls to 0.5 after 0.1 s";
}

TEST_F(DriverFigureTest, SteeringIsSmoothedAndAGearChangeHoldsTheShiftFlag) {
    car->steerInput = -1.0f;
    driver->Animate(0.02f);
    EXPECT_NEAR(animator->GetFloat("Steer"), -0.1f, 1e-5f) << "Lerp by dt × 5";
    // Each step closes a tenth of the remaining gap, so after 101 steps about 0.9^101, or 0.00002,
    // is left.
    for (int i = 0; i < 100; ++i) driver->Animate(0.02f);
    EXPECT_NEAR(animator->GetFloat("Steer"), -1.0f, 1e-3f);

    car->changingGear = true;
    driver->Animate(0.02f);
    EXPECT_TRUE(animator->GetBool("Shifting"));
    car->changingGear = false;
    driver->Animate(0.05f); // 1 - 0.25
    EXPECT_TRUE(animator->GetBool("Shifting"));
    // 0.06 s × 5 takes off 0.3 and leaves 0.45, so the flag drops.
    driver->Animate(0.06f); // 0.75 - 0.3: below a half
    EXPECT_FALSE(animator->GetBool("Shifting"));
}

} // namespace
