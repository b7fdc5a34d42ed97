#pragma once
// Decals at four locations (0 front, 1 back, 2 left, 3 right), each showing one material of the
// `decals` list or the blank `decal_Null`.
#include "engine/assets/Reflection.h"
#include "engine/render/Material.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <memory>
#include <vector>

class Orvik_Customizer_Decal;

class Orvik_Customizer_DecalManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_DecalManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_DecalManager>& f);

    engine::Ref<Orvik_Customizer_Decal> decalFront, decalBack, decalLeft, decalRight;
    int32_t index_decalFront = -1, index_decalBack = -1, index_decalLeft = -1, index_decalRight = -1;
    std::vector<engine::AssetRef<engine::Material>> decals; ///< selectable decal materials
    engine::AssetRef<engine::Material> decal_Null;          ///< blank material

    void Initialize();
    void Restore();
    void Upgrade(int location, const std::shared_ptr<engine::Material>& material);
    void UpgradeWithoutSave(int location, const std::shared_ptr<engine::Material>& material);
    /// Highest index of `material` in `decals`, -1 when absent.
    int FindMaterialIndex(const engine::Material* material) const;
    void DisableAll();
    void EnableAll();

private:
    Orvik_Customizer_Decal* Holder(int location) const;
    int32_t* Index(int location);
    void BlankAll();
    void ShowHolders(bool shown);
    bool Apply(int location, const std::shared_ptr<engine::Material>& material);
};
