/*
 * Turns a click into a wheel change on the customization manager, with the connection made in
 * OnCreate and kept in click_ until OnDestroy.
 */
#include "orvik/customization/Orvik_UI_Wheel.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

void Orvik_UI_Wheel::Describe(engine::Fields<Orvik_UI_Wheel>& f) {
    f.field("wheelIndex", &Orvik_UI_Wheel::wheelIndex);
}

void Orvik_UI_Wheel::OnCreate() {
    // The handler captures a bare this, so OnDestroy must hand click_ back before the object goes.
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { OnClick(); });
}

void Orvik_UI_Wheel::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}

void Orvik_UI_Wheel::OnClick() {
    // Without a manager the click does nothing.
    if (auto* m = Orvik_CustomizationManager::Instance()) m->ChangeWheels(wheelIndex);
}
