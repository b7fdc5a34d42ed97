/*
 * Makes a click send this button's spoiler index to the shared customization manager, rather than
 * looking up the player's customizer itself.
 */
#include "orvik/customization/Orvik_UI_Spoiler.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

void Orvik_UI_Spoiler::Describe(engine::Fields<Orvik_UI_Spoiler>& f) {
    f.field("index", &Orvik_UI_Spoiler::index);
}

void Orvik_UI_Spoiler::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { Upgrade(); });
}

void Orvik_UI_Spoiler::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}

void Orvik_UI_Spoiler::Upgrade() {
    // The index is passed on unchecked, including -1 for no spoiler; without a manager instance
    // the click is ignored.
    if (auto* m = Orvik_CustomizationManager::Instance()) m->Spoiler(index);
}
