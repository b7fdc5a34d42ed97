/*
 * Makes a click put this button's decal on the player vehicle, looking up the vehicle's customizer
 * and decal manager afresh each time, so a change of vehicle needs no rebinding.
 */
#include "orvik/customization/Orvik_UI_Decal.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

void Orvik_UI_Decal::Describe(engine::Fields<Orvik_UI_Decal>& f) {
    f.field("location", &Orvik_UI_Decal::location);
    f.field("material", &Orvik_UI_Decal::material);
}

void Orvik_UI_Decal::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { Upgrade(); });
}

void Orvik_UI_Decal::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}

void Orvik_UI_Decal::Upgrade() {
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    // A button with no material does nothing; it does not clear the decal at that location.
    if (!material || !c) return;
    // Vehicles without a decal manager are skipped.
    if (auto* m = c->DecalManager()) m->Upgrade(location, material.asset);
}
