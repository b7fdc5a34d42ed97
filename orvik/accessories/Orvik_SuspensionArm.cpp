#include "orvik/accessories/Orvik_SuspensionArm.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <cmath>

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
    // The collider's pose puts the wheel centre `extension` below the collider's origin along the
    // collider's up axis. On the wheel's own object (where the wheel finds its collider) that is a
    // height of -extension in the wheel's frame, over the frame's vertical scale; a collider
    // elsewhere has its pose brought into the wheel's frame.
    const engine::Transform& own = wheel->transform();
    if (&wc->transform() == &own) {
        const float extension = wc->suspensionDistance() - wc->compression();
        const float scale = own.lossyScale().y;
        return std::fabs(scale) > 1e-12f ? -extension / scale : 0.0f;
    }
    engine::Vector3 p;
    engine::Quaternion q;
    wc->GetWorldPose(p, q);
    return own.worldToLocalMatrix().MultiplyPoint3x4(p).y;
}

// Overwrites any loaded values of these three fields, so that the rest pose and the wheel reading
// belong to the same moment.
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
    // The rest rotation, rebuilt only when the rest angles change.
    if (!restSet_ || !(orgRot.x == restEuler_.x && orgRot.y == restEuler_.y && orgRot.z == restEuler_.z)) {
        restEuler_ = orgRot;
        restRotation_ = engine::Quaternion::Normalize(engine::Quaternion::Euler(orgRot));
        restSet_ = true;
        turnSet_ = false;
    }
    // The pose from the rest pose in one local write, and none when it did not move.
    engine::Vector3 p = orgPos;
    engine::Quaternion q = restRotation_;
    const engine::Transform* parent = t.parent();
    if (suspensionType == SuspensionType::Position) {
        engine::Quaternion world = q; // composed outward from this end, as the transform does
        for (const engine::Transform* a = parent; a; a = a->parent()) world = a->localRotation() * world;
        const engine::Vector3 dir = world * (axis == Axis::X   ? engine::Vector3::right()
                                             : axis == Axis::Y ? engine::Vector3::up()
                                                               : engine::Vector3::forward());
        if (parent)
            p = parent->InverseTransformPoint(parent->TransformPoint(orgPos) + dir * d);
        else
            p = orgPos + dir * d;
    } else {
        // The turned pose, rebuilt only when the angle, the axis or the rest pose changed.
        const float angle = d * angleFactor - offsetAngle;
        if (!turnSet_ || !(angle == turnAngle_) || axis != turnAxis_) {
            const engine::Vector3 about = axis == Axis::X   ? engine::Vector3{1, 0, 0}
                                          : axis == Axis::Y ? engine::Vector3{0, 1, 0}
                                                            : engine::Vector3{0, 0, 1};
            turned_ = engine::Quaternion::Normalize(q * engine::Quaternion::AngleAxis(angle, about));
            turnAngle_ = angle;
            turnAxis_ = axis;
            turnSet_ = true;
        }
        q = turned_;
    }
    const engine::Vector3 lp = t.localPosition();
    const engine::Quaternion lq = t.localRotation();
    if (!(p.x == lp.x && p.y == lp.y && p.z == lp.z)) t.setLocalPosition(p);
    if (!(q.x == lq.x && q.y == lq.y && q.z == lq.z && q.w == lq.w)) t.setLocalRotation(q);
}
