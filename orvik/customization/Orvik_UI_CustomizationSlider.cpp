/*
 * Links one slider to one tuning value of the player vehicle. On enable the value flows from the
 * loadout's record into the slider and label; on a slider move it flows the other way, through the
 * tuning manager's setter for the chosen class. The record is read directly but written only
 * through the manager. FieldOf and the switch in OnSlider must therefore pair each class with the
 * same value, or a slider would show one setting and change another.
 */
#include "orvik/customization/Orvik_UI_CustomizationSlider.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"

#include <cmath>
#include <cstdio>

void Orvik_UI_CustomizationSlider::Describe(engine::Fields<Orvik_UI_CustomizationSlider>& f) {
    f.field("customizationClass", &Orvik_UI_CustomizationSlider::customizationClass);
    f.field("slider", &Orvik_UI_CustomizationSlider::slider);
    f.field("sliderValue", &Orvik_UI_CustomizationSlider::sliderValue);
}

// Returns a reference into `d`, so it is valid only as long as that record lives.
float& Orvik_UI_CustomizationSlider::FieldOf(Orvik_CustomizationData& d, CustomizationClass k) {
    using K = CustomizationClass;
    switch (k) {
    case K::Cambers_Front:
        return d.cambersFront;
    case K::Cambers_Rear:
        return d.cambersRear;
    case K::SuspensionSprings_Front:
        return d.suspensionSpringForceFront;
    case K::SuspensionSprings_Rear:
        return d.suspensionSpringForceRear;
    case K::SuspensionDistances_Front:
        return d.suspensionDistanceFront;
    case K::SuspensionDistances_Rear:
        return d.suspensionDistanceRear;
    case K::SuspensionDampers_Front:
        return d.suspensionDamperFront;
    case K::SuspensionDampers_Rear:
        return d.suspensionDamperRear;
    case K::SuspensionTargets_Front:
        return d.suspensionTargetFront;
    case K::SuspensionTargets_Rear:
        return d.suspensionTargetRear;
    }
    // A value outside the enum still needs some reference to return, and gets the front camber.
    return d.cambersFront;
}

void Orvik_UI_CustomizationSlider::ShowValue(float v) {
    if (engine::Text* label = sliderValue.get()) {
        char buf[32];
        // Rounds for display only: 34.6 reads "35" while the slider keeps 34.6. snprintf cuts off
        // text longer than the buffer and still terminates it.
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
        label->text = buf;
    }
}

void Orvik_UI_CustomizationSlider::OnCreate() {
    // Replaces whatever reference was assigned before, so the slider has to sit on this same
    // object.
    slider = GetComponent<engine::Slider>();
    if (engine::Slider* s = slider.get()) {
        // The callback holds a Ref and resolves it when fired instead of relying on a raw `this`.
        // Moves made while this component is inactive or disabled are dropped.
        engine::Ref<Orvik_UI_CustomizationSlider> self(this);
        changed_ = s->onValueChanged.Connect([self](float) {
            if (Orvik_UI_CustomizationSlider* me = self.get(); me && me->isActiveAndEnabled()) me->OnSlider();
        });
    }
}

void Orvik_UI_CustomizationSlider::OnDestroy() {
    if (engine::Slider* s = slider.get()) s->onValueChanged.Disconnect(changed_);
}

void Orvik_UI_CustomizationSlider::OnEnable() {
    engine::Slider* s = slider.get();
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    if (!s || !c) return;
    Orvik_Customizer_Loadout& l = c->GetLoadout();
    // A loadout may have no tuning record yet; slider and label then stay as they are.
    if (!l.customizationData) return;
    // Setting the value silently keeps this refresh from reaching OnSlider, which would apply the
    // value to the car again just because the panel opened.
    s->SetValueWithoutNotify(FieldOf(*l.customizationData, customizationClass));
    // The label is fed from the slider, not the record, so the two widgets agree.
    ShowValue(s->value());
}

void Orvik_UI_CustomizationSlider::OnSlider() {
    engine::Slider* s = slider.get();
    Orvik_Customizer* c = Orvik_CustomizationScreen::PlayerCustomizer();
    Orvik_Customizer_CustomizationManager* m = c ? c->CustomizationManager() : nullptr;
    // Without a tuning manager nothing is applied and the label is not updated either.
    if (!s || !m) return;
    const float v = s->value();
    using K = CustomizationClass;
    switch (customizationClass) {
    case K::Cambers_Front:
        m->SetFrontCambers(v);
        break;
    case K::Cambers_Rear:
        m->SetRearCambers(v);
        break;
    case K::SuspensionSprings_Front:
        m->SetFrontSuspensionsSpringForce(v);
        break;
    case K::SuspensionSprings_Rear:
        m->SetRearSuspensionsSpringForce(v);
        break;
    case K::SuspensionDistances_Front:
        m->SetFrontSuspensionsDistances(v);
        break;
    case K::SuspensionDistances_Rear:
        m->SetRearSuspensionsDistances(v);
        break;
    case K::SuspensionDampers_Front:
        m->SetFrontSuspensionsSpringDamper(v);
        break;
    case K::SuspensionDampers_Rear:
        m->SetRearSuspensionsSpringDamper(v);
        break;
    case K::SuspensionTargets_Front:
        m->SetFrontSuspensionsTargetPos(v);
        break;
    case K::SuspensionTargets_Rear:
        m->SetRearSuspensionsTargetPos(v);
        break;
    }
    // Shows the value that was sent to the manager; it is not read back from the record.
    ShowValue(v);
}
