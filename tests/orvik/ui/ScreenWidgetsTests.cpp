// The smaller on-screen helpers: the message line, tooltip and level buttons, the help panel
// switch, the telemetry overlay, the HUD tint and the slider read-out.
#include "engine/physics/WheelCollider.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Slider.h"
#include "orvik/ui/Orvik_DashboardColors.h"
#include "orvik/ui/Orvik_InfoLabel.h"
#include "orvik/ui/Orvik_Telemetry.h"
#include "orvik/ui/Orvik_UI_ControlsPanel.h"
#include "orvik/ui/Orvik_UI_LevelButton.h"
#include "orvik/ui/Orvik_UI_SliderTextReader.h"
#include "orvik/ui/Orvik_UI_Tooltip.h"
#include "tests/orvik/ui/DashboardFixture.h"

namespace {

// Adds labelled children and preset sliders to the dashboard fixture. The telemetry tests build on
// it in turn.
class ScreenWidgets : public DashboardTest {
protected:
    // Child first hangs the object under the canvas, and it is then moved below the given parent.
    // The slider read-out needs this, as it looks for its text beneath its own object.
    engine::Text* TextChild(engine::SceneObject* parent, const char* name) {
        engine::SceneObject* o = Child(name);
        o->transform().SetParent(&parent->transform(), false);
        return o->AddComponent<engine::Text>();
    }
    // The value is only a starting point. The HUD tint tests expect the first frame to replace it.
    engine::Slider* SliderAt(float value) {
        auto* s = Child("Slider")->AddComponent<engine::Slider>();
        s->setValue(value);
        return s;
    }
};

TEST_F(ScreenWidgets, InfoLabelShowsAMessageForOneAndAHalfSeconds) {
    engine::SceneObject* o = Child("Info");
    auto* text = o->AddComponent<engine::Text>();
    auto* label = o->AddComponent<Orvik_InfoLabel>();
    EXPECT_EQ(Orvik_InfoLabel::Instance(), label);
    EXPECT_FALSE(text->enabled());
    // Steps by 0.1 s instead of using Frame, whose zero time would never let the message run out.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) world.Step(0.1f);
    };
    label->ShowInfo("Joined room");
    run(5);
    EXPECT_TRUE(text->enabled());
    EXPECT_EQ(text->text, "Joined room");
    // Half a second of the first message has passed. Without a restart the text would vanish after
    // about 10 of the next 15 frames, and the check after them would fail.
    label->ShowInfo("Left room"); // restarts the time
    run(15);                      // shown in the frames seen at 0 .. 1.4 s
    EXPECT_TRUE(text->enabled());
    EXPECT_EQ(text->text, "Left room");
    // The sixteenth frame since the second message sees 1.5 s gone and hides the text.
    run(1);
    EXPECT_FALSE(text->enabled());
    // Disabling the label also empties the text and leaves the timer at its full length.
    label->setEnabled(false);
    EXPECT_EQ(text->text, "");
    EXPECT_EQ(label->timer, 1.5f);
}

TEST_F(ScreenWidgets, LevelButtonsFillTheTooltipWhileHovered) {
    engine::SceneObject* tip = Child("Tooltip");
    auto* text = tip->AddComponent<engine::Text>();
    tip->AddComponent<Orvik_UI_Tooltip>();
    auto* level = Child("Level")->AddComponent<Orvik_UI_LevelButton>();
    level->description = "Engine upgrade: +10 % torque";
    engine::PointerEventData e;
    // The pointer handlers are called directly with a default event, so the hover does not depend
    // on the canvas layout.
    level->OnPointerEnter(e);
    EXPECT_TRUE(text->enabled());
    EXPECT_EQ(text->text, "Engine upgrade: +10 % torque");
    level->OnPointerExit(e);
    EXPECT_FALSE(text->enabled());
    EXPECT_EQ(text->text, "");
    // Shows the tooltip again, since the next step is only meaningful while it is visible.
    level->OnPointerEnter(e);
    level->setEnabled(false); // a disabled button hides it too
    EXPECT_FALSE(text->enabled());
    level->description.clear();
    level->OnPointerEnter(e);
    EXPECT_FALSE(text->enabled());
}

TEST_F(ScreenWidgets, HoveringWithoutATooltipCreatesNone) {
    auto* level = Child("Level")->AddComponent<Orvik_UI_LevelButton>();
    // A non-empty description gives the button something to show, so the missing tooltip is the
    // only reason that nothing appears.
    level->description = "x";
    engine::PointerEventData e;
    level->OnPointerEnter(e);
    EXPECT_EQ(world.FindObjectOfType<Orvik_UI_Tooltip>(), nullptr);
}

TEST_F(ScreenWidgets, ControlsPanelOpensClosesAndToggles) {
    auto* panel = Child("Panel");
    // The switch sits on its own object beside the panel. Hiding the panel therefore does not
    // deactivate the component that has to open it again.
    auto* controls = Child("Help")->AddComponent<Orvik_UI_ControlsPanel>();
    controls->TogglePanel(); // unset: nothing happens
    controls->controlsPanel = panel;
    controls->Close();
    EXPECT_FALSE(panel->activeSelf());
    // Toggling follows the panel's current state: closed above, it opens here and closes on the
    // second call.
    controls->TogglePanel();
    EXPECT_TRUE(panel->activeSelf());
    controls->TogglePanel();
    EXPECT_FALSE(panel->activeSelf());
    controls->Open();
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(ScreenWidgets, HudTintColoursEveryImageAndKeepsItsAlpha) {
    auto* a = Child("A")->AddComponent<engine::Image>();
    auto* b = Child("B")->AddComponent<engine::Image>();
    // An alpha different from the second image's 1 shows that each image keeps its own and that
    // none is copied between them.
    a->color = {1, 1, 1, 0.4f};
    auto* tint = Child("Tint")->AddComponent<Orvik_DashboardColors>();
    tint->huds = {a, b};
    tint->hudColor_R = SliderAt(0.2f);
    tint->hudColor_G = SliderAt(0.2f);
    tint->hudColor_B = SliderAt(0.2f);
    Frame(); // first frame: the sliders take hudColor (white)
    EXPECT_EQ(tint->hudColor_R->value(), 1.0f);
    // The sliders are moved only after the first frame, because that frame writes hudColor into
    // them and would discard earlier values. From then on the direction is reversed and the images
    // take the slider values.
    tint->hudColor_R->setValue(1.0f);
    tint->hudColor_G->setValue(0.5f);
    tint->hudColor_B->setValue(0.0f);
    Frame();
    EXPECT_EQ(a->color.r, 1.0f);
    EXPECT_EQ(a->color.g, 0.5f);
    EXPECT_EQ(a->color.b, 0.0f);
    EXPECT_EQ(a->color.a, 0.4f);
    EXPECT_EQ(b->color.g, 0.5f);
    EXPECT_EQ(b->color.a, 1.0f);
}

TEST_F(ScreenWidgets, HudTintWithoutImagesSetsTheSlidersOnceAndSwitchesOff) {
    auto* tint = Child("Tint")->AddComponent<Orvik_DashboardColors>();
    // Three different channel values, so the green slider reading 0.6 cannot come from red or
    // blue.
    tint->hudColor = {0.3f, 0.6f, 0.9f, 1};
    tint->hudColor_R = SliderAt(0);
    tint->hudColor_G = SliderAt(0);
    tint->hudColor_B = SliderAt(0);
    Frame();
    EXPECT_FALSE(tint->enabled());
    EXPECT_FLOAT_EQ(tint->hudColor_G->value(), 0.6f);
    // The component is disabled by now, so moving the slider no longer reaches hudColor: green
    // stays 0.6 instead of becoming 0.1.
    tint->hudColor_G->setValue(0.1f);
    Frame();
    EXPECT_FLOAT_EQ(tint->hudColor.g, 0.6f);
}

TEST_F(ScreenWidgets, SliderReadOutAlwaysShowsOneDecimal) {
    auto* slider = SliderAt(1.0f);
    // The text must exist before the reader is added, because both references are checked straight
    // after AddComponent, with no frame in between.
    engine::Text* text = TextChild(&slider->sceneObject(), "Value");
    auto* reader = slider->sceneObject().AddComponent<Orvik_UI_SliderTextReader>();
    EXPECT_EQ(reader->slider.get(), slider); // found on its own object
    EXPECT_EQ(reader->text.get(), text);     // and below it
    // Whole numbers keep their decimal, and further digits are rounded, not cut: 0.66 reads 0.7.
    const struct {
        float v;
        const char* shown;
    } cases[] = {{1.0f, "1.0"}, {0.0f, "0.0"}, {0.5f, "0.5"}, {0.66f, "0.7"}};
    for (const auto& c : cases) {
        slider->setValue(c.v);
        Frame();
        EXPECT_EQ(text->text, c.shown);
    }
}

// Extends the fixture's car with four wheel colliders and wires an overlay to labels of its own.
// Tests set the wheel state by hand and run one zero-time frame to have it written out.
class TelemetryTest : public ScreenWidgets {
protected:
    TelemetryTest() {
        // Four wheels: the first two steered and grounded on a named collider.
        const char* names[] = {"FL", "FR", "RL", "RR"};
        Orvik_WheelCollider* wheels[4];
        for (int i = 0; i < 4; ++i) {
            engine::SceneObject* w = engine::SceneObject::Create(std::string("Wheel ") + names[i]);
            w->transform().SetParent(&car->transform(), false);
            wheels[i] = w->AddComponent<Orvik_WheelCollider>();
        }
        // All four references are filled because the overlay stops updating its texts when a wheel
        // is missing, as the last test shows.
        car->FrontLeftWheelCollider = wheels[0];
        car->FrontRightWheelCollider = wheels[1];
        car->RearLeftWheelCollider = wheels[2];
        car->RearRightWheelCollider = wheels[3];
        ground = engine::SceneObject::Create("Asphalt")->AddComponent<engine::BoxCollider>();
        panel = Child("Panel");
        // The overlay is a sibling of the panel it controls, so it keeps running while the panel
        // is hidden and can show it again.
        telemetry = Child("Telemetry")->AddComponent<Orvik_Telemetry>();
        telemetry->mainPanel = panel;
        telemetry->speed = Label("speed");
        telemetry->gear = Label("gear");
        telemetry->drivetrain = Label("drivetrain");
        telemetry->controllable = Label("controllable");
        telemetry->ABS = Label("abs");
        telemetry->throttle = Label("throttle");
        telemetry->Sideways_WheelFL = Label("side");
        telemetry->GroundHit_WheelFL = Label("groundFL");
        telemetry->GroundHit_WheelRR = Label("groundRR");
        telemetry->Angle_WheelFR = Label("angle");
    }
    // Sets the grounded flag and the hit collider together, so a wheel in the air never keeps the
    // ground from an earlier contact.
    void Ground(Orvik_WheelCollider& w, bool grounded) {
        w.isGrounded = grounded;
        w.wheelHit.collider = grounded ? ground : nullptr;
    }
    engine::BoxCollider* ground = nullptr;
    engine::SceneObject* panel = nullptr;
    Orvik_Telemetry* telemetry = nullptr;
};

TEST_F(TelemetryTest, PanelFollowsTheSettingAndShowsTheVehicleState) {
    settings().useTelemetry = true;
    car->speed = 88.4f;
    // The overlay prints the stored gear as it is, so 3 reads 3. The dashboard's gear label adds
    // one.
    car->currentGear = 3;
    car->wheelTypeChoise = Orvik_CarControllerV4::WheelType::AWD;
    car->ABSAct = true;
    car->throttleInput = 0.456f;
    // The numbers are picked to show the rounding: slip and throttle get two decimals, so -0.1234
    // reads -0.12 and 0.456 reads 0.46. Speed and steering angle are whole, so 88.4 reads 88 and
    // -12.6 reads -13.
    car->FrontLeftWheelCollider->wheelSlipAmountSideways = -0.1234f;
    // The steering angle is set on the engine's wheel collider behind the wrapper, which is where
    // the overlay's angle text gets it.
    car->FrontRightWheelCollider->WheelCollider()->setSteerAngle(-12.6f);
    Ground(*car->FrontLeftWheelCollider, true);
    Ground(*car->RearRightWheelCollider, false); // in the air
    Frame();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(telemetry->speed->text, "88");
    EXPECT_EQ(telemetry->gear->text, "3");
    EXPECT_EQ(telemetry->drivetrain->text, "AWD");
    EXPECT_EQ(telemetry->controllable->text, "True");
    EXPECT_EQ(telemetry->ABS->text, "Engaged");
    EXPECT_EQ(telemetry->throttle->text, "0.46");
    EXPECT_EQ(telemetry->Sideways_WheelFL->text, "-0.12");
    EXPECT_EQ(telemetry->Angle_WheelFR->text, "-13");
    EXPECT_EQ(telemetry->GroundHit_WheelFL->text, "Asphalt");
    EXPECT_EQ(telemetry->GroundHit_WheelRR->text, "");

    settings().useTelemetry = false; // hidden the next frame; values still written
    // BIASED is changed along with the speed. The new speed proves that the frame did write
    // values, so the unchanged AWD text is down to the wheel type alone.
    car->wheelTypeChoise = Orvik_CarControllerV4::WheelType::BIASED;
    car->speed = 10.0f;
    Frame();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(telemetry->speed->text, "10");
    EXPECT_EQ(telemetry->drivetrain->text, "AWD"); // a biased split leaves the text as it was
}

TEST_F(TelemetryTest, AVehicleMissingAWheelLeavesTheTextsUnchanged) {
    Frame();
    // Taken after a frame with all wheels present, so it is a text that the overlay itself wrote.
    const std::string before = telemetry->speed->text;
    // Only the reference is cleared, and for a wheel that has nothing to do with the speed. Even
    // so the speed text must not move to 150, because one missing wheel stops the whole update.
    car->RearLeftWheelCollider.reset();
    car->speed = 150.0f;
    Frame();
    EXPECT_EQ(telemetry->speed->text, before);
}

} // namespace
