#pragma once
// One paint target: every renderer slot of the vehicle that uses `paintMaterial` gets the
// renderer's own copy of it, and those copies take the paint colour (the shared material asset
// never changes, so other vehicles using it keep their colour).
#include "engine/assets/Reflection.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <memory>
#include <string>
#include <vector>

class Orvik_Customizer_PaintManager;

class Orvik_Customizer_Paint : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_Paint"; }
    static void Describe(engine::Fields<Orvik_Customizer_Paint>& f);

    engine::Ref<Orvik_Customizer_PaintManager> paintManager;          ///< cache behind PaintManager()
    engine::AssetRef<engine::Material> paintMaterial;                 ///< the shared material recoloured
    std::string id = "_Color";                                        ///< preferred colour property
    std::vector<std::shared_ptr<engine::Material>> instanceMaterials; ///< the copies being recoloured

    Orvik_Customizer_PaintManager* PaintManager();
    void UpdatePaint(const engine::Color& color);
    /// `id` when the material is none or has it, else "_BaseColor", else "_Color", else `id`.
    std::string GetColorProperty(const engine::Material* material) const;
    /// Editor edit: an id of "_Color" becomes "_BaseColor".
    void OnValidate();
};
