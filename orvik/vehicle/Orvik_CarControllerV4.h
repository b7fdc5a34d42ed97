#pragma once
// The vehicle controller: the component that makes a scene object a drivable vehicle. It owns the
// vehicle's tuning (engine, gearbox, steering, assists, boost, fuel, heat, sound placement) and its
// run-time state (engine speed, gear, processed inputs, assist lamps), finds or creates its wheel
// components, listens for the driver commands of the event hub and announces itself on spawn.
//
// Source files:
//   Orvik_CarControllerV4.cpp            fields table, accessors, lifecycle, per-frame work, set-up
//   Orvik_CarControllerV4_Drivetrain.cpp input processing, engine, clutch, gearbox, boost, fuel, heat
//   Orvik_CarControllerV4_Physics.cpp    the physics step, steering, wheel loop and assists
//   Orvik_CarControllerV4_Collisions.cpp contact handlers: damage, sparks, scratches, crash sound
//   Orvik_CarControllerV4_Audio.cpp      the sound sources and the per-frame engine mix
//
// Authored tuning and live state share one field list because content and `--set FIELD=VALUE`
// address both by name; the comment of each member says which it is and its unit.
// Units: speed km/h, engine speed rpm, torque N·m, angles degrees, time seconds, fuel litres,
// heat °C.
#include "engine/core/Core.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_Damage.h"

#include "engine/physics/RigidBody.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class AudioSource;
class ParticleSystem;
class RigidBody;
template <class T> class Fields;
} // namespace engine

class Orvik_WheelCollider;
class Orvik_Light;
class Orvik_Customizer;

class Orvik_CarControllerV4 : public Orvik_Core {
public:
    /// Adding the controller adds a rigid body when the object has none.
    using Requires = std::tuple<engine::RigidBody>;

    // ------------------------------------------------------------------ enumerations
    enum class WheelType : int32_t { FWD = 0, RWD = 1, AWD = 2, BIASED = 3 };
    using SteeringType = Orvik_SteeringType;         ///< Curve 0, Simple 1, Constant 2 (shared with presets)
    using COMAssisterTypes = Orvik_COMAssisterTypes; ///< Off 0, Slight 1, Medium 2, Opposite 3
    enum class SteeringWheelRotateAround : int32_t { XAxis = 0, YAxis = 1, ZAxis = 2 };
    enum class AudioType : int32_t { OneSource = 0, TwoSource = 1, ThreeSource = 2, Off = 3 };
    enum class IndicatorsOn : int32_t { Off = 0, Right = 1, Left = 2, All = 3 };

    /// One forward gear.
    struct Gear {
        float maxRatio = 0.0f;              ///< gear ratio
        int32_t maxSpeed = 0;               ///< km/h, top speed in this gear
        int32_t targetSpeedForNextGear = 0; ///< km/h, up-shift speed threshold
        void SetGear(float ratio, int32_t speed, int32_t targetSpeed) {
            maxRatio = ratio;
            maxSpeed = speed;
            targetSpeedForNextGear = targetSpeed;
        }
        static void Describe(engine::Fields<Gear>& f);
    };

    /// Number of forward gears `InitGears` knows ratios for (1..kMaxGears).
    static constexpr int kMaxGears = 8;

    Orvik_CarControllerV4();
    ~Orvik_CarControllerV4() override;
    std::string_view typeName() const override { return "Orvik_CarControllerV4"; }
    /// Serialized fields in declaration order (content, templates, `--set FIELD=VALUE`).
    static void Describe(engine::Fields<Orvik_CarControllerV4>& f);

    // ================================================================== fields
    // Content and `--set` address these by name through the Describe table (which keeps their content
    // order); their order here is the memory layout. What every physics step reads or writes (the
    // controller's own step and its wheels' calls into it) comes first, packed together, so a step
    // touches a few cache lines of the controller rather than most of it; next what the per-frame
    // input processing reads.

    // ----- per-step members
    bool canControl = true;         ///< takes driver input; false parks it (handbrake on, no throttle)
    bool isGrounded = false;        ///< state: at least one wheel touches ground (each physics step)
    bool overrideBehavior = false;  ///< ignore the selected behavior preset
    bool overrideAllWheels = false; ///< wheels keep their own power/steer/brake flags
    bool autoGenerateEngineRPMCurve = true; ///< rebuild the curve when the four engine values change
    bool useRevLimiter = true;              ///< cut fuel at the red line
    bool useTurbo = false;
    bool useNOS = false;
    bool useFuelConsumption = false; ///< fuel model on
    bool useEngineHeat = false;      ///< heat model on
    bool automaticClutch = true;     ///< clutch operated automatically
    bool automaticGear = true;       ///< automatic gearbox
    bool steeringHelper = true;
    bool tractionHelper = true;
    bool angularDragHelper = false;
    bool ESP = true;
    bool ABS = true;
    bool TCS = true;
    bool ABSAct = false; ///< state: assist currently acting (dashboard lamps)
    bool TCSAct = false;
    bool ESPAct = false;
    bool ESPBroken = false; ///< stability control disabled by damage
    bool underSteering = false;
    bool overSteering = false;
    bool driftMode = false;                               ///< state: set by the wheels' drift friction
    bool engineRunning = false;                           ///< state
    bool limitMaxSpeed = false;                           ///< cut drive above limitMaxSpeedAt
    bool changingGear = false;                            ///< state: a gear change is in progress
    bool cutGas = false;                                  ///< state: throttle cut by the rev limiter
    bool NGear = false;                                   ///< state: neutral held
    bool overridingEngineRPM = false;                     ///< state: engine speed imposed by OverrideRPM
    COMAssisterTypes COMAssister = COMAssisterTypes::Off; ///< lateral COM shift with yaw rate
    SteeringType steeringType = SteeringType::Curve;      ///< how the steer angle follows speed
    WheelType wheelTypeChoise = WheelType::RWD;           ///< driven axle (the wheels set canPower from it)
    int32_t poweredWheels = 0;      ///< state: wheels with canPower, counted each physics step
    int32_t currentGear = 0;        ///< state: index into gears (0 = first)
    int32_t direction = 1;          ///< state: 1 forward, -1 reverse, 0 neutral after a change
    float speed = 0.0f;             ///< state: km/h, each physics step
    float maxspeed = 240.0f;        ///< km/h, top speed (recomputed each physics step)
    float limitMaxSpeedAt = 400.0f; ///< km/h
    float brakeTorque = 2000.0f;    ///< N·m, maximum brake torque per wheel
    float downForce = 25.0f;        ///< N per km/h, only while a wheel touches the ground
    /// N per (m/s)²: aerodynamic drag ½·ρ·Cd·A (1.2 kg/m³ × 0.32 × 2.2 m² for a saloon), a force
    /// −airDrag·|v|·v at the centre of mass; >= 0. It grows faster than anything a car can push
    /// with, so every body has a terminal speed.
    float airDrag = 0.42f;
    float maxEngineTorque = 300.0f;       ///< N·m, peak torque
    float maxEngineTorqueAtRPM = 5500.0f; ///< rpm of peak torque
    float minEngineRPM = 800.0f;          ///< rpm, idle
    float maxEngineRPM = 7000.0f;         ///< rpm, red line
    float oldEngineTorque = -1.0f;        ///< state: values the torque curve was built from (-1 = not yet)
    float oldMaxTorqueAtRPM = -1.0f;
    float oldMinEngineRPM = -1.0f;
    float oldMaxEngineRPM = -1.0f;
    float engineRPM = 0.0f;           ///< state: rpm, smoothed engine speed
    float engineRPMRaw = 0.0f;        ///< state: rpm, unsmoothed engine speed
    float engineInertia = 0.15f;      ///< seconds-ish, engine speed response lag (0.02..0.4)
    float finalRatio = 3.23f;         ///< final drive ratio
    float clutchInertia = 0.25f;      ///< clutch response
    float gearShiftUpRPM = 6500.0f;   ///< rpm, automatic up-shift point
    float gearShiftDownRPM = 3500.0f; ///< rpm, automatic down-shift point
    float launched = 0.0f;            ///< state: 0..1, how long the throttle has been held
    float steerAngle = 40.0f;         ///< degrees, full-lock steer angle (live: speed-dependent)
    float throttleInput = 0.0f;       ///< state: processed inputs, 0..1 (steerInput -1..1)
    float brakeInput = 0.0f;
    float steerInput = 0.0f;
    float clutchInput = 0.0f; ///< 1 = disengaged
    float handbrakeInput = 0.0f;
    float boostInput = 0.0f;
    float fuelInput = 0.0f;                  ///< 1 while the engine has fuel
    float antiRollFrontHorizontal = 1000.0f; ///< N per unit of travel difference, front axle
    float antiRollRearHorizontal = 1000.0f;  ///< N per unit of travel difference, rear axle
    float antiRollVertical = 0.0f;           ///< N, front/rear roll-correction gain
    float oldRotation = 0.0f;                ///< state: degrees, yaw of the previous step
    float velocityAngle = 0.0f;              ///< state: steer-helper and traction-helper state
    float angle = 0.0f;
    float angularVelo = 0.0f;
    float steerHelperLinearVelStrength = 0.1f;
    float steerHelperAngularVelStrength = 0.1f;
    float tractionHelperStrength = 0.1f;
    float ABSThreshold = 0.35f; ///< wheel slip at which ABS releases the brake
    float TCSStrength = 0.5f;
    float ESPThreshold = 0.5f;
    float ESPStrength = 0.25f;
    float frontSlip = 0.0f; ///< state: axle sideways slip
    float rearSlip = 0.0f;
    std::vector<engine::Ref<Orvik_WheelCollider>> _allWheelColliders; ///< cache behind AllWheelColliders()
    engine::Ref<Orvik_WheelCollider> FrontLeftWheelCollider;          ///< the four wheel components
    engine::Ref<Orvik_WheelCollider> FrontRightWheelCollider;
    engine::Ref<Orvik_WheelCollider> RearLeftWheelCollider;
    engine::Ref<Orvik_WheelCollider> RearRightWheelCollider;
    engine::Ref<engine::RigidBody> _rigid;            ///< cache behind Rigid()
    engine::Ref<engine::Transform> COM;               ///< centre-of-mass marker
    engine::Ref<engine::Transform> velocityDirection; ///< debug direction markers
    engine::Ref<engine::Transform> steeringDirection;
    /// The record the vehicle reads (shared by reference: the input manager's, or an override).
    std::shared_ptr<Orvik_Inputs> inputs = std::make_shared<Orvik_Inputs>();
    std::vector<Gear> gears;                  ///< built by InitGears
    engine::AnimationCurve engineTorqueCurve; ///< rpm -> N·m; built by the physics step when empty
    engine::AnimationCurve steerAngleCurve;   ///< km/h -> degrees; keys (0,40) (120,10) (200,7)

private:
    /// What CalculateMaxSpeed last computed from (mean powered radius, final ratio, red line) and
    /// left (maxspeed, the gears with their top speeds): while all of it is unchanged the result is too.
    struct MaxSpeedCache {
        bool valid = false;
        float radius = 0.0f, finalRatio = 0.0f, maxEngineRPM = 0.0f, maxspeed = 0.0f;
        std::vector<Gear> gears;
    } maxSpeedCache_;
    /// rpm/s: the rate of change of engineRPMRaw that its smoothing carries from step to step.
    float engineRPMRawVelocity_ = 0.0f;
    /// The reversing source (its handle's identity) the gearbox has stopped and set to zero volume
    /// and pitch, or found dead, since the car last drove backwards: until it reverses again the
    /// gearbox would only do the same to it. Cleared by reversing and by OnEnable.
    const void* reversingSilenced_ = nullptr;
    /// The body (its handle's identity) and centre of mass the centre-of-mass assist last handed
    /// over: the same centre again, still held by that body, is not handed over again.
    const void* comHandedTo_ = nullptr;
    engine::Vector3 comHanded_{};

public:
    // ----- per-frame input processing
    bool externalController = false;    ///< AI / network / replay sets the inputs; player commands ignored
    bool overrideInputs = false;        ///< state: inputs come from a record handed in by OverrideInputs
    bool autoReverse = true;            ///< braking at standstill engages reverse
    bool semiAutomaticGear = false;     ///< driver shifts, pedals not swapped in reverse
    bool canGoReverseNow = false;       ///< state: reverse may be engaged
    bool useSteeringSensitivity = true; ///< rate-limit steering input
    bool useSteeringLimiter = true;     ///< limit steering while sliding
    bool useCounterSteering = true;     ///< automatic counter-steer
    float counterSteerInput = 0.0f;
    float driftAngle = 0.0f;                ///< state: mean rear sideways slip
    float steeringSensitivityFactor = 1.0f; ///< steering rate gain
    float orgSteerAngle = 0.0f;             ///< state: steerAngle as authored, captured on creation
    float counterSteeringFactor = 0.5f;     ///< counter-steer gain

    // ----- the rest
    bool overrideDrivesExternalController =
        false; ///< state: the override record also drives an external vehicle

    engine::Ref<engine::Transform> FrontLeftWheelTransform; ///< visual wheel models
    engine::Ref<engine::Transform> FrontRightWheelTransform;
    engine::Ref<engine::Transform> RearLeftWheelTransform;
    engine::Ref<engine::Transform> RearRightWheelTransform;
    std::vector<engine::Ref<engine::Transform>> ExtraRearWheelsTransform; ///< additional rear wheels (trucks)

    std::vector<engine::Ref<Orvik_WheelCollider>> ExtraRearWheelsCollider; ///< same order as the extra models

    std::vector<engine::Ref<Orvik_Light>> _allLights; ///< cache behind AllLights()

    bool hasExtraWheels = false; ///< authoring option; not read at run time

    engine::Ref<engine::Transform> SteeringWheel; ///< visual steering wheel in the cabin
    engine::Quaternion orgSteeringWheelRot{};     ///< steering wheel rest rotation (captured at first use)
    SteeringWheelRotateAround steeringWheelRotateAround =
        SteeringWheelRotateAround::ZAxis;       ///< local turn axis
    float steeringWheelAngleMultiplier = 11.0f; ///< steering-wheel degrees per degree of wheel steer

    float highspeedsteerAngle = 5.0f;          ///< degrees, at highspeedsteerAngleAtspeed (Simple)
    float highspeedsteerAngleAtspeed = 120.0f; ///< km/h

    float resetTime = 0.0f; ///< state: seconds spent upturned (auto reset)

    bool useExhaustFlame = true;  ///< exhaust flames enabled
    bool RunEngineAtAwake = true; ///< engine runs from creation

    float oldSteeringInput = 0.0f;   ///< not read at run time
    float steeringDifference = 0.0f; ///< not read at run time

    float fuelTankCapacity = 62.0f;   ///< litres
    float fuelTank = 62.0f;           ///< litres in the tank
    float fuelConsumptionRate = 0.1f; ///< litres per second at 10000 rpm

    float engineHeat = 15.0f;                  ///< °C, 15..120
    float engineCoolingWaterThreshold = 90.0f; ///< °C above which cooling acts
    float engineHeatRate = 1.0f;               ///< °C per second at 10000 rpm
    float engineCoolRate = 1.0f;               ///< °C per second

    int32_t totalGears = 6;              ///< forward gears (1..8)
    float gearShiftingDelay = 0.35f;     ///< seconds, duration of a gear change
    float gearShiftingThreshold = 0.75f; ///< fraction of a gear's speed band used for up-shifts (0.25..1)

    AudioType audioType = AudioType::OneSource;
    bool autoCreateEngineOffSounds = true;
    std::string engineStartClip; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundHigh;
    std::string engineClipHigh; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundMed;
    std::string engineClipMed; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundLow;
    std::string engineClipLow; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundIdle;
    std::string engineClipIdle; ///< clip (content path)
    engine::Ref<engine::AudioSource> gearShiftingSound;
    engine::Ref<engine::AudioSource> engineSoundHighOff;
    std::string engineClipHighOff; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundMedOff;
    std::string engineClipMedOff; ///< clip (content path)
    engine::Ref<engine::AudioSource> engineSoundLowOff;
    std::string engineClipLowOff; ///< clip (content path)
    engine::Ref<engine::AudioSource> crashSound;
    engine::Ref<engine::AudioSource> reversingSound;
    engine::Ref<engine::AudioSource> windSound;
    engine::Ref<engine::AudioSource> brakeSound;
    engine::Ref<engine::AudioSource> NOSSound;
    engine::Ref<engine::AudioSource> turboSound;
    engine::Ref<engine::AudioSource> blowSound;

    float minEngineSoundPitch = 0.75f; ///< playback-rate factor
    float maxEngineSoundPitch = 1.75f;
    float minEngineSoundVolume = 0.05f; ///< 0..1
    float maxEngineSoundVolume = 0.85f;
    float idleEngineSoundVolume = 0.85f;

    engine::Vector3 engineSoundPosition{0.0f, 0.0f, 1.5f}; ///< local positions of the sound sources
    engine::Vector3 gearSoundPosition{0.0f, -0.5f, 0.5f};
    engine::Vector3 turboSoundPosition{0.0f, 0.0f, 1.5f};
    engine::Vector3 exhaustSoundPosition{0.0f, -0.5f, -2.0f};
    engine::Vector3 windSoundPosition{0.0f, 0.0f, 2.0f};

    bool permanentGas = false; ///< set by PreviewSmokeParticle; not otherwise read

    bool lowBeamHeadLightsOn = false;
    bool highBeamHeadLightsOn = false;
    bool interiorLightsOn = false;
    IndicatorsOn indicatorsOn = IndicatorsOn::Off;
    float indicatorTimer = 0.0f; ///< seconds, running time for indicator blinking

    Orvik_Damage damage; ///< deformation state, owned here
    bool useDamage = true;
    bool useCollisionParticles = true;
    bool useCollisionAudio = true;
    std::vector<engine::Ref<engine::ParticleSystem>> contactSparkeList;
    std::vector<engine::Ref<engine::ParticleSystem>> scratchSparkeList;
    int32_t maximumContactSparkle = 5;                    ///< collision effect pool size
    engine::Ref<engine::SceneObject> allContactParticles; ///< parent of collision effects

    float angularDragHelperStrength = 0.1f;
    bool driftingNow = false; ///< state: rear wheels slide sideways

    float turboBoost = 0.0f;         ///< state: turbo pressure, 0..30
    float NoS = 100.0f;              ///< state: nitrous left, 0..100
    float NoSConsumption = 25.0f;    ///< per second
    float NoSRegenerateTime = 10.0f; ///< state: seconds since nitrous was last used

    engine::Ref<Orvik_Customizer> customizer; ///< cache behind Customizer()
    /// The hitched Orvik_TruckTrailer (it receives the "DetachTrailer" message).
    engine::Ref<engine::Behaviour> attachedTrailer;

    // ================================================================== accessors
    /// The cached wheel list while an entry of it is live, else every Orvik_WheelCollider in this
    /// object and its descendants (inactive included), cached. A template only so the wheel type may
    /// stay incomplete here (as with AllLights); the physics step asks several times a step, and a
    /// live first entry answers at once.
    template <class W = Orvik_WheelCollider> const std::vector<engine::Ref<W>>& AllWheelColliders() {
        const std::vector<engine::Ref<W>>& list = _allWheelColliders;
        if (!list.empty() && list.front()) return list;
        return RefreshWheelColliders();
    }
    /// Same with the light components (needs Orvik_Light to be a complete type where it is used).
    template <class L = Orvik_Light> const std::vector<engine::Ref<Orvik_Light>>& AllLights() {
        bool any = false;
        for (auto& l : _allLights) any = any || static_cast<bool>(l);
        if (!any) {
            _allLights.clear();
            for (L* l : sceneObject().template GetComponentsInChildren<L>(true)) _allLights.emplace_back(l);
        }
        return _allLights;
    }
    /// The rigid body on this object, cached.
    engine::RigidBody* Rigid() {
        if (engine::RigidBody* body = _rigid.get()) return body;
        return FindRigid();
    }
    /// The Orvik_Customizer on this object, cached (needs Orvik_Customizer complete where used).
    template <class C = Orvik_Customizer> C* Customizer() {
        if (!customizer) customizer = GetComponent<C>();
        return customizer.get();
    }

    /// The settings' shared clips and collision effects (content paths; empty without settings).
    static const std::vector<std::string>& GearShiftingClips();
    static const std::vector<std::string>& CrashClips();
    static std::string ReversingClip();
    static std::string WindClip();
    static std::string BrakeClip();
    static std::string NOSClip();
    static std::string TurboClip();
    static const std::vector<std::string>& BlowClip();
    static std::string contactSparkle();
    static std::string scratchSparkle();

    // ================================================================== public operations
    void SetCanControl(bool state) { canControl = state; }
    void SetExternalControl(bool state) {
        externalController = state;
        overrideDrivesExternalController = false;
    }
    void SetEngine(bool state);
    void KillOrStartEngine();
    /// When not running, starts the delayed engine start (1 s, start sound).
    void StartEngine();
    /// true: running at once, no sound; false: the delayed start (ends at once when already running).
    void StartEngine(bool instantStart);
    void KillEngine();
    void Repair();
    void OverrideInputs(std::shared_ptr<Orvik_Inputs> newInputs);
    void OverrideInputs(std::shared_ptr<Orvik_Inputs> newInputs, bool enableExternalController);
    void DisableOverrideInputs();
    void DisableOverrideInputs(bool disableExternalController);
    void OverrideRPM(float targetRPM);
    void DisableOverrideRPM() { overridingEngineRPM = false; }
    void DetachTrailer();
    void PreviewSmokeParticle(bool state);
    /// Creates engine and framework wheel colliders from the four (and extra) wheel models.
    void CreateWheelColliders();
    void ReCreateEngineTorqueCurve();
    /// Top speed and each gear's top speed from the powered wheels' radius and the ratios.
    void CalculateMaxSpeed();
    /// Builds `gears` from totalGears, maxspeed and gearShiftingThreshold.
    void InitGears();
    /// Applies the selected behavior preset unless overrideBehavior.
    void CheckBehavior();
    /// Set-up of a newly added vehicle (body from the initial settings, COM, torque and steer
    /// curves, layer). Content builders and code call it where an editor would.
    void SetUpNewVehicle();
    /// The default speed-to-steer-angle curve: (0,40) (120,10) (200,7).
    static engine::AnimationCurve DefaultSteerAngleCurve();

    // ----- drivetrain (Orvik_CarControllerV4_Drivetrain.cpp)
    void GearShiftUp();
    void GearShiftDown();
    void GearShiftTo(int gear);
    /// The gear-change routine; every gear change goes through it. gear -1 is reverse.
    engine::Routine ChangeGear(int gear);
    /// Input processing, first step of the per-frame work.
    void Inputs();
    void Engine();
    void AutomaticClutch();
    void AutomaticGearbox();
    void RevLimiter();
    void Turbo();
    void NOS();
    void Fuel();
    void EngineHeat();
    /// Drive torque for one powered wheel with the given power multiplier, N·m.
    float DriveTorque(float powerMultiplier) const;
    /// The same with the torque curve's value at the engine speed already read (CurveTorque), so a
    /// wheel loop reads the curve once for all its powered wheels.
    float DriveTorque(float powerMultiplier, float curveTorque) const;
    /// The torque curve at the engine speed, N·m (0 without a curve).
    float CurveTorque() const;
    /// Ratio of the current gear; 0 when there are no gears (never reads out of range).
    float CurrentGearRatio() const;
    /// The gear record at currentGear (clamped into range); a zero gear when there are none.
    const Gear& CurrentGearRecord() const;

    // ----- sound (Orvik_CarControllerV4_Audio.cpp)
    /// Makes the vehicle's sound sources (on creation).
    void CreateAudios();
    /// The per-frame sound: the engine mix, wind and brake hiss.
    void Audio();
    /// The engine layers' volumes and pitch from engine speed and throttle.
    void EngineSounds();

    // ----- per-frame work
    void CheckReset();
    void OtherVisuals();

    // ----- physics step (Orvik_CarControllerV4_Physics.cpp)
    void OnFixedUpdate() override;
    void Steering();
    void Wheels();
    void AntiRollBars();
    void AirDrag(engine::RigidBody& body);
    void CheckGrounded();
    void SteerHelper();
    void TractionHelper();
    void AngularDragHelper();
    void ESPCheck();
    void SteeringAssistance();
    void CheckCOMPosition();

    // ----- collisions (Orvik_CarControllerV4_Collisions.cpp)
    void OnContactBegin(const engine::Collision& collision) override;
    void OnContactStay(const engine::Collision& collision) override;
    void OnContactEnd(const engine::Collision& collision) override;

    // ----- engine-start routine and spawn announcement
    engine::Routine StartEngineDelayed();
    engine::Routine OrvikPlayerSpawned();

    /// The input manager's shared record; the input manager installs the provider. Without one
    /// the vehicle keeps reading its own `inputs`.
    using PlayerInputsProvider = std::function<std::shared_ptr<Orvik_Inputs>()>;
    static void SetPlayerInputsProvider(PlayerInputsProvider provider);

    /// Forward velocity in the vehicle frame, m/s (0 without a body).
    float ForwardVelocity();
    /// The record the input manager shares, empty without a provider.
    static std::shared_ptr<Orvik_Inputs> PlayerInputs();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;

private:
    // the twelve driver-command handlers, subscribed while enabled
    bool CommandsAccepted() const { return canControl && !externalController; }
    void Handle_OnBehaviorChanged();
    void Handle_OnStartStopEngine();
    void Handle_OnLowBeamHeadlights();
    void Handle_OnHighBeamHeadlights();
    void Handle_OnIndicatorLeft();
    void Handle_OnIndicatorRight();
    void Handle_OnIndicatorHazard();
    void Handle_OnInteriorlights();
    void Handle_OnGearShiftUp();
    void Handle_OnGearShiftDown();
    void Handle_OnNGear(bool state);
    void Handle_OnTrailerDetach();
    void SubscribeEvents();
    void UnsubscribeEvents();

    /// AllWheelColliders past its fast path: keeps the list while any entry is live, else rebuilds it.
    const std::vector<engine::Ref<Orvik_WheelCollider>>& RefreshWheelColliders();
    /// CalculateMaxSpeed from the powered wheels' radii already summed (enabled, live wheels with
    /// canPower): the physics step sums them in its one pass over the wheels.
    void CalculateMaxSpeed(float radiusSum, int count);
    /// Rigid past its fast path: looks the body up and caches it.
    engine::RigidBody* FindRigid();
    /// The memory of a car that steps soon after this one in a physics pass, asked for ahead (see
    /// the physics step); returns this car's place in the pass.
    size_t PrefetchNextCar();
    /// Notes where this car's step memory lies, for the car that steps before it in the next pass.
    void NoteStepMemory(size_t place);

    std::array<uint64_t, 12> eventConnections_{};
    bool steeringWheelRestCaptured_ = false; ///< orgSteeringWheelRot is captured once
};

/// Turn-signal states by name (the controller's and the dashboard's serialized fields).
template <> struct engine::EnumNames<Orvik_CarControllerV4::IndicatorsOn> {
    static constexpr const char* names[] = {"Off", "Right", "Left", "All"};
};

/// Registers the vehicle components (Orvik_CarControllerV4, Orvik_WheelCollider,
/// Orvik_DetachablePart) by name for
/// content files. Programs call it at start-up; calling it again is harmless.
void Orvik_RegisterVehicleTypes();
