#include "orvik/accessories/Orvik_SuspensionArm.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_SuspensionArm)

void Orvik_SuspensionArm::Describe(engine::Fields<Orvik_SuspensionArm>& f) {
    using A = Orvik_SuspensionArm;
    f.field("wheelcollider", &A::wheelcollider);
    f.field("suspensionType", &A::suspensionType);
    f.field("axis", &A::axis);
    f.field("orgPos", &A::orgPos);
    f.field("orgRot", &A::orgRot);
    f.field("totalSuspensionDistance", &A::totalSuspensionDistance);
    f.field("offsetAngle", &A::offsetAngle);
    f.field("angleFactor", &A::angleFactor);
}

float Orvik_SuspensionArm::GetSuspensionDistance() {
    Orvik_WheelCollider* wheel = wheelcollider.get();
    const engine::WheelCollider* wc = wheel ? wheel->WheelCollider() : nullptr;
    if (!wc) return 0.0f;
    engine::Vector3 p;
    engine::Quaternion q;
    wc->GetWorldPose(p, q);
    return wheel->transform().InverseTransformPoint(p).y;
}

void Orvik_SuspensionArm::OnStart() {
    orgPos = transform().localPosition();
    orgRot = transform().localEulerAngles();
    totalSuspensionDistance = GetSuspensionDistance();
}

void Orvik_SuspensionArm::OnUpdate() {
    Orvik_WheelCollider* wheel = wheelcollider.get();
    if (!wheel || !wheel->sceneObject().activeSelf()) return;
    const float d = GetSuspensionDistance() - totalSuspensionDistance;
    engine::Transform& t = transform();
    t.setLocalPosition(orgPos);
    t.setLocalEulerAngles(orgRot);
    if (suspensionType == SuspensionType::Position) {
        const engine::Vector3 dir = axis == Axis::X ? t.right() : axis == Axis::Y ? t.up() : t.forward();
        t.setPosition(t.position() + dir * d);
    } else {
        const float angle = d * angleFactor - offsetAngle;
        const engine::Vector3 about = axis == Axis::X   ? engine::Vector3{1, 0, 0}
                                      : axis == Axis::Y ? engine::Vector3{0, 1, 0}
                                                        : engine::Vector3{0, 0, 1};
        t.Rotate(about, angle, engine::Space::Self);
    }
}
