/*
 * Shows one material at a time on a single projector holder. Initialize brings back the stored
 * choice, the upgrade calls change it, and all of them reach the holder through Neon(), which
 * finds or creates it on first use. The number kept in index is a position in neons, so reordering
 * that list changes what a stored loadout shows.
 */
#include "orvik/customization/Orvik_Customizer_NeonManager.h"

#include "engine/core/Core.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Neon.h"

void Orvik_Customizer_NeonManager::Describe(engine::Fields<Orvik_Customizer_NeonManager>& f) {
    using M = Orvik_Customizer_NeonManager;
    f.field("_neon", &M::_neon);
    f.field("index", &M::index);
    f.field("neons", &M::neons);
    f.field("neon_Null", &M::neon_Null);
}

Orvik_Customizer_Neon* Orvik_Customizer_NeonManager::Neon() {
    if (_neon) return _neon.get();
    if (auto* found = GetComponentInChildren<Orvik_Customizer_Neon>(true)) {
        _neon = found;
        return found;
    }
    engine::SceneObject* child = engine::SceneObject::Create("Neon");
    child->transform().SetParent(&transform(), false);
    // Zero local position and identity rotation put the new holder exactly at the manager.
    child->transform().setLocalPosition({});
    child->transform().setLocalRotation(engine::Quaternion::identity());
    _neon = child->AddComponent<Orvik_Customizer_Neon>();
    return _neon.get();
}

int Orvik_Customizer_NeonManager::FindMaterialIndex(const engine::Material* material) const {
    int found = -1;
    // Runs to the end without stopping, so a material listed twice gives its last position. Null
    // gives -1 even when the list has empty entries.
    for (size_t i = 0; i < neons.size(); ++i)
        if (material && neons[i].get() == material) found = static_cast<int>(i);
    return found;
}

void Orvik_Customizer_NeonManager::Initialize() {
    if (neon_Null) Neon()->SetNeonMaterial(neon_Null.asset);
    Orvik_Customizer* customizer = ModApplier();
    index = customizer ? customizer->GetLoadout().neonIndex : -1;
    // With three neons, 0 to 2 pass, while 3 or -2 end as -1 with a warning; -1 itself, meaning no
    // neon was chosen, ends quietly. The blank material, if one is set, is already on the
    // projector by then.
    if (neons.empty() || index >= static_cast<int>(neons.size()) || index < -1) {
        if (index != -1)
            engine::LogWarning("Orvik: stored neon index " + std::to_string(index) + " of \"" +
                               (customizer ? customizer->saveFileName : std::string()) +
                               "\" is out of range; no neon is shown");
        index = -1;
        return;
    }
    if (index == -1) return;
    Orvik_Customizer_Neon* n = Neon();
    n->sceneObject().SetActive(true);
    n->SetNeonMaterial(neons[static_cast<size_t>(index)].asset);
}

void Orvik_Customizer_NeonManager::Apply(const std::shared_ptr<engine::Material>& material) {
    Orvik_Customizer_Neon* n = Neon();
    n->sceneObject().SetActive(true);
    n->SetNeonMaterial(material);
    index = FindMaterialIndex(material.get());
}

void Orvik_Customizer_NeonManager::Upgrade(const std::shared_ptr<engine::Material>& material) {
    // Apply comes first so that index already holds the new choice when the loadout is recorded.
    Apply(material);
    RecordAndSave();
}

void Orvik_Customizer_NeonManager::UpgradeWithoutSave(const std::shared_ptr<engine::Material>& material) {
    Apply(material);
}

void Orvik_Customizer_NeonManager::Restore() {
    if (!neon_Null) return;
    Orvik_Customizer_Neon* n = Neon();
    n->SetNeonMaterial(neon_Null.asset);
    n->sceneObject().SetActive(false);
}

void Orvik_Customizer_NeonManager::DisableAll() {
    Orvik_Customizer_Neon* n = Neon();
    n->SetNeonMaterial(neon_Null.asset);
    n->sceneObject().SetActive(false);
}

void Orvik_Customizer_NeonManager::EnableAll() {
    Orvik_Customizer_Neon* n = Neon();
    n->SetNeonMaterial(neon_Null.asset);
    n->sceneObject().SetActive(true);
}
