// Pictures of the demo's driver's screen, rendered offscreen and measured: the speed read-out and
// the needles' angles, lamps and a toggle button changing colour, the telemetry panel following
// its setting, and the HUD tint from the options sliders reaching the dial rims.
#include "engine/ui/Slider.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/ui/Orvik_DashboardInputs.h"
#include "tests/apps/DemoScreenFixture.h"

#include <algorithm>

namespace {

using engine::Color;
using engine::Vector2;

class DashboardPicture : public DemoScreenTest {
protected:
    void SetUp() override {
        Open(true);
        car->setEnabled(false); // keeps the values a test sets (no input processing)
    }
    Orvik_Settings& settings() { return *Orvik_Settings::Instance(); }

    /// The needle's pivot on screen (the dial's centre).
    Vector2 Pivot(const char* needle) const {
        ui->UpdateLayout();
        return Widget(needle)->GetComponent<engine::RectTransform>()->localToScreen().Apply({0, 0});
    }
    /// The direction of the red needle pixels between `r0` and `r1` pixels from `centre`, in
    /// degrees clockwise from the screen's up; NaN when there are fewer than 30 of them.
    float NeedleDirection(Vector2 centre, float r0, float r1) const {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = int(centre.y - r1); y <= int(centre.y + r1); ++y)
            for (int x = int(centre.x - r1); x <= int(centre.x + r1); ++x) {
                const float dx = x + 0.5f - centre.x, dy = y + 0.5f - centre.y;
                const float r = std::sqrt(dx * dx + dy * dy);
                if (r < r0 || r > r1) continue;
                const Color c = Pixel(float(x), float(y));
                if (c.r > 0.75f && c.g < 0.4f && c.b < 0.35f) sx += dx / r, sy += dy / r, ++n;
            }
        if (n < 30) return std::nanf("");
        return float(std::atan2(sx, sy) * 180.0 / 3.14159265358979);
    }
    static float Turned(float from, float to) { // clockwise, -180..180
        float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
        return d;
    }
    /// Share of bright (text) pixels inside a rectangle.
    float BrightShare(const engine::Rect& r) const {
        int bright = 0, all = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x, ++all)
                if (Pixel(float(x), float(y)).r > 0.7f) ++bright;
        return all ? float(bright) / float(all) : 0.0f;
    }
    std::vector<uint8_t> Crop(const engine::Rect& r) const {
        std::vector<uint8_t> out;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                out.push_back(uint8_t(Pixel(float(x), float(y)).r * 255));
        return out;
    }
};

TEST_F(DashboardPicture, SpeedReadOutAndNeedlesShowTheVehicleAtAKnownSpeedAndEngineSpeed) {
    settings().units = Orvik_Settings::Units::MPH;
    car->speed = 0.0f;
    car->engineRPM = 0.0f;
    Frame();
    const Vector2 speedo = Pivot("KMHNeedle"), tach = Pivot("RPMNeedle");
    const float speed0 = NeedleDirection(speedo, 40, 95), rpm0 = NeedleDirection(tach, 35, 80);
    const engine::Rect label = ScreenRect("KMHLabel");
    const auto zeroLabel = Crop(label);

    car->speed = 100.0f;      // km/h: 62 mph
    car->engineRPM = 4500.0f; // 4500 / 50 = 90 degrees
    Frame();
    EXPECT_EQ(dashboard->KMHLabel->text, "62\nMPH");
    EXPECT_GT(BrightShare(label), 0.02f) << "the read-out is drawn";
    EXPECT_NE(Crop(label), zeroLabel) << "and its digits changed";
    // The needles turn clockwise by the formulas' angles: speed × 0.62 and rpm / 50 degrees.
    EXPECT_NEAR(Turned(speed0, NeedleDirection(speedo, 40, 95)), 62.0f, 2.0f);
    EXPECT_NEAR(Turned(rpm0, NeedleDirection(tach, 35, 80)), 90.0f, 2.0f);

    car->engineRPM = 12000.0f; // beyond full scale: the needle stops at 180 degrees
    Frame();
    EXPECT_NEAR(std::fabs(Turned(rpm0, NeedleDirection(tach, 35, 80))), 180.0f, 2.0f);
}

TEST_F(DashboardPicture, GearLabelLampsAndAToggleButtonChangeWithTheirState) {
    car->currentGear = 2;
    car->direction = 1;
    car->fuelTank = 40.0f;
    Frame();
    const engine::Rect gear = ScreenRect("GearLabel");
    const auto third = Crop(gear);
    EXPECT_EQ(dashboard->GearLabel->text, "3");
    auto left = [&](const char* name) { // a lamp's left edge, clear of its caption
        const engine::Rect r = ScreenRect(name);
        return Pixel(r.x + 3, r.y + r.height * 0.5f);
    };
    EXPECT_GT(left("ABS").b, 0.9f) << "unlit ABS lamp is white";
    EXPECT_LT(left("Fuel").r, 0.2f) << "fuel lamp dark";
    EXPECT_GT(left("Park").g, 0.9f) << "unlit park lamp white";
    const engine::Rect tcs = ScreenRect("TCSButton");
    auto led = [&] { return Pixel(tcs.center().x, tcs.y + 4); };
    car->TCS = true;
    dashboard->sceneObject().SetActive(false); // re-enabling repaints the toggle buttons
    dashboard->sceneObject().SetActive(true);
    Frame();
    EXPECT_GT(led().r, 0.9f) << "TCS on: white";

    car->direction = -1;
    car->ABSAct = true;
    car->fuelTank = 5.0f;
    car->handbrakeInput = 1.0f;
    ui->InjectPointerDown(engine::kMouseLeft, tcs.center()); // TCS off
    ui->InjectPointerUp(engine::kMouseLeft, tcs.center());
    Frame();
    EXPECT_EQ(dashboard->GearLabel->text, "R");
    EXPECT_NE(Crop(gear), third);
    const Color abs = left("ABS");
    EXPECT_GT(abs.r, 0.9f);
    EXPECT_GT(abs.g, 0.85f);
    EXPECT_LT(abs.b, 0.1f) << "ABS acting: yellow";
    EXPECT_GT(left("Fuel").r, 0.9f) << "low fuel: bright red";
    EXPECT_LT(left("Park").g, 0.1f) << "handbrake: red";
    EXPECT_FALSE(car->TCS);
    EXPECT_NEAR(led().r, 0.25f, 0.06f) << "TCS off: dark grey";
}

TEST_F(DashboardPicture, TelemetryPanelAppearsAndDisappearsWithTheSetting) {
    engine::SceneObject* overlay = Build("Orvik Assets/Orvik_Telemetry");
    ASSERT_NE(overlay, nullptr);
    engine::SceneObject* panel = overlay->transform().Find("TelemetryPanel")
                                     ? &overlay->transform().Find("TelemetryPanel")->sceneObject()
                                     : nullptr;
    ASSERT_NE(panel, nullptr);
    settings().useTelemetry = true;
    Frame();
    Frame();
    ui->UpdateLayout();
    const engine::Rect r = panel->GetComponent<engine::RectTransform>()->screenRect();
    const Vector2 probe{r.x + r.width - 6, r.y + 6}; // a corner of the panel, clear of its labels
    EXPECT_LT(Pixel(probe.x, probe.y).r, 0.2f) << "dark panel over the grey background";
    settings().useTelemetry = false;
    Frame();
    Frame();
    EXPECT_NEAR(Pixel(probe.x, probe.y).r, 0.5f, 0.03f) << "panel gone";
}

TEST_F(DashboardPicture, HudColourFromTheThreeSlidersReachesTheDialRims) {
    Frame();
    const engine::Rect dial = ScreenRect("Speedometer");
    const Vector2 rim{dial.center().x, dial.y + 3.0f}; // the bottom of the rim ring
    EXPECT_GT(Pixel(rim.x, rim.y).b, 0.8f) << "white rim at first";
    Widget("Slider R")->GetComponent<engine::Slider>()->setValue(1.0f);
    Widget("Slider G")->GetComponent<engine::Slider>()->setValue(0.5f);
    Widget("Slider B")->GetComponent<engine::Slider>()->setValue(0.0f);
    Frame();
    const Color c = Pixel(rim.x, rim.y);
    EXPECT_GT(c.r, 0.75f);
    EXPECT_NEAR(c.g, 0.5f, 0.06f);
    EXPECT_LT(c.b, 0.05f);
}

} // namespace
