/*
 * Takes a starting colour from the player vehicle when enabled, then polls the sliders on every
 * update and passes changes to the customization manager. The two halves meet in oldColor: a
 * difference from it is what triggers a call. colorType selects both the source of the starting
 * colour and the setter that receives the new one.
 */
#include "orvik/customization/Orvik_ColorPickerBySliders.h"

#include "engine/assets/Reflection.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Slider.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/customization/Orvik_CustomizationData.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

void Orvik_ColorPickerBySliders::Describe(engine::Fields<Orvik_ColorPickerBySliders>& f) {
    using C = Orvik_ColorPickerBySliders;
    f.field("colorType", &C::colorType);
    f.field("color", &C::color);
    f.field("oldColor", &C::oldColor);
    f.field("redSlider", &C::redSlider);
    f.field("greenSlider", &C::greenSlider);
    f.field("blueSlider", &C::blueSlider);
}

void Orvik_ColorPickerBySliders::OnEnable() {
    Orvik_CarControllerV4* car = Orvik_CustomizationScreen::PlayerVehicle();
    // Without a vehicle or customizer, the colours and sliders keep their previous values.
    if (!car || !car->Customizer()) return;
    if (colorType == ColorType::WheelSmoke) {
        for (const auto& w : car->AllWheelColliders()) {
            if (!w) continue;
            for (engine::ParticleSystem* p :
                 w->sceneObject().GetComponentsInChildren<engine::ParticleSystem>(true))
                if (p->transform().GetSiblingIndex() == 0) {
                    // The break ends only this wheel's search, so the last wheel with a matching
                    // particle system decides the colour.
                    color = p->startColor;
                    break;
                }
        }
    }
    if (colorType == ColorType::Headlights)
        for (const auto& l : car->AllLights())
            if (l && l->lightType == Orvik_Light::LightType::HeadLight && l->LightSource()) {
                color = l->LightSource()->color;
                break;
            }
    // Recorded before the sliders are set, so that loading an opaque colour does not itself count
    // as a change.
    oldColor = color;
    if (auto* s = redSlider.get()) s->setValue(color.r);
    if (auto* s = greenSlider.get()) s->setValue(color.g);
    if (auto* s = blueSlider.get()) s->setValue(color.b);
}

void Orvik_ColorPickerBySliders::OnUpdate() {
    // A missing slider leaves its channel as it was. Alpha is forced to 1, so a starting colour
    // with another alpha does count as changed.
    color =
        engine::Color{redSlider ? redSlider->value() : color.r, greenSlider ? greenSlider->value() : color.g,
                      blueSlider ? blueSlider->value() : color.b, 1.0f};
    if (Orvik_ColorsEqual(color, oldColor)) return;
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    Orvik_Customizer_CustomizationManager* m = c ? c->CustomizationManager() : nullptr;
    if (m) {
        if (colorType == ColorType::Headlights)
            m->SetHeadlightsColor(color);
        else
            m->SetSmokeColor(color);
    }
    // Updated even when no manager was found, so that change is not sent again later.
    oldColor = color;
}
