/*
 * Holds the static caches behind the component base class, applies the selected behavior preset to
 * a vehicle and registers the start-up hooks. The settings and ground-material caches fill on
 * first use and keep shared ownership until ResetStaticReferences empties them. SetBehavior reads
 * its preset through the cached settings. Hook registration runs both from a static initialiser
 * and from each component's constructor, and a flag lets only the first call through.
 */
#include "orvik/foundation/Orvik_Core.h"

#include "engine/core/StartupHooks.h"
#include "engine/math/MathUtil.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/foundation/Orvik_SingletonState.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#if __has_include("engine/physics/RigidBody.h")
#include "engine/physics/RigidBody.h"
#define ORVIK_HAS_RIGIDBODY 1
#endif

#include <algorithm>
#include <atomic>

std::shared_ptr<Orvik_Settings> Orvik_Core::settings;
std::shared_ptr<Orvik_GroundMaterials> Orvik_Core::groundMaterials;
engine::Ref<engine::Component> Orvik_Core::sceneManager;

Orvik_Core::Orvik_Core() {
    Orvik_RegisterStartupHooks();
}
Orvik_Core::~Orvik_Core() = default;

Orvik_Settings* Orvik_Core::Settings() {
    // An empty cache is asked for again on the next call, so a null result is not remembered here.
    if (!settings) settings = Orvik_Settings::SharedInstance();
    return settings.get();
}

Orvik_GroundMaterials* Orvik_Core::GroundMaterials() {
    if (!groundMaterials) groundMaterials = Orvik_GroundMaterials::SharedInstance();
    return groundMaterials.get();
}

// Needed besides the settings' own ResetInstance: these pointers share ownership, so without this
// step Settings() would go on returning the old copy.
void Orvik_Core::ResetStaticReferences() {
    settings.reset();
    groundMaterials.reset();
    sceneManager.reset();
}

void Orvik_Core::SetBehavior(Orvik_CarControllerV4* vehicle) {
    if (!vehicle) return;
    Orvik_Settings* current = Settings();
    const Orvik_Settings::BehaviorType* preset = current ? current->selectedBehaviorType() : nullptr;
    // Without a preset the vehicle keeps the values it has, including those an earlier preset
    // wrote.
    if (!preset) return;
    using engine::Clamp;
    Orvik_CarControllerV4& v = *vehicle;

    v.steeringHelper = preset->steeringHelper;
    v.tractionHelper = preset->tractionHelper;
    v.angularDragHelper = preset->angularDragHelper;
    v.useSteeringLimiter = preset->limitSteering;
    v.useSteeringSensitivity = preset->steeringSensitivity;

    // Clamping keeps the vehicle's own tuning where the band allows it: with a band of 0.5 to 1,
    // 0.8 stays and 0.3 becomes 0.5. The old 0.3 is not stored, so a later, wider preset does not
    // bring it back.
    v.steeringSensitivityFactor = Clamp(v.steeringSensitivityFactor, preset->steeringSensitivityMinimum,
                                        preset->steeringSensitivityMaximum);

    v.steeringType = preset->steeringType;
    v.COMAssister = preset->comAssister;
    // A copy rather than a shared curve object: a vehicle that edits its curve must not change the
    // preset every other vehicle reads.
    if (preset->steeringType == Orvik_SteeringType::Curve) v.steerAngleCurve = preset->steeringCurve;

    v.useCounterSteering = preset->counterSteering;
    v.ABS = preset->ABS;
    v.ESP = preset->ESP;
    v.TCS = preset->TCS;

    v.highspeedsteerAngle =
        Clamp(v.highspeedsteerAngle, preset->highSpeedSteerAngleMinimum, preset->highSpeedSteerAngleMaximum);
    v.highspeedsteerAngleAtspeed =
        Clamp(v.highspeedsteerAngleAtspeed, preset->highSpeedSteerAngleAtspeedMinimum,
              preset->highSpeedSteerAngleAtspeedMaximum);
    v.counterSteeringFactor =
        Clamp(v.counterSteeringFactor, preset->counterSteeringMinimum, preset->counterSteeringMaximum);

    // Clears the input left from the previous settings, so the new preset starts from zero.
    v.counterSteerInput = 0.0f;

    v.steerHelperAngularVelStrength =
        Clamp(v.steerHelperAngularVelStrength, preset->steerHelperAngularVelStrengthMinimum,
              preset->steerHelperAngularVelStrengthMaximum);
    v.steerHelperLinearVelStrength =
        Clamp(v.steerHelperLinearVelStrength, preset->steerHelperLinearVelStrengthMinimum,
              preset->steerHelperLinearVelStrengthMaximum);
    v.tractionHelperStrength = Clamp(v.tractionHelperStrength, preset->tractionHelperStrengthMinimum,
                                     preset->tractionHelperStrengthMaximum);

    // Only a lower bound applies here: with a minimum of 1000, 500 rises to 1000 while 5000 stays.
    v.antiRollFrontHorizontal = std::max(v.antiRollFrontHorizontal, preset->antiRollFrontHorizontalMinimum);
    v.antiRollRearHorizontal = std::max(v.antiRollRearHorizontal, preset->antiRollRearHorizontalMinimum);

    // The preset sets only the upper limit; the lower one is fixed at zero, so a delay cannot end
    // up negative.
    v.gearShiftingDelay = Clamp(v.gearShiftingDelay, 0.0f, preset->gearShiftingDelayMaximum);

#ifdef ORVIK_HAS_RIGIDBODY
    // Falls back to a component lookup when the vehicle's own reference is still empty. A vehicle
    // without a body just skips the damping.
    engine::RigidBody* body = v._rigid ? v._rigid.get() : v.GetComponent<engine::RigidBody>();
    if (body) body->setAngularDrag(preset->angularDrag);
#endif

    v.angularDragHelperStrength = Clamp(v.angularDragHelperStrength, preset->angularDragHelperMinimum,
                                        preset->angularDragHelperMaximum);
}

namespace {
std::atomic<bool> hooksRegistered{false};
}

void Orvik_RegisterStartupHooks() {
    // exchange returns the previous value, so exactly one caller sees false and registers, even
    // when several threads arrive together.
    if (hooksRegistered.exchange(true)) return;
    engine::RegisterStartupHook("Orvik_Settings.ResetInstance", &Orvik_Settings::ResetInstance);
    engine::RegisterStartupHook("Orvik_Core.ResetStaticReferences", &Orvik_Core::ResetStaticReferences);
    engine::RegisterStartupHook("Orvik_SingletonState.ResetStaticReferences",
                                &Orvik_SingletonState::ResetStaticReferences);
    engine::RegisterStartupHook("Orvik_Events.ResetEvents", &Orvik_Events::ResetEvents);
}

// Registers during static initialisation too: this file is linked into every program that has a
// framework component (their constructors live here).
namespace {
// The comma expression runs the registration for its side effect; the constant itself is never
// read.
[[maybe_unused]] const bool registeredAtLoad = (Orvik_RegisterStartupHooks(), true);
}
