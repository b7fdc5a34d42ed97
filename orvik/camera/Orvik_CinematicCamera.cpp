/*
 * Each frame turns the rig toward the reverse of the vehicle's heading, then derives its position
 * from that eased rotation, so it swings around the vehicle at a constant 10 m. The vehicle comes
 * from the scene manager's active player camera; without one the rig stays put.
 */
#include "orvik/camera/Orvik_CinematicCamera.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

using engine::Quaternion;
using engine::Vector3;

void Orvik_CinematicCamera::Describe(engine::Fields<Orvik_CinematicCamera>& f) {
    using C = Orvik_CinematicCamera;
    f.field("pivot", &C::pivot);
    f.field("targetPosition", &C::targetPosition);
    f.field("targetFOV", &C::targetFOV);
}

// The pivot is made as soon as the rig exists, so a vehicle camera entering the view in the
// rig's first frame already finds it.
void Orvik_CinematicCamera::OnCreate() {
    EnsurePivot();
}

void Orvik_CinematicCamera::OnStart() {
    EnsurePivot();
}

void Orvik_CinematicCamera::EnsurePivot() {
    // Creation and start both come here, so a pivot already set is kept and no second child is
    // made.
    if (pivot) return;
    engine::SceneObject* created = world().CreateObject("Pivot", sceneObject().scene());
    created->transform().SetParent(&transform(), false);
    created->transform().setLocalPosition(Vector3::zero());
    created->transform().setLocalRotation(Quaternion::identity());
    pivot = created;
}

void Orvik_CinematicCamera::OnUpdate() {
    Orvik_SceneManager* manager = OrvikSceneManager();
    Orvik_Camera* camera = manager ? manager->activePlayerCamera.get() : nullptr;
    Orvik_CarControllerV4* vehicle = camera ? camera->TargetVehicle() : nullptr;
    if (!vehicle) return;
    const engine::Transform& vt = vehicle->transform();
    const Vector3 own = transform().eulerAngles();
    // Pitch and roll stay the rig's own, so the vehicle's tilt is not copied; heading 90 gives
    // 270.
    const Quaternion facing = Quaternion::Euler(own.x, vt.eulerAngles().y + 180.0f, own.z);
    // Covers a share of the remaining angle: 0.06 of it in a 0.02 s frame.
    transform().setRotation(
        Quaternion::Slerp(transform().rotation(), facing, engine::Time::deltaTime() * 3.0f));
    // Must follow the turn, since it reads the new forward.
    targetPosition = vt.position() - transform().forward() * 10.0f;
    transform().setPosition(targetPosition);
}
