/*
 * Turns a click on one on-screen button into the command chosen by _buttonType and tints the image
 * of toggle buttons to show their state. OnCreate connects the click to OnClicked and, on a Gear
 * button, a child slider to ChangeGear; OnDestroy removes both connections. The player vehicle is
 * looked up afresh for each click, recolouring and slider move, so a change of vehicle needs no
 * notice here. The colour, however, is refreshed only on enabling and after a click.
 */
#include "orvik/ui/Orvik_UI_DashboardButton.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

ORVIK_REGISTER_COMPONENT(Orvik_UI_DashboardButton)

void Orvik_UI_DashboardButton::Describe(engine::Fields<Orvik_UI_DashboardButton>& f) {
    using B = Orvik_UI_DashboardButton;
    // The two connection handles are not listed, since OnCreate makes them anew.
    f.field("button", &B::button);
    f.field("_buttonType", &B::_buttonType);
    f.field("gearSlider", &B::gearSlider);
    f.field("gearDirection", &B::gearDirection);
}

namespace {

Orvik_CarControllerV4* PlayerVehicle() {
    Orvik_SceneManager* manager = Orvik_Core::OrvikSceneManager();
    return manager ? manager->activePlayerVehicle.get() : nullptr;
}

/// The engine's approximate float equality: within a millionth of the larger magnitude.
bool Approximately(float a, float b) {
    // The second term is a floor of about 9.5e-7 for small values. It takes over when both
    // magnitudes are below about 0.95, so numbers near zero can still compare as equal.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_EPSILON * 8.0f);
}

using Indicators = Orvik_CarControllerV4::IndicatorsOn;
void Toggle(Orvik_CarControllerV4& v, Indicators side) {
    // Pressing the active choice turns it off, and any other choice replaces it directly: Left
    // pressed while All is on leaves only Left.
    v.indicatorsOn = v.indicatorsOn == side ? Indicators::Off : side;
}

void SetCanvasDisplay(Orvik_UI_DashboardDisplay::DisplayType type) {
    if (Orvik_UI_DashboardDisplay* canvas = Orvik_UI_DashboardDisplay::ActivePlayerCanvas())
        canvas->displayType = type;
}

} // namespace

void Orvik_UI_DashboardButton::OnCreate() {
    button = GetComponent<engine::Button>();
    // The callback captures this, so the connection must not outlive the button; the handle is
    // kept for OnDestroy.
    if (engine::Button* b = button.get()) clickListener_ = b->onClick.Connect([this] { OnClicked(); });
    if (_buttonType != ButtonType::Gear) return;
    // A slider on the button's own object is passed over, and the first one found on another
    // object below it wins.
    for (engine::Slider* s : sceneObject().GetComponentsInChildren<engine::Slider>(true))
        if (&s->sceneObject() != &sceneObject()) {
            gearSlider = s;
            break;
        }
    // The value sent with the signal is ignored because ChangeGear reads the slider itself.
    if (engine::Slider* s = gearSlider.get())
        gearSliderListener = s->onValueChanged.Connect([this](float) { ChangeGear(); });
}

void Orvik_UI_DashboardButton::OnEnable() {
    UpdateImageOfButton();
}

void Orvik_UI_DashboardButton::OnDestroy() {
    // The slider or button widget may already be gone at this point, so each is checked before
    // disconnecting. A zero handle means that nothing was connected.
    if (engine::Slider* s = gearSlider.get(); s && gearSliderListener)
        s->onValueChanged.Disconnect(gearSliderListener);
    gearSliderListener = 0;
    if (engine::Button* b = button.get(); b && clickListener_) b->onClick.Disconnect(clickListener_);
    clickListener_ = 0;
}

void Orvik_UI_DashboardButton::OnClicked() {
    // May be null. Rows that act on the vehicle check it themselves, so the scene-wide commands
    // still work without one.
    Orvik_CarControllerV4* v = PlayerVehicle();
    using T = ButtonType;
    switch (_buttonType) {
    case T::Start:
        if (v) v->KillOrStartEngine();
        break;
    case T::ABS:
        if (v) v->ABS = !v->ABS;
        break;
    case T::ESP:
        if (v) v->ESP = !v->ESP;
        break;
    case T::TCS:
        if (v) v->TCS = !v->TCS;
        break;
    case T::SH:
        if (v) v->steeringHelper = !v->steeringHelper;
        break;
    case T::Headlights: // off -> low -> low and high -> off
        if (!v) break;
        // High beam must be tested first: low beam stays on when high is added, so testing low
        // first would never reach the off step.
        if (v->highBeamHeadLightsOn) {
            v->lowBeamHeadLightsOn = false;
            v->highBeamHeadLightsOn = false;
        } else if (v->lowBeamHeadLightsOn) {
            v->highBeamHeadLightsOn = true;
        } else {
            v->lowBeamHeadLightsOn = true;
        }
        break;
    case T::LeftIndicator:
        if (v) Toggle(*v, Indicators::Left);
        break;
    case T::RightIndicator:
        if (v) Toggle(*v, Indicators::Right);
        break;
    case T::HazardLights:
        if (v) Toggle(*v, Indicators::All);
        break;
    case T::Gear:
        break; // the child slider chooses
    case T::Low:
        engine::Renderer::SetQuality(1);
        break;
    case T::Med:
        engine::Renderer::SetQuality(3);
        break;
    case T::High:
        engine::Renderer::SetQuality(5);
        break;
    case T::GearUp:
        if (v) v->GearShiftUp();
        break;
    case T::GearDown:
        if (v) v->GearShiftDown();
        break;
    case T::SlowMo:
        // Sends true unless the time scale is already about 0.2: a click at 1.0 sends true, a
        // click at 0.2 sends false.
        Orvik_Events::Event_OnSlowMotion(!Approximately(engine::Time::timeScale(), 0.2f));
        break;
    case T::Record:
        Orvik::StartStopRecord();
        break;
    case T::Replay:
        Orvik::StartStopReplay();
        break;
    case T::Neutral:
        Orvik::StopRecordReplay();
        break;
    case T::ChangeCamera:
        Orvik::ChangeCamera();
        break;
    case T::CustomizeOn:
        SetCanvasDisplay(Orvik_UI_DashboardDisplay::DisplayType::Customization);
        break;
    case T::CustomizeOff:
        SetCanvasDisplay(Orvik_UI_DashboardDisplay::DisplayType::Full);
        // The hook is copied before the call, so the running function stays alive even if the call
        // replaces the installed one.
        if (auto disable = customization.disableCustomization) disable();
        break;
    case T::Restore:
        if (auto restore = customization.restore; restore && v) restore(v);
        break;
    }
    // A command can run listeners and hooks that destroy this button, so its members are touched
    // again only if it is still alive.
    if (alive()) UpdateImageOfButton();
}

void Orvik_UI_DashboardButton::UpdateImageOfButton() {
    engine::Button* b = button.get();
    Orvik_CarControllerV4* v = PlayerVehicle();
    if (!b || !v) return;
    // The button's own graphic is preferred when it is an image; otherwise an image on this object
    // is used.
    engine::Image* image = dynamic_cast<engine::Image*>(b->graphic());
    if (!image) image = GetComponent<engine::Image>();
    if (!image) return;
    bool on = false;
    switch (_buttonType) {
    case ButtonType::ABS:
        on = v->ABS;
        break;
    case ButtonType::ESP:
        on = v->ESP;
        break;
    case ButtonType::TCS:
        on = v->TCS;
        break;
    case ButtonType::Headlights:
        // Either beam lights the button, so low and high look the same here.
        on = v->lowBeamHeadLightsOn || v->highBeamHeadLightsOn;
        break;
    case ButtonType::SH:
        on = v->steeringHelper;
        break;
    default:
        return; // other types keep their colour
    }
    image->color = on ? engine::Color{1, 1, 1, 1} : engine::Color{0.25f, 0.25f, 0.25f, 1};
}

void Orvik_UI_DashboardButton::ChangeGear() {
    Orvik_CarControllerV4* v = PlayerVehicle();
    engine::Slider* s = gearSlider.get();
    if (!v || !s) return;
    // For a slider running from 0 to 1, 0 gives 0, 0.3 and 0.5 give 1, and 0.51 to 1 give 2.
    const int p = static_cast<int>(std::ceil(s->value() * 2.0f));
    // Only a change of position acts. Moving from 0.2 to 0.4 stays at 1, so a drag does not start
    // a gear change at every step.
    if (p == gearDirection) return;
    gearDirection = p;
    v->semiAutomaticGear = true;
    if (p == 0) {
        // This calls the vehicle's own ChangeGear routine, not the method we are in. Drive and
        // reverse both start that routine and clear the neutral flag; neutral only sets the flag
        // and starts nothing.
        v->StartRoutine(v->ChangeGear(0));
        v->NGear = false;
    } else if (p == 1) {
        v->NGear = true;
    } else {
        v->StartRoutine(v->ChangeGear(-1));
        v->NGear = false;
    }
}
