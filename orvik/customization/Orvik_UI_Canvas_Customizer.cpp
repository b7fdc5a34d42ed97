/*
 * Drives the customization menu: which category buttons respond, which panel is open, which button
 * is highlighted, and a few controls passed on to the showroom camera and the demo. Button
 * availability is polled from the player vehicle each frame, while panels and colours change only
 * when their methods are called. Choosing a panel and highlighting its button are separate calls,
 * so a caller that wants both must make both.
 */
#include "orvik/customization/Orvik_UI_Canvas_Customizer.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_UI_Canvas_Customizer::Describe(engine::Fields<Orvik_UI_Canvas_Customizer>& f) {
    using C = Orvik_UI_Canvas_Customizer;
    f.field("colorClass", &C::colorClass);
    f.field("wheelClass", &C::wheelClass);
    f.field("modificationClass", &C::modificationClass);
    f.field("upgradesClass", &C::upgradesClass);
    f.field("spoilerClass", &C::spoilerClass);
    f.field("sirenClass", &C::sirenClass);
    f.field("decalsClass", &C::decalsClass);
    f.field("neonsClass", &C::neonsClass);
    f.field("bodyPaintButton", &C::bodyPaintButton);
    f.field("rimButton", &C::rimButton);
    f.field("customizationButton", &C::customizationButton);
    f.field("upgradeButton", &C::upgradeButton);
    f.field("spoilersButton", &C::spoilersButton);
    f.field("sirensButton", &C::sirensButton);
    f.field("decalsButton", &C::decalsButton);
    f.field("neonsButton", &C::neonsButton);
    f.field("orgButtonColor", &C::orgButtonColor);
}

// The body paint button's colour at creation becomes the resting colour for all eight buttons.
// Without that button or its graphic, orgButtonColor keeps the value it already has.
void Orvik_UI_Canvas_Customizer::OnCreate() {
    if (engine::Button* b = bodyPaintButton.get())
        if (engine::Graphic* g = b->graphic()) orgButtonColor = g->color;
}

void Orvik_UI_Canvas_Customizer::OnUpdate() {
    Orvik_CarControllerV4* car = Orvik_CustomizationScreen::PlayerVehicle();
    // Refreshed each frame, so a changed or vanished player vehicle is noticed on the next update;
    // without one the customizer is null and all the buttons set below go dead.
    currentPlayer = car;
    Orvik_Customizer* c = car ? car->Customizer() : nullptr;
    // Unassigned button references are skipped, so a canvas may leave out categories.
    auto set = [](engine::Ref<engine::Button>& b, bool on) {
        if (engine::Button* button = b.get()) button->interactable = on;
    };
    set(bodyPaintButton, c && c->PaintManager());
    set(rimButton, c && c->WheelManager());
    set(customizationButton, c && c->CustomizationManager());
    set(upgradeButton, c && c->UpgradeManager());
    set(spoilersButton, c && c->SpoilerManager());
    set(sirensButton, c && c->SirenManager());
    set(decalsButton, c && c->DecalManager());
    set(neonsButton, c && c->NeonManager());
}

void Orvik_UI_Canvas_Customizer::ChooseClass(engine::SceneObject* panel) {
    // Hiding comes first because `panel` is normally one of these eight; in the other order it
    // would be switched off again. Passing null leaves them all closed.
    for (auto* p : {&colorClass, &wheelClass, &modificationClass, &upgradesClass, &spoilerClass, &sirenClass,
                    &decalsClass, &neonsClass})
        if (engine::SceneObject* o = p->get()) o->SetActive(false);
    if (panel) panel->SetActive(true);
}

void Orvik_UI_Canvas_Customizer::CheckButtonColors(engine::Button* button) {
    // The reset runs over all eight, so no earlier highlight has to be remembered. It must precede
    // the green, which it would otherwise overwrite; a null button just clears the highlight.
    for (auto* b : {&bodyPaintButton, &rimButton, &customizationButton, &upgradeButton, &spoilersButton,
                    &sirensButton, &decalsButton, &neonsButton})
        if (engine::Button* bb = b->get())
            if (engine::Graphic* g = bb->graphic()) g->color = orgButtonColor;
    if (button)
        if (engine::Graphic* g = button->graphic()) g->color = engine::Color{0, 1, 0, 1};
}

void Orvik_UI_Canvas_Customizer::ToggleAutoRotation(bool state) {
    // The camera is looked up on each call rather than cached, and without one the call does
    // nothing.
    if (auto* cam = world().FindObjectOfType<Orvik_ShowroomCamera>(true)) cam->orbitingNow = state;
}

void Orvik_UI_Canvas_Customizer::SetHorizontal(float hor) {
    // Sets the angle outright, in degrees; auto-rotation, if on, carries on from here.
    if (auto* cam = world().FindObjectOfType<Orvik_ShowroomCamera>(true)) cam->orbitX = hor;
}

void Orvik_UI_Canvas_Customizer::SetVertical(float ver) {
    // The value is stored unclamped; the camera limits it to minY..maxY in its late update, so 50
    // becomes 35 with the default limits.
    if (auto* cam = world().FindObjectOfType<Orvik_ShowroomCamera>(true)) cam->orbitY = ver;
}

void Orvik_UI_Canvas_Customizer::DisableCustomization() {
    if (Orvik_CustomizationDemo* demo = Orvik_CustomizationDemo::Instance()) demo->DisableCustomization();
}
