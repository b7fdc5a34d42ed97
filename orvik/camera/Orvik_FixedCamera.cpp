/*
 * Each late update sets the player camera's target field of view, turns the rig and, if needed,
 * relocates it. The update and the relocation both get their camera and vehicle from the same
 * check and return early when it fails, so neither writes anything while tracking is off. One
 * distance, measured before the rig moves, decides both the field of view and the jump.
 */
#include "orvik/camera/Orvik_FixedCamera.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>

using engine::Quaternion;
using engine::Vector3;

void Orvik_FixedCamera::Describe(engine::Fields<Orvik_FixedCamera>& f) {
    using C = Orvik_FixedCamera;
    f.field("targetPosition", &C::targetPosition);
    f.field("maxDistance", &C::maxDistance);
    f.field("distance", &C::distance);
    f.field("minimumFOV", &C::minimumFOV);
    f.field("maximumFOV", &C::maximumFOV);
    f.field("canTrackNow", &C::canTrackNow);
}

// With canTrackNow off, both outputs are left untouched, so callers initialise them to null. A
// true result guarantees that both pointers are set.
bool Orvik_FixedCamera::Tracking(Orvik_Camera*& camera, Orvik_CarControllerV4*& vehicle) const {
    if (!canTrackNow) return false;
    Orvik_SceneManager* manager = OrvikSceneManager();
    camera = manager ? manager->activePlayerCamera.get() : nullptr;
    vehicle = camera ? camera->TargetVehicle() : nullptr;
    return vehicle != nullptr;
}

void Orvik_FixedCamera::OnLateUpdate() {
    Orvik_Camera* camera = nullptr;
    Orvik_CarControllerV4* vehicle = nullptr;
    if (!Tracking(camera, vehicle)) return;
    const engine::Transform& vt = vehicle->transform();

    distance = Vector3::Distance(transform().position(), vt.position());
    // Wide when close, narrow when far. A rig without a usable range counts as always far.
    const float base = distance <= maxDistance / 10.0f ? 70.0f : maximumFOV;
    // The factor 1.5 completes the zoom at two thirds of maxDistance. With the defaults, a
    // distance of 25 gives 0.75 and a field of view of 60 + (20 - 60) * 0.75 = 30 degrees.
    const float fraction = maxDistance > 0.0f && std::isfinite(maxDistance)
                               ? engine::Clamp01(distance * 1.5f / maxDistance)
                               : 1.0f;
    camera->targetFieldOfView = base + (minimumFOV - base) * fraction;

    // The aim point leads the vehicle in proportion to its speed: a speed of 100 puts it 5 m
    // ahead.
    targetPosition = vt.position() + vt.forward() * (vehicle->speed * 0.05f);
    transform().Translate(-(vt.forward() * vehicle->speed / 50.0f * engine::Time::deltaTime()),
                          engine::Space::Self);
    transform().LookAt(targetPosition);

    if (distance > maxDistance) ChangePosition();
}

void Orvik_FixedCamera::ChangePosition() {
    Orvik_Camera* camera = nullptr;
    Orvik_CarControllerV4* vehicle = nullptr;
    if (!Tracking(camera, vehicle)) return;
    const engine::Transform& vt = vehicle->transform();
    engine::Random& random = engine::Random::Global();

    const float angle = random.Range(-15.0f, 15.0f);
    const Vector3 origin = vt.position() + Vector3::up() * 3.0f;
    const Vector3 ahead = Quaternion::AngleAxis(angle, vt.up()) * vt.forward();
    // A negative, infinite or NaN maxDistance becomes 0, which skips the ray cast.
    const float reach = std::isfinite(maxDistance) ? std::max(0.0f, maxDistance) : 0.0f;

    bool placed = false;
    if (reach > 0.0f) {
        for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(origin, ahead, reach)) {
            const engine::Collider* c = hit.collider.get();
            // The vehicle's own colliders must be skipped, since the ray starts just above it. The
            // first remaining hit, in the order returned, is taken.
            if (!c || c->isTrigger() || c->transform().IsChildOf(vt)) continue;
            transform().setPosition(hit.point + Vector3::up() * random.Range(0.5f, 2.5f));
            placed = true;
            break;
        }
    }
    if (!placed) {
        transform().setPosition(vt.position() + Vector3::up() * random.Range(0.5f, 2.5f));
        transform().setRotation(vt.rotation() * Quaternion::AngleAxis(angle, Vector3::up()));
        // No obstacle: go out along the randomly turned heading, 45 m for a maxDistance of 50,
        // which stays inside the jump distance.
        transform().setPosition(transform().position() + transform().forward() * (reach * 0.9f));
    }
    transform().LookAt(vt.position());
    // After LookAt, local z points at the vehicle, so this brings the rig 5 m back towards it, off
    // any surface that was hit.
    transform().Translate(Vector3(0.0f, 0.0f, 5.0f), engine::Space::Self);
}
