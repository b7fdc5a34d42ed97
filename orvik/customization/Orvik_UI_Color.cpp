/*
 * Turns a click on a colour button into a paint call: the picked enum value is mapped to a colour,
 * which goes to the customization manager. The click handler is bound at creation and unbound at
 * destruction.
 */
#include "orvik/customization/Orvik_UI_Color.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"

void Orvik_UI_Color::Describe(engine::Fields<Orvik_UI_Color>& f) {
    f.field("_pickedColor", &Orvik_UI_Color::_pickedColor);
}

engine::Color Orvik_UI_Color::ColorOf(PickedColor picked) {
    switch (picked) {
    case PickedColor::Orange:
        return {1, 0.5f, 0, 1.5f};
    case PickedColor::Red:
        return {1, 0, 0, 1};
    case PickedColor::Green:
        return {0, 1, 0, 1};
    case PickedColor::Blue:
        return {0, 0, 1, 1};
    case PickedColor::Black:
        return {0, 0, 0, 1};
    case PickedColor::White:
        return {1, 1, 1, 1};
    case PickedColor::Cyan:
        return {0, 1, 1, 1};
    case PickedColor::Magenta:
        return {1, 0, 1, 1};
    case PickedColor::Pink:
        return {1, 0, 0.5f, 1};
    }
    // Reached when the stored integer matches no enumerator, which the int32_t base type permits.
    return {0, 0, 0, 0};
}

void Orvik_UI_Color::OnClick() {
    // Without a manager instance the click is ignored.
    if (auto* m = Orvik_CustomizationManager::Instance()) m->Paint(ColorOf(_pickedColor));
}

void Orvik_UI_Color::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { OnClick(); });
}

void Orvik_UI_Color::OnDestroy() {
    // The handler captured `this`, so it must not outlive the object.
    Orvik_CustomizationScreen::Unbind(*this, click_);
}
