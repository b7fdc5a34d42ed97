/*
 * Moves one vehicle in and out of customization by swapping two camera objects, changing the
 * canvas display and taking or returning control of the car. Enabling stores the vehicle and
 * disabling works on that stored one, so the calls belong in pairs.
 */
#include "orvik/customization/Orvik_CustomizationDemo.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/customization/Orvik_Customization_API.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace {
// Filled by the first successful lookup; a failed one is repeated on the next call.
engine::Ref<Orvik_CustomizationDemo> instance;
}

void Orvik_CustomizationDemo::Describe(engine::Fields<Orvik_CustomizationDemo>& f) {
    using C = Orvik_CustomizationDemo;
    f.field("vehicle", &C::vehicle);
    f.field("showroomCamera", &C::showroomCamera);
    f.field("OrvikCamera", &C::OrvikCamera);
    f.field("OrvikCanvas", &C::OrvikCanvas);
    f.field("location", &C::location);
}

Orvik_CustomizationDemo* Orvik_CustomizationDemo::Instance() {
    if (!instance)
        if (engine::World* w = engine::World::currentOrNull())
            instance = w->FindObjectOfType<Orvik_CustomizationDemo>(true);
    return instance.get();
}

void Orvik_CustomizationDemo::OnDestroy() {
    // The comparison keeps the cached object when a different demo object is destroyed.
    if (instance.get() == this) instance.reset();
}

void Orvik_CustomizationDemo::EnableCustomization(Orvik_CarControllerV4* car) {
    vehicle = car;
    if (Orvik_Camera* cam = OrvikCamera.get()) cam->sceneObject().SetActive(false);
    if (Orvik_ShowroomCamera* cam = showroomCamera.get()) cam->sceneObject().SetActive(true);
    Orvik_Customization_API::SetDisplayType(OrvikCanvas.get(),
                                            Orvik_UI_DashboardDisplay::DisplayType::Customization);
    // The view has switched by now; only the move and the control change need a car.
    if (!car) return;
    // Without a location the car stays where it is.
    if (engine::Transform* at = location.get()) Orvik::Transport(car, at->position(), at->rotation());
    Orvik::SetControl(car, false);
}

void Orvik_CustomizationDemo::DisableCustomization() {
    Orvik_CarControllerV4* car = vehicle.get();
    // No stored vehicle means nothing to leave, so a second call in a row changes nothing.
    if (!car) return;
    if (Orvik_Camera* cam = OrvikCamera.get()) cam->sceneObject().SetActive(true);
    if (Orvik_ShowroomCamera* cam = showroomCamera.get()) cam->sceneObject().SetActive(false);
    Orvik_Customization_API::SetDisplayType(OrvikCanvas.get(), Orvik_UI_DashboardDisplay::DisplayType::Full);
    Orvik::SetControl(car, true);
    vehicle.reset();
}
