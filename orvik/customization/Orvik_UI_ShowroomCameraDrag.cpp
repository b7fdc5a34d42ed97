/*
 * Relays drag events to the showroom camera, which does the orbit arithmetic itself.
 */
#include "orvik/customization/Orvik_UI_ShowroomCameraDrag.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"

void Orvik_UI_ShowroomCameraDrag::Describe(engine::Fields<Orvik_UI_ShowroomCameraDrag>& f) {
    f.field("showroomCamera", &Orvik_UI_ShowroomCameraDrag::showroomCamera);
}

void Orvik_UI_ShowroomCameraDrag::OnCreate() {
    if (!showroomCamera) showroomCamera = world().FindObjectOfType<Orvik_ShowroomCamera>(true);
}

void Orvik_UI_ShowroomCameraDrag::OnDrag(engine::PointerEventData& e) {
    // Searches again while the reference is empty, so a camera that appears after this widget was
    // created is still picked up on a later drag.
    if (!showroomCamera) showroomCamera = world().FindObjectOfType<Orvik_ShowroomCamera>(true);
    if (Orvik_ShowroomCamera* cam = showroomCamera.get()) cam->OnDrag(e);
}
