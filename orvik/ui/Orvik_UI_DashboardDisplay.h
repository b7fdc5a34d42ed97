#pragma once
// The dashboard canvas: shows or hides its panel groups by display type each frame and, after all
// per-frame work (so it sees this frame's Orvik_DashboardInputs on the same object), writes the
// speed, engine-speed, gear and record/replay labels and colours the lamps.
//
// Every widget and group is optional: an unset one skips its step. Without a player vehicle, or
// without (or with a disabled) Orvik_DashboardInputs on the same object, no label or lamp is
// written.
//
// Lamp colours: ABS and ESP color_On / color_Off; Park red, Headlights green; heat, fuel and rpm
// (r, 0, 0, 1) with r = 1 when lit, else 0.1; turn signals (v, v/2, 0, 1), v = 1 lit, 0.5 unlit.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <functional>

namespace engine {
class SceneObject;
class Text;
class Image;
class Dropdown;
template <class T> class Fields;
template <class E> struct EnumNames;
} // namespace engine
class Orvik_DashboardInputs;
class Orvik_CarControllerV4;

class Orvik_UI_DashboardDisplay : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_DashboardDisplay"; }

    enum class DisplayType : int32_t { Full = 0, Customization = 1, TopButtonsOnly = 2, Off = 3 };

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_DashboardInputs> inputs; ///< cached by Inputs()
    DisplayType displayType = DisplayType::Full;
    engine::Ref<Orvik_CarControllerV4> vehicle; ///< vehicle whose lamps are read
    bool findPlayerVehicleAuto = true;          ///< follow the scene's active player vehicle
    bool usePhotonWithThisCanvas = false;       ///< networked play: networked dropdown and spawn group
    engine::Ref<engine::SceneObject> controllerButtons; ///< group of driving buttons
    engine::Ref<engine::SceneObject> gauges;            ///< group of instruments
    engine::Ref<engine::SceneObject> customizationMenu;
    engine::Ref<engine::SceneObject> optionsMenu;
    engine::Ref<engine::SceneObject> spawn;        ///< offline spawn buttons
    engine::Ref<engine::SceneObject> spawn_Photon; ///< networked spawn buttons
    engine::Ref<engine::Text> RPMLabel, KMHLabel, GearLabel, recordingLabel;
    engine::Ref<engine::Image> ABS, ESP, Park, Headlights, leftIndicator, rightIndicator, heatIndicator,
        fuelIndicator, rpmIndicator;                               ///< lamps
    engine::Color color_On{1.0f, 0.92156863f, 0.015686275f, 1.0f}; ///< lit ABS / ESP (yellow)
    engine::Color color_Off{1.0f, 1.0f, 1.0f, 1.0f};               ///< unlit lamp (white)
    engine::Ref<engine::Dropdown> mobileControllersDropdown;
    engine::Ref<engine::Dropdown> carSelectionDropdown;
    engine::Ref<engine::Dropdown> carSelectionDropdown_Photon;

    /// The Orvik_DashboardInputs of the same object (found on first use); null when there is none.
    Orvik_DashboardInputs* Inputs();
    void SetDisplayType(DisplayType type) { displayType = type; }

    /// Shows the options menu once the multiplayer client is inside a room (networked canvases).
    engine::Routine EnableOptionsMenuOnPhotonConnect();
    /// Whether the multiplayer client is inside a room; installed by the multiplayer client.
    /// Unset: never, so a networked canvas keeps its options menu hidden.
    static inline std::function<bool()> isInRoom;

    /// The scene manager's active player canvas, when it is a dashboard.
    static Orvik_UI_DashboardDisplay* ActivePlayerCanvas();

    static void Describe(engine::Fields<Orvik_UI_DashboardDisplay>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;
    void OnLateUpdate() override;

private:
    void WriteLabels(const Orvik_DashboardInputs& in);
    void ColourLamps(const Orvik_DashboardInputs& in, const Orvik_CarControllerV4& v);
};

template <> struct engine::EnumNames<Orvik_UI_DashboardDisplay::DisplayType> {
    static constexpr const char* names[] = {"Full", "Customization", "TopButtonsOnly", "Off"};
};
