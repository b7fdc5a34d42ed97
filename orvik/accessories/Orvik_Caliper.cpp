#include "orvik/accessories/Orvik_Caliper.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_Caliper)

namespace {
bool SameBits(const engine::Vector3& a, const engine::Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool SameBits(const engine::Quaternion& a, const engine::Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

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
    // The pivot is written only when its pose moved (a parked or distant car's calipers cost a
    // comparison), and in one local write each. The wheel centre comes into the pivot's parent
    // through the parent's world-to-local matrix, which stays cached while the car stands still.
    const engine::Transform* parent = t.parent();
    const engine::Vector3 p = (parent ? parent->worldToLocalMatrix().MultiplyPoint3x4(wheel->wheelPosition)
                                      : wheel->wheelPosition) +
                              engine::Vector3{0, wc->suspensionDistance() * 0.5f, 0};
    if (!SameBits(p, t.localPosition())) t.setLocalPosition(p);
    const engine::Vector3 euler{side * wheel->caster, wc->steerAngle(), side * wheel->camber};
    // Rebuilt when its inputs changed or something else turned the pivot since.
    if (!rotationSet_ || !SameBits(euler, lastEuler_) || !SameBits(defLocalRotation, lastDef_) ||
        !SameBits(t.localRotation(), lastWritten_)) {
        t.setLocalRotation(defLocalRotation * engine::Quaternion::Euler(euler.x, euler.y, euler.z));
        lastEuler_ = euler;
        lastDef_ = defLocalRotation;
        lastWritten_ = t.localRotation();
        rotationSet_ = true;
    }
}
