#pragma once
// One widget of the demo's menus bound to its command when it is created: a button steps through
// or selects the showroom's vehicles, loads a scene or quits; a dropdown sets the quality, the
// behavior preset or the mobile controller scheme, a slider the sound volume (each kept in the
// stored-settings store, see Orvik_StoredOptions); a drag surface orbits the showroom camera; a
// text shows the name of the showroom's vehicle; a button switches a slider-driven input override
// (Orvik_OverrideInputsExample) on or off.
// A widget without its target (or of the wrong kind for its command) does nothing.
#include "engine/assets/Reflection.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

class Orvik_CarSelectionExample;
class Orvik_CameraCarSelection;
class Orvik_OverrideInputsExample;

class Orvik_UI_DemoCommand : public Orvik_Core, public engine::DragHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_DemoCommand"; }

    enum class Command : int32_t {
        PreviousVehicle = 0,
        NextVehicle = 1,
        SelectVehicle = 2,
        DeSelectVehicle = 3,
        LoadScene = 4,
        Quit = 5,
        Quality = 6,
        Behavior = 7,
        MobileController = 8,
        Volume = 9,
        OrbitDrag = 10,
        VehicleName = 11,
        EnableOverride = 12,
        DisableOverride = 13,
    };

    Command command = Command::NextVehicle;
    engine::Ref<Orvik_CarSelectionExample> showroom;   ///< the showroom commands act on
    engine::Ref<Orvik_CameraCarSelection> orbitCamera; ///< what OrbitDrag turns
    std::string sceneName;                             ///< LoadScene's scene
    engine::Ref<Orvik_OverrideInputsExample>
        overrideInputs; ///< what EnableOverride and DisableOverride switch

    void OnDrag(engine::PointerEventData& e) override;

    static void Describe(engine::Fields<Orvik_UI_DemoCommand>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Clicked();
};

template <> struct engine::EnumNames<Orvik_UI_DemoCommand::Command> {
    static constexpr const char* names[] = {"PreviousVehicle", "NextVehicle",    "SelectVehicle",
                                            "DeSelectVehicle", "LoadScene",      "Quit",
                                            "Quality",         "Behavior",       "MobileController",
                                            "Volume",          "OrbitDrag",      "VehicleName",
                                            "EnableOverride",  "DisableOverride"};
};
