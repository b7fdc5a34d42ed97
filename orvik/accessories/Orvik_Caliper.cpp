#include "orvik/accessories/Orvik_Caliper.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_Caliper)

void Orvik_Caliper::Describe(engine::Fields<Orvik_Caliper>& f) {
    f.field("wheelCollider", &Orvik_Caliper::wheelCollider);
    f.field("newPivot", &Orvik_Caliper::newPivot);
    f.field("defLocalRotation", &Orvik_Caliper::defLocalRotation);
}

void Orvik_Caliper::OnCreate() {
    Orvik_WheelCollider* wheel = wheelCollider.get();
    engine::WheelCollider* wc = wheel ? wheel->WheelCollider() : nullptr;
    if (!wc) {
        setEnabled(false);
        return;
    }
    engine::SceneObject* pivot = engine::SceneObject::Create("Pivot_" + sceneObject().name());
    pivot->transform().SetParent(&wc->transform(), false);
    newPivot = pivot;
    transform().SetParent(&pivot->transform(), true);
    defLocalRotation = pivot->transform().localRotation();
}

void Orvik_Caliper::OnLateUpdate() {
    Orvik_WheelCollider* wheel = wheelCollider.get();
    engine::SceneObject* pivot = newPivot.get();
    if (!wheel || !pivot || !wheel->wheelModel) return;
    const engine::WheelCollider* wc = wheel->WheelCollider();
    if (!wc) return;
    // Mirrored on the left: camber and caster lean the other way there; the steer angle does not.
    const float side = wheel->transform().localPosition().x >= 0.0f ? 1.0f : -1.0f;
    engine::Transform& t = pivot->transform();
    t.setPosition(wheel->wheelPosition);
    t.setLocalPosition(t.localPosition() + engine::Vector3{0, wc->suspensionDistance() * 0.5f, 0});
    t.setLocalRotation(defLocalRotation * engine::Quaternion::Euler(side * wheel->caster, wc->steerAngle(),
                                                                    side * wheel->camber));
}
