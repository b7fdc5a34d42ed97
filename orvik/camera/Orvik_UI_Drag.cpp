/*
 * Forwards drag events unchanged to the active player camera, and drops them when there is no
 * scene manager or camera.
 */
#include "orvik/camera/Orvik_UI_Drag.h"

#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_SceneManager.h"

void Orvik_UI_Drag::OnDrag(engine::PointerEventData& pointerData) {
    Orvik_SceneManager* manager = OrvikSceneManager();
    if (Orvik_Camera* camera = manager ? manager->activePlayerCamera.get() : nullptr)
        camera->OnDrag(pointerData);
}
