#pragma once
// Underglow: one projector showing one material of the `neons` list or the blank `neon_Null`.
#include "engine/assets/Reflection.h"
#include "engine/render/Material.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <memory>
#include <vector>

class Orvik_Customizer_Neon;

class Orvik_Customizer_NeonManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_NeonManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_NeonManager>& f);

    engine::Ref<Orvik_Customizer_Neon> _neon;              ///< cache behind Neon()
    int32_t index = -1;                                    ///< shown material, -1 none (loadout `neonIndex`)
    std::vector<engine::AssetRef<engine::Material>> neons; ///< selectable neon materials
    engine::AssetRef<engine::Material> neon_Null;          ///< blank material

    /// The cached holder, else the first below the manager, else a new "Neon" child.
    Orvik_Customizer_Neon* Neon();
    void Initialize();
    void Restore();
    void Upgrade(const std::shared_ptr<engine::Material>& material);
    void UpgradeWithoutSave(const std::shared_ptr<engine::Material>& material);
    int FindMaterialIndex(const engine::Material* material) const;
    void DisableAll();
    void EnableAll();

private:
    void Apply(const std::shared_ptr<engine::Material>& material);
};
