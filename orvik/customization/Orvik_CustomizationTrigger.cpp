/*
 * Opens the showroom for a car that enters the zone, hides the zone marker, and shows it again
 * after that car has driven off. The vehicle reference links the two halves: OnTriggerEnter sets
 * it when it hides the marker, and OnUpdate clears it when it brings the marker back.
 */
#include "orvik/customization/Orvik_CustomizationTrigger.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_CustomizationTrigger::Describe(engine::Fields<Orvik_CustomizationTrigger>& f) {
    f.field("trigger", &Orvik_CustomizationTrigger::trigger);
    f.field("vehicle", &Orvik_CustomizationTrigger::vehicle);
}

void Orvik_CustomizationTrigger::OnTriggerEnter(engine::Collider& other) {
    // The collider may belong to a child object of the car, so the controller is searched for
    // upward through the parents.
    Orvik_CarControllerV4* car = other.sceneObject().GetComponentInParent<Orvik_CarControllerV4>();
    Orvik_CustomizationDemo* demo = Orvik_CustomizationDemo::Instance();
    if (!car || !demo) return;
    // The zone stays quiet while it is hidden (re-armed only once the vehicle has left).
    if (trigger && !trigger->activeSelf()) return;
    demo->EnableCustomization(car);
    if (engine::SceneObject* zone = trigger.get()) zone->SetActive(false);
    vehicle = car;
}

void Orvik_CustomizationTrigger::OnUpdate() {
    engine::SceneObject* zone = trigger.get();
    Orvik_CarControllerV4* car = vehicle.get();
    if (!zone || zone->activeSelf() || !car) return;
    if ((transform().position() - car->transform().position()).magnitude() > kRearmDistance) {
        zone->SetActive(true);
        vehicle.reset();
    }
}
