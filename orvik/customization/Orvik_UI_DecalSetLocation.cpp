/*
 * Makes a click choose the side that later decal clicks will apply to, by writing this selector's
 * location into the decal buttons it finds.
 */
#include "orvik/customization/Orvik_UI_DecalSetLocation.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

void Orvik_UI_DecalSetLocation::Describe(engine::Fields<Orvik_UI_DecalSetLocation>& f) {
    f.field("location", &Orvik_UI_DecalSetLocation::location);
}

void Orvik_UI_DecalSetLocation::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { Upgrade(); });
}

void Orvik_UI_DecalSetLocation::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}

#include "orvik/customization/Orvik_UI_Decal.h"

void Orvik_UI_DecalSetLocation::Upgrade() {
    // No decal is applied here. With location 2, the decal buttons found now target the left side
    // until another selector is clicked; buttons created later keep their own location.
    for (Orvik_UI_Decal* d : world().FindObjectsOfType<Orvik_UI_Decal>(true)) d->SetLocation(location);
}
