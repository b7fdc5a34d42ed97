/*
 * Shows the chosen spoiler by hiding the whole list and then activating one entry. Initialize
 * takes the choice from the loadout, while Upgrade and UpgradeWithoutSave take it from the caller
 * through Choose; both routes then apply the loadout's paint. The position in the spoilers list is
 * the stored index, so reordering the list changes what an existing save selects.
 */
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Spoiler.h"

void Orvik_Customizer_SpoilerManager::Describe(engine::Fields<Orvik_Customizer_SpoilerManager>& f) {
    f.field("spoilers", &Orvik_Customizer_SpoilerManager::spoilers);
    f.field("spoilerIndex", &Orvik_Customizer_SpoilerManager::spoilerIndex);
    f.field("paintSpoilers", &Orvik_Customizer_SpoilerManager::paintSpoilers);
}

void Orvik_Customizer_SpoilerManager::GetAllSpoilers() {
    spoilers.clear();
    // Passing true includes inactive objects; without it the hidden spoilers would drop out of the
    // rebuilt list.
    for (auto* s : sceneObject().GetComponentsInChildren<Orvik_Customizer_Spoiler>(true))
        spoilers.emplace_back(s);
}

void Orvik_Customizer_SpoilerManager::ShowAll(bool shown) {
    for (auto& s : spoilers)
        if (s) s->sceneObject().SetActive(shown);
}

void Orvik_Customizer_SpoilerManager::Initialize() {
    if (spoilers.empty()) return;
    ShowAll(false);
    Orvik_Customizer* customizer = ModApplier();
    spoilerIndex = customizer ? customizer->GetLoadout().spoiler : -1;
    // A stored index outside -1..count-1 (an older or damaged loadout) means no spoiler.
    if (spoilerIndex >= static_cast<int>(spoilers.size()) || spoilerIndex < -1) {
        engine::LogWarning("Orvik: stored spoiler index " + std::to_string(spoilerIndex) + " of \"" +
                           (customizer ? customizer->saveFileName : std::string()) +
                           "\" is out of range; no spoiler is shown");
        spoilerIndex = -1;
        return;
    }
    // Past this return customizer is not null, because a missing one gave index -1. The paint
    // lookup below relies on that.
    if (spoilerIndex == -1) return;
    if (auto* s = spoilers[static_cast<size_t>(spoilerIndex)].get()) s->sceneObject().SetActive(true);
    const engine::Color paint = customizer->GetLoadout().paint;
    if (Orvik_PaintIsSet(paint)) Paint(paint);
}

// With three spoilers, -1 to 2 is accepted; 3 or -2 returns false before anything changes. -1 is
// stored and hides all, but also returns false, so Upgrade does not save it.
bool Orvik_Customizer_SpoilerManager::Choose(int index) {
    if (spoilers.empty() || index >= static_cast<int>(spoilers.size()) || index < -1) return false;
    spoilerIndex = index;
    ShowAll(false);
    if (index == -1) return false;
    Orvik_Customizer_Spoiler* chosen = spoilers[static_cast<size_t>(index)].get();
    if (chosen) chosen->sceneObject().SetActive(true);
    Orvik_Customizer* customizer = ModApplier();
    const engine::Color paint = customizer ? customizer->GetLoadout().paint : Orvik_UnsetPaint;
    // Painting waits until spoilerIndex is set, since Paint ignores calls while it is -1.
    if (Orvik_PaintIsSet(paint) && chosen && chosen->bodyRenderer) Paint(paint);
    return true;
}

void Orvik_Customizer_SpoilerManager::Upgrade(int index) {
    if (Choose(index)) RecordAndSave();
}

void Orvik_Customizer_SpoilerManager::UpgradeWithoutSave(int index) {
    Choose(index);
}

void Orvik_Customizer_SpoilerManager::Paint(const engine::Color& color) {
    if (spoilers.empty() || spoilerIndex == -1) return;
    // Hidden spoilers are painted too, so one shown later already has the colour.
    for (auto& s : spoilers)
        if (s) s->UpdatePaint(color);
}

// Clears the choice in memory and hides the spoilers without recording or saving it.
void Orvik_Customizer_SpoilerManager::Restore() {
    spoilerIndex = -1;
    ShowAll(false);
}

void Orvik_Customizer_SpoilerManager::DisableAll() {
    ShowAll(false);
}

void Orvik_Customizer_SpoilerManager::EnableAll() {
    ShowAll(true);
}
