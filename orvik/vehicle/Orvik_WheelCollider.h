#pragma once
// One wheel of a vehicle. Wraps the engine's wheel collider on the same object and adds the
// framework's per-wheel work: ground kind, frictions, torque / brake / steer calls with traction
// control and ABS, slips, skid marks, particles, sounds, deflation and the visual wheel.
//
// Units: torque N·m, angles degrees, speeds km/h unless noted, rpm revolutions per minute.
#include "engine/core/Core.h"
#include "engine/math/Math.h"
#include "engine/physics/WheelCollider.h"
#define ORVIK_VEHICLE_HAS_WHEELS 1
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class RigidBody;
class AudioSource;
class ParticleSystem;
class TerrainCollider;
template <class T> class Fields;
} // namespace engine

class Orvik_WheelCollider : public Orvik_Core {
public:
    /// Adding the component adds the engine wheel collider when it is missing.
    using Requires = std::tuple<engine::WheelCollider>;

    Orvik_WheelCollider();
    ~Orvik_WheelCollider() override;
    std::string_view typeName() const override { return "Orvik_WheelCollider"; }
    static void Describe(engine::Fields<Orvik_WheelCollider>& f);

    // ================================================================== fields
    // Content reads and writes these by name through the Describe table (which keeps their content
    // order); their order here is the memory layout. The members every physics step reads or writes
    // (the wheel's own step and the vehicle's wheel loops) come first, next to each other, so a step
    // touches a few cache lines of the wheel instead of most of it.

    // ----- per-step members
    engine::Ref<engine::WheelCollider> _wheelCollider; ///< cache behind WheelCollider()
    bool canPower = false;                             ///< receives drive torque
    bool canSteer = false;                             ///< steers
    bool canBrake = false;                             ///< receives brake torque
    bool canHandbrake = false;                         ///< receives handbrake torque
    bool isGrounded = false;                           ///< state: touches ground this step
    bool deflated = false;                             ///< the tyre is flat
    bool drawSkid = true;                              ///< draw skid marks
    bool alignWheel = true;                            ///< place the visual wheel each frame
    float powerMultiplier = 1.0f;                      ///< share factor of drive torque
    float steeringMultiplier = 1.0f;                   ///< factor on the steering input
    float brakingMultiplier = 1.0f;                    ///< factor on brake torque
    float handbrakeMultiplier = 1.0f;                  ///< factor on handbrake torque
    float wheelSlipAmountForward = 0.0f;               ///< state: slips from the ground hit
    float wheelSlipAmountSideways = 0.0f;
    float totalSlip = 0.0f;                       ///< state: smoothed combined slip
    float tractionHelpedSidewaysStiffness = 1.0f; ///< set by the vehicle's traction helper
    float toe = 0.0f;                             ///< degrees
    int32_t groundIndex = 0;                      ///< state: index into the ground-material list
    float wheelRPM2Speed = 0.0f;                  ///< state: km/h, wheel surface speed
    float forwardGrip = 1.0f;                     ///< grip factors
    float sidewaysGrip = 1.0f;
    float deflatedStiffnessMultiplier = 0.5f;        ///< friction stiffness factor while flat
    float bumpForce = 0.0f;                          ///< state: N, rise of the suspension force
    float oldForce = 0.0f;                           ///< state: N, suspension force of the last step
    float audioVolume = 1.0f;                        ///< ground sound volume of the current ground
    int32_t lastSkidmark = -1;                       ///< state: last skid-mark section (-1 = none)
    int32_t lastSkidGroundIndex = -1;                ///< state: ground index of the last skid mark
    engine::WheelHit wheelHit;                       ///< state: last ground hit
    engine::WheelFrictionCurve forwardFrictionCurve; ///< curves applied to the wheel collider
    engine::WheelFrictionCurve sidewaysFrictionCurve;
    float ackermanWheelBase = 2.55f;     ///< metres
    float ackermanSteerReference = 6.0f; ///< metres, turning reference distance
    float ackermanTrackWidth = 1.5f;     ///< metres

private:
    /// Set by Particles when its pass left every ground system of the list (known by its storage and
    /// length) switched off and without particles; cleared by a pass that did not, by a new list and
    /// by GroundParticlesChanged.
    struct ParticlesQuiet {
        const void* list = nullptr;
        size_t size = 0;
    } particlesQuiet_;
    /// The skid source (its handle's identity) this wheel has faded out, stopped and left at zero
    /// volume, or found dead, since the tyre last slipped: further steps without a slip would only
    /// set that zero volume and stop it again, so they leave it alone. Cleared by a slip and by
    /// ResetState (the source may be made to play again when the vehicle is re-enabled).
    const void* skidSilenced_ = nullptr;

    /// ApplySteering's arctangent of the wheel base over the turning reference distance (the latter
    /// with this wheel's half track added or taken off), kept for the values it was taken of.
    struct SteerGeometry {
        bool valid = false;
        float wheelBase = 0.0f, reference = 0.0f, turn = 0.0f;
    } steerGeometry_;

    /// IsLeft's answer, kept while the transforms between the wheel and the vehicle are the same
    /// ones, unchanged (their versions): the side depends on those alone, not on where the vehicle is.
    struct SideCache {
        static constexpr int kDepth = 4;
        const engine::Transform* vehicle = nullptr;
        const engine::Transform* chain[kDepth] = {};
        uint32_t versions[kDepth] = {};
        int depth = -1; ///< transforms in chain; -1 = nothing cached
        bool left = false;
    } side_;

public:
    /// One per ground material (empty where the ground has no effect). The systems are the wheel's
    /// own: Particles switches them and places them. Code that puts other systems into the list in
    /// place, or switches one on or emits from one, calls GroundParticlesChanged afterwards: while no
    /// ground slips, a wheel whose systems are all off and empty does not look at them again.
    std::vector<engine::Ref<engine::ParticleSystem>> allWheelParticles;
    engine::Ref<engine::AudioSource> audioSource;               ///< skid sound
    engine::Ref<engine::AudioSource> flatSource;                ///< flat-tyre rolling sound
    engine::Ref<engine::ParticleSystem> _wheelDeflateParticles; ///< flat-tyre effect
    std::string audioClip; ///< clip (content path): sound of the current ground

    // ----- the rest: per-frame work (the visual wheel), creation, and what only a slip or a flat reads
    engine::Ref<engine::RigidBody> _rigid;               ///< cache behind Rigid() (the vehicle's body)
    engine::Ref<engine::Transform> wheelModel;           ///< visual wheel; replaced on creation by its pivot
    engine::Vector3 wheelPosition{};                     ///< state: world position from the collider's pose
    engine::Quaternion wheelRotation{};                  ///< state: world rotation from the collider's pose
    float wheelWidth = 0.3f;                             ///< metres, skid-mark width
    float wheelOffset = 0.0f;                            ///< authored offset; not read by the wheel
    float camber = 0.0f;                                 ///< degrees
    float caster = 0.0f;                                 ///< degrees
    engine::WheelFrictionCurve forwardFrictionCurve_Org; ///< curves as set up on creation
    engine::WheelFrictionCurve sidewaysFrictionCurve_Org;
    engine::Ref<engine::ParticleSystem> emission; ///< the last created ground particle system
    float RotationValue = 0.0f;                   ///< state: degrees, spin of the visual wheel
    float deflateRadiusMultiplier = 0.8f;         ///< radius factor while flat
    float defRadius = -1.0f;                      ///< metres, radius before deflation (-1 = not yet)

    // ================================================================== accessors
    /// The engine wheel collider on this object, cached.
    engine::WheelCollider* WheelCollider() {
        if (engine::WheelCollider* wc = _wheelCollider.get()) return wc;
        return FindWheelCollider();
    }
    /// The owning vehicle's rigid body, cached.
    engine::RigidBody* Rigid();
    /// Just past the members every physics step reads or writes (from the start of the component):
    /// where the vehicle's step stops asking for this wheel's memory ahead.
    const void* PerStepEnd() const { return &audioClip + 1; }
    /// The settings' deflate / inflate / flat-tyre clips and deflate effect (content paths, "" without
    /// settings).
    static std::string DeflateAudio();
    static std::string InflateAudio();
    static std::string FlatAudio();
    static std::string WheelDeflateParticles();

    // ================================================================== operations
    /// Drive torque from the wheel loop, N·m: traction control, the speed limits, then the collider.
    void ApplyMotorTorque(float torque);
    /// Brake torque from the wheel loop, N·m: anti-lock braking, then the collider.
    void ApplyBrakeTorque(float torque);
    /// Steering from the wheel loop: input -1..1 and the vehicle's steer angle, degrees, through the
    /// steering geometry (the outer wheel turns less) plus toe.
    void ApplySteering(float steerInput, float angle);
    /// Reads the collider's curves, puts the selected preset's slip/value pairs in and applies them.
    void UpdateWheelFrictions();
    /// Flattens the tyre (radius and grip drop); nothing when already flat.
    void Deflate();
    /// Restores a flat tyre; nothing when not flat.
    void Inflate();
    /// True when any wheel of the owning vehicle slips above its ground's skid threshold.
    bool IsSkidding();
    /// True when drive torque must be cut: engine off, a speed limit reached, or the gear's top speed.
    bool CheckOvertorque();

    /// Wheel speed of the engine collider, rpm (0 without one).
    float WheelRPM();
    /// Radius of the engine collider, metres (0 without one).
    float WheelRadius();

    /// `curve` with the four slip/value members replaced (stiffness kept).
    static engine::WheelFrictionCurve SetFrictionCurves(const engine::WheelFrictionCurve& curve,
                                                        float extremumSlip, float extremumValue,
                                                        float asymptoteSlip, float asymptoteValue);
    /// (x, 0, z) of a world position in a terrain's texture-layer map (texels, not truncated); zero
    /// for a terrain without data or with an empty map.
    static engine::Vector3 ConvertToSplatMapCoordinate(const engine::TerrainCollider& terrain,
                                                       const engine::Vector3& position);

    /// Skid-mark sections: the skid-mark manager installs this; without it no marks are drawn.
    /// Arguments: point, normal, slip (opacity), width, previous section (-1 = new strip), ground
    /// index; returns the new section (-1 = none).
    using SkidmarkHandler =
        std::function<int32_t(const engine::Vector3& point, const engine::Vector3& normal, float slip,
                              float width, int32_t lastSection, int32_t groundIndex)>;
    static void SetSkidmarkHandler(SkidmarkHandler handler);

    // ----- per-step work, in the order the physics step runs it (public for tests and tools)
    void GroundMaterial();
    void Frictions();
    void Drift();
    void TotalSlip();
    void SkidMarks();
    void Particles();
    void Audio();
    void CheckDeflate();
    void ESP();
    /// Places the visual wheel from the collider's pose with spin, steer, camber and caster.
    void WheelAlign();
    /// The ground systems were changed from outside (see allWheelParticles): the next Particles
    /// call looks at every one of them again.
    void GroundParticlesChanged() { particlesQuiet_ = {}; }

protected:
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

private:
    /// WheelCollider past its fast path: looks the collider up and caches it.
    engine::WheelCollider* FindWheelCollider();
    void CreatePivotOfTheWheel();
    void OverrideWheelSettings();
    void CreateAudio();
    void CreateParticles();
    void ResetState();
    /// The ground material at groundIndex (a neutral one when the table lacks it).
    const Orvik_GroundMaterials::GroundMaterialFrictions& Ground() const;
    /// The wheel sits left of the vehicle's centre line (local x < 0).
    bool IsLeft();
    bool IsRear() const;
    bool IsFront() const;

    uint64_t behaviorConnection_ = 0;
    std::string skidSourceClip_; ///< the clip last given to the skid source
};
