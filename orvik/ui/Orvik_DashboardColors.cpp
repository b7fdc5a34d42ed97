/*
 * Gives a list of images one shared colour each frame, read from three sliders when all of them
 * are set and otherwise taken from the colour field itself.
 */
#include "orvik/ui/Orvik_DashboardColors.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

ORVIK_REGISTER_COMPONENT(Orvik_DashboardColors)

void Orvik_DashboardColors::Describe(engine::Fields<Orvik_DashboardColors>& f) {
    using D = Orvik_DashboardColors;
    f.field("huds", &D::huds);
    f.field("hudColor", &D::hudColor);
    f.field("hudColor_R", &D::hudColor_R);
    f.field("hudColor_G", &D::hudColor_G);
    f.field("hudColor_B", &D::hudColor_B);
}

void Orvik_DashboardColors::OnStart() {
    if (huds.empty()) setEnabled(false);
    // The sliders must receive the starting colour here, because each update reads them back and
    // would otherwise overwrite it.
    if (hudColor_R && hudColor_G && hudColor_B) {
        hudColor_R->setValue(hudColor.r);
        hudColor_G->setValue(hudColor.g);
        hudColor_B->setValue(hudColor.b);
    }
}

void Orvik_DashboardColors::OnUpdate() {
    if (hudColor_R && hudColor_G && hudColor_B)
        hudColor = {hudColor_R->value(), hudColor_G->value(), hudColor_B->value(), 1.0f};
    // References that no longer resolve are skipped.
    for (const auto& ref : huds)
        if (engine::Image* image = ref.get())
            image->color = {hudColor.r, hudColor.g, hudColor.b, image->color.a};
}
