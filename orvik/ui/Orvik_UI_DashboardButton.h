#pragma once
// One on-screen button of the dashboard: a click performs its ButtonType's command on the scene's
// active player vehicle or on the scene (rows that need a vehicle do nothing without one), then
// recolours the button image of the toggle types (white on, dark grey off).
//
// Gear buttons carry a slider among their children: 0 drive, up to 0.5 neutral, above reverse.
//
// The customization rows reach the customization library through `customization`, which that
// library installs when it registers its types (the showroom's DisableCustomization; the
// customizer's Delete and Initialize and the upgrade labels' CheckLevel). Without it CustomizeOff
// only switches the canvas back and Restore does nothing.
#include "engine/core/Object.h"
#include "engine/core/Signal.h"
#include "orvik/foundation/Orvik_Core.h"

#include <functional>

namespace engine {
class Button;
class Slider;
template <class T> class Fields;
template <class E> struct EnumNames;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik_UI_DashboardButton : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_DashboardButton"; }

    enum class ButtonType : int32_t {
        Start = 0,
        ABS = 1,
        ESP = 2,
        TCS = 3,
        Headlights = 4,
        LeftIndicator = 5,
        RightIndicator = 6,
        Gear = 7,
        Low = 8,
        Med = 9,
        High = 10,
        SH = 11,
        GearUp = 12,
        GearDown = 13,
        HazardLights = 14,
        SlowMo = 15,
        Record = 16,
        Replay = 17,
        Neutral = 18,
        ChangeCamera = 19,
        CustomizeOn = 20,
        CustomizeOff = 21,
        Restore = 22,
    };

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<engine::Button> button; ///< the button widget on the same object, taken on creation
    ButtonType _buttonType = ButtonType::ABS;
    engine::Ref<engine::Slider> gearSlider;    ///< child slider of a Gear button
    int32_t gearDirection = 0;                 ///< last slider position: 0 drive, 1 neutral, 2 reverse
    engine::Connection gearSliderListener = 0; ///< the slider callback, kept to remove it

    /// Performs the command, then UpdateImageOfButton.
    void OnClicked();
    /// ABS, ESP, TCS, Headlights, SH: the image white while the state is on, else (0.25, 0.25, 0.25).
    void UpdateImageOfButton();
    /// Follows the gear slider: drive, neutral or reverse (semi-automatic gearbox from then on).
    void ChangeGear();

    /// What the customization package does for the CustomizeOff and Restore rows.
    struct CustomizationActions {
        std::function<void()> disableCustomization; ///< the showroom's DisableCustomization
        std::function<void(Orvik_CarControllerV4*)>
            restore; ///< customizer Delete + Initialize, upgrades' CheckLevel
    };
    static inline CustomizationActions customization;

    static void Describe(engine::Fields<Orvik_UI_DashboardButton>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    engine::Connection clickListener_ = 0;
};

template <> struct engine::EnumNames<Orvik_UI_DashboardButton::ButtonType> {
    static constexpr const char* names[] = {
        "Start",          "ABS",          "ESP",          "TCS",          "Headlights", "LeftIndicator",
        "RightIndicator", "Gear",         "Low",          "Med",          "High",       "SH",
        "GearUp",         "GearDown",     "HazardLights", "SlowMo",       "Record",     "Replay",
        "Neutral",        "ChangeCamera", "CustomizeOn",  "CustomizeOff", "Restore"};
};
