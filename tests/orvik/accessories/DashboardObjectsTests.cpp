// The cabin instruments: needles turned from their start-up pose by the value times the dial's
// multiplier about the chosen axis, read-outs without decimals, lamps with the low beams.
#include "engine/ui/WorldText.h"
#include "orvik/accessories/Orvik_DashboardObjects.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

#include <cmath>

namespace {

using engine::Quaternion;
using engine::Vector3;
using Dash = Orvik_DashboardObjects;

// Checks a dashboard component against a car whose figures the tests write by hand. The
// constructor builds car, panel, needles, read-out and lamp for each test and activates the panel
// last. A test then sets the car's fields, calls Refresh and reads back the needle rotations, the
// text and the lamp. No frame is stepped here, so a changed field shows after the next Refresh and
// not before.
class CabinInstrumentsTest : public VehicleTest {
protected:
    CabinInstrumentsTest() {
        car = MakeVehicle();
        car->setEnabled(false);
        engine::SceneObject* panel = engine::SceneObject::Create("Instruments");
        // Inactive while it is filled, so that activation at the end finds the dials, read-out and
        // lamp assigned and the needles already in their start-up pose.
        panel->SetActive(false);
        panel->transform().SetParent(&car->transform(), false);
        dash = panel->AddComponent<Dash>();
        dash->setEnabled(false);
        for (Dash::Dial* d :
             {static_cast<Dash::Dial*>(&dash->rPMDial), static_cast<Dash::Dial*>(&dash->speedDial),
              static_cast<Dash::Dial*>(&dash->fuelDial), static_cast<Dash::Dial*>(&dash->heatDial)}) {
            engine::SceneObject* needle = engine::SceneObject::Create("Needle");
            needle->transform().SetParent(&panel->transform(), false);
            needle->transform().setLocalRotation(rest);
            d->dial = engine::Ref<engine::SceneObject>(needle);
        }
        dash->speedDial.text = engine::Ref<engine::WorldText>(
            engine::SceneObject::Create("Read-out")->AddComponent<engine::WorldText>());
        lamp = engine::SceneObject::Create("Lamp")->AddComponent<engine::Light>();
        lamp->setEnabled(false);
        dash->interiorLights.push_back(
            {engine::Ref<engine::Light>(lamp), 2.0f, engine::LightRenderMode::ForcePixel});
        panel->SetActive(true);
    }
    /// How far the needle's turn from `from` about its local `axis` is from `degrees` (0..180).
    static float TurnError(const Dash::Dial& d, const Vector3& axis, const Quaternion& from, float degrees) {
        // The turn as seen in the needle's own frame, so an axis such as right means the needle's
        // right and not the panel's.
        const Quaternion delta = Quaternion::Inverse(from) * d.dial->transform().localRotation();
        const Vector3 v{delta.x, delta.y, delta.z};
        // Twice the signed half angle about the axis: for -200° the half angle is -100° and this
        // gives -200.
        const float turn = 2.0f * std::atan2(Vector3::Dot(v, axis), delta.w) * engine::kRad2Deg;
        // A quaternion and its negative are the same pose but give turns 360° apart, so the
        // difference is folded: turn 160 against -200 is 360, plus 900 is 1260, modulo 360 is 180,
        // minus 180 is 0. The 720 keeps fmod's dividend positive.
        return std::fabs(std::fmod(turn - degrees + 720.0f + 180.0f, 360.0f) - 180.0f);
    }
    const Quaternion rest = Quaternion::Euler(0, 0, 120);
    Orvik_CarControllerV4* car = nullptr;
    Dash* dash = nullptr;
    engine::Light* lamp = nullptr;
};

TEST_F(CabinInstrumentsTest, NeedlesTurnByTheValueTimesTheirMultiplierFromTheStartUpPose) {
    car->engineRPM = 4000;
    car->speed = 120;
    car->fuelTank = 50;
    car->engineHeat = 90;
    dash->Refresh();
    EXPECT_EQ(dash->speedDial.dialOrgRotation, rest) << "captured at creation";
    const struct {
        const Dash::Dial& dial;
        float degrees;
    } cases[] = {{dash->rPMDial, -200.0f}, // 4000 rpm × 0.05
                 {dash->speedDial, -120.0f},
                 {dash->fuelDial, -5.0f},
                 {dash->heatDial, -9.0f}};
    for (const auto& c : cases)
        EXPECT_LT(TurnError(c.dial, Vector3::forward(), rest, c.degrees), 0.01f) << c.degrees;
    EXPECT_EQ(dash->speedDial.text->text, "120");

    // The new turn is measured from the start-up pose again, so one added to the earlier -120°
    // would fail.
    dash->speedDial.rotateAround = Dash::RotateAround::X;
    car->speed = 42.6f;
    dash->Refresh();
    EXPECT_LT(TurnError(dash->speedDial, Vector3::right(), rest, -42.6f), 0.01f) << "about its own right";
    EXPECT_EQ(dash->speedDial.text->text, "43");
    // Rounding is to the nearest whole number, halves away from zero, with no minus sign before a
    // zero. Adding 0.5 in float arithmetic would turn 0.49999997 into 1 and 8388609 into 8388610,
    // which the last rows catch.
    const struct {
        float kmh;
        const char* shown;
    } readOuts[] = {{120.5f, "121"},
                    {-0.3f, "0"},
                    {-2.5f, "-3"},
                    // the same width as the figure before: overwritten in place, every character
                    {57.4f, "57"},
                    {31.6f, "32"},
                    {999.4f, "999"},
                    {1000.0f, "1000"},
                    {1234.0f, "1234"},
                    // halves and the floats just below a half, both signs; whole floats from 2^23
                    {0.49999997f, "0"},
                    {-0.5f, "-1"},
                    {2.5f, "3"},
                    {-0.49999997f, "0"},
                    {8388609.0f, "8388609"},
                    {-16777216.0f, "-16777216"}};
    for (const auto& r : readOuts) {
        car->speed = r.kmh;
        dash->Refresh();
        EXPECT_EQ(dash->speedDial.text->text, r.shown) << r.kmh;
    }
}

TEST_F(CabinInstrumentsTest, InstrumentLightsFollowTheLowBeamsNotTheInteriorSwitch) {
    // Interior lights on with low beams off must give 0; the 2 expected later is the intensity
    // stored with the lamp in interiorLights.
    car->interiorLightsOn = true;
    dash->Refresh();
    EXPECT_TRUE(lamp->enabled()) << "a disabled lamp is switched on";
    EXPECT_EQ(lamp->intensity, 0.0f);
    EXPECT_EQ(lamp->renderMode, engine::LightRenderMode::ForcePixel);
    car->lowBeamHeadLightsOn = true;
    dash->Refresh();
    EXPECT_EQ(lamp->intensity, 2.0f);
}

} // namespace
