/*
 * Connects one menu widget to the action chosen by its command. OnCreate hooks up the button,
 * dropdown or slider found on the same object; clicks then go through Clicked, and changed values
 * go to Orvik_StoredOptions. Dragging and the vehicle name need no connection, as OnDrag and
 * OnUpdate test the command on each call.
 */
#include "orvik/demo/Orvik_UI_DemoCommand.h"

#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "orvik/demo/Orvik_CameraCarSelection.h"
#include "orvik/demo/Orvik_CarSelectionExample.h"
#include "orvik/demo/Orvik_LevelLoader.h"
#include "orvik/demo/Orvik_OverrideInputsExample.h"
#include "orvik/demo/Orvik_StoredOptions.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_UI_DemoCommand::Describe(engine::Fields<Orvik_UI_DemoCommand>& f) {
    using C = Orvik_UI_DemoCommand;
    f.field("command", &C::command);
    f.field("showroom", &C::showroom);
    f.field("orbitCamera", &C::orbitCamera);
    f.field("sceneName", &C::sceneName);
    f.field("overrideInputs", &C::overrideInputs);
}

void Orvik_UI_DemoCommand::OnCreate() {
    // The button and dropdown callbacks capture this Ref in place of a bare this and test it on
    // each event before using the component.
    engine::Ref<Orvik_UI_DemoCommand> self(this);
    if (engine::Button* button = GetComponent<engine::Button>())
        button->onClick.Connect([self] {
            if (Orvik_UI_DemoCommand* c = self.get()) c->Clicked();
        });
    if (engine::Dropdown* dropdown = GetComponent<engine::Dropdown>())
        dropdown->onValueChanged.Connect([self](int value) {
            Orvik_UI_DemoCommand* c = self.get();
            if (!c) return;
            // The command is read when the value changes, not when the callback is connected, so a
            // later change of command takes effect. Under other commands the value is ignored.
            if (c->command == Command::Quality) Orvik_StoredOptions::SetQuality(value);
            if (c->command == Command::Behavior) Orvik_StoredOptions::SetBehavior(value);
            if (c->command == Command::MobileController) Orvik_StoredOptions::SetMobileController(value);
        });
    // The slider differs from the dropdown: its command is tested once, here, and a change to
    // Volume after creation does not connect it.
    if (engine::Slider* slider = GetComponent<engine::Slider>(); slider && command == Command::Volume) {
        // Set without notification and before connecting, so that showing the stored volume does
        // not write it back to the store.
        slider->SetValueWithoutNotify(Orvik_StoredOptions::Volume());
        slider->onValueChanged.Connect([](float v) { Orvik_StoredOptions::SetVolume(v); });
    }
}

void Orvik_UI_DemoCommand::Clicked() {
    Orvik_CarSelectionExample* room = showroom.get();
    switch (command) {
    case Command::PreviousVehicle:
        if (room) room->PreviousVehicle();
        break;
    case Command::NextVehicle:
        if (room) room->NextVehicle();
        break;
    case Command::SelectVehicle:
        if (room) room->SelectVehicle();
        break;
    case Command::DeSelectVehicle:
        if (room) room->DeSelectVehicle();
        break;
    case Command::LoadScene:
        if (!sceneName.empty()) Orvik_LevelLoader::Load(sceneName);
        break;
    case Command::Quit:
        world().Quit();
        break;
    case Command::EnableOverride:
        if (Orvik_OverrideInputsExample* o = overrideInputs.get()) o->EnableOverride();
        break;
    case Command::DisableOverride:
        if (Orvik_OverrideInputsExample* o = overrideInputs.get()) o->DisableOverride();
        break;
    // Commands that belong to dropdowns, sliders, drag surfaces or texts end here, so a button
    // carrying one does nothing.
    default:
        break;
    }
}

void Orvik_UI_DemoCommand::OnDrag(engine::PointerEventData& e) {
    if (command != Command::OrbitDrag) return;
    if (Orvik_CameraCarSelection* camera = orbitCamera.get()) camera->OnDrag(e);
}

void Orvik_UI_DemoCommand::OnUpdate() {
    // The name is polled each frame, so the label follows the showroom without being told of a
    // change.
    if (command != Command::VehicleName) return;
    engine::Text* text = GetComponent<engine::Text>();
    const Orvik_CarSelectionExample* room = showroom.get();
    const Orvik_CarControllerV4* car = room ? room->ShownVehicle() : nullptr;
    if (!text) return;
    // A missing showroom and a showroom with no vehicle give the same fallback text. The cut below
    // starts at the space before the bracket: "Coupe (Copy)" becomes "Coupe".
    std::string name = car ? car->sceneObject().name() : "No demo vehicles";
    // Copies are named after their template with a suffix the player need not see.
    if (const size_t cut = name.find(" ("); cut != std::string::npos) name.resize(cut);
    // Assigned only when it differs, so the label is left untouched in frames where the name stays
    // the same.
    if (text->text != name) text->text = name;
}
