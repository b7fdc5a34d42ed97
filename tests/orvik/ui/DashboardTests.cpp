// The dashboard: instrument values and needles from the player vehicle, the labels and lamp
// colours, the groups by display type, and the scene manager switching the canvas.
#include "tests/orvik/ui/DashboardFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using engine::Color;

// Compares channel by channel, so a failure names the lamp and shows which component is off.
void ExpectColor(const Color& got, const Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5f) << what;
}

/// How far the needle's turn about z is from minus `angle`, degrees (0 when the needle shows it).
float NeedleError(const engine::SceneObject& needle, float angle) {
    const float z = needle.transform().localEulerAngles().z; // 0..360
    // A needle showing 90 stands at z = 270, and 270 + 90 = 360 wraps to 0. At z = 269 the sum is
    // 359, and the line below turns that into an error of 1 degree instead of 359.
    const float d = std::fmod(std::fabs(z + angle), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST_F(DashboardTest, SpeedAndEngineSpeedReadOutsAndNeedlesFollowTheUnits) {
    // The RPM needle turns one degree per 50 rpm: 4500 gives 90 and 780.4 gives 15.608, while
    // 12000 would give 240 and is held at 180. In MPH the speed is scaled by 0.62, so 100 reads
    // 62. Labels are rounded to whole numbers but needles are not: 42.6 is written as 43 while its
    // needle stands at 42.6.
    const struct {
        Orvik_Settings::Units units;
        float kmh, rpm;
        const char* label;
        const char* rpmLabel;
        float kmhNeedle, rpmNeedle;
    } cases[] = {
        {Orvik_Settings::Units::KMH, 100.0f, 4500.0f, "100\nKMH", "4500", 100.0f, 90.0f},
        {Orvik_Settings::Units::MPH, 100.0f, 9000.0f, "62\nMPH", "9000", 62.0f,
         180.0f}, // RPM needle stops at 180
        {Orvik_Settings::Units::KMH, 42.6f, 12000.0f, "43\nKMH", "12000", 42.6f, 180.0f},
        {Orvik_Settings::Units::KMH, 0.0f, 780.4f, "0\nKMH", "780", 0.0f, 15.608f},
    };
    for (const auto& c : cases) {
        settings().units = c.units;
        car->speed = c.kmh;
        car->engineRPM = c.rpm;
        // A single frame has to carry the values from the vehicle through the inputs to both the
        // labels and the needles.
        Frame();
        EXPECT_EQ(display->KMHLabel->text, c.label);
        EXPECT_EQ(display->RPMLabel->text, c.rpmLabel);
        EXPECT_NEAR(inputs->KMHNeedleRotation, c.kmhNeedle, 1e-3f) << c.label;
        EXPECT_NEAR(inputs->RPMNeedleRotation, c.rpmNeedle, 1e-3f) << c.label;
        EXPECT_LT(NeedleError(*inputs->KMHNeedle, c.kmhNeedle), 0.01f) << c.label;
        EXPECT_LT(NeedleError(*inputs->RPMNeedle, c.rpmNeedle), 0.01f) << c.label;
    }
}

TEST_F(DashboardTest, GearLabelShowsNeutralWhileShiftingAndForDirectionZero) {
    // The label is one above the stored gear, so gear 2 reads 3. Neutral wins over the gear number
    // in three ways: a change in progress, NGear held, or direction 0. Direction -1 reads R
    // whatever the number.
    const struct {
        int gear, direction;
        bool neutralHeld, shifting;
        const char* label;
    } cases[] = {
        {2, 1, false, false, "3"},  {2, 1, false, true, "N"},
        {0, -1, false, false, "R"}, {0, 0, false, false, "N"}, // neutral after a change: not reverse
        {4, 1, true, false, "N"},
    };
    for (const auto& c : cases) {
        car->currentGear = c.gear;
        car->direction = c.direction;
        car->NGear = c.neutralHeld;
        car->changingGear = c.shifting;
        Frame();
        EXPECT_EQ(display->GearLabel->text, c.label) << c.gear << " " << c.direction;
    }
}

TEST_F(DashboardTest, LampsTakeTheirColoursFromTheVehicleState) {
    // A state in which the warning lamps are dark. With a maximum of 7000 rpm, 6499 is the last
    // whole value below the point where the rpm lamp lights.
    car->maxEngineRPM = 7000.0f;
    car->fuelTank = 30.0f;
    car->engineHeat = 90.0f;
    car->engineRPM = 6499.0f;
    Frame();
    ExpectColor(display->ABS->color, display->color_Off, "ABS off");
    ExpectColor(display->Park->color, display->color_Off, "park off");
    ExpectColor(display->fuelIndicator->color, {0.1f, 0, 0, 1}, "fuel off");
    ExpectColor(display->heatIndicator->color, {0.1f, 0, 0, 1}, "heat off");
    ExpectColor(display->rpmIndicator->color, {0.1f, 0, 0, 1}, "rpm below 6500");
    ExpectColor(display->leftIndicator->color, {0.5f, 0.25f, 0, 1}, "left unlit");

    // Everything changes together before one frame, so each lamp must follow its own input. A
    // half-pulled handbrake already lights the park lamp fully.
    car->ABSAct = true;
    car->ESPAct = true;
    car->handbrakeInput = 0.5f;
    car->lowBeamHeadLightsOn = true;
    car->fuelTank = 9.0f;
    car->engineHeat = 100.0f;
    car->engineRPM = 6500.0f;
    car->indicatorsOn = Orvik_CarControllerV4::IndicatorsOn::Left;
    Frame();
    ExpectColor(display->ABS->color, display->color_On, "ABS acting");
    ExpectColor(display->ESP->color, display->color_On, "ESP acting");
    ExpectColor(display->Park->color, {1, 0, 0, 1}, "handbrake");
    ExpectColor(display->Headlights->color, {0, 1, 0, 1}, "low beam");
    ExpectColor(display->fuelIndicator->color, {1, 0, 0, 1}, "low fuel");
    ExpectColor(display->heatIndicator->color, {1, 0, 0, 1}, "hot");
    ExpectColor(display->rpmIndicator->color, {1, 0, 0, 1}, "rpm from 6500");
    ExpectColor(display->leftIndicator->color, {1, 0.5f, 0, 1}, "left lit");
    ExpectColor(display->rightIndicator->color, {0.5f, 0.25f, 0, 1}, "right unlit");

    // The right lamp was dark with Left selected, so this step shows that All counts for each
    // side.
    car->indicatorsOn = Orvik_CarControllerV4::IndicatorsOn::All;
    Frame();
    ExpectColor(display->rightIndicator->color, {1, 0.5f, 0, 1}, "hazard: right lit too");
}

TEST_F(DashboardTest, OptionalGaugesFollowTheVehicleFeaturesAndAnEmptyTankCapacityReadsZero) {
    car->useNOS = false;
    // Fuel divided by a capacity of 0 would not be a finite angle, so the needle is expected to
    // rest at 0 even with 20 in the tank.
    car->fuelTankCapacity = 0.0f;
    car->fuelTank = 20.0f;
    Frame();
    EXPECT_FALSE(inputs->NOSGauge->activeSelf());
    EXPECT_EQ(inputs->fuelNeedleRotation, 0.0f);
    car->useNOS = true;
    car->fuelTankCapacity = 40.0f;
    Frame();
    EXPECT_TRUE(inputs->NOSGauge->activeSelf());
    // The full scale is 270 degrees, so a half-full tank stands at 135.
    EXPECT_NEAR(inputs->fuelNeedleRotation, 20.0f / 40.0f * 270.0f, 1e-4f);
}

TEST_F(DashboardTest, WithoutAutoAssignTheInputsForgetTheVehicleAndKeepTheirValues) {
    car->speed = 50.0f;
    Frame();
    // With automatic assignment off, the next frame drops the vehicle reference. The speed then
    // stays at the last value read, 50, although the car now reports 120.
    inputs->autoAssignVehicle = false;
    car->speed = 120.0f;
    Frame();
    EXPECT_FALSE(inputs->vehicle);
    EXPECT_EQ(inputs->KMH, 50.0f);
    EXPECT_NEAR(inputs->KMHNeedleRotation, 50.0f, 1e-4f);
}

TEST_F(DashboardTest, AnUncontrolledVehicleLeavesTheInstrumentsAlone) {
    car->speed = 30.0f;
    Frame();
    // The car is still the registered player here. Losing control alone is enough to freeze the
    // read-outs at 30.
    car->canControl = false;
    car->speed = 80.0f;
    Frame();
    EXPECT_EQ(inputs->KMH, 30.0f);
}

TEST_F(DashboardTest, WithoutInstrumentValuesTheDisplaySkipsLabelsAndLamps) {
    // Marker values that a normal frame would overwrite: the label with the speed, and the lamp
    // because ABSAct is set below.
    display->KMHLabel->text = "untouched";
    display->ABS->color = {0.3f, 0.3f, 0.3f, 1};
    // Removes the component at once, so the display has to cope with a missing source in the very
    // next frame.
    engine::Object::DestroyImmediate(inputs);
    car->ABSAct = true;
    Frame();
    EXPECT_EQ(display->KMHLabel->text, "untouched");
    ExpectColor(display->ABS->color, {0.3f, 0.3f, 0.3f, 1}, "lamp untouched");
}

TEST_F(DashboardTest, DisplayTypesShowAndHideThePanelGroups) {
    using D = Orvik_UI_DashboardDisplay::DisplayType;
    // TopButtonsOnly and Off look the same here, because both hide all three groups. Gauges and
    // controller buttons appear only with Full, and the customization menu only with its own type.
    const struct {
        D type;
        bool buttons, gauges, customization;
    } cases[] = {{D::Customization, false, false, true},
                 {D::TopButtonsOnly, false, false, false},
                 {D::Full, true, true, false},
                 {D::Off, false, false, false}};
    for (const auto& c : cases) {
        display->SetDisplayType(c.type);
        Frame();
        EXPECT_EQ(display->controllerButtons->activeSelf(), c.buttons) << int(c.type);
        EXPECT_EQ(display->gauges->activeSelf(), c.gauges) << int(c.type);
        EXPECT_EQ(display->customizationMenu->activeSelf(), c.customization) << int(c.type);
    }
}

TEST_F(DashboardTest, SceneManagerFindsTheCanvasAndSwitchesItOffWithoutAControllablePlayer) {
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    EXPECT_EQ(Orvik_UI_DashboardDisplay::ActivePlayerCanvas(), nullptr); // made before the canvas
    manager->activePlayerCanvas = display;
    manager->disableUIWhenNoPlayerVehicle = true;
    car->setEnabled(true); // the switch asks for an enabled vehicle
    using D = Orvik_UI_DashboardDisplay::DisplayType;
    // Losing control switches the canvas off, and regaining it brings back Full, whatever type was
    // shown before.
    car->canControl = false;
    Frame();
    EXPECT_EQ(display->displayType, D::Off);
    car->canControl = true;
    Frame();
    EXPECT_EQ(display->displayType, D::Full);
    // While the player stays controllable, a type chosen elsewhere must survive the manager's
    // frame. Forcing Full each frame would close the customization menu as soon as it opened.
    display->displayType = D::Customization;
    Frame();
    EXPECT_EQ(display->displayType, D::Customization);
    manager->DeRegisterPlayer();
    Frame();
    EXPECT_EQ(display->displayType, D::Off);
}

// Uses its own world instead of the dashboard fixture, whose constructor calls the scene manager
// before any canvas exists. Here the dashboard is complete before the first call that asks for the
// active canvas.
TEST(DashboardSceneManager, TakesTheDashboardOfTheSceneAsItsCanvasWhenCreated) {
    engine::World world;
    world.BeginPlay();
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<Orvik_DashboardInputs>();
    auto* display = canvas->AddComponent<Orvik_UI_DashboardDisplay>();
    EXPECT_EQ(Orvik_UI_DashboardDisplay::ActivePlayerCanvas(), display);
}

} // namespace
