/*
 * Maps four locations to decal holders and to indices into the material list. Initialize blanks
 * and hides the holders, copies the indices from the loadout and shows the ones that name a
 * material. Later changes go through Apply, which updates holder and index together; Upgrade then
 * also records and saves.
 */
#include "orvik/customization/Orvik_Customizer_DecalManager.h"

#include "engine/core/Core.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Decal.h"

void Orvik_Customizer_DecalManager::Describe(engine::Fields<Orvik_Customizer_DecalManager>& f) {
    using M = Orvik_Customizer_DecalManager;
    f.field("decalFront", &M::decalFront);
    f.field("decalBack", &M::decalBack);
    f.field("decalLeft", &M::decalLeft);
    f.field("decalRight", &M::decalRight);
    f.field("index_decalFront", &M::index_decalFront);
    f.field("index_decalBack", &M::index_decalBack);
    f.field("index_decalLeft", &M::index_decalLeft);
    f.field("index_decalRight", &M::index_decalRight);
    f.field("decals", &M::decals);
    f.field("decal_Null", &M::decal_Null);
}

Orvik_Customizer_Decal* Orvik_Customizer_DecalManager::Holder(int location) const {
    switch (location) {
    case 0:
        return decalFront.get();
    case 1:
        return decalBack.get();
    case 2:
        return decalLeft.get();
    case 3:
        return decalRight.get();
    default:
        return nullptr;
    }
}

// Returns the address of the member so callers can change it in place. Null outside 0 to 3, so the
// location must be checked before dereferencing.
int32_t* Orvik_Customizer_DecalManager::Index(int location) {
    switch (location) {
    case 0:
        return &index_decalFront;
    case 1:
        return &index_decalBack;
    case 2:
        return &index_decalLeft;
    case 3:
        return &index_decalRight;
    default:
        return nullptr;
    }
}

void Orvik_Customizer_DecalManager::BlankAll() {
    // Without a blank material the holders keep the material they have.
    if (!decal_Null) return;
    for (int l = 0; l < 4; ++l)
        if (Orvik_Customizer_Decal* h = Holder(l)) h->SetDecal(decal_Null.asset);
}

void Orvik_Customizer_DecalManager::ShowHolders(bool shown) {
    for (int l = 0; l < 4; ++l)
        if (Orvik_Customizer_Decal* h = Holder(l)) h->sceneObject().SetActive(shown);
}

// The loop runs on after a match, so a list of A, B, A gives 2 for A. A null material gives -1.
int Orvik_Customizer_DecalManager::FindMaterialIndex(const engine::Material* material) const {
    int found = -1;
    for (size_t i = 0; i < decals.size(); ++i)
        if (material && decals[i].get() == material) found = static_cast<int>(i);
    return found;
}

void Orvik_Customizer_DecalManager::Initialize() {
    BlankAll();
    Orvik_Customizer* customizer = ModApplier();
    if (customizer) {
        const Orvik_Customizer_Loadout& l = customizer->GetLoadout();
        index_decalFront = l.decalIndexFront;
        index_decalBack = l.decalIndexBack;
        index_decalLeft = l.decalIndexLeft;
        index_decalRight = l.decalIndexRight;
    }
    // Hiding comes before the empty-list return, so a manager with no materials leaves its holders
    // hidden.
    ShowHolders(false);
    if (decals.empty()) return;
    for (int l = 0; l < 4; ++l) {
        int32_t& index = *Index(l);
        // A stored index outside -1..count-1 (an older or damaged loadout) means no decal there.
        if (index >= static_cast<int>(decals.size()) || index < -1) {
            engine::LogWarning("Orvik: stored decal index " + std::to_string(index) + " of \"" +
                               (customizer ? customizer->saveFileName : std::string()) +
                               "\" is out of range; no decal is shown there");
            index = -1;
        }
        Orvik_Customizer_Decal* h = Holder(l);
        if (index == -1 || !h) continue;
        h->sceneObject().SetActive(true);
        h->SetDecal(decals[static_cast<size_t>(index)].asset);
    }
}

bool Orvik_Customizer_DecalManager::Apply(int location, const std::shared_ptr<engine::Material>& material) {
    // Must come before the index is written, because Index returns null for other locations.
    if (location < 0 || location > 3) return false;
    // The index is updated even without a holder. A material outside the list is still shown, but
    // its index becomes -1.
    if (Orvik_Customizer_Decal* h = Holder(location)) {
        h->sceneObject().SetActive(true);
        h->SetDecal(material);
    }
    *Index(location) = FindMaterialIndex(material.get());
    return true;
}

void Orvik_Customizer_DecalManager::Upgrade(int location, const std::shared_ptr<engine::Material>& material) {
    Apply(location, material);
    RecordAndSave();
}

void Orvik_Customizer_DecalManager::UpgradeWithoutSave(int location,
                                                       const std::shared_ptr<engine::Material>& material) {
    Apply(location, material);
}

void Orvik_Customizer_DecalManager::Restore() {
    BlankAll();
    ShowHolders(false);
}

void Orvik_Customizer_DecalManager::DisableAll() {
    BlankAll();
    ShowHolders(false);
}

// Shows the four holders with the blank material, not with the decals their indices name.
void Orvik_Customizer_DecalManager::EnableAll() {
    BlankAll();
    ShowHolders(true);
}
