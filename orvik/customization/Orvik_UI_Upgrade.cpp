/*
 * Raises one upgrade area of the player vehicle per click and keeps a label in step with its
 * level. The level is not stored here: it is read from the vehicle's upgrade manager on enable and
 * after each click. The label is therefore not refreshed when something else changes the level in
 * between.
 */
#include "orvik/customization/Orvik_UI_Upgrade.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Text.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

#include <string>

void Orvik_UI_Upgrade::Describe(engine::Fields<Orvik_UI_Upgrade>& f) {
    f.field("upgradeClass", &Orvik_UI_Upgrade::upgradeClass);
    f.field("levelText", &Orvik_UI_Upgrade::levelText);
}

namespace {
// Null when there is no player customizer or it has no upgrade manager; callers must check.
Orvik_Customizer_UpgradeManager* PlayerUpgrades() {
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    return c ? c->UpgradeManager() : nullptr;
}
int LevelOf(Orvik_Customizer_UpgradeManager& m, Orvik_UI_Upgrade::UpgradeClass k) {
    using K = Orvik_UI_Upgrade::UpgradeClass;
    switch (k) {
    case K::Engine:
        return m.EngineLevel();
    case K::Handling:
        return m.HandlingLevel();
    case K::Brake:
        return m.BrakeLevel();
    case K::Speed:
        return m.SpeedLevel();
    }
    // An area outside the enum reads as level 0.
    return 0;
}
} // namespace

void Orvik_UI_Upgrade::CheckLevel() {
    engine::Text* label = levelText.get();
    if (!label) return;
    Orvik_Customizer_UpgradeManager* m = PlayerUpgrades();
    label->text = m ? std::to_string(LevelOf(*m, upgradeClass)) : "-";
}

void Orvik_UI_Upgrade::OnClick() {
    Orvik_Customizer_UpgradeManager* m = PlayerUpgrades();
    if (!m) {
        if (engine::Text* label = levelText.get()) label->text = "-";
        return;
    }
    // Level 4 still gets one more upgrade call; at 5 the click only refreshes the label.
    if (LevelOf(*m, upgradeClass) <= 4) {
        switch (upgradeClass) {
        case UpgradeClass::Engine:
            m->UpgradeEngine();
            break;
        case UpgradeClass::Handling:
            m->UpgradeHandling();
            break;
        case UpgradeClass::Brake:
            m->UpgradeBrake();
            break;
        case UpgradeClass::Speed:
            m->UpgradeSpeed();
            break;
        }
    }
    // Runs after the upgrade so that the label shows the manager's resulting level, not an assumed
    // plus one.
    CheckLevel();
}

void Orvik_UI_Upgrade::OnCreate() {
    click_ = Orvik_CustomizationScreen::BindClick(*this, [this] { OnClick(); });
}

void Orvik_UI_Upgrade::OnEnable() {
    CheckLevel();
}

void Orvik_UI_Upgrade::OnDestroy() {
    Orvik_CustomizationScreen::Unbind(*this, click_);
}
