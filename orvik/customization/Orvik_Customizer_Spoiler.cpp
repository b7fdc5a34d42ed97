/*
 * Keeps one material slot of the spoiler's renderer in the wanted colour. Enabling the component
 * applies the loadout's paint, or its own color while no paint is set, and UpdatePaint recolours
 * the slot later. Both go through SetSlotColor and do nothing while index is -1.
 */
#include "orvik/customization/Orvik_Customizer_Spoiler.h"

#include "engine/assets/Reflection.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/customization/Orvik_Customizer.h"

void Orvik_Customizer_Spoiler::Describe(engine::Fields<Orvik_Customizer_Spoiler>& f) {
    f.field("bodyRenderer", &Orvik_Customizer_Spoiler::bodyRenderer);
    f.field("index", &Orvik_Customizer_Spoiler::index);
    f.field("color", &Orvik_Customizer_Spoiler::color);
}

void Orvik_Customizer_Spoiler::Reset() {
    bodyRenderer = GetComponent<engine::MeshRenderer>();
}

void Orvik_Customizer_Spoiler::SetSlotColor(const engine::Color& c) {
    engine::MeshRenderer* r = bodyRenderer.get();
    if (!r) return;
    const auto& copies = r->materials();
    // With two materials only slots 0 and 1 pass; an index beyond the list or an empty entry is
    // ignored.
    if (index >= 0 && static_cast<size_t>(index) < copies.size() && copies[static_cast<size_t>(index)])
        copies[static_cast<size_t>(index)]->color = c;
}

void Orvik_Customizer_Spoiler::UpdatePaint(const engine::Color& c) {
    if (index == -1 || !bodyRenderer) return;
    SetSlotColor(c);
}

void Orvik_Customizer_Spoiler::OnEnable() {
    if (index == -1) return;
    Orvik_Customizer* customizer = ModApplier();
    if (!customizer) return;
    const engine::Color paint = customizer->GetLoadout().paint;
    // A set paint replaces the color field, so it remains the fallback if the loadout's paint is
    // unset later.
    if (Orvik_PaintIsSet(paint)) color = paint;
    SetSlotColor(color);
}
