/*
 * Makes a click hand this button's neon material to the neon manager of the current player
 * vehicle, which is looked up at click time rather than stored.
 */
#include "orvik/customization/Orvik_UI_Neon.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

void Orvik_UI_Neon::Describe(engine::Fields<Orvik_UI_Neon>& f) {
    f.field("material", &Orvik_UI_Neon::material);
}

void Orvik_UI_Neon::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { Upgrade(); });
}

void Orvik_UI_Neon::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}

void Orvik_UI_Neon::Upgrade() {
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    // Neither an empty material nor a missing customizer is an error; the click has no effect, and
    // the current neon is not removed.
    if (!material || !c) return;
    if (auto* m = c->NeonManager()) m->Upgrade(material.asset);
}
