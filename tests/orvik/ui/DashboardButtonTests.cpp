// The dashboard's buttons: each command on the player vehicle or the scene, the toggle colours
// and the gear slider.
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/ui/Orvik_UI_DashboardButton.h"
#include "tests/orvik/ui/DashboardFixture.h"

namespace {

using B = Orvik_UI_DashboardButton::ButtonType;

// Buttons are built under the fixture's canvas and pressed through their own click callback.
// Results are read back from the vehicle, the scene manager, the renderer, the time scale or the
// button's image.
class DashboardButtonTest : public DashboardTest {
protected:
    // The object stays inactive until the image, the button, the optional child slider and the
    // type are in place. Activating it last means the dashboard button first enables with its
    // final type, which the colour test needs because enabling paints the current state.
    Orvik_UI_DashboardButton* Make(B type, bool withSlider = false) {
        engine::SceneObject* o = Child("Button");
        o->SetActive(false);
        o->AddComponent<engine::Image>();
        o->AddComponent<engine::Button>();
        if (withSlider) {
            engine::SceneObject* s = engine::SceneObject::Create("Slider");
            s->transform().SetParent(&o->transform(), false);
            s->AddComponent<engine::RectTransform>();
            s->AddComponent<engine::Slider>();
        }
        auto* b = o->AddComponent<Orvik_UI_DashboardButton>();
        b->_buttonType = type;
        o->SetActive(true);
        return b;
    }
    // Calls the click callback directly, so no pointer event or canvas hit is involved.
    static void Click(Orvik_UI_DashboardButton* b) { b->button->onClick(); }
    static engine::Color ImageColor(Orvik_UI_DashboardButton* b) {
        return b->GetComponent<engine::Image>()->color;
    }
};

TEST_F(DashboardButtonTest, HeadlightsCycleOffLowHighOff) {
    auto* b = Make(B::Headlights);
    // Each row is the low and high beam state after one click. The fourth row equals the first,
    // which proves the cycle wraps round after off.
    const bool expected[][2] = {{true, false}, {true, true}, {false, false}, {true, false}};
    for (const auto& e : expected) {
        Click(b);
        EXPECT_EQ(car->lowBeamHeadLightsOn, e[0]);
        EXPECT_EQ(car->highBeamHeadLightsOn, e[1]);
    }
}

TEST_F(DashboardButtonTest, IndicatorButtonsTakeOverAndSwitchOff) {
    using I = Orvik_CarControllerV4::IndicatorsOn;
    auto* hazard = Make(B::HazardLights);
    auto* left = Make(B::LeftIndicator);
    auto* right = Make(B::RightIndicator);
    Click(hazard);
    EXPECT_EQ(car->indicatorsOn, I::All);
    // One click moves from hazard to left. An implementation that first switched the hazards off
    // would leave Off here.
    Click(left);
    EXPECT_EQ(car->indicatorsOn, I::Left);
    Click(left);
    EXPECT_EQ(car->indicatorsOn, I::Off);
    Click(right);
    EXPECT_EQ(car->indicatorsOn, I::Right);
    // From Right, the first hazard click selects All and the second selects Off, so the earlier
    // right indicator does not come back.
    Click(hazard);
    Click(hazard);
    EXPECT_EQ(car->indicatorsOn, I::Off);
}

TEST_F(DashboardButtonTest, AssistTogglesFlipTheirFlagAndColourTheirImage) {
    const struct {
        B type;
        bool Orvik_CarControllerV4::*flag;
    } cases[] = {{B::ABS, &Orvik_CarControllerV4::ABS},
                 {B::ESP, &Orvik_CarControllerV4::ESP},
                 {B::TCS, &Orvik_CarControllerV4::TCS},
                 {B::SH, &Orvik_CarControllerV4::steeringHelper}};
    for (const auto& c : cases) {
        // Must be set before Make, since the image is first painted when the button enables. Red
        // is 1 while the assist is on and 0.25 while it is off.
        car->*c.flag = true;
        auto* b = Make(c.type); // enabling paints the current state
        EXPECT_EQ(ImageColor(b).r, 1.0f);
        Click(b);
        EXPECT_FALSE(car->*c.flag);
        EXPECT_NEAR(ImageColor(b).r, 0.25f, 1e-6f);
        Click(b);
        EXPECT_TRUE(car->*c.flag);
        EXPECT_EQ(ImageColor(b).r, 1.0f);
    }
}

TEST_F(DashboardButtonTest, GearSliderSelectsDriveNeutralAndReverse) {
    auto* b = Make(B::Gear, true);
    ASSERT_TRUE(b->gearSlider);
    b->gearSlider->setValue(0.3f); // 0.6 rounded up: neutral
    EXPECT_EQ(b->gearDirection, 1);
    EXPECT_TRUE(car->NGear);
    EXPECT_TRUE(car->semiAutomaticGear);
    b->gearSlider->setValue(0.7f); // 1.4 rounded up: reverse
    EXPECT_EQ(b->gearDirection, 2);
    EXPECT_FALSE(car->NGear);
    // Drive and reverse both leave NGear false, so gearDirection is what tells them apart: 0 for
    // drive, 2 for reverse.
    b->gearSlider->setValue(0.0f);
    EXPECT_EQ(b->gearDirection, 0);
    EXPECT_FALSE(car->NGear);
}

TEST_F(DashboardButtonTest, SceneButtonsSetQualitySlowMotionAndTheCanvasDisplay) {
    Click(Make(B::Low));
    EXPECT_EQ(engine::Renderer::quality(), 1);
    // High comes before Med so that each click has to change the level: 1, then 5, then 3.
    Click(Make(B::High));
    EXPECT_EQ(engine::Renderer::quality(), 5);
    Click(Make(B::Med));
    EXPECT_EQ(engine::Renderer::quality(), 3);

    std::vector<bool> slow;
    // The listener writes to a local vector by reference, so it has to be disconnected before the
    // test returns.
    const auto c = Orvik_Events::OnSlowMotion.Connect([&](bool s) { slow.push_back(s); });
    auto* slowMo = Make(B::SlowMo);
    Click(slowMo);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
    Click(slowMo);
    EXPECT_EQ(slow, (std::vector<bool>{true, false}));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    Orvik_Events::OnSlowMotion.Disconnect(c);

    // The customisation buttons act on the manager's canvas, so the fixture's display is assigned
    // here by hand.
    Orvik_SceneManager::Instance()->activePlayerCanvas = display;
    int disabled = 0;
    Orvik_UI_DashboardButton::customization.disableCustomization = [&] { ++disabled; };
    Click(Make(B::CustomizeOn));
    EXPECT_EQ(display->displayType, Orvik_UI_DashboardDisplay::DisplayType::Customization);
    Click(Make(B::CustomizeOff));
    EXPECT_EQ(display->displayType, Orvik_UI_DashboardDisplay::DisplayType::Full);
    // Both customisation buttons have been clicked by now, and only one of the two clicks may run
    // the callback.
    EXPECT_EQ(disabled, 1);
    // The customization object is static and its callback refers to the local counter. Clearing it
    // keeps a later click from calling into a dead variable.
    Orvik_UI_DashboardButton::customization = {};
}

TEST_F(DashboardButtonTest, VehicleRowsDoNothingWithoutAPlayerVehicle) {
    auto* abs = Make(B::ABS);
    auto* lights = Make(B::Headlights);
    // The first two buttons were enabled with a player vehicle, while Start and Restore below are
    // made without one, so both orders are covered. The car itself still exists, which lets the
    // test check that it is unchanged.
    Orvik_SceneManager::Instance()->DeRegisterPlayer();
    const bool before = car->ABS;
    Click(abs);
    Click(lights);
    Click(Make(B::Start));
    Click(Make(B::Restore));
    EXPECT_EQ(car->ABS, before);
    EXPECT_FALSE(car->lowBeamHeadLightsOn);
}

} // namespace
