/*
 * Keeps a dashboard canvas in step with the scene in two passes per frame. OnUpdate derives the
 * visibility of the panel groups from displayType; OnLateUpdate picks the vehicle and passes the
 * inputs component's values to WriteLabels and ColourLamps. OnCreate chooses between offline and
 * networked widgets once, so changing usePhotonWithThisCanvas later does not swap them. On a
 * networked canvas it also starts a routine that holds back the options menu until a room is
 * joined.
 */
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"

#include "engine/assets/Reflection.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/ui/Orvik_DashboardInputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>
#include <string>

ORVIK_REGISTER_COMPONENT(Orvik_UI_DashboardDisplay)

void Orvik_UI_DashboardDisplay::Describe(engine::Fields<Orvik_UI_DashboardDisplay>& f) {
    using D = Orvik_UI_DashboardDisplay;
    f.field("inputs", &D::inputs);
    f.field("displayType", &D::displayType);
    f.field("vehicle", &D::vehicle);
    f.field("findPlayerVehicleAuto", &D::findPlayerVehicleAuto);
    f.field("usePhotonWithThisCanvas", &D::usePhotonWithThisCanvas);
    f.field("controllerButtons", &D::controllerButtons);
    f.field("gauges", &D::gauges);
    f.field("customizationMenu", &D::customizationMenu);
    f.field("optionsMenu", &D::optionsMenu);
    f.field("spawn", &D::spawn);
    f.field("spawn_Photon", &D::spawn_Photon);
    f.field("RPMLabel", &D::RPMLabel);
    f.field("KMHLabel", &D::KMHLabel);
    f.field("GearLabel", &D::GearLabel);
    f.field("recordingLabel", &D::recordingLabel);
    f.field("ABS", &D::ABS);
    f.field("ESP", &D::ESP);
    f.field("Park", &D::Park);
    f.field("Headlights", &D::Headlights);
    f.field("leftIndicator", &D::leftIndicator);
    f.field("rightIndicator", &D::rightIndicator);
    f.field("heatIndicator", &D::heatIndicator);
    f.field("fuelIndicator", &D::fuelIndicator);
    f.field("rpmIndicator", &D::rpmIndicator);
    f.field("color_On", &D::color_On);
    f.field("color_Off", &D::color_Off);
    f.field("mobileControllersDropdown", &D::mobileControllersDropdown);
    f.field("carSelectionDropdown", &D::carSelectionDropdown);
    f.field("carSelectionDropdown_Photon", &D::carSelectionDropdown_Photon);
}

namespace {

void Show(engine::SceneObject* o, bool shown) {
    // Called every frame for the panel groups, so the object is touched only when its state really
    // changes.
    if (o && o->activeSelf() != shown) o->SetActive(shown);
}
template <class W> void ShowWidget(const engine::Ref<W>& w, bool shown) {
    // Switches the whole object carrying the widget, not just the widget.
    if (W* widget = w.get()) Show(&widget->sceneObject(), shown);
}
void Colour(const engine::Ref<engine::Image>& lamp, const engine::Color& c) {
    if (engine::Image* i = lamp.get()) i->color = c;
}
/// Format "0": the value rounded to a whole number (halves away from zero).
std::string Whole(float v) {
    // NaN and infinity have no specified lround result, so the label falls back to "0".
    if (!std::isfinite(v)) return "0";
    return std::to_string(std::lround(v));
}
engine::Color Red(bool lit) {
    return {lit ? 1.0f : 0.1f, 0.0f, 0.0f, 1.0f};
}
engine::Color Signal(bool lit) {
    const float v = lit ? 1.0f : 0.5f;
    return {v, v * 0.5f, 0.0f, 1.0f};
}

} // namespace

Orvik_DashboardInputs* Orvik_UI_DashboardDisplay::Inputs() {
    // The search is repeated while the reference is empty, so a component added after creation is
    // still found.
    if (!inputs) inputs = GetComponent<Orvik_DashboardInputs>();
    return inputs.get();
}

Orvik_UI_DashboardDisplay* Orvik_UI_DashboardDisplay::ActivePlayerCanvas() {
    Orvik_SceneManager* manager = OrvikSceneManager();
    if (!manager) return nullptr;
    // The manager's canvas may be null or of another type; the cast turns both cases into null, so
    // callers need a single check.
    return dynamic_cast<Orvik_UI_DashboardDisplay*>(manager->activePlayerCanvas.get());
}

void Orvik_UI_DashboardDisplay::OnCreate() {
    const bool networked = usePhotonWithThisCanvas;
    ShowWidget(carSelectionDropdown, !networked);
    ShowWidget(carSelectionDropdown_Photon, networked);
    Show(spawn.get(), !networked);
    Show(spawn_Photon.get(), networked);
    // Started only on networked canvases; an offline one leaves the options menu as it was placed.
    if (networked) StartRoutine(EnableOptionsMenuOnPhotonConnect());
}

engine::Routine Orvik_UI_DashboardDisplay::EnableOptionsMenuOnPhotonConnect() {
    // Hidden first, then polled once per frame. The hook is looked at on each pass, so it may be
    // installed after this canvas was created. The routine ends once the menu is shown, so leaving
    // the room later does not hide it again.
    Show(optionsMenu.get(), false);
    while (!(isInRoom && isInRoom())) co_await engine::NextFrame{};
    Show(optionsMenu.get(), true);
}

void Orvik_UI_DashboardDisplay::OnUpdate() {
    if (engine::Dropdown* d = mobileControllersDropdown.get()) {
        const Orvik_Settings* settings = Settings();
        // Set every frame, so a change of the setting takes effect at run time; missing settings
        // disable the dropdown.
        d->interactable = settings && settings->mobileControllerEnabled;
    }
    // TopButtonsOnly and Off both hide all three groups below; this method makes no difference
    // between them.
    const bool full = displayType == DisplayType::Full;
    Show(controllerButtons.get(), full);
    Show(gauges.get(), full);
    Show(customizationMenu.get(), displayType == DisplayType::Customization);
}

void Orvik_UI_DashboardDisplay::OnLateUpdate() {
    Orvik_DashboardInputs* in = Inputs();
    // Leaving here keeps the last text and colours on screen; nothing is blanked.
    if (!in || !in->enabled()) return;
    if (findPlayerVehicleAuto) {
        Orvik_SceneManager* manager = OrvikSceneManager();
        // The reference is replaced only when there is an active player. If the player vehicle is
        // unset, the previous vehicle stays in use for as long as it exists.
        if (Orvik_CarControllerV4* player = manager ? manager->activePlayerVehicle.get() : nullptr)
            vehicle = player;
    }
    Orvik_CarControllerV4* v = vehicle.get();
    // WriteLabels does not use the vehicle, yet it is skipped as well, so labels and lamps stop
    // together.
    if (!v) return;
    WriteLabels(*in);
    ColourLamps(*in, *v);
}

void Orvik_UI_DashboardDisplay::WriteLabels(const Orvik_DashboardInputs& in) {
    if (engine::Text* t = RPMLabel.get()) t->text = Whole(in.RPM);
    if (engine::Text* t = KMHLabel.get()) {
        const Orvik_Settings* settings = Settings();
        const bool mph = settings && settings->units == Orvik_Settings::Units::MPH;
        // The unit goes on a second line: 100 km/h gives "62" above "MPH", or "100" above "KMH".
        t->text = mph ? Whole(in.KMH * 0.62f) + "\nMPH" : Whole(in.KMH) + "\nKMH";
    }
    // Neutral and a running gear change are tested before the direction, so a shift reads "N"
    // until it is over. Gears count from zero: Gear 0 with direction 1 shows "1". Any direction
    // other than 0 or 1 shows "R".
    if (engine::Text* t = GearLabel.get()) {
        // Direction 0 (neutral after a change) reads as neutral, not as reverse.
        if (in.NGear || in.changingGear || in.direction == 0)
            t->text = "N";
        else if (in.direction == 1)
            t->text = Whole(in.Gear + 1.0f);
        else
            t->text = "R";
    }
    if (engine::Text* t = recordingLabel.get()) {
        Orvik_SceneManager* manager = OrvikSceneManager();
        // Without a manager the mode counts as Neutral, which hides the label.
        const auto mode = manager ? manager->recordMode : Orvik_SceneManager::RecordMode::Neutral;
        switch (mode) {
        case Orvik_SceneManager::RecordMode::Record:
            // Neutral hides the label's whole object, so the two active modes have to show it
            // again before their text can be seen.
            Show(&t->sceneObject(), true);
            t->text = "Recording";
            t->color = {1, 0, 0, 1};
            break;
        case Orvik_SceneManager::RecordMode::Play:
            Show(&t->sceneObject(), true);
            t->text = "Playing";
            t->color = {0, 1, 0, 1};
            break;
        case Orvik_SceneManager::RecordMode::Neutral:
            Show(&t->sceneObject(), false);
            t->text.clear();
            break;
        }
    }
}

void Orvik_UI_DashboardDisplay::ColourLamps(const Orvik_DashboardInputs& in, const Orvik_CarControllerV4& v) {
    // The first four lamps and the turn signals follow the inputs component, while heat, fuel and
    // engine speed are read straight from the vehicle.
    Colour(ABS, in.ABS ? color_On : color_Off);
    Colour(ESP, in.ESP ? color_On : color_Off);
    Colour(Park, in.Park ? engine::Color{1, 0, 0, 1} : color_Off);
    Colour(Headlights, in.Headlights ? engine::Color{0, 1, 0, 1} : color_Off);
    // The heat limit itself lights the lamp, whereas fuel must fall below its limit: heat of
    // exactly 100 is lit, fuel of exactly 10 is not.
    Colour(heatIndicator, Red(v.engineHeat >= 100.0f));
    Colour(fuelIndicator, Red(v.fuelTank < 10.0f));
    // Lights within 500 of the maximum: with a maximum of 7000 the lamp is on from 6500 upward.
    Colour(rpmIndicator, Red(v.engineRPM >= v.maxEngineRPM - 500.0f));
    // The turn signals are handled as a pair: if either image is unset, neither is coloured. All
    // lights both.
    if (leftIndicator && rightIndicator) {
        using I = Orvik_CarControllerV4::IndicatorsOn;
        Colour(leftIndicator, Signal(in.indicators == I::Left || in.indicators == I::All));
        Colour(rightIndicator, Signal(in.indicators == I::Right || in.indicators == I::All));
    }
}
