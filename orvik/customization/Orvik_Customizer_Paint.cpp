/*
 * Recolours the renderers' copies of one shared material across the whole car. UpdatePaint walks
 * from the paint manager through the customizer to the car, collects the copies into
 * instanceMaterials, then sets the colour on each of them. The list is kept between calls, which
 * is what makes repainting possible once the renderers have dropped the shared material.
 */
#include "orvik/customization/Orvik_Customizer_Paint.h"

#include "engine/render/MeshRenderer.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

void Orvik_Customizer_Paint::Describe(engine::Fields<Orvik_Customizer_Paint>& f) {
    f.field("paintMaterial", &Orvik_Customizer_Paint::paintMaterial);
    f.field("id", &Orvik_Customizer_Paint::id);
}

Orvik_Customizer_PaintManager* Orvik_Customizer_Paint::PaintManager() {
    if (!paintManager) paintManager = GetComponentInParent<Orvik_Customizer_PaintManager>();
    return paintManager.get();
}

std::string Orvik_Customizer_Paint::GetColorProperty(const engine::Material* material) const {
    if (!material || material->HasProperty(id)) return id;
    if (material->HasProperty("_BaseColor")) return "_BaseColor";
    if (material->HasProperty("_Color")) return "_Color";
    return id;
}

void Orvik_Customizer_Paint::OnValidate() {
    // A material that has only _Color still works after this change: GetColorProperty misses
    // _BaseColor and falls back to _Color.
    if (id == "_Color") id = "_BaseColor";
}

void Orvik_Customizer_Paint::UpdatePaint(const engine::Color& color) {
    if (!paintMaterial) {
        setEnabled(false);
        return;
    }
    Orvik_Customizer_PaintManager* manager = PaintManager();
    Orvik_Customizer* customizer = manager ? manager->ModApplier() : nullptr;
    Orvik_CarControllerV4* car = customizer ? customizer->CarController() : nullptr;
    if (!car) return;
    const engine::Material* shared = paintMaterial.get();
    for (engine::MeshRenderer* r : car->sceneObject().GetComponentsInChildren<engine::MeshRenderer>(true)) {
        bool uses = false;
        for (const auto& m : r->sharedMaterials) uses = uses || m.get() == shared;
        if (!uses) continue;
        // The slots that used the shared material, before the renderer swaps in its copies.
        std::vector<size_t> slots;
        for (size_t i = 0; i < r->sharedMaterials.size(); ++i)
            if (r->sharedMaterials[i].get() == shared) slots.push_back(i);
        const auto& copies = r->materials();
        // The same slot numbers pick the copies out of the renderer's new list; the find keeps a
        // copy already collected from being added twice.
        for (size_t i : slots)
            if (i < copies.size() && copies[i] &&
                std::find(instanceMaterials.begin(), instanceMaterials.end(), copies[i]) ==
                    instanceMaterials.end())
                instanceMaterials.push_back(copies[i]);
    }
    // Covers copies from earlier calls as well. On a repaint, renderers already switched to copies
    // no longer match the search above and are reached only through this list.
    for (const auto& m : instanceMaterials)
        if (m) m->SetColor(GetColorProperty(m.get()), color);
}
