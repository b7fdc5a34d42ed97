/*
 * Drives a camera rig round one vehicle, in six modes. Physics steps measure the vehicle's
 * lengthwise acceleration, the frame update smooths it, switches rendering and eases the field of
 * view, and the late update runs the current mode's method to place the rig. After that method the
 * late update compares the mode with the last one, rebuilds the rig's parent and state if it
 * changed, and tests the line to the vehicle; the `occluded` flag carries that result into the
 * next frame. Input, UI drags and collisions only change shared orbit angles, shake offsets and
 * targets, which the mode methods then apply. Without a target vehicle, the physics and late
 * updates do nothing.
 */
#include "orvik/camera/Orvik_Camera.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/ui/PointerEvents.h"
#include "orvik/camera/Orvik_CinematicCamera.h"
#include "orvik/camera/Orvik_FOVForCinematicCamera.h"
#include "orvik/camera/Orvik_FixedCamera.h"
#include "orvik/camera/Orvik_HoodCamera.h"
#include "orvik/camera/Orvik_UI_Drag.h"
#include "orvik/camera/Orvik_WheelCamera.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_GetBounds.h"

#include <algorithm>
#include <cmath>

using engine::Quaternion;
using engine::Time;
using engine::Vector3;

// Names are matched to modes by position, so this list has to keep the order of the enumerators.
template <> struct engine::EnumNames<Orvik_Camera::CameraMode> {
    static constexpr const char* names[] = {"TPS", "FPS", "WHEEL", "FIXED", "CINEMATIC", "TOP"};
};

namespace {

constexpr float kAutoChangeSeconds = 10.0f;
// Time the orbit angles must stay unchanged before ORBIT() may clear them.
constexpr float kOrbitResetSeconds = 2.0f;
constexpr float kOrbitResetSpeed = 25.0f;  // km/h
constexpr float kShakeThreshold = 5.0f;    // m/s along the contact normal
constexpr float kMouseOrbitScale = 0.004f; // record orbit (0.25 per pixel) → 0.1 degree per pixel

// All zeros is not a valid rotation, so it serves as the mark for "no chase rotation stored yet"
// in TPSLastRotation.
bool AllZero(const Quaternion& q) {
    return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f;
}

// The input manager when one exists, without creating it (the camera only reads it). The search
// is repeated at most once a second while there is none.
Orvik_InputManager* FindInputManager() {
    // These statics are shared by all cameras, so several rigs cause one search between them
    // rather than one each.
    static engine::Ref<Orvik_InputManager> cached;
    static double nextSearch = -1.0;
    static engine::World* searchedIn = nullptr;
    engine::World* world = engine::World::currentOrNull();
    if (!world) return nullptr;
    // A manager cached from another world is not returned; the code falls through to a new search.
    if (cached && &cached->world() == world) return cached.get();
    const double now = Time::realtimeSinceStartup();
    // Real time is used so that the wait also runs out while the game is paused. The world check
    // lets a newly loaded world be searched at once instead of waiting out the old second.
    if (searchedIn == world && now < nextSearch) return nullptr;
    searchedIn = world;
    nextSearch = now + 1.0;
    cached = world->FindObjectOfType<Orvik_InputManager>();
    return cached.get();
}

} // namespace

// ---------------------------------------------------------------------------------------- target record

Orvik_HoodCamera* Orvik_Camera::CameraTarget::HoodCamera() {
    // Searched on first use and kept while it lives; a vehicle without one is searched again at
    // the next call. SetTarget() replaces the whole record, so a new vehicle does not inherit the
    // old one's camera.
    Orvik_CarControllerV4* v = playerVehicle.get();
    if (!v) return nullptr;
    if (!hoodCamera_) hoodCamera_ = v->GetComponentInChildren<Orvik_HoodCamera>();
    return hoodCamera_.get();
}

// Same lazy lookup as HoodCamera(). ChangeCamera() uses the null result to skip this view.
Orvik_WheelCamera* Orvik_Camera::CameraTarget::WheelCamera() {
    Orvik_CarControllerV4* v = playerVehicle.get();
    if (!v) return nullptr;
    if (!wheelCamera_) wheelCamera_ = v->GetComponentInChildren<Orvik_WheelCamera>();
    return wheelCamera_.get();
}

// Reports 0 without a vehicle, which keeps the speed-based orbit reset in ORBIT() from firing.
float Orvik_Camera::CameraTarget::Speed() const {
    const Orvik_CarControllerV4* v = playerVehicle.get();
    return v ? v->speed : 0.0f;
}

// ---------------------------------------------------------------------------------------- fields

Orvik_Camera::Orvik_Camera() = default;
Orvik_Camera::~Orvik_Camera() = default;

// Only settings are listed. Working state such as orbit angles, timers, shake offsets and the last
// chase rotation is left out, since ResetCameraVariables() or SetTarget() sets it up again at run
// time.
void Orvik_Camera::Describe(engine::Fields<Orvik_Camera>& f) {
    using C = Orvik_Camera;
    f.field("isRendering", &C::isRendering);
    f.field("actualCamera", &C::actualCamera);
    f.field("pivot", &C::pivot);
    f.field("cameraMode", &C::cameraMode);
    f.field("TPSLockX", &C::TPSLockX);
    f.field("TPSLockY", &C::TPSLockY);
    f.field("TPSLockZ", &C::TPSLockZ);
    f.field("TPSFreeFall", &C::TPSFreeFall);
    f.field("TPSDynamic", &C::TPSDynamic);
    f.field("useTopCameraMode", &C::useTopCameraMode);
    f.field("useHoodCameraMode", &C::useHoodCameraMode);
    f.field("useOrbitInTPSCameraMode", &C::useOrbitInTPSCameraMode);
    f.field("useOrbitInHoodCameraMode", &C::useOrbitInHoodCameraMode);
    f.field("useGamepadOrbit", &C::useGamepadOrbit);
    f.field("useWheelCameraMode", &C::useWheelCameraMode);
    f.field("useFixedCameraMode", &C::useFixedCameraMode);
    f.field("useCinematicCameraMode", &C::useCinematicCameraMode);
    f.field("useOrthoForTopCamera", &C::useOrthoForTopCamera);
    f.field("useOcclusion", &C::useOcclusion);
    f.field("occlusionLayerMask", &C::occlusionLayerMask);
    f.field("useAutoChangeCamera", &C::useAutoChangeCamera);
    f.field("topCameraAngle", &C::topCameraAngle);
    f.field("topCameraDistance", &C::topCameraDistance);
    f.field("maximumZDistanceOffset", &C::maximumZDistanceOffset);
    f.field("TPSDistance", &C::TPSDistance);
    f.field("TPSHeight", &C::TPSHeight);
    f.field("TPSRotationDamping", &C::TPSRotationDamping);
    f.field("TPSTiltMaximum", &C::TPSTiltMaximum);
    f.field("TPSTiltMultiplier", &C::TPSTiltMultiplier);
    f.field("TPSYaw", &C::TPSYaw);
    f.field("TPSPitch", &C::TPSPitch);
    f.field("TPSAutoFocus", &C::TPSAutoFocus);
    f.field("TPSAutoReverse", &C::TPSAutoReverse);
    f.field("TPSCollision", &C::TPSCollision);
    f.field("TPSOffset", &C::TPSOffset);
    f.field("TPSStartRotation", &C::TPSStartRotation);
    f.field("targetFieldOfView", &C::targetFieldOfView);
    f.field("TPSMinimumFOV", &C::TPSMinimumFOV);
    f.field("TPSMaximumFOV", &C::TPSMaximumFOV);
    f.field("hoodCameraFOV", &C::hoodCameraFOV);
    f.field("wheelCameraFOV", &C::wheelCameraFOV);
    f.field("minimumOrtSize", &C::minimumOrtSize);
    f.field("maximumOrtSize", &C::maximumOrtSize);
    f.field("minOrbitY", &C::minOrbitY);
    f.field("maxOrbitY", &C::maxOrbitY);
    f.field("orbitXSpeed", &C::orbitXSpeed);
    f.field("orbitYSpeed", &C::orbitYSpeed);
    f.field("orbitReset", &C::orbitReset);
    f.field("useScrollZoom", &C::useScrollZoom);
    f.field("zoomSpeed", &C::zoomSpeed);
    f.field("minimumZoomDistance", &C::minimumZoomDistance);
    f.field("maximumZoomDistance", &C::maximumZoomDistance);
    f.field("useMouseOrbit", &C::useMouseOrbit);
}

void Orvik_RegisterCameraTypes() {
    engine::RegisterComponent<Orvik_Camera>("Orvik_Camera");
    engine::RegisterComponent<Orvik_HoodCamera>("Orvik_HoodCamera");
    engine::RegisterComponent<Orvik_WheelCamera>("Orvik_WheelCamera");
    engine::RegisterComponent<Orvik_FixedCamera>("Orvik_FixedCamera");
    engine::RegisterComponent<Orvik_CinematicCamera>("Orvik_CinematicCamera");
    engine::RegisterComponent<Orvik_FOVForCinematicCamera>("Orvik_FOVForCinematicCamera");
    engine::RegisterComponent<Orvik_UI_Drag>("Orvik_UI_Drag");
}

// ---------------------------------------------------------------------------------------- properties

Orvik_CarControllerV4* Orvik_Camera::TargetVehicle() const {
    return cameraTarget.playerVehicle.get();
}

bool Orvik_Camera::DriftMode() const {
    const Orvik_CarControllerV4* v = TargetVehicle();
    return v && v->driftMode;
}

Orvik_FixedCamera* Orvik_Camera::FixedCamera() {
    return Orvik_FixedCamera::Instance();
}

Orvik_CinematicCamera* Orvik_Camera::CinematicCamera() {
    return Orvik_CinematicCamera::Instance();
}

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_Camera::OnCreate() {
    // A camera assigned beforehand wins; the search only fills an empty reference.
    if (!actualCamera) actualCamera = GetComponentInChildren<engine::Camera>();
    if (!pivot) {
        // Only a direct child will do: the pivot's local pose is used as the shake and zoom offset
        // from the rig, which would be wrong with another object in between.
        if (engine::Transform* found = transform().Find("Pivot"); found && found->parent() == &transform()) {
            pivot = &found->sceneObject();
        } else {
            engine::SceneObject* created = world().CreateObject("Pivot", sceneObject().scene());
            created->transform().SetParent(&transform(), false);
            created->transform().setLocalPosition(Vector3::zero());
            created->transform().setLocalRotation(Quaternion::identity());
            pivot = created;
            engine::Camera* cam = actualCamera.get();
            // A camera on the rig's own object cannot go under the pivot, because the pivot is the
            // rig's child and the hierarchy would become a loop.
            if (cam && &cam->sceneObject() != &sceneObject())
                cam->transform().SetParent(&created->transform(), true);
        }
    }
}

void Orvik_Camera::OnEnable() {
    // Clears what was left from before the rig was disabled, such as a held look-back or a
    // half-faded shake.
    ResetCameraVariables();
    Orvik_Events::Event_OnZelvoCameraSpawned(&sceneObject());
    // The handlers capture `this`, so each connection is stored for OnDisable() to cut. Slot
    // numbers must match between the two methods.
    connections_[0] = Orvik_Events::OnOrvikPlayerCollision.Connect(
        [this](Orvik_CarControllerV4*, const engine::Collision& c) { Collision(c); });
    connections_[1] = Orvik_Events::OnChangeCamera.Connect([this] { ChangeCamera(); });
    connections_[2] = Orvik_Events::OnLookBack.Connect([this](bool state) { lookBackNow = state; });
}

// Counterpart of OnEnable(): while disabled, the rig gets no collision, camera change or look-back
// events.
void Orvik_Camera::OnDisable() {
    Orvik_Events::OnOrvikPlayerCollision.Disconnect(connections_[0]);
    Orvik_Events::OnChangeCamera.Disconnect(connections_[1]);
    Orvik_Events::OnLookBack.Disconnect(connections_[2]);
    connections_ = {};
}

void Orvik_Camera::OnUpdate() {
    const float dt = Time::deltaTime();
    // The raw value changes only in physics steps. Smoothing it over about 0.3 s keeps the chase
    // camera from jerking when TPS() turns it into an offset.
    acceleration_Smoothed =
        Vector3::SmoothDamp(acceleration_Smoothed, acceleration, accelerationVelocity, 0.3f, dt);

    engine::Camera* cam = actualCamera.get();
    if (!cam) return;
    // A camera on the rig object itself is switched as a component (switching the object would
    // switch this rig off too).
    const bool onRig = &cam->sceneObject() == &sceneObject();
    // Returning here also freezes the field of view until rendering is back on.
    if (!isRendering) {
        if (onRig) {
            // State is compared before it is written, so the switch happens once and not again
            // every frame.
            if (cam->enabled()) cam->setEnabled(false);
        } else if (cam->sceneObject().activeSelf()) {
            cam->sceneObject().SetActive(false);
        }
        return;
    }
    if (onRig) {
        if (!cam->enabled()) cam->setEnabled(true);
    } else if (!cam->sceneObject().activeSelf()) {
        cam->sceneObject().SetActive(true);
    }
    // The mode methods only set a target; the view closes in on it here by 5 × dt of the gap. At
    // 0.02 s that is a tenth: from 60 towards 70 the first frame gives 61. A non-finite target is
    // ignored so it cannot spoil the camera's value for good.
    if (TargetVehicle() && std::isfinite(targetFieldOfView)) {
        const float fov =
            cam->fieldOfView + (targetFieldOfView - cam->fieldOfView) * engine::Clamp01(dt * 5.0f);
        // A perspective view needs an angle above 0 and below 180 degrees.
        cam->fieldOfView = engine::Clamp(fov, 1.0f, 179.0f);
    }
}

void Orvik_Camera::OnFixedUpdate() {
    Orvik_CarControllerV4* v = TargetVehicle();
    if (!v || !v->sceneObject().activeInHierarchy()) return;
    const float step = Time::fixedDeltaTime();
    // Written as a negated comparison so that NaN is refused along with zero, before the division
    // below.
    if (!(step > 0.0f)) return;
    engine::RigidBody* body = v->Rigid();
    // Velocity is taken in the vehicle's own axes, so z is its lengthwise speed whichever way it
    // faces.
    const Vector3 velocity =
        body ? v->transform().InverseTransformDirection(body->velocity()) : Vector3::zero();
    // Going from 10 to 10.1 m/s within a 0.02 s step gives 5 m/s².
    Vector3 a = (velocity - lastVelocity) / step;
    lastVelocity = velocity;
    // Only the lengthwise part moves the camera; sideways motion is shown by the tilt in TPS()
    // instead.
    a.x = 0.0f;
    a.y = 0.0f;
    // The cap also absorbs the jump after a reset, when `lastVelocity` is zero: a car at 20 m/s
    // would read 1000 m/s² for one step and is cut to 10.
    acceleration = Vector3::ClampMagnitude(a, 10.0f);
}

void Orvik_Camera::OnLateUpdate() {
    Orvik_CarControllerV4* v = TargetVehicle();
    // A stopped time scale leaves the rig where it is, so neither orbit nor zoom acts during a
    // pause.
    if (!v || !v->sceneObject().activeInHierarchy() || !(Time::timeScale() > 0.0f)) return;

    switch (cameraMode) {
    case CameraMode::TPS:
        // Orbit and zoom come before TPS(), which places the rig from the angles and distance they
        // leave behind.
        if (useOrbitInTPSCameraMode) ORBIT();
        ZOOM();
        TPS();
        break;
    case CameraMode::FPS:
        if (useOrbitInHoodCameraMode) ORBIT();
        FPS();
        break;
    case CameraMode::WHEEL:
        WHEEL();
        break;
    case CameraMode::FIXED:
        FIXED();
        break;
    case CameraMode::CINEMATIC:
        CINEMATIC();
        break;
    case CameraMode::TOP:
        TOP();
        break;
    }

    // Compared after the mode method so that one check catches changes from outside as well as the
    // fallbacks to TPS made inside WHEEL() and CINEMATIC(). The new mode's own method first runs
    // after this setup in the next frame, unless the change came from outside, in which case it
    // has already run once.
    if (cameraMode != lastCameraMode) SetupForNewMode();
    lastCameraMode = cameraMode;

    if (useAutoChangeCamera) {
        autoChangeCameraTimer += Time::deltaTime();
        // The new mode is noticed by the comparison above in the next frame. The reset done there
        // also zeroes this timer, so a manual change restarts the ten seconds.
        if (autoChangeCameraTimer >= kAutoChangeSeconds) {
            autoChangeCameraTimer = 0.0f;
            ChangeCamera();
        }
    }

    // Comes last so that it tests the final position of the rig. The result is read by the mode
    // methods in the next frame.
    OcclusionCheck();
}

// ---------------------------------------------------------------------------------------- target and views

void Orvik_Camera::SetTarget(Orvik_CarControllerV4* vehicle) {
    // A fresh record drops the hood and wheel cameras cached for the previous vehicle.
    cameraTarget = CameraTarget{};
    cameraTarget.playerVehicle = vehicle;
    // With no vehicle the extent is 0, and the focus routine ends at once without touching
    // distance or height.
    if (TPSAutoFocus && isActiveAndEnabled())
        StartAutoFocus(vehicle ? Orvik_GetBounds::MaxBoundsExtent(vehicle->transform()) : 0.0f);
    // Called directly because the mode itself may be unchanged; the comparison in OnLateUpdate()
    // would then miss that the parent belongs to the old vehicle.
    SetupForNewMode();
    // Starts the chase view behind the new vehicle instead of swinging round from the previous
    // heading.
    if (vehicle && vehicle->alive()) TPSLastRotation = vehicle->transform().rotation();
}

void Orvik_Camera::RemoveTarget() {
    // Detaches the rig first, keeping its world pose, since in the hood and wheel views it is a
    // child of the vehicle.
    transform().SetParent(nullptr, true);
    cameraTarget.playerVehicle.reset();
}

void Orvik_Camera::ChangeCamera() {
    // Walks a ring of six slots from the current one to the next view that is enabled and present.
    // From slot 0 with no hood camera but a wheel camera, slot 1 is passed over and slot 2
    // selected. Slot 0 has no condition, so a full round ends there at the latest.
    for (int attempt = 0; attempt < 6; ++attempt) {
        cameraSwitchCount = cameraSwitchCount + 1 >= 6 ? 0 : cameraSwitchCount + 1;
        switch (cameraSwitchCount) {
        case 0:
            cameraMode = CameraMode::TPS;
            return;
        case 1:
            if (useHoodCameraMode && cameraTarget.HoodCamera()) {
                cameraMode = CameraMode::FPS;
                return;
            }
            break;
        case 2:
            if (useWheelCameraMode && cameraTarget.WheelCamera()) {
                cameraMode = CameraMode::WHEEL;
                return;
            }
            break;
        case 3:
            if (useFixedCameraMode && FixedCamera()) {
                cameraMode = CameraMode::FIXED;
                return;
            }
            break;
        case 4:
            if (useCinematicCameraMode && CinematicCamera()) {
                cameraMode = CameraMode::CINEMATIC;
                return;
            }
            break;
        case 5:
            if (useTopCameraMode) {
                cameraMode = CameraMode::TOP;
                return;
            }
            break;
        default:
            break;
        }
    }
    cameraMode = CameraMode::TPS;
    cameraSwitchCount = 0;
}

void Orvik_Camera::ChangeCamera(CameraMode mode) {
    // Sets the mode without checking that its camera exists. Parent and field of view follow when
    // OnLateUpdate() sees the difference.
    cameraMode = mode;
}

void Orvik_Camera::ToggleCamera(bool state) {
    // Only records the wish; OnUpdate() switches the camera. Collision() also ignores impacts
    // while this is off.
    isRendering = state;
}

// Returns shake, orbit, look-back, timers and occlusion to neutral. TPSLastRotation is left alone,
// so the chase view resumes from its stored heading after another mode.
void Orvik_Camera::ResetCameraVariables() {
    TPSTiltAngle = 0.0f;
    collisionPos = Vector3::zero();
    collisionRot = Quaternion::identity();
    collisionDirection = Vector3::zero();

    engine::Camera* cam = actualCamera.get();
    // If the camera sits on the rig itself, zeroing its local pose would move the whole rig.
    if (cam && &cam->sceneObject() != &sceneObject()) {
        cam->transform().setLocalPosition(Vector3::zero());
        cam->transform().setLocalRotation(Quaternion::identity());
    }
    if (engine::SceneObject* p = pivot.get()) {
        // Removes both the current shake and the pull-back that TOP() puts on the pivot.
        p->transform().setLocalPosition(collisionPos);
        p->transform().setLocalRotation(collisionRot);
    }

    // The starting orbit is taken and cleared, then the orbit is reset below: no lasting effect.
    orbitX = TPSStartRotation.y;
    orbitY = TPSStartRotation.x;
    if (TPSStartRotation != Vector3::zero()) TPSStartRotation = Vector3::zero();

    // TOP() is the one mode that may turn this on, so it has to be undone when leaving it.
    if (cam) cam->orthographic = false;

    orbitX = 0.0f;
    orbitY = 0.0f;
    orbitDrivenByGamepad = false;
    lookBackNow = false;
    direction = 1;
    occluded = false;
    orbitResetTimer = 0.0f;
    autoChangeCameraTimer = 0.0f;
    acceleration = Vector3::zero();
    lastVelocity = Vector3::zero();
    targetPosition = Vector3::zero();
}

void Orvik_Camera::SetupForNewMode() {
    ResetCameraVariables();
    Orvik_FixedCamera* fixed = FixedCamera();
    // Tracking is stopped for every mode first and switched on again only in the FIXED case below.
    if (fixed) fixed->canTrackNow = false;

    engine::Transform& rig = transform();
    // A null parent keeps the rig's present parent and merely centres it there. FIXED and
    // CINEMATIC rely on this after attaching the rig themselves.
    auto placeUnder = [&rig](engine::Transform* parent) {
        if (parent) rig.SetParent(parent, false);
        rig.setLocalPosition(Vector3::zero());
        rig.setLocalRotation(Quaternion::identity());
    };

    switch (cameraMode) {
    case CameraMode::TPS:
        // The chase rig is placed in world space each frame, so it must not ride on any parent;
        // its world pose is kept to avoid a jump.
        rig.SetParent(nullptr, true);
        targetFieldOfView = TPSMinimumFOV;
        break;
    case CameraMode::FPS:
        // If the vehicle has no such camera, the rig keeps its parent and field of view.
        if (Orvik_HoodCamera* hood = cameraTarget.HoodCamera()) {
            placeUnder(&hood->transform());
            targetFieldOfView = hoodCameraFOV;
            hood->FixShake();
        }
        break;
    case CameraMode::WHEEL:
        if (Orvik_WheelCamera* wheel = cameraTarget.WheelCamera()) {
            placeUnder(&wheel->transform());
            targetFieldOfView = wheelCameraFOV;
        }
        break;
    case CameraMode::FIXED:
        if (fixed) {
            rig.SetParent(&fixed->transform(), false);
            fixed->canTrackNow = true;
        }
        placeUnder(nullptr);
        targetFieldOfView = 60.0f;
        break;
    case CameraMode::CINEMATIC: {
        Orvik_CinematicCamera* cinematic = CinematicCamera();
        // Without a cinematic pivot the rig stays under its previous parent and is centred there.
        if (cinematic && cinematic->pivot) rig.SetParent(&cinematic->pivot->transform(), false);
        placeUnder(nullptr);
        targetFieldOfView = 30.0f;
        break;
    }
    case CameraMode::TOP:
        rig.SetParent(nullptr, true);
        // In this mode the value serves twice: as the orthographic size and as the perspective
        // field of view. See TOP().
        targetFieldOfView = minimumOrtSize;
        if (engine::SceneObject* p = pivot.get()) {
            p->transform().setLocalPosition(Vector3::zero());
            p->transform().setLocalRotation(Quaternion::identity());
        }
        if (Orvik_CarControllerV4* v = TargetVehicle()) {
            // Places the rig over the target right away, using the look-ahead distance from the
            // last time TOP() ran.
            targetPosition = v->transform().position() + v->transform().forward() * topCameraDistanceOffset;
            rig.setPosition(targetPosition);
        }
        break;
    }
}

bool Orvik_Camera::BlockedLine(const Vector3& from, const Vector3& to, Vector3& point,
                               Vector3& normal) const {
    const Vector3 delta = to - from;
    const float length = delta.magnitude();
    // Too short a line has no usable direction; the negated test also refuses NaN.
    if (!(length > 1e-4f) || !std::isfinite(length)) return false;
    const Orvik_CarControllerV4* v = TargetVehicle();
    const engine::Transform* vehicle = v ? &v->transform() : nullptr;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(
             from, delta, length, occlusionLayerMask, engine::QueryTriggerInteraction::Ignore)) {
        const engine::Collider* c = hit.collider.get();
        if (!c || c->isTrigger()) continue;
        // The line starts at the vehicle's position, so its own colliders would otherwise count as
        // obstacles.
        if (vehicle && c->transform().IsChildOf(*vehicle)) continue;
        // `point` and `normal` are written only when true is returned; callers must not read them
        // otherwise.
        point = hit.point;
        normal = hit.normal;
        return true;
    }
    return false;
}

void Orvik_Camera::OcclusionCheck() {
    const Orvik_CarControllerV4* v = TargetVehicle();
    if (!v) return;
    Vector3 point, normal;
    // Only raises the flag. It is lowered by FIXED() once it has reacted and by
    // ResetCameraVariables() on a mode change, so one blocked frame is enough for the mode methods
    // to act.
    if (BlockedLine(v->transform().position(), transform().position(), point, normal)) occluded = true;
}

void Orvik_Camera::TPS() {
    Orvik_CarControllerV4* v = TargetVehicle();
    if (!v) return;
    engine::Transform& rig = transform();
    const engine::Transform& vt = v->transform();
    const float dt = Time::deltaTime();
    engine::RigidBody* body = v->Rigid();
    const Vector3 velocity = body ? body->velocity() : Vector3::zero();

    // Continues from the rotation stored before pitch and tilt were added last frame. Starting
    // from the rig's present rotation would add them again on top each frame.
    if (!AllZero(TPSLastRotation)) rig.setRotation(TPSLastRotation);

    // A vehicle standing in neutral after a change reports 0: look forward then.
    int dir = TPSAutoReverse ? v->direction : 1;
    dir = dir < 0 ? -1 : 1;
    // Looking back reverses whatever was chosen above, so in reverse gear it shows the front.
    if (lookBackNow) dir = -dir;
    direction = dir;

    Vector3 look;
    if (!DriftMode()) {
        look = vt.forward() * static_cast<float>(direction);
    } else {
        // While drifting the camera looks along the direction of travel, not the nose. Dropping y
        // in the vehicle's axes keeps bumps from pitching the view, and the small forward part
        // leaves a direction at standstill: zero velocity gives 0.1 × forward.
        Vector3 local = vt.InverseTransformDirection(velocity);
        local.y = 0.0f;
        look = vt.TransformDirection(local) + vt.forward() * static_cast<float>(direction) * 0.1f;
    }

    // A vector this short gives no heading; the last rotation is kept.
    if (look.sqrMagnitude() > 1e-8f) {
        Vector3 wanted = Quaternion::LookRotation(look, Vector3::up()).eulerAngles();
        const Vector3 current = rig.eulerAngles();
        // An unlocked axis keeps the rig's current angle, so the blend below leaves that axis to
        // itself.
        if (!TPSLockX) wanted.x = current.x;
        if (!TPSLockY) wanted.y = current.y;
        wanted.z = TPSLockZ ? vt.eulerAngles().z : 0.0f;

        float damping = TPSRotationDamping;
        // In the air the blend factor becomes 0 and the camera holds its angle while the car
        // tumbles. The first second of game time and drift mode are exempt.
        if (TPSFreeFall && Time::time() >= 1.0 && !DriftMode() && !v->isGrounded) damping = 0.0f;
        // The blend factor is damping × 10 × dt: a damping of 3 at 0.02 s covers 0.6 of the turn
        // in one frame.
        rig.setRotation(Quaternion::Slerp(rig.rotation(), Quaternion::Euler(wanted), damping * 10.0f * dt));
    }

    // Orbit angles are absolute world angles that replace the chase angles, axis by axis. Exactly
    // 0 means "no orbit on this axis", which is why ORBIT() resets by writing 0.
    if (useOrbitInTPSCameraMode && (orbitX != 0.0f || orbitY != 0.0f)) {
        Vector3 e = rig.eulerAngles();
        if (orbitX != 0.0f) e.y = orbitX;
        if (orbitY != 0.0f) e.x = orbitY;
        e.z = 0.0f;
        rig.setRotation(Quaternion::Euler(e));
    }

    // Stepping back along the rig's own forward makes the camera circle the offset point when
    // orbiting. The height is added along world up, so it holds on slopes.
    Vector3 position =
        vt.position() + vt.rotation() * TPSOffset - rig.forward() * TPSDistance + Vector3::up() * TPSHeight;
    // The acceleration is capped at 10, so the camera lags by at most 0.5 m: backwards when
    // speeding up, forwards when braking.
    if (TPSDynamic && !DriftMode()) position = position - vt.rotation() * acceleration_Smoothed / 20.0f;
    rig.setPosition(position);

    if (useOcclusion) {
        Vector3 point, normal;
        // Pulls the rig to the obstacle's near side, 0.2 m off the surface so that it does not sit
        // in the wall.
        if (BlockedLine(vt.position(), rig.position(), point, normal)) rig.setPosition(point + normal * 0.2f);
    }

    if (dt != 0.0f) {
        // The impact offsets fade towards zero while the pivot below chases them at twice the
        // rate. A hit therefore swings in quickly and dies away instead of snapping.
        collisionPos = Vector3::Lerp(collisionPos, Vector3::zero(), engine::Clamp01(dt * 5.0f));
        collisionRot = Quaternion::Slerp(collisionRot, Quaternion::identity(), dt * 5.0f);
    }
    if (engine::SceneObject* p = pivot.get()) {
        engine::Transform& pt = p->transform();
        pt.setLocalPosition(Vector3::Lerp(pt.localPosition(), collisionPos, engine::Clamp01(dt * 10.0f)));
        pt.setLocalRotation(Quaternion::Slerp(pt.localRotation(), collisionRot, dt * 10.0f));
    }

    // Must be stored before the tilt and pitch are applied, as the next frame starts from it.
    TPSLastRotation = rig.rotation();

    const float sideways = vt.InverseTransformDirection(velocity).x;
    // Sideways speed is limited to 10 m/s, so with a multiplier of 1 the tilt reaches 0.4 of the
    // maximum: a TPSTiltMaximum of 15 gives 6 degrees.
    TPSTiltAngle = TPSTiltMaximum * engine::Clamp(sideways, -10.0f, 10.0f) * 0.04f * TPSTiltMultiplier;
    rig.setRotation(rig.rotation() * Quaternion::Euler(TPSPitch, 0.0f, TPSYaw + TPSTiltAngle));

    // Widens with speed in either direction: halfway at 75 km/h, full from 150 km/h on.
    targetFieldOfView =
        TPSMinimumFOV + (TPSMaximumFOV - TPSMinimumFOV) * std::min(std::fabs(v->speed) / 150.0f, 1.0f);
}

void Orvik_Camera::ORBIT() {
    const float dt = Time::deltaTime();
    Orvik_Settings* settings = Settings();
    const bool mobile = settings && settings->mobileControllerEnabled;
    Orvik_InputManager* manager = FindInputManager();
    const bool managerLive = manager && manager->isActiveAndEnabled();

    bool stickUsed = false;
    // The stick goes first, and mouse input is read only when it is idle, so the two do not add up
    // in one frame.
    if (useGamepadOrbit && !mobile && managerLive) {
        const engine::Vector2 stick = manager->GamepadOrbit();
        if (stick.sqrMagnitude() > 0.0001f) {
            // The stick gives a held deflection, not a movement, so it is multiplied by time.
            // Unscaled time keeps its speed the same in slow motion.
            const float udt = Time::unscaledDeltaTime();
            OnDrag(stick.x * udt * 10.0f, stick.y * udt * 10.0f);
            // Set after OnDrag(), which clears this flag for every source.
            orbitDrivenByGamepad = true;
            stickUsed = true;
        }
    }
    if (!stickUsed && useMouseOrbit && !mobile && managerLive && manager->inputs) {
        const float mx = manager->inputs->orbitX, my = manager->inputs->orbitY;
        if ((mx != 0.0f || my != 0.0f) && std::isfinite(mx) && std::isfinite(my))
            OnDrag(mx * kMouseOrbitScale, my * kMouseOrbitScale);
    }

    // Comparing with the last seen angles notices changes from any source, including UI drags, and
    // restarts the wait.
    if (orbitX != oldOrbitX) {
        oldOrbitX = orbitX;
        orbitResetTimer = kOrbitResetSeconds;
    }
    if (orbitY != oldOrbitY) {
        oldOrbitY = orbitY;
        orbitResetTimer = kOrbitResetSeconds;
        // The frame's time is taken off here too, so the wait counts the same whichever axis
        // moved.
        orbitResetTimer -= dt;
    } else if (orbitResetTimer > 0.0f) {
        orbitResetTimer -= dt;
    }

    if (orbitResetTimer <= 0.0f) {
        // Once the wait is over, a stick orbit always springs back. Mouse and touch orbits do so
        // only with `orbitReset` on and at 25 km/h or more, so a parked car can be looked at for
        // as long as wanted.
        if (orbitDrivenByGamepad || (orbitReset && cameraTarget.Speed() >= kOrbitResetSpeed)) {
            orbitX = 0.0f;
            orbitY = 0.0f;
            orbitDrivenByGamepad = false;
        }
    }
}

void Orvik_Camera::ZOOM() {
    if (!useScrollZoom) return;
    Orvik_Settings* settings = Settings();
    if (settings && settings->mobileControllerEnabled) return;
    Orvik_InputManager* manager = FindInputManager();
    if (!manager || !manager->isActiveAndEnabled() || !manager->inputs) return;
    const float scroll = manager->inputs->scroll.y;
    if (scroll == 0.0f || !std::isfinite(scroll) || !std::isfinite(zoomSpeed)) return;
    // Sorted here so that limits entered the wrong way round still form a valid range.
    const float lo = std::min(minimumZoomDistance, maximumZoomDistance);
    const float hi = std::max(minimumZoomDistance, maximumZoomDistance);
    // Changes the setting itself, so the zoom lasts. A focus routine still running also writes
    // this distance until it ends.
    TPSDistance = engine::Clamp(TPSDistance + scroll * zoomSpeed, lo, hi);
}

void Orvik_Camera::OnDrag(float x, float y) {
    // One NaN would stay in the accumulated angles, so such input is dropped before anything is
    // changed.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (cameraMode == CameraMode::TPS) {
        // An axis not yet orbited starts from the present chase angle; otherwise the first drag
        // would jump to world angle 0. In the hood view the angles are relative to the vehicle and
        // start at 0 by themselves.
        const Vector3 seed = GetOrbitSeedRotation().eulerAngles();
        if (orbitX == 0.0f) orbitX = seed.y;
        // Euler angles run from 0 to 360, so looking up by 10 degrees reads 350. It becomes -10
        // here to fit the limits applied below.
        if (orbitY == 0.0f) orbitY = seed.x > 180.0f ? seed.x - 360.0f : seed.x;
    }
    orbitX += x * orbitXSpeed / 10.0f;
    orbitY -= y * orbitYSpeed / 10.0f;
    orbitY = engine::Clamp(orbitY, minOrbitY, maxOrbitY);
    // Restarted even if the clamp left the angle unchanged, so dragging against the limit still
    // counts as use.
    orbitResetTimer = kOrbitResetSeconds;
    orbitDrivenByGamepad = false;
}

void Orvik_Camera::OnDrag(const engine::PointerEventData& pointerData) {
    const float x = pointerData.delta.x, y = pointerData.delta.y;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (cameraMode == CameraMode::TPS) {
        const Vector3 seed = GetOrbitSeedRotation().eulerAngles();
        if (orbitX == 0.0f) orbitX = seed.y;
        if (orbitY == 0.0f) orbitY = seed.x > 180.0f ? seed.x - 360.0f : seed.x;
    }
    // The event delta is in pixels, hence a divisor a hundred times larger than in the other
    // overload: at an orbitXSpeed of 100, 10 pixels turn the view by 1 degree.
    orbitX += x * orbitXSpeed / 1000.0f;
    orbitY -= y * orbitYSpeed / 1000.0f;
    orbitY = engine::Clamp(orbitY, minOrbitY, maxOrbitY);
    orbitResetTimer = kOrbitResetSeconds;
    orbitDrivenByGamepad = false;
}

Quaternion Orvik_Camera::GetOrbitSeedRotation() const {
    // The stored rotation is preferred because it lacks the pitch and tilt that the rig's own
    // rotation includes.
    return AllZero(TPSLastRotation) ? transform().rotation() : TPSLastRotation;
}

void Orvik_Camera::FPS() {
    const Orvik_CarControllerV4* v = TargetVehicle();
    if (!v) return;
    const Quaternion body = v->transform().rotation();
    // Sets rotation only; the position comes from the hood camera the rig was parented to in
    // SetupForNewMode(). The orbit is applied in the vehicle's axes, so the view turns with the
    // car.
    transform().setRotation(useOrbitInHoodCameraMode ? body * Quaternion::Euler(orbitY, orbitX, 0.0f) : body);
}

void Orvik_Camera::WHEEL() {
    // Position and rotation come from the parent, so nothing is moved here. A blocked view falls
    // back to the chase view, which OnLateUpdate() sets up in the same frame.
    if (useOcclusion && occluded) cameraMode = CameraMode::TPS;
}

void Orvik_Camera::FIXED() {
    Orvik_FixedCamera* fixed = FixedCamera();
    if (!fixed) return;
    // Freed from any parent so that nothing carries it along; its world pose is kept.
    if (fixed->transform().parent()) fixed->transform().SetParent(nullptr, true);
    if (useOcclusion && occluded) {
        fixed->ChangePosition();
        // Cleared after the move so that the next occlusion test judges the new spot and does not
        // trigger another move by itself.
        occluded = false;
    }
}

void Orvik_Camera::CINEMATIC() {
    Orvik_CinematicCamera* cinematic = CinematicCamera();
    if (!cinematic) return;
    if (cinematic->transform().parent()) cinematic->transform().SetParent(nullptr, true);
    // Read every frame, so changes to the cinematic camera's value during a shot reach the view
    // through the easing in OnUpdate().
    targetFieldOfView = cinematic->targetFOV;
    if (useOcclusion && occluded) cameraMode = CameraMode::TPS;
}

void Orvik_Camera::TOP() {
    const Orvik_CarControllerV4* v = TargetVehicle();
    if (!v) return;
    engine::Camera* cam = actualCamera.get();
    if (cam) cam->orthographic = useOrthoForTopCamera;

    // 0 at rest, 1 from 100 km/h on; at 50 km/h both the look-ahead distance and the view size are
    // halfway.
    const float s = std::min(std::fabs(v->speed) / 100.0f, 1.0f);
    topCameraDistanceOffset = maximumZDistanceOffset * s;
    targetFieldOfView = minimumOrtSize + (maximumOrtSize - minimumOrtSize) * s;
    // Orthographic size is set directly, without the easing that the field of view gets. A size of
    // zero or less would give no usable view and is skipped.
    if (cam && targetFieldOfView > 0.0f) cam->orthographicSize = targetFieldOfView;

    targetPosition = v->transform().position() + v->transform().forward() * topCameraDistanceOffset;
    transform().setPosition(targetPosition);
    transform().setRotation(Quaternion::Euler(topCameraAngle));
    // The rig sits at the look-ahead point and the pivot is drawn back along its own view axis, so
    // the camera keeps aiming at that point at any angle.
    if (engine::SceneObject* p = pivot.get())
        p->transform().setLocalPosition(Vector3(0.0f, 0.0f, -topCameraDistance));
}

// ---------------------------------------------------------------------------------------- shake and focus

void Orvik_Camera::Collision(const engine::Collision& collision) {
    // Only the chase view applies the shake offsets, so impacts in other modes are not stored for
    // later.
    if (!TPSCollision || !enabled() || !isRendering || cameraMode != CameraMode::TPS) return;
    if (collision.contacts.empty()) return;
    const Vector3 n = collision.contacts.front().normal;
    const Vector3 rel = collision.relativeVelocity;
    if (!engine::IsFinite(n) || !engine::IsFinite(rel)) return;

    // Weakens hits along the camera's up axis: with a level camera a flat landing gives factor 0,
    // a vertical wall factor 1.
    const Vector3 v = rel * (1.0f - std::fabs(Vector3::Dot(transform().up(), n)));
    // Length times the cosine to the normal is the speed into the surface. Hitting a wall head-on
    // at 10 m/s shakes the camera; scraping along it at the same speed does not.
    if (v.magnitude() * std::fabs(Vector3::Dot(n, v.normalized())) < kShakeThreshold) return;

    const Vector3 d = transform().InverseTransformDirection(v) / 30.0f;
    collisionDirection = d;
    // Offsets from quick successive hits add up, while the rotation below is replaced. An impact
    // of 12 m/s along z gives 0.4, thus 2 m of offset and 4 degrees of pitch, before fading.
    collisionPos = collisionPos - d * 5.0f;
    collisionRot = Quaternion::Euler(-10.0f * d.z, -10.0f * d.y, -10.0f * d.x);

    if (engine::Camera* cam = actualCamera.get())
        targetFieldOfView = cam->fieldOfView - engine::Clamp(rel.magnitude(), 0.0f, 15.0f);
}

// A routine already running is not stopped here.
void Orvik_Camera::StartAutoFocus(float extent) {
    if (!isActiveAndEnabled()) return;
    StartRoutine(AutoFocusBy(extent));
}

engine::Routine Orvik_Camera::AutoFocus() {
    const Orvik_CarControllerV4* v = TargetVehicle();
    return AutoFocusBy(v ? Orvik_GetBounds::MaxBoundsExtent(v->transform()) : 0.0f);
}

engine::Routine Orvik_Camera::AutoFocus(engine::Transform* t1) {
    return AutoFocusBy(t1 ? Orvik_GetBounds::MaxBoundsExtent(*t1) : 0.0f);
}

// Extents are added, not combined into one box, so 2 and 3 give 5 and a distance of 13.5. Null
// entries add nothing.
engine::Routine Orvik_Camera::AutoFocus(engine::Transform* t1, engine::Transform* t2) {
    float b = 0.0f;
    for (engine::Transform* t : {t1, t2})
        if (t) b += Orvik_GetBounds::MaxBoundsExtent(*t);
    return AutoFocusBy(b);
}

engine::Routine Orvik_Camera::AutoFocus(engine::Transform* t1, engine::Transform* t2, engine::Transform* t3) {
    float b = 0.0f;
    for (engine::Transform* t : {t1, t2, t3})
        if (t) b += Orvik_GetBounds::MaxBoundsExtent(*t);
    return AutoFocusBy(b);
}

engine::Routine Orvik_Camera::AutoFocusBy(float extent) {
    // Nothing to fit (no target, no active renderers): leave distance and height as they are.
    if (!(extent > 0.0f) || !std::isfinite(extent)) co_return;
    // An extent of 2 leads to a distance of 5.4 and a height of 1.3.
    const float distance = extent * 2.7f, height = extent * 0.65f;
    float timer = 3.0f;
    for (;;) {
        // Easing by a share of the gap never quite arrives, so after three seconds of game time
        // the exact values are set.
        if (timer <= 0.0f) {
            TPSDistance = distance;
            TPSHeight = height;
            co_return;
        }
        const float dt = Time::deltaTime();
        timer -= dt;
        TPSDistance += (distance - TPSDistance) * engine::Clamp01(dt * 2.0f);
        TPSHeight += (height - TPSHeight) * engine::Clamp01(dt * 2.0f);
        // Resumes in the next frame; without this wait the loop would run through within a single
        // frame.
        co_await engine::NextFrame{};
    }
}
