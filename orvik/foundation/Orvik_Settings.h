#pragma once
// The global settings asset: behavior presets and the selected one, frame-rate and physics-step
// overrides, units, the mobile-control scheme, layer names, shared clips and effect templates and
// the sound-volume limits. Loaded from "Orvik Assets/Orvik_Settings"; during play every reader
// works on one run-time copy, so run-time changes (selected preset, mobile controller) never
// write back into the shipped asset.
//
// Only behaviorSelectedIndex, overrideBehavior and mobileController change at run time.
//
// Physics materials are loaded assets (compared by identity); the other references to content
// (templates, clips, render materials) are content paths under assets/, resolved by their readers
// through Resources; an empty path is "none".
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Reflection.h"
#include "engine/physics/PhysicsMaterial.h"

/// How a vehicle's full-lock steer angle follows its speed. The controller names this type
/// `Orvik_CarControllerV4::SteeringType`; members and values are the same.
enum class Orvik_SteeringType : int32_t { Curve = 0, Simple = 1, Constant = 2 };
/// Lateral centre-of-mass shift with yaw rate. The controller names this type
/// `Orvik_CarControllerV4::COMAssisterTypes`; members and values are the same.
enum class Orvik_COMAssisterTypes : int32_t { Off = 0, Slight = 1, Medium = 2, Opposite = 3 };

class Orvik_Settings : public engine::Asset {
public:
    enum class Units : int32_t { KMH = 0, MPH = 1 };
    enum class UIType : int32_t { UI = 0, NGUI = 1, None = 2 };
    enum class MobileController : int32_t { TouchScreen = 0, Gyro = 1, SteeringWheel = 2, Joystick = 3 };

    /// One driving-behavior preset. Applying it copies the flags, steering type, curve, assister and
    /// angular damping to a vehicle and clamps the vehicle's own tuning into the preset's bands
    /// (Orvik_Core::SetBehavior). The friction curves are taken by the wheels themselves.
    struct BehaviorType {
        std::string behaviorName = "New Behavior"; ///< shown when presets are listed

        bool steeringHelper = true;               ///< -> controller steeringHelper
        bool tractionHelper = true;               ///< -> tractionHelper
        bool angularDragHelper = false;           ///< -> angularDragHelper
        bool counterSteering = true;              ///< -> useCounterSteering
        bool limitSteering = true;                ///< -> useSteeringLimiter
        bool steeringSensitivity = true;          ///< -> useSteeringSensitivity
        bool ABS = false;                         ///< -> ABS
        bool ESP = false;                         ///< -> ESP
        bool TCS = false;                         ///< -> TCS
        bool applyExternalWheelFrictions = false; ///< wheels run their drift friction each physics step
        bool applyRelativeTorque = false;         ///< controller adds a steering yaw torque while grounded

        Orvik_SteeringType steeringType = Orvik_SteeringType::Curve; ///< -> steeringType
        /// km/h -> degrees; keys (0, 40) (50, 20) (100, 11) (150, 6) (200, 5). Copied to the
        /// vehicle's steerAngleCurve only when steeringType is Curve.
        engine::AnimationCurve steeringCurve = DefaultSteeringCurve();
        Orvik_COMAssisterTypes comAssister = Orvik_COMAssisterTypes::Off; ///< -> COMAssister

        float highSpeedSteerAngleMinimum = 20.0f;         ///< degrees, band for highspeedsteerAngle
        float highSpeedSteerAngleMaximum = 40.0f;         ///< degrees
        float highSpeedSteerAngleAtspeedMinimum = 100.0f; ///< km/h, band for highspeedsteerAngleAtspeed
        float highSpeedSteerAngleAtspeedMaximum = 200.0f; ///< km/h
        float counterSteeringMinimum = 0.1f;              ///< band for counterSteeringFactor
        float counterSteeringMaximum = 1.0f;
        float steeringSensitivityMinimum = 0.5f; ///< band for steeringSensitivityFactor
        float steeringSensitivityMaximum = 1.0f;
        float steerHelperAngularVelStrengthMinimum = 0.1f; ///< band for steerHelperAngularVelStrength
        float steerHelperAngularVelStrengthMaximum = 1.0f;
        float steerHelperLinearVelStrengthMinimum = 0.1f; ///< band for steerHelperLinearVelStrength
        float steerHelperLinearVelStrengthMaximum = 1.0f;
        float tractionHelperStrengthMinimum = 0.1f; ///< band for tractionHelperStrength
        float tractionHelperStrengthMaximum = 1.0f;
        float antiRollFrontHorizontalMinimum = 1000.0f; ///< lower bound of antiRollFrontHorizontal (no upper)
        float antiRollRearHorizontalMinimum = 1000.0f;  ///< lower bound of antiRollRearHorizontal (no upper)
        float gearShiftingDelayMaximum = 0.15f; ///< seconds, upper bound of gearShiftingDelay (lower 0)
        float angularDrag = 0.1f;               ///< set as the body's angular damping
        float angularDragHelperMinimum = 0.1f;  ///< band for angularDragHelperStrength
        float angularDragHelperMaximum = 1.0f;

        float forwardExtremumSlip = 0.4f; ///< forward friction curve of every wheel while in force
        float forwardExtremumValue = 1.0f;
        float forwardAsymptoteSlip = 0.8f;
        float forwardAsymptoteValue = 0.5f;
        float sidewaysExtremumSlip = 0.2f; ///< sideways friction curve of every wheel while in force
        float sidewaysExtremumValue = 1.0f;
        float sidewaysAsymptoteSlip = 0.5f;
        float sidewaysAsymptoteValue = 0.75f;

        /// The steering curve of a new preset.
        static engine::AnimationCurve DefaultSteeringCurve();
        static void Describe(engine::Fields<BehaviorType>& f);
    };

    // ------------------------------------------------------------------ fields (declaration order)
    int32_t behaviorSelectedIndex = 0;       ///< index of the selected preset in behaviorTypes
    bool overrideBehavior = true;            ///< presets are in force; false: no preset is selected
    bool overrideFPS = true;                 ///< scene manager sets the target frame rate to maxFPS
    bool overrideFixedTimeStep = true;       ///< scene manager sets the physics step to fixedTimeStep
    float fixedTimeStep = 0.02f;             ///< seconds
    float maxAngularVelocity = 6.0f;         ///< rad/s, given to every vehicle body on creation
    int32_t maxFPS = 60;                     ///< frames per second
    bool useShortcuts = false;               ///< keyboard shortcuts (authoring only)
    bool useFixedWheelColliders = true;      ///< wheel mass = body mass / 25 on creation
    bool lockAndUnlockCursor = true;         ///< scene manager locks the cursor on creation
    std::vector<BehaviorType> behaviorTypes; ///< the preset list
    bool autoReset = true;                   ///< upside-down vehicles are put back on their wheels
    std::string contactParticles;            ///< template: sparks at collision contacts
    std::string scratchParticles;            ///< template: scratches while scraping
    std::string wheelDeflateParticles;       ///< template: tyre deflating
    Units units = Units::KMH;                ///< display unit of speed
    UIType uiType = UIType::UI;              ///< kind of user interface (authoring only)
    bool useTelemetry = false;               ///< scene manager spawns OrvikTelemetry at the origin
    MobileController mobileController = MobileController::TouchScreen; ///< active on-screen scheme
    bool mobileControllerEnabled = false;                              ///< on-screen controls are in use
    float UIButtonSensitivity = 10.0f; ///< per second, rise rate of an on-screen pedal
    float UIButtonGravity = 10.0f;     ///< per second, fall rate of an on-screen pedal
    float gyroSensitivity = 2.0f;      ///< tilt-steering gain
    bool useHeadLightsAsVertexLights = false;
    bool useBrakeLightsAsVertexLights = true;
    bool useReverseLightsAsVertexLights = true;
    bool useIndicatorLightsAsVertexLights = true;
    bool useOtherLightsAsVertexLights = true;               ///< park, external and exhaust-flame lights
    bool setLayers = true;                                  ///< crash props go to the framework's prop layer
    std::string OrvikLayer = "Orvik_Vehicle";               ///< layer of vehicle bodies
    std::string WheelColliderLayer = "Orvik_WheelCollider"; ///< layer of wheel objects
    std::string DetachablePartLayer = "Orvik_DetachablePart"; ///< layer of detachable parts
    std::string PropLayer = "Orvik_Prop";                     ///< layer of crash props
    engine::AssetRef<engine::PhysicsMaterial>
        colliderMaterial;          ///< physics material of body colliders (authoring only)
    std::string exhaustGas;        ///< template (authoring only)
    std::string skidmarksManager;  ///< skid-mark manager template (authoring only)
    std::string pipelineLensflare; ///< lens-flare data for the scriptable pipeline
    std::string headLights;        ///< light and mirror templates (authoring only)
    std::string brakeLights;
    std::string reverseLights;
    std::string indicatorLights;
    std::string interiorLights;
    std::string lightTrailers;
    std::string mirrors;
    std::string OrvikMainCamera; ///< vehicle camera template
    std::string hoodCamera;
    std::string cinematicCamera;
    std::string OrvikCanvas;
    std::string OrvikTelemetry;                 ///< telemetry template spawned when useTelemetry
    bool dontUseAnyParticleEffects = false;     ///< wheels and exhausts create no particle effects
    bool dontUseSkidmarks = false;              ///< wheels draw no skidmarks
    std::string audioMixer;                     ///< output group of every framework sound source
    std::vector<std::string> gearShiftingClips; ///< one picked at random per gear change
    std::vector<std::string> crashClips;
    std::string reversingClip;
    std::string windClip;
    std::string brakeClip;
    std::string wheelDeflateClip;
    std::string wheelInflateClip;
    std::string wheelFlatClip;
    std::string indicatorClip;
    std::string bumpClip;
    std::string NOSClip;
    std::string turboClip;
    std::vector<std::string> blowoutClip; ///< blow-off sounds of turbo and nitrous
    std::vector<std::string> exhaustFlameClips;
    std::string volumeProfile; ///< render-pipeline volume profile (authoring only)
    std::string defaultDecalMaterial;
    std::string defaultNeonMaterial;
    float maxGearShiftingSoundVolume = 0.25f; ///< 0..1
    float maxCrashSoundVolume = 1.0f;         ///< 0..1
    float maxWindSoundVolume = 0.1f;          ///< 0..1
    float maxBrakeSoundVolume = 0.1f;         ///< 0..1
    bool foldGeneralSettings = false;         ///< authoring panel fold states, no run-time meaning
    bool foldBehaviorSettings = false;
    bool foldControllerSettings = false;
    bool foldUISettings = false;
    bool foldWheelPhysics = false;
    bool foldSFX = false;
    bool foldOptimization = false;
    bool foldTagsAndLayers = false;

    static constexpr const char* kPath = "Orvik Assets/Orvik_Settings";

    /// The selected preset: behaviorTypes[behaviorSelectedIndex] when overrideBehavior is on and the
    /// index is inside the list; otherwise null ("no preset").
    BehaviorType* selectedBehaviorType();
    const BehaviorType* selectedBehaviorType() const;

    /// The run-time copy of the shipped asset, loaded on first use; null when the asset is missing
    /// or malformed (reported once per load attempt through the log).
    static Orvik_Settings* Instance();
    /// A field-by-field copy (the run-time copy handed out during play).
    std::shared_ptr<Orvik_Settings> Clone() const;
    static std::shared_ptr<Orvik_Settings> SharedInstance();
    /// Empties the cache (start-up hook: each run starts from a fresh copy).
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_Settings>& f);
};

template <> struct engine::EnumNames<Orvik_SteeringType> {
    static constexpr const char* names[] = {"Curve", "Simple", "Constant"};
};
template <> struct engine::EnumNames<Orvik_COMAssisterTypes> {
    static constexpr const char* names[] = {"Off", "Slight", "Medium", "Opposite"};
};
template <> struct engine::EnumNames<Orvik_Settings::Units> {
    static constexpr const char* names[] = {"KMH", "MPH"};
};
template <> struct engine::EnumNames<Orvik_Settings::UIType> {
    static constexpr const char* names[] = {"UI", "NGUI", "None"};
};
template <> struct engine::EnumNames<Orvik_Settings::MobileController> {
    static constexpr const char* names[] = {"TouchScreen", "Gyro", "SteeringWheel", "Joystick"};
};
