/*
 * Sends one colour to the paint targets and the spoilers, and keeps it in color for the loadout.
 * Initialize applies the stored paint and then records the targets' authored colours; Restore
 * sends those back. Paint and PaintWithoutSave differ only in the save, and both do nothing while
 * paints is empty.
 */
#include "orvik/customization/Orvik_Customizer_PaintManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Paint.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"

void Orvik_Customizer_PaintManager::Describe(engine::Fields<Orvik_Customizer_PaintManager>& f) {
    f.field("paints", &Orvik_Customizer_PaintManager::paints);
    f.field("color", &Orvik_Customizer_PaintManager::color);
}

bool Orvik_Customizer_PaintManager::AnyPaints() const {
    return !paints.empty();
}

void Orvik_Customizer_PaintManager::GetAllPainters() {
    paints.clear();
    for (Orvik_Customizer_Paint* p : sceneObject().GetComponentsInChildren<Orvik_Customizer_Paint>(true))
        paints.emplace_back(p);
}

void Orvik_Customizer_PaintManager::Reset() {
    GetAllPainters();
    if (!paints.empty()) return;
    engine::SceneObject* child = engine::SceneObject::Create("Paint_1");
    child->transform().SetParent(&transform(), false);
    child->transform().setLocalPosition({});
    child->transform().setLocalRotation(engine::Quaternion::identity());
    paints.emplace_back(child->AddComponent<Orvik_Customizer_Paint>());
}

void Orvik_Customizer_PaintManager::Apply(const engine::Color& c) {
    color = c;
    for (auto& p : paints)
        if (Orvik_Customizer_Paint* target = p.get()) target->UpdatePaint(c);
    Orvik_Customizer* customizer = ModApplier();
    // The unset paint stands for no choice, so it is not passed on to the spoilers.
    if (Orvik_Customizer_SpoilerManager* spoilers = customizer ? customizer->SpoilerManager() : nullptr)
        if (Orvik_PaintIsSet(c)) spoilers->Paint(c);
}

void Orvik_Customizer_PaintManager::Paint(const engine::Color& c) {
    if (!AnyPaints()) return;
    Apply(c);
    RecordAndSave();
}

void Orvik_Customizer_PaintManager::PaintWithoutSave(const engine::Color& c) {
    if (!AnyPaints()) return;
    Apply(c);
}

void Orvik_Customizer_PaintManager::Initialize() {
    Orvik_Customizer* customizer = ModApplier();
    if (!AnyPaints() || !customizer) return;
    color = customizer->GetLoadout().paint;
    // On a first run defaultColors is still empty, so Restore repaints nothing and the car keeps
    // its authored look.
    if (!Orvik_PaintIsSet(color))
        Restore();
    else
        Paint(color);
    // Reading after painting still gives the authored colours, because the shared asset is read
    // here while UpdatePaint changes only the renderers' copies.
    defaultColors.clear();
    for (auto& p : paints) {
        Orvik_Customizer_Paint* target = p.get();
        if (!target || !target->paintMaterial) continue;
        const engine::Material* m = target->paintMaterial.get();
        defaultColors.push_back(m->GetColor(target->GetColorProperty(m)));
    }
}

void Orvik_Customizer_PaintManager::Restore() {
    if (Orvik_Customizer* customizer = ModApplier()) color = customizer->GetLoadout().paint;
    // UpdatePaint is called directly instead of Apply, so color keeps the loadout value and the
    // spoilers are left alone.
    for (size_t n = 0; n < defaultColors.size(); ++n)
        if (n < paints.size() && paints[n]) paints[n]->UpdatePaint(defaultColors[n]);
}
