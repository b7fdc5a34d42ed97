#pragma once
// The camera rig that follows the player's vehicle, with six views (cameraMode):
//   TPS        chase view behind the vehicle: damped swing, look-back, lean, speed-dependent field
//              of view, orbit by drag / stick, pushed in front of occluding geometry, impact shake
//   FPS        on the vehicle's hood mount (Orvik_HoodCamera)
//   WHEEL      on the vehicle's wheel mount (Orvik_WheelCamera)
//   FIXED      on the roadside rig (Orvik_FixedCamera), which jumps ahead when left behind
//   CINEMATIC  on the cinematic rig's pivot (Orvik_CinematicCamera), ahead of the vehicle
//   TOP        from high above, looking ahead with speed
//
// Hierarchy: the rig object (moved by the views) → child "Pivot" (shake offsets, TOP height) →
// the engine camera. The scene manager learns of the rig through OnZelvoCameraSpawned, raised on
// enable, and hands it the player vehicle with SetTarget / RemoveTarget. The hub's
// OnChangeCamera, OnLookBack and OnOrvikPlayerCollision drive it while enabled.
//
// Each frame: the frame update eases the field of view; the late update (after every frame
// update) runs the current view; the physics step measures the vehicle's acceleration. Without a
// (live, active) target vehicle, and while the game is paused (time scale 0), nothing moves.
//
// Units: metres, degrees, seconds, km/h for vehicle speed.
//
// Beyond the six views the rig zooms the chase distance with the player's scroll wheel
// (useScrollZoom) and can orbit by the raw mouse movement of the player's record (useMouseOrbit,
// off by default: the on-screen drag surface Orvik_UI_Drag is the usual mouse and touch orbit).
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <array>
#include <cstdint>

namespace engine {
class Camera;
class Collision;
class SceneObject;
class Transform;
struct PointerEventData;
template <class T> class Fields;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_HoodCamera;
class Orvik_WheelCamera;
class Orvik_FixedCamera;
class Orvik_CinematicCamera;

class Orvik_Camera : public Orvik_Core {
public:
    enum class CameraMode : int32_t { TPS = 0, FPS = 1, WHEEL = 2, FIXED = 3, CINEMATIC = 4, TOP = 5 };

    /// What is followed; replaced by every SetTarget.
    struct CameraTarget {
        engine::Ref<Orvik_CarControllerV4> playerVehicle;
        /// The first hood / wheel mount on the vehicle or its active descendants (looked up when
        /// the cache is empty); null without a vehicle.
        Orvik_HoodCamera* HoodCamera();
        Orvik_WheelCamera* WheelCamera();
        /// The vehicle's speed in km/h; 0 without a vehicle.
        float Speed() const;

    private:
        engine::Ref<Orvik_HoodCamera> hoodCamera_;
        engine::Ref<Orvik_WheelCamera> wheelCamera_;
    };

    Orvik_Camera();
    ~Orvik_Camera() override;
    std::string_view typeName() const override { return "Orvik_Camera"; }

    // ------------------------------------------------------------------ fields (declaration order)
    CameraTarget cameraTarget;
    bool isRendering = true;                  ///< false switches the engine camera's object off
    engine::Ref<engine::Camera> actualCamera; ///< the camera that renders (first under the rig)
    engine::Ref<engine::SceneObject> pivot;   ///< child "Pivot": shake and TOP height
    CameraMode cameraMode = CameraMode::TPS;
    CameraMode lastCameraMode = CameraMode::TPS; ///< state: view of the previous frame
    bool TPSLockX = true;                        ///< chase: follow the look direction in pitch
    bool TPSLockY = true;                        ///< chase: follow the look direction in heading
    bool TPSLockZ = true;                        ///< chase: roll with the vehicle
    bool TPSFreeFall = true;                     ///< chase: stop turning while airborne
    bool TPSDynamic = false;                     ///< chase: lag with longitudinal acceleration
    bool useTopCameraMode = false;
    bool useHoodCameraMode = true;
    bool useOrbitInTPSCameraMode = true;
    bool useOrbitInHoodCameraMode = true;
    bool useGamepadOrbit = true;
    bool useWheelCameraMode = true;
    bool useFixedCameraMode = true;
    bool useCinematicCameraMode = true;
    bool useOrthoForTopCamera = false;
    bool useOcclusion = true;
    engine::LayerMask occlusionLayerMask = engine::LayerMask::Everything();
    bool occluded = false;                              ///< state: the line vehicle → rig was found blocked
    bool useAutoChangeCamera = false;                   ///< next view every 10 s
    float autoChangeCameraTimer = 0.0f;                 ///< state, s
    engine::Vector3 topCameraAngle{45.0f, 45.0f, 0.0f}; ///< TOP rotation, Euler degrees
    float topCameraDistance = 100.0f;                   ///< m, TOP: camera behind the rig along its view axis
    float maximumZDistanceOffset = 10.0f;               ///< m, TOP: largest look-ahead
    float topCameraDistanceOffset = 0.0f;               ///< state, m: current look-ahead
    engine::Vector3 targetPosition{};                   ///< state: TOP rig position
    int32_t direction = 1;                          ///< state: +1 look along the vehicle's forward, −1 back
    float TPSDistance = 6.0f;                       ///< m
    float TPSHeight = 2.0f;                         ///< m
    float TPSRotationDamping = 0.7f;                ///< turn rate factor
    float TPSTiltMaximum = 15.0f;                   ///< degrees, lean scale
    float TPSTiltMultiplier = 1.5f;                 ///< lean scale
    float TPSYaw = 0.0f;                            ///< degrees, roll added about the view axis
    float TPSPitch = 10.0f;                         ///< degrees, pitch added to the chase rotation
    bool TPSAutoFocus = true;                       ///< fit distance and height to the vehicle on SetTarget
    bool TPSAutoReverse = true;                     ///< look back while reversing
    bool TPSCollision = true;                       ///< shake on impacts
    engine::Vector3 TPSOffset{0.0f, 0.0f, 0.2f};    ///< m, look-at point in the vehicle's axes
    engine::Vector3 TPSStartRotation{};             ///< degrees; copied into the orbit and cleared on reset
    engine::Quaternion TPSLastRotation{0, 0, 0, 0}; ///< state: chase rotation before lean and pitch
    float TPSTiltAngle = 0.0f;                      ///< state, degrees
    float targetFieldOfView = 60.0f;         ///< degrees the camera eases to (TOP: also the ortho size)
    float TPSMinimumFOV = 40.0f;             ///< degrees at standstill
    float TPSMaximumFOV = 60.0f;             ///< degrees at 150 km/h
    float hoodCameraFOV = 60.0f;             ///< degrees
    float wheelCameraFOV = 60.0f;            ///< degrees
    float minimumOrtSize = 10.0f;            ///< TOP size at standstill
    float maximumOrtSize = 20.0f;            ///< TOP size at 100 km/h
    int32_t cameraSwitchCount = 0;           ///< state: position in the view cycle, 0..5
    engine::Vector3 accelerationVelocity{};  ///< state of the acceleration smoothing
    engine::Vector3 acceleration{};          ///< state: m/s², longitudinal, vehicle axes
    engine::Vector3 lastVelocity{};          ///< state: m/s, vehicle axes, previous physics step
    engine::Vector3 acceleration_Smoothed{}; ///< state
    engine::Vector3 collisionDirection{};    ///< state: last impact, rig axes, scaled
    engine::Vector3 collisionPos{};          ///< state: pivot shake offset
    engine::Quaternion collisionRot = engine::Quaternion::identity(); ///< state: pivot shake rotation
    float orbitX = 0.0f;      ///< state, degrees: orbit heading; 0 = not orbited
    float orbitY = 0.0f;      ///< state, degrees: orbit pitch; 0 = not orbited
    float minOrbitY = -15.0f; ///< degrees
    float maxOrbitY = 70.0f;  ///< degrees
    float orbitXSpeed = 100.0f;
    float orbitYSpeed = 100.0f;
    bool orbitReset = false;           ///< drop a drag orbit after 2 s unchanged at 25 km/h or more
    float orbitResetTimer = 0.0f;      ///< state, s
    float oldOrbitX = 0.0f;            ///< state
    float oldOrbitY = 0.0f;            ///< state
    bool orbitDrivenByGamepad = false; ///< state
    bool lookBackNow = false;          ///< state: look-back held
    bool useScrollZoom = true;         ///< the scroll wheel changes TPSDistance
    float zoomSpeed = 10.0f;           ///< m per unit of the record's scroll (one notch ≈ 0.12)
    float minimumZoomDistance = 3.0f;  ///< m
    float maximumZoomDistance = 20.0f; ///< m
    bool useMouseOrbit = false;        ///< the record's raw mouse orbit orbits (as a drag)

    // ------------------------------------------------------------------ properties
    /// A target vehicle exists and is drifting.
    bool DriftMode() const;
    /// The scene rigs (found in the scene or created on access).
    static Orvik_FixedCamera* FixedCamera();
    static Orvik_CinematicCamera* CinematicCamera();
    /// The followed vehicle when it is alive; null otherwise.
    Orvik_CarControllerV4* TargetVehicle() const;

    // ------------------------------------------------------------------ operations
    void SetTarget(Orvik_CarControllerV4* vehicle);
    /// Detaches the rig to the scene root (keeping its world placement) and follows nothing.
    void RemoveTarget();
    /// Steps to the next allowed view: TPS → FPS → WHEEL → FIXED → CINEMATIC → TOP → TPS.
    void ChangeCamera();
    /// Sets the view; the late update sets it up.
    void ChangeCamera(CameraMode mode);
    void ToggleCamera(bool state);
    /// Eases TPSDistance and TPSHeight over 3 s to fit the target vehicle (or the given objects,
    /// their sizes summed). Ends at once, changing nothing, without a size to fit.
    engine::Routine AutoFocus();
    engine::Routine AutoFocus(engine::Transform* t1);
    engine::Routine AutoFocus(engine::Transform* t1, engine::Transform* t2);
    engine::Routine AutoFocus(engine::Transform* t1, engine::Transform* t2, engine::Transform* t3);
    /// Orbits by a stick or drag delta.
    void OnDrag(float x, float y);
    /// Orbits by a pointer's movement since its previous drag event.
    void OnDrag(const engine::PointerEventData& pointerData);
    /// TPSLastRotation, or the rig's rotation while TPSLastRotation is all zero.
    engine::Quaternion GetOrbitSeedRotation() const;
    void ResetCameraVariables();
    void SetupForNewMode();
    /// The impact shake (from OnOrvikPlayerCollision).
    void Collision(const engine::Collision& collision);

    /// The view steps (public for tools and tests; the late update runs them).
    void ORBIT();
    void TPS();
    void FPS();
    void WHEEL();
    void FIXED();
    void CINEMATIC();
    void TOP();
    void ZOOM();

    static void Describe(engine::Fields<Orvik_Camera>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;
    void OnLateUpdate() override;

private:
    engine::Routine AutoFocusBy(float extent);
    void StartAutoFocus(float extent);
    /// The first non-trigger hit on the line from → to that is not part of the vehicle.
    bool BlockedLine(const engine::Vector3& from, const engine::Vector3& to, engine::Vector3& point,
                     engine::Vector3& normal) const;
    void OcclusionCheck();
    std::array<engine::Connection, 3> connections_{};
};

/// Registers the camera components by name for content files (harmless twice).
void Orvik_RegisterCameraTypes();
