/*
 * Treats one siren object at a time as the chosen one, identified by its position in sirens.
 * GetAllSirens fills that list and so fixes what each index means. Initialize shows the stored
 * choice, and both upgrade calls go through Choose, differing only in whether the result is saved.
 */
#include "orvik/customization/Orvik_Customizer_SirenManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Siren.h"

void Orvik_Customizer_SirenManager::Describe(engine::Fields<Orvik_Customizer_SirenManager>& f) {
    f.field("sirens", &Orvik_Customizer_SirenManager::sirens);
    f.field("sirenIndex", &Orvik_Customizer_SirenManager::sirenIndex);
}

void Orvik_Customizer_SirenManager::GetAllSirens() {
    sirens.clear();
    for (auto* s : sceneObject().GetComponentsInChildren<Orvik_Customizer_Siren>(true))
        sirens.emplace_back(s);
}

void Orvik_Customizer_SirenManager::ShowAll(bool shown) {
    for (auto& s : sirens)
        if (s) s->sceneObject().SetActive(shown);
}

void Orvik_Customizer_SirenManager::Initialize() {
    if (sirens.empty()) return;
    // Hiding comes before the index check, so a refused index leaves no siren showing.
    ShowAll(false);
    Orvik_Customizer* customizer = ModApplier();
    sirenIndex = customizer ? customizer->GetLoadout().siren : -1;
    if (sirenIndex >= static_cast<int>(sirens.size()) || sirenIndex < -1) {
        engine::LogWarning("Orvik: stored siren index " + std::to_string(sirenIndex) + " of \"" +
                           (customizer ? customizer->saveFileName : std::string()) +
                           "\" is out of range; no siren is shown");
        sirenIndex = -1;
        return;
    }
    if (sirenIndex == -1) return;
    if (auto* s = sirens[static_cast<size_t>(sirenIndex)].get()) s->sceneObject().SetActive(true);
}

bool Orvik_Customizer_SirenManager::Choose(int index) {
    // Refuses before changing anything. With two sirens, -1, 0 and 1 pass; -1 hides them all and
    // still returns true, so Upgrade saves the removal too.
    if (sirens.empty() || index >= static_cast<int>(sirens.size()) || index < -1) return false;
    sirenIndex = index;
    ShowAll(false);
    if (index >= 0)
        if (auto* s = sirens[static_cast<size_t>(index)].get()) s->sceneObject().SetActive(true);
    return true;
}

void Orvik_Customizer_SirenManager::Upgrade(int index) {
    if (Choose(index)) RecordAndSave();
}

void Orvik_Customizer_SirenManager::UpgradeWithoutSave(int index) {
    Choose(index);
}

void Orvik_Customizer_SirenManager::Restore() {
    sirenIndex = -1;
    ShowAll(false);
}

// Only the objects change here; sirenIndex keeps the choice, whereas Restore resets it to -1.
void Orvik_Customizer_SirenManager::DisableAll() {
    ShowAll(false);
}

void Orvik_Customizer_SirenManager::EnableAll() {
    ShowAll(true);
}
