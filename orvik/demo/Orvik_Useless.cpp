/*
 * Shows a current setting in a dropdown: PresetValue picks the number for the chosen kind, and
 * OnCreate sets it without notification, so listeners do not take it for a new choice.
 */
#include "orvik/demo/Orvik_Useless.h"

#include "engine/render/Renderer.h"
#include "engine/ui/Dropdown.h"
#include "orvik/foundation/Orvik_Settings.h"

void Orvik_Useless::Describe(engine::Fields<Orvik_Useless>& f) {
    f.field("useless", &Orvik_Useless::useless);
}

int Orvik_Useless::PresetValue() const {
    const Orvik_Settings* settings = Settings();
    switch (useless) {
    case Useless::MainController:
        return 0;
    case Useless::MobileControllers: {
        const int c = settings ? static_cast<int>(settings->mobileController) : 0;
        // A scheme number above 3 is shown as 0, while 3 itself is kept.
        return c > 3 ? 0 : c;
    }
    case Useless::Behavior:
        return settings ? settings->behaviorSelectedIndex : 0;
    case Useless::Graphics:
        return engine::Renderer::quality();
    }
    // Reached only if the field holds a number outside the enum, as each case above returns.
    return 0;
}

void Orvik_Useless::OnCreate() {
    if (engine::Dropdown* dropdown = GetComponent<engine::Dropdown>()) {
        dropdown->SetValueWithoutNotify(PresetValue());
        dropdown->RefreshShownValue();
    }
}
