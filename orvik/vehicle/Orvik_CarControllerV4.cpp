// Vehicle controller: fields table, accessors, public operations, driver-command handlers,
// creation / enable / disable / destroy, per-frame work, auto reset, the steering-wheel visual,
// torque curve, top speed, gears, engine start, wheel-collider creation and new-vehicle set-up.
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_DetachablePart.h"

#include "engine/assets/Reflection.h"
#include "engine/physics/WheelCollider.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_InitialSettings.h"
#include "orvik/vehicle/Orvik_GetBounds.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Keeps a vehicle's tuning, engine switch, gearbox, lights and wheel links in one component and
// turns driver commands into changes of those fields. OnCreate repairs authored values, links
// wheel models and may switch the engine on; OnEnable then clears the driving state and connects
// the command events, and OnUpdate does the per-frame work on the same fields. engineRunning and
// fuelInput are written as a pair by the start and kill paths. Top speed and the speed of each
// gear are derived from wheel radius, ratios and engine limit, behind a cache. SetUpNewVehicle and
// CreateWheelColliders build a vehicle from bare models, and the second relies on the first having
// removed older wheel objects.
template <> struct engine::EnumNames<Orvik_CarControllerV4::WheelType> {
    static constexpr const char* names[] = {"FWD", "RWD", "AWD", "BIASED"};
};
template <> struct engine::EnumNames<Orvik_CarControllerV4::SteeringWheelRotateAround> {
    static constexpr const char* names[] = {"XAxis", "YAxis", "ZAxis"};
};
template <> struct engine::EnumNames<Orvik_CarControllerV4::AudioType> {
    static constexpr const char* names[] = {"OneSource", "TwoSource", "ThreeSource", "Off"};
};

ORVIK_REGISTER_COMPONENT(Orvik_CarControllerV4)

void Orvik_RegisterVehicleTypes() {
    // The strings are the names under which content asks for these components, so they must stay
    // the same even if a class is renamed.
    engine::RegisterComponent<Orvik_CarControllerV4>("Orvik_CarControllerV4");
    engine::RegisterComponent<Orvik_WheelCollider>("Orvik_WheelCollider");
    engine::RegisterComponent<Orvik_DetachablePart>("Orvik_DetachablePart");
}

namespace {

using engine::Clamp;
using engine::Clamp01;

/// Integer part of v, saturated to the int32 range; NaN gives 0 (no undefined conversion).
int32_t TruncToInt(float v) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(v)) return 0;
    // 2147483520 is the largest float below 2^31. From there upward the result is pinned to
    // 2147483647, as the next float no longer fits an int32.
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    // -2147483648 is exact both as a float and as an int32, so nothing is lost at this end.
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

/// Gear ratios by number of forward gears, highest first.
const std::vector<float>& GearRatios(int n) {
    // Row n holds exactly n ratios, and the empty row 0 lets the gear count serve directly as the
    // index. InitGears reads n entries from row n, so raising kMaxGears needs a full new row here.
    // The table is static, so the returned reference stays valid.
    static const std::vector<float> table[Orvik_CarControllerV4::kMaxGears + 1] = {
        {},
        {1.0f},
        {2.0f, 1.0f},
        {2.0f, 1.5f, 1.0f},
        {2.86f, 1.62f, 1.0f, 0.72f},
        {4.23f, 2.52f, 1.66f, 1.22f, 1.0f},
        {4.35f, 2.5f, 1.66f, 1.23f, 1.0f, 0.85f},
        {4.5f, 2.5f, 1.66f, 1.23f, 1.0f, 0.9f, 0.8f},
        {4.6f, 2.5f, 1.86f, 1.43f, 1.23f, 1.05f, 0.9f, 0.72f},
    };
    // A count outside the table is pulled to its nearest end, for example 12 gives the eight-gear
    // row.
    return table[std::clamp(n, 0, Orvik_CarControllerV4::kMaxGears)];
}

// One provider is shared by all vehicles. Being a local static, it is built on first use and so
// does not depend on the order in which source files are initialised.
Orvik_CarControllerV4::PlayerInputsProvider& Provider() {
    static Orvik_CarControllerV4::PlayerInputsProvider provider;
    return provider;
}

} // namespace

// Drops the shared provider at start-up. A provider has to be installed after this hook has run,
// or it is lost here.
ORVIK_STARTUP_HOOK(Orvik_CarControllerV4_ResetPlayerInputs) {
    Provider() = nullptr;
}

// ---------------------------------------------------------------------------------------- fields

void Orvik_CarControllerV4::Gear::Describe(engine::Fields<Gear>& f) {
    f.field("maxRatio", &Gear::maxRatio);
    f.field("maxSpeed", &Gear::maxSpeed);
    f.field("targetSpeedForNextGear", &Gear::targetSpeedForNextGear);
}

// Authored tuning and running state such as engineRPM are listed side by side. Helper state such
// as maxSpeedCache_, eventConnections_ and steeringWheelRestCaptured_ is left out, as are `inputs`
// and `damage`. The key strings are independent of the member names, so renaming a member must not
// change its string.
void Orvik_CarControllerV4::Describe(engine::Fields<Orvik_CarControllerV4>& f) {
    using C = Orvik_CarControllerV4;
    f.field("canControl", &C::canControl);
    f.field("isGrounded", &C::isGrounded);
    f.field("overrideBehavior", &C::overrideBehavior);
    f.field("overrideInputs", &C::overrideInputs);
    f.field("overrideDrivesExternalController", &C::overrideDrivesExternalController);
    f.field("FrontLeftWheelTransform", &C::FrontLeftWheelTransform);
    f.field("FrontRightWheelTransform", &C::FrontRightWheelTransform);
    f.field("RearLeftWheelTransform", &C::RearLeftWheelTransform);
    f.field("RearRightWheelTransform", &C::RearRightWheelTransform);
    f.field("ExtraRearWheelsTransform", &C::ExtraRearWheelsTransform);
    f.field("FrontLeftWheelCollider", &C::FrontLeftWheelCollider);
    f.field("FrontRightWheelCollider", &C::FrontRightWheelCollider);
    f.field("RearLeftWheelCollider", &C::RearLeftWheelCollider);
    f.field("RearRightWheelCollider", &C::RearRightWheelCollider);
    f.field("ExtraRearWheelsCollider", &C::ExtraRearWheelsCollider);
    f.field("_allWheelColliders", &C::_allWheelColliders);
    f.field("hasExtraWheels", &C::hasExtraWheels);
    f.field("overrideAllWheels", &C::overrideAllWheels);
    f.field("poweredWheels", &C::poweredWheels);
    f.field("SteeringWheel", &C::SteeringWheel);
    f.field("orgSteeringWheelRot", &C::orgSteeringWheelRot);
    f.field("steeringWheelRotateAround", &C::steeringWheelRotateAround);
    f.field("steeringWheelAngleMultiplier", &C::steeringWheelAngleMultiplier);
    f.field("wheelTypeChoise", &C::wheelTypeChoise);
    f.field("externalController", &C::externalController);
    f.field("steeringType", &C::steeringType);
    f.field("steerAngleCurve", &C::steerAngleCurve);
    f.field("steerAngle", &C::steerAngle);
    f.field("highspeedsteerAngle", &C::highspeedsteerAngle);
    f.field("highspeedsteerAngleAtspeed", &C::highspeedsteerAngleAtspeed);
    f.field("antiRollFrontHorizontal", &C::antiRollFrontHorizontal);
    f.field("antiRollRearHorizontal", &C::antiRollRearHorizontal);
    f.field("antiRollVertical", &C::antiRollVertical);
    f.field("_rigid", &C::_rigid);
    f.field("COM", &C::COM);
    f.field("COMAssister", &C::COMAssister);
    f.field("brakeTorque", &C::brakeTorque);
    f.field("downForce", &C::downForce);
    f.field("airDrag", &C::airDrag);
    f.field("speed", &C::speed);
    f.field("maxspeed", &C::maxspeed);
    f.field("limitMaxSpeed", &C::limitMaxSpeed);
    f.field("limitMaxSpeedAt", &C::limitMaxSpeedAt);
    f.field("resetTime", &C::resetTime);
    f.field("engineTorqueCurve", &C::engineTorqueCurve);
    f.field("autoGenerateEngineRPMCurve", &C::autoGenerateEngineRPMCurve);
    f.field("maxEngineTorque", &C::maxEngineTorque);
    f.field("maxEngineTorqueAtRPM", &C::maxEngineTorqueAtRPM);
    f.field("minEngineRPM", &C::minEngineRPM);
    f.field("maxEngineRPM", &C::maxEngineRPM);
    f.field("engineRPM", &C::engineRPM);
    f.field("engineRPMRaw", &C::engineRPMRaw);
    f.field("engineInertia", &C::engineInertia);
    f.field("useRevLimiter", &C::useRevLimiter);
    f.field("useExhaustFlame", &C::useExhaustFlame);
    f.field("RunEngineAtAwake", &C::RunEngineAtAwake);
    f.field("engineRunning", &C::engineRunning);
    f.field("oldEngineTorque", &C::oldEngineTorque);
    f.field("oldMaxTorqueAtRPM", &C::oldMaxTorqueAtRPM);
    f.field("oldMinEngineRPM", &C::oldMinEngineRPM);
    f.field("oldMaxEngineRPM", &C::oldMaxEngineRPM);
    f.field("useSteeringLimiter", &C::useSteeringLimiter);
    f.field("useCounterSteering", &C::useCounterSteering);
    f.field("useSteeringSensitivity", &C::useSteeringSensitivity);
    f.field("counterSteeringFactor", &C::counterSteeringFactor);
    f.field("steeringSensitivityFactor", &C::steeringSensitivityFactor);
    f.field("orgSteerAngle", &C::orgSteerAngle);
    f.field("oldSteeringInput", &C::oldSteeringInput);
    f.field("steeringDifference", &C::steeringDifference);
    f.field("useFuelConsumption", &C::useFuelConsumption);
    f.field("fuelTankCapacity", &C::fuelTankCapacity);
    f.field("fuelTank", &C::fuelTank);
    f.field("fuelConsumptionRate", &C::fuelConsumptionRate);
    f.field("useEngineHeat", &C::useEngineHeat);
    f.field("engineHeat", &C::engineHeat);
    f.field("engineCoolingWaterThreshold", &C::engineCoolingWaterThreshold);
    f.field("engineHeatRate", &C::engineHeatRate);
    f.field("engineCoolRate", &C::engineCoolRate);
    f.field("gears", &C::gears);
    f.field("totalGears", &C::totalGears);
    f.field("currentGear", &C::currentGear);
    f.field("NGear", &C::NGear);
    f.field("finalRatio", &C::finalRatio);
    f.field("gearShiftingDelay", &C::gearShiftingDelay);
    f.field("gearShiftingThreshold", &C::gearShiftingThreshold);
    f.field("clutchInertia", &C::clutchInertia);
    f.field("gearShiftUpRPM", &C::gearShiftUpRPM);
    f.field("gearShiftDownRPM", &C::gearShiftDownRPM);
    f.field("changingGear", &C::changingGear);
    f.field("direction", &C::direction);
    f.field("canGoReverseNow", &C::canGoReverseNow);
    f.field("launched", &C::launched);
    f.field("autoReverse", &C::autoReverse);
    f.field("automaticGear", &C::automaticGear);
    f.field("semiAutomaticGear", &C::semiAutomaticGear);
    f.field("automaticClutch", &C::automaticClutch);
    f.field("audioType", &C::audioType);
    f.field("autoCreateEngineOffSounds", &C::autoCreateEngineOffSounds);
    f.field("engineStartClip", &C::engineStartClip);
    f.field("engineClipHigh", &C::engineClipHigh);
    f.field("engineClipMed", &C::engineClipMed);
    f.field("engineClipLow", &C::engineClipLow);
    f.field("engineClipIdle", &C::engineClipIdle);
    f.field("engineClipHighOff", &C::engineClipHighOff);
    f.field("engineClipMedOff", &C::engineClipMedOff);
    f.field("engineClipLowOff", &C::engineClipLowOff);
    f.field("minEngineSoundPitch", &C::minEngineSoundPitch);
    f.field("maxEngineSoundPitch", &C::maxEngineSoundPitch);
    f.field("minEngineSoundVolume", &C::minEngineSoundVolume);
    f.field("maxEngineSoundVolume", &C::maxEngineSoundVolume);
    f.field("idleEngineSoundVolume", &C::idleEngineSoundVolume);
    f.field("engineSoundPosition", &C::engineSoundPosition);
    f.field("gearSoundPosition", &C::gearSoundPosition);
    f.field("turboSoundPosition", &C::turboSoundPosition);
    f.field("exhaustSoundPosition", &C::exhaustSoundPosition);
    f.field("windSoundPosition", &C::windSoundPosition);
    f.field("throttleInput", &C::throttleInput);
    f.field("brakeInput", &C::brakeInput);
    f.field("steerInput", &C::steerInput);
    f.field("counterSteerInput", &C::counterSteerInput);
    f.field("clutchInput", &C::clutchInput);
    f.field("handbrakeInput", &C::handbrakeInput);
    f.field("boostInput", &C::boostInput);
    f.field("fuelInput", &C::fuelInput);
    f.field("cutGas", &C::cutGas);
    f.field("permanentGas", &C::permanentGas);
    f.field("overridingEngineRPM", &C::overridingEngineRPM);
    f.field("lowBeamHeadLightsOn", &C::lowBeamHeadLightsOn);
    f.field("highBeamHeadLightsOn", &C::highBeamHeadLightsOn);
    f.field("interiorLightsOn", &C::interiorLightsOn);
    f.field("indicatorsOn", &C::indicatorsOn);
    f.field("indicatorTimer", &C::indicatorTimer);
    f.field("useDamage", &C::useDamage);
    f.field("useCollisionParticles", &C::useCollisionParticles);
    f.field("useCollisionAudio", &C::useCollisionAudio);
    f.field("maximumContactSparkle", &C::maximumContactSparkle);
    f.field("allContactParticles", &C::allContactParticles);
    f.field("oldRotation", &C::oldRotation);
    f.field("velocityDirection", &C::velocityDirection);
    f.field("steeringDirection", &C::steeringDirection);
    f.field("velocityAngle", &C::velocityAngle);
    f.field("angle", &C::angle);
    f.field("angularVelo", &C::angularVelo);
    f.field("ABS", &C::ABS);
    f.field("TCS", &C::TCS);
    f.field("ESP", &C::ESP);
    f.field("steeringHelper", &C::steeringHelper);
    f.field("tractionHelper", &C::tractionHelper);
    f.field("angularDragHelper", &C::angularDragHelper);
    f.field("ABSThreshold", &C::ABSThreshold);
    f.field("TCSStrength", &C::TCSStrength);
    f.field("ESPThreshold", &C::ESPThreshold);
    f.field("ESPStrength", &C::ESPStrength);
    f.field("steerHelperLinearVelStrength", &C::steerHelperLinearVelStrength);
    f.field("steerHelperAngularVelStrength", &C::steerHelperAngularVelStrength);
    f.field("tractionHelperStrength", &C::tractionHelperStrength);
    f.field("angularDragHelperStrength", &C::angularDragHelperStrength);
    f.field("ABSAct", &C::ABSAct);
    f.field("TCSAct", &C::TCSAct);
    f.field("ESPAct", &C::ESPAct);
    f.field("ESPBroken", &C::ESPBroken);
    f.field("frontSlip", &C::frontSlip);
    f.field("rearSlip", &C::rearSlip);
    f.field("underSteering", &C::underSteering);
    f.field("overSteering", &C::overSteering);
    f.field("driftMode", &C::driftMode);
    f.field("driftingNow", &C::driftingNow);
    f.field("driftAngle", &C::driftAngle);
    f.field("turboBoost", &C::turboBoost);
    f.field("NoS", &C::NoS);
    f.field("NoSConsumption", &C::NoSConsumption);
    f.field("NoSRegenerateTime", &C::NoSRegenerateTime);
    f.field("useNOS", &C::useNOS);
    f.field("useTurbo", &C::useTurbo);
    f.field("attachedTrailer", &C::attachedTrailer);
}

// ---------------------------------------------------------------------------------------- construction

Orvik_CarControllerV4::Orvik_CarControllerV4() : steerAngleCurve(DefaultSteerAngleCurve()) {}
Orvik_CarControllerV4::~Orvik_CarControllerV4() = default;

// The curve gives 40 at 0, 10 at 120 and 7 at 200, falling steeply first and then levelling out.
// OnCreate uses it when the authored curve has no keys, and SetUpNewVehicle puts it in place of
// whatever curve was there.
engine::AnimationCurve Orvik_CarControllerV4::DefaultSteerAngleCurve() {
    return engine::AnimationCurve{
        {0.0f, 40.0f, 0.0f, -0.3f}, {120.0f, 10.0f, -0.115f, -0.1f}, {200.0f, 7.0f, 0.0f, 0.0f}};
}

// ---------------------------------------------------------------------------------------- accessors

const std::vector<engine::Ref<Orvik_WheelCollider>>& Orvik_CarControllerV4::RefreshWheelColliders() {
    // A single live entry is enough to keep the list as it is, empty entries included, so callers
    // still have to test each wheel for null.
    const bool any =
        std::any_of(_allWheelColliders.begin(), _allWheelColliders.end(),
                    [](const engine::Ref<Orvik_WheelCollider>& w) { return static_cast<bool>(w); });
    if (!any) {
        // Clearing first drops the dead references, so the list holds just the wheels found now.
        // CreateWheelColliders empties the list on purpose to force this search.
        _allWheelColliders.clear();
        for (Orvik_WheelCollider* w : sceneObject().GetComponentsInChildren<Orvik_WheelCollider>(true))
            _allWheelColliders.emplace_back(w);
    }
    return _allWheelColliders;
}

// Searches the object again on each call and stores the result in _rigid. It returns null when
// there is no rigid body, which callers test for.
engine::RigidBody* Orvik_CarControllerV4::FindRigid() {
    _rigid = GetComponent<engine::RigidBody>();
    return _rigid.get();
}

// Turns the world velocity into the vehicle's own frame and takes z, so the value is positive
// driving forward, negative in reverse, and free of sideways sliding. Without a body it is 0.
float Orvik_CarControllerV4::ForwardVelocity() {
    if (engine::RigidBody* body = Rigid()) return transform().InverseTransformDirection(body->velocity()).z;
    return 0.0f;
}

void Orvik_CarControllerV4::SetPlayerInputsProvider(PlayerInputsProvider provider) {
    Provider() = std::move(provider);
}

// Asks the provider anew on each call. The result is null when no provider is installed, so
// callers have to check it.
std::shared_ptr<Orvik_Inputs> Orvik_CarControllerV4::PlayerInputs() {
    return Provider() ? Provider()() : nullptr;
}

namespace {
// Gives the getters that return a reference something lasting to refer to when there are no
// settings.
const std::vector<std::string> kNoClips;
// Reads one value from the settings, or returns `fallback` when there are none. The fallback's
// type is taken from what `read` returns, which is why callers can pass a bare {} and get an empty
// string. The result is returned by value, unlike the list getters below.
template <class F> auto FromSettings(F read, decltype(read(std::declval<const Orvik_Settings&>())) fallback) {
    const Orvik_Settings* s = Orvik_Core::Settings();
    return s ? read(*s) : fallback;
}
} // namespace

// The list is returned by reference into the settings, so it should not be held longer than the
// settings object lives.
const std::vector<std::string>& Orvik_CarControllerV4::GearShiftingClips() {
    const Orvik_Settings* s = Settings();
    return s ? s->gearShiftingClips : kNoClips;
}
const std::vector<std::string>& Orvik_CarControllerV4::CrashClips() {
    const Orvik_Settings* s = Settings();
    return s ? s->crashClips : kNoClips;
}
const std::vector<std::string>& Orvik_CarControllerV4::BlowClip() {
    const Orvik_Settings* s = Settings();
    return s ? s->blowoutClip : kNoClips;
}
std::string Orvik_CarControllerV4::ReversingClip() {
    return FromSettings([](const Orvik_Settings& s) { return s.reversingClip; }, {});
}
std::string Orvik_CarControllerV4::WindClip() {
    return FromSettings([](const Orvik_Settings& s) { return s.windClip; }, {});
}
std::string Orvik_CarControllerV4::BrakeClip() {
    return FromSettings([](const Orvik_Settings& s) { return s.brakeClip; }, {});
}
std::string Orvik_CarControllerV4::NOSClip() {
    return FromSettings([](const Orvik_Settings& s) { return s.NOSClip; }, {});
}
std::string Orvik_CarControllerV4::TurboClip() {
    return FromSettings([](const Orvik_Settings& s) { return s.turboClip; }, {});
}
std::string Orvik_CarControllerV4::contactSparkle() {
    return FromSettings([](const Orvik_Settings& s) { return s.contactParticles; }, {});
}
std::string Orvik_CarControllerV4::scratchSparkle() {
    return FromSettings([](const Orvik_Settings& s) { return s.scratchParticles; }, {});
}

// ---------------------------------------------------------------------------------------- operations

void Orvik_CarControllerV4::SetEngine(bool state) {
    if (state)
        StartEngine();
    else
        KillEngine();
}

void Orvik_CarControllerV4::KillOrStartEngine() {
    if (engineRunning)
        KillEngine();
    else
        StartEngine();
}

// The engine does not run yet when this returns: the routine plays the start clip and sets the
// engine fields one second later.
void Orvik_CarControllerV4::StartEngine() {
    if (!engineRunning) StartRoutine(StartEngineDelayed());
}

// With instantStart the engine runs at once, without the clip or the one-second wait. Otherwise
// the routine does the work, and it ends by itself if the engine is already running.
void Orvik_CarControllerV4::StartEngine(bool instantStart) {
    if (instantStart) {
        fuelInput = 1.0f;
        engineRunning = true;
    } else {
        StartRoutine(StartEngineDelayed());
    }
}

// Fuel and the running flag go off together and at once; there is no delay as there is when
// starting.
void Orvik_CarControllerV4::KillEngine() {
    fuelInput = 0.0f;
    engineRunning = false;
}

void Orvik_CarControllerV4::Repair() {
    damage.Repair();
}

// This form leaves externalController as it was. A null argument is replaced by a fresh
// Orvik_Inputs, so `inputs` is not null after the call.
void Orvik_CarControllerV4::OverrideInputs(std::shared_ptr<Orvik_Inputs> newInputs) {
    overrideInputs = true;
    overrideDrivesExternalController = false;
    inputs = newInputs ? std::move(newInputs) : std::make_shared<Orvik_Inputs>();
}

// This form also sets externalController to the flag, so passing false here switches external
// control off, where the one-argument form would not touch it. overrideDrivesExternalController
// remembers that choice.
void Orvik_CarControllerV4::OverrideInputs(std::shared_ptr<Orvik_Inputs> newInputs,
                                           bool enableExternalController) {
    overrideDrivesExternalController = enableExternalController;
    overrideInputs = true;
    inputs = newInputs ? std::move(newInputs) : std::make_shared<Orvik_Inputs>();
    externalController = enableExternalController;
}

// Ends the override but keeps the last `inputs` object and the present externalController value.
void Orvik_CarControllerV4::DisableOverrideInputs() {
    overrideInputs = false;
    overrideDrivesExternalController = false;
}

// The parameter is the opposite of the field: true turns externalController off and false turns it
// on. Use the form without a parameter to leave it alone.
void Orvik_CarControllerV4::DisableOverrideInputs(bool disableExternalController) {
    DisableOverrideInputs();
    externalController = !disableExternalController;
}

// Sets the shown and the raw engine speed to the same value and clears the raw speed's rate of
// change, so no earlier movement carries on from the new speed. NaN and infinity are ignored and
// change nothing.
void Orvik_CarControllerV4::OverrideRPM(float targetRPM) {
    if (!std::isfinite(targetRPM)) return;
    engineRPM = engineRPMRaw = targetRPM;
    engineRPMRawVelocity_ = 0.0f;
    overridingEngineRPM = true;
}

void Orvik_CarControllerV4::DetachTrailer() {
    // The trailer is reached by message name, so renaming its DetachTrailer method would break
    // this without a compile error.
    if (attachedTrailer) attachedTrailer->sceneObject().SendMessage("DetachTrailer");
}

// The three switches take the same value. A kinematic body is not moved by forces, so the vehicle
// stays put while permanentGas is on.
void Orvik_CarControllerV4::PreviewSmokeParticle(bool state) {
    canControl = state;
    permanentGas = state;
    if (engine::RigidBody* body = Rigid()) body->setIsKinematic(state);
}

// Applies the behavior chosen in the settings. A vehicle with overrideBehavior keeps its own
// values, and so does one with no settings or no chosen behavior.
void Orvik_CarControllerV4::CheckBehavior() {
    if (overrideBehavior) return;
    const Orvik_Settings* s = Settings();
    if (s && s->selectedBehaviorType()) SetBehavior(this);
}

// ---------------------------------------------------------------------------------------- event handlers

void Orvik_CarControllerV4::SubscribeEvents() {
    // Dropping the old connections first keeps a second call from connecting each handler twice; a
    // toggle command would then run twice and undo itself.
    UnsubscribeEvents();
    // The order of the connections is a contract with UnsubscribeEvents, which addresses slots 0
    // to 11 by number. A new event needs a slot here, its partner there and room in the array. The
    // callbacks hold `this`, so they must be disconnected before the vehicle goes away.
    size_t i = 0;
    eventConnections_[i++] = Orvik_Events::OnBehaviorChanged.Connect([this] { Handle_OnBehaviorChanged(); });
    eventConnections_[i++] = Orvik_Events::OnStartStopEngine.Connect([this] { Handle_OnStartStopEngine(); });
    eventConnections_[i++] =
        Orvik_Events::OnLowBeamHeadlights.Connect([this] { Handle_OnLowBeamHeadlights(); });
    eventConnections_[i++] =
        Orvik_Events::OnHighBeamHeadlights.Connect([this] { Handle_OnHighBeamHeadlights(); });
    eventConnections_[i++] = Orvik_Events::OnIndicatorLeft.Connect([this] { Handle_OnIndicatorLeft(); });
    eventConnections_[i++] = Orvik_Events::OnIndicatorRight.Connect([this] { Handle_OnIndicatorRight(); });
    eventConnections_[i++] = Orvik_Events::OnIndicatorHazard.Connect([this] { Handle_OnIndicatorHazard(); });
    eventConnections_[i++] = Orvik_Events::OnInteriorlights.Connect([this] { Handle_OnInteriorlights(); });
    eventConnections_[i++] = Orvik_Events::OnGearShiftUp.Connect([this] { Handle_OnGearShiftUp(); });
    eventConnections_[i++] = Orvik_Events::OnGearShiftDown.Connect([this] { Handle_OnGearShiftDown(); });
    eventConnections_[i++] = Orvik_Events::OnNGear.Connect([this](bool state) { Handle_OnNGear(state); });
    eventConnections_[i++] = Orvik_Events::OnTrailerDetach.Connect([this] { Handle_OnTrailerDetach(); });
}

void Orvik_CarControllerV4::UnsubscribeEvents() {
    auto& c = eventConnections_;
    Orvik_Events::OnBehaviorChanged.Disconnect(c[0]);
    Orvik_Events::OnStartStopEngine.Disconnect(c[1]);
    Orvik_Events::OnLowBeamHeadlights.Disconnect(c[2]);
    Orvik_Events::OnHighBeamHeadlights.Disconnect(c[3]);
    Orvik_Events::OnIndicatorLeft.Disconnect(c[4]);
    Orvik_Events::OnIndicatorRight.Disconnect(c[5]);
    Orvik_Events::OnIndicatorHazard.Disconnect(c[6]);
    Orvik_Events::OnInteriorlights.Disconnect(c[7]);
    Orvik_Events::OnGearShiftUp.Disconnect(c[8]);
    Orvik_Events::OnGearShiftDown.Disconnect(c[9]);
    Orvik_Events::OnNGear.Disconnect(c[10]);
    Orvik_Events::OnTrailerDetach.Disconnect(c[11]);
    // Zero marks a slot as unused, so a second call, as when OnDestroy follows OnDisable, no
    // longer carries the old connection numbers.
    c.fill(0);
}

// The one handler that does not ask CommandsAccepted(): a changed behavior concerns each enabled
// vehicle and not just the one being driven.
void Orvik_CarControllerV4::Handle_OnBehaviorChanged() {
    CheckBehavior();
}

void Orvik_CarControllerV4::Handle_OnStartStopEngine() {
    // The event reaches each enabled vehicle, and this test decides whether this one obeys. The
    // handlers below use the same gate.
    if (!CommandsAccepted()) return;
    if (!engineRunning)
        StartEngine();
    else
        KillEngine();
}

// Low and high beam are separate flags, so switching one leaves the other as it was and both can
// be on.
void Orvik_CarControllerV4::Handle_OnLowBeamHeadlights() {
    if (CommandsAccepted()) lowBeamHeadLightsOn = !lowBeamHeadLightsOn;
}

void Orvik_CarControllerV4::Handle_OnHighBeamHeadlights() {
    if (CommandsAccepted()) highBeamHeadLightsOn = !highBeamHeadLightsOn;
}

// The indicators share one state, so a side replaces whatever was on. From hazard lights, a first
// left command gives Left and a second gives Off.
void Orvik_CarControllerV4::Handle_OnIndicatorLeft() {
    if (CommandsAccepted())
        indicatorsOn = indicatorsOn == IndicatorsOn::Left ? IndicatorsOn::Off : IndicatorsOn::Left;
}

void Orvik_CarControllerV4::Handle_OnIndicatorRight() {
    if (CommandsAccepted())
        indicatorsOn = indicatorsOn == IndicatorsOn::Right ? IndicatorsOn::Off : IndicatorsOn::Right;
}

// Hazard lights replace a single blinking side, and switching them off does not bring that side
// back.
void Orvik_CarControllerV4::Handle_OnIndicatorHazard() {
    if (CommandsAccepted())
        indicatorsOn = indicatorsOn == IndicatorsOn::All ? IndicatorsOn::Off : IndicatorsOn::All;
}

void Orvik_CarControllerV4::Handle_OnInteriorlights() {
    if (CommandsAccepted()) interiorLightsOn = !interiorLightsOn;
}

void Orvik_CarControllerV4::Handle_OnGearShiftUp() {
    if (CommandsAccepted()) GearShiftUp();
}

void Orvik_CarControllerV4::Handle_OnGearShiftDown() {
    if (CommandsAccepted()) GearShiftDown();
}

// Takes the given state instead of toggling, so repeating the same command has no further effect.
void Orvik_CarControllerV4::Handle_OnNGear(bool state) {
    if (CommandsAccepted()) NGear = state;
}

void Orvik_CarControllerV4::Handle_OnTrailerDetach() {
    if (CommandsAccepted()) DetachTrailer();
}

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_CarControllerV4::OnCreate() {
    const Orvik_Settings* settings = Settings();

    // Without a body or settings, the body's angular velocity limit is left as it is.
    if (engine::RigidBody* body = Rigid(); body && settings)
        body->setMaxAngularVelocity(settings->maxAngularVelocity);
    // InitGears uses this as a share of top speed, so it is held to 0.25..1. An authored 0.1
    // becomes 0.25, 3 becomes 1 and NaN becomes 0.75.
    gearShiftingThreshold =
        std::isfinite(gearShiftingThreshold) ? Clamp(gearShiftingThreshold, 0.25f, 1.0f) : 0.75f;
    // The two ends are treated differently: a value above 0.4 falls back to 0.15 and not to 0.4,
    // while a value below 0.02 is raised to 0.02. So 0.5 gives 0.15 and 0.01 gives 0.02.
    if (!std::isfinite(engineInertia) || engineInertia > 0.4f)
        engineInertia = 0.15f;
    else if (engineInertia < 0.02f)
        engineInertia = 0.02f;
    // Notes the four numbers a torque curve is made from, as ReCreateEngineTorqueCurve does after
    // a rebuild. The curve itself is not touched here, so an authored one survives creation.
    oldEngineTorque = maxEngineTorque;
    oldMaxTorqueAtRPM = maxEngineTorqueAtRPM;
    oldMinEngineRPM = minEngineRPM;
    oldMaxEngineRPM = maxEngineRPM;
    // 5. Wheel models; a missing wheel or model leaves that wheel alone.
    const std::pair<engine::Ref<Orvik_WheelCollider>*, engine::Ref<engine::Transform>*> pairs[] = {
        {&FrontLeftWheelCollider, &FrontLeftWheelTransform},
        {&FrontRightWheelCollider, &FrontRightWheelTransform},
        {&RearLeftWheelCollider, &RearLeftWheelTransform},
        {&RearRightWheelCollider, &RearRightWheelTransform},
    };
    for (auto [wheel, model] : pairs)
        if (*wheel && *model) (*wheel)->wheelModel = *model;
    // Extra wheels and models are paired by index, and the shorter of the two lists sets the end.
    for (size_t i = 0; i < ExtraRearWheelsCollider.size() && i < ExtraRearWheelsTransform.size(); ++i)
        if (ExtraRearWheelsCollider[i] && ExtraRearWheelsTransform[i])
            ExtraRearWheelsCollider[i]->wheelModel = ExtraRearWheelsTransform[i];
    // Taken before CheckBehavior runs further down, so it keeps the authored angle whatever a
    // behavior does to steerAngle.
    orgSteerAngle = steerAngle;
    // A child with a neutral local pose that gives contact particles a common parent which moves
    // with the vehicle.
    engine::SceneObject* particles = engine::SceneObject::Create("All Contact Particles");
    particles->transform().SetParent(&transform(), false);
    particles->transform().setLocalPosition(engine::Vector3::zero());
    particles->transform().setLocalRotation(engine::Quaternion::identity());
    particles->transform().setLocalScale(engine::Vector3::one());
    allContactParticles = particles;
    CreateAudios();
    if (!overrideBehavior) CheckBehavior();
    // An externally controlled vehicle starts running too, since it may get no start command from
    // a driver. Both fields are set directly, without clip or delay, and OnEnable then finds
    // engineRunning set and puts the engine speed at idle.
    if (RunEngineAtAwake || externalController) {
        engineRunning = true;
        fuelInput = 1.0f;
    }
    // An authored curve is kept if it has at least one key.
    if (steerAngleCurve.length() == 0) steerAngleCurve = DefaultSteerAngleCurve();
    // 12. Lens-flare conversion applies to a scriptable render pipeline only; ours has none.
    // The damage record initializes itself on the first hit that counts.
}

void Orvik_CarControllerV4::OnEnable() {
    // Each enabling starts from a standing vehicle in first gear (index 0) facing forward, with no
    // input and no helper acting. The engine switch, the fuel input and the lights are not reset
    // and carry over a disable.
    changingGear = false;
    currentGear = 0;
    driftingNow = false;
    driftAngle = 0.0f;
    direction = 1;
    ABSAct = TCSAct = ESPAct = false;
    oldRotation = velocityAngle = angle = angularVelo = 0.0f;
    cutGas = permanentGas = NGear = false;
    throttleInput = brakeInput = steerInput = counterSteerInput = clutchInput = handbrakeInput = boostInput =
        0.0f;
    frontSlip = rearSlip = 0.0f;
    underSteering = overSteering = false;
    launched = 0.0f;
    resetTime = 0.0f;
    reversingSilenced_ = nullptr; // re-enabled sources may play on their own again

    // A running engine begins at idle speed instead of the speed it had when it was disabled. A
    // stopped one keeps its values.
    if (engineRunning) engineRPMRaw = engineRPM = minEngineRPM;

    StartRoutine(OrvikPlayerSpawned());
    SubscribeEvents();
}

void Orvik_CarControllerV4::OnDisable() {
    // A disabled vehicle gets no commands. OnEnable connects it again.
    UnsubscribeEvents();
}

void Orvik_CarControllerV4::OnDestroy() {
    UnsubscribeEvents();
    // Sent while this object still exists, so listeners can let go of their pointer to it.
    Orvik_Events::Event_OnOrvikPlayerDestroyed(this);
    damage.Cleanup();
}

engine::Routine Orvik_CarControllerV4::OrvikPlayerSpawned() {
    // externalController is read after this wait, so code that creates a vehicle and sets the flag
    // in the same frame is still in time to keep it from being announced as the player's.
    co_await engine::EndOfFrame{};
    if (!externalController) Orvik_Events::Event_OnOrvikPlayerSpawned(this);
}

engine::Routine Orvik_CarControllerV4::StartEngineDelayed() {
    // Needed for callers that start the routine without looking at the state first, such as
    // StartEngine(false); the clip would otherwise play over a running engine.
    if (engineRunning) co_return;
    Orvik_VehicleAudio::NewOneShot(*this, "Engine Start AudioSource", engineSoundPosition, 1.0f, 10.0f, 1.0f,
                                   engineStartClip);
    // The running flag and the fuel follow one second after the clip begins, so the start sound is
    // heard before the engine counts as on.
    co_await engine::WaitForSeconds{1.0f};
    engineRunning = true;
    fuelInput = 1.0f;
}

// ---------------------------------------------------------------------------------------- per frame

void Orvik_CarControllerV4::OnUpdate() {
    const float dt = engine::Time::deltaTime();

    // Comes first because the steering-wheel visual and the launch value below use steerInput and
    // throttleInput.
    Inputs();
    Audio();
    CheckReset();
    if (useDamage) {
        damage.UpdateRepair();
        damage.UpdateDamage();
    }
    OtherVisuals();
    indicatorTimer += dt;

    // `launched` fills at the rate of the throttle and drains by 1 per second once the throttle is
    // below 0.1. Full throttle fills it in 1 s and half throttle in 2 s, and from full it is empty
    // 1 s after release.
    if (throttleInput >= 0.1f)
        launched += throttleInput * dt;
    else
        launched -= dt;
    // Without the clamp a long drive would pile up a value that takes just as long to drain.
    launched = Clamp01(launched);

    // The value is the mean sideways slip of the two rear wheels, not an angle in degrees, and it
    // keeps its sign. Slips of 0.4 and 0.2 give 0.3, which counts as drifting; 0.3 and -0.3 cancel
    // to 0. Without both rear wheels it is 0.
    if (RearLeftWheelCollider && RearRightWheelCollider)
        driftAngle = (RearLeftWheelCollider->wheelSlipAmountSideways +
                      RearRightWheelCollider->wheelSlipAmountSideways) /
                     2.0f;
    else
        driftAngle = 0.0f;
    // The sign is dropped here so that sliding to either side counts. Exactly 0.25 does not.
    driftingNow = std::fabs(driftAngle) > 0.25f;
}

void Orvik_CarControllerV4::CheckReset() {
    const Orvik_Settings* settings = Settings();
    if (!settings || !settings->autoReset) return;
    engine::RigidBody* body = Rigid();
    // A kinematic body is being held or moved by other code, so it must not be flipped back from
    // here.
    if (!body || body->isKinematic()) return;
    // Written as a negated comparison so that a NaN speed also leaves the method.
    if (!(speed < 5.0f)) return;
    const engine::Vector3 euler = transform().eulerAngles();
    // The roll angle is read on a 0..360 scale, so 300 is the same as -60. The test passes when
    // the vehicle leans more than 60 degrees to either side: 180 (on its roof) passes, while 350,
    // a lean of 10 degrees, does not.
    if (!(euler.z > 60.0f && euler.z < 300.0f)) return;

    resetTime += engine::Time::deltaTime();
    if (resetTime > 3.0f) {
        // The vehicle is put 3 m higher so that it does not turn inside the ground. It keeps its
        // heading, while pitch and roll become 0.
        const engine::Vector3 p = transform().position();
        transform().SetPositionAndRotation({p.x, p.y + 3.0f, p.z},
                                           engine::Quaternion::Euler(0.0f, euler.y, 0.0f));
        resetTime = 0.0f;
    }
}

void Orvik_CarControllerV4::OtherVisuals() {
    if (!SteeringWheel) return;
    engine::Transform& wheel = *SteeringWheel;

    // The rest rotation is taken once, at first use, unless it was authored.
    if (!steeringWheelRestCaptured_) {
        // Zero angles stand for "not authored". The captured flag matters because later the wheel
        // has been turned by this method, and its rotation would no longer be the rest one.
        if (orgSteeringWheelRot.eulerAngles() == engine::Vector3::zero())
            orgSteeringWheelRot = wheel.localRotation();
        steeringWheelRestCaptured_ = true;
    }

    // Forward is the default and also serves ZAxis; the two tests below replace it for the other
    // choices.
    engine::Vector3 axis = engine::Vector3::forward();
    if (steeringWheelRotateAround == SteeringWheelRotateAround::XAxis) axis = engine::Vector3::right();
    if (steeringWheelRotateAround == SteeringWheelRotateAround::YAxis) axis = engine::Vector3::up();

    // With a multiplier of 3, half steering input and a steerAngle of 40, the turn is -60 degrees.
    const float turn = -(steeringWheelAngleMultiplier * steerInput * steerAngle);
    // The new rotation is mixed from the present one, so a single NaN would stay in the wheel's
    // rotation for good.
    if (!std::isfinite(turn)) return;
    // The turn is multiplied on the right of the rest rotation, so the axis is the wheel's own
    // axis at rest and a tilted steering column works.
    const engine::Quaternion target = orgSteeringWheelRot * engine::Quaternion::AngleAxis(turn, axis);
    // Eases by 25 times the frame time: a 0.02 s frame closes half of the gap, and a 0.04 s frame
    // all of it.
    wheel.setLocalRotation(
        engine::Quaternion::Lerp(wheel.localRotation(), target, engine::Time::deltaTime() * 25.0f));
}

// ---------------------------------------------------------------------------------------- set-up

void Orvik_CarControllerV4::ReCreateEngineTorqueCurve() {
    // Builds three keys: half torque at minimum engine speed, full torque at the peak speed and
    // two thirds at maximum speed. A maxEngineTorque of 300 gives 150, 300 and 200. The former
    // curve is replaced as a whole, hand-made keys included.
    engine::AnimationCurve curve;
    curve.AddKey(minEngineRPM, maxEngineTorque * 0.5f);
    curve.AddKey(maxEngineTorqueAtRPM, maxEngineTorque);
    curve.AddKey(maxEngineRPM, maxEngineTorque / 1.5f);
    engineTorqueCurve = std::move(curve);

    // Records which numbers the new curve was made from, so these must be updated together with
    // it.
    oldEngineTorque = maxEngineTorque;
    oldMaxTorqueAtRPM = maxEngineTorqueAtRPM;
    oldMinEngineRPM = minEngineRPM;
    oldMaxEngineRPM = maxEngineRPM;
}

void Orvik_CarControllerV4::CalculateMaxSpeed() {
    float sum = 0.0f;
    int count = 0;
    for (auto& wheel : AllWheelColliders()) {
        // Only wheels that can drive the vehicle count towards the mean radius. If none is left,
        // the count is 0 and the other overload changes nothing.
        if (!wheel || !wheel->isEnabled() || !wheel->canPower) continue;
        sum += wheel->WheelRadius();
        ++count;
    }
    CalculateMaxSpeed(sum, count);
}

namespace {

// Compares the stored bits and not the values, so a NaN matches itself. With == a NaN would never
// match, and the cache would miss each time.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

void Orvik_CarControllerV4::CalculateMaxSpeed(float radiusSum, int count) {
    if (count == 0 || gears.empty()) return;

    const float r = radiusSum / static_cast<float>(count);
    // Top speed is reached in the last gear, so its ratio sets the result.
    const float g = gears.back().maxRatio;
    const float reduction = g * finalRatio;
    // A zero ratio has no top speed to speak of: keep the previous values instead of dividing by 0.
    if (!(std::fabs(reduction) > 0.0f) || !std::isfinite(reduction) || !std::isfinite(r)) return;

    // The same inputs and the outputs as this left them give the same outputs again.
    MaxSpeedCache& c = maxSpeedCache_;
    // maxspeed and the gears are compared although they are outputs, so a write from elsewhere,
    // such as InitGears filling in other gear speeds, also leads to a new calculation.
    // targetSpeedForNextGear is not compared because this method does not write it.
    if (c.valid && SameBits(c.radius, r) && SameBits(c.finalRatio, finalRatio) &&
        SameBits(c.maxEngineRPM, maxEngineRPM) && SameBits(c.maxspeed, maxspeed) &&
        c.gears.size() == gears.size() &&
        std::equal(gears.begin(), gears.end(), c.gears.begin(), [](const Gear& a, const Gear& b) {
            return SameBits(a.maxRatio, b.maxRatio) && a.maxSpeed == b.maxSpeed;
        }))
        return;

    // Wheel circumference times wheel turns per hour, over 1000, gives km/h. With a radius of 0.35
    // m, 7000 rpm and a total reduction of 3.5, the wheel turns 2000 times a minute, and 2.199 m x
    // 120 is about 264 km/h.
    const float top = r * 6.2831855f * (maxEngineRPM / reduction * 60.0f / 1000.0f);
    if (!std::isfinite(top)) return;
    maxspeed = top;
    // A gear's speed falls as its ratio rises, and the last gear gets the top speed itself. With a
    // top speed of 264, a last ratio of 1 and a first ratio of 4.23, first gear reaches 62 after
    // truncation. A zero ratio gets 0 instead of a division by zero.
    for (Gear& gear : gears)
        gear.maxSpeed = gear.maxRatio != 0.0f ? TruncToInt(g * maxspeed / gear.maxRatio) : 0;

    // Stored after the loop so that the copy of the gears holds the new speeds; an earlier copy
    // would never match on the next call.
    c.valid = true;
    c.radius = r;
    c.finalRatio = finalRatio;
    c.maxEngineRPM = maxEngineRPM;
    c.maxspeed = maxspeed;
    c.gears = gears;
}

void Orvik_CarControllerV4::InitGears() {
    // Outside the known table every ratio would be 0 (no drive, no top speed), and a count of 0
    // would leave the gearbox empty: keep the count inside 1..kMaxGears.
    totalGears = std::clamp(totalGears, 1, kMaxGears);
    const int n = totalGears;
    const std::vector<float>& ratios = GearRatios(n);
    // An unusable top speed becomes 0, which makes the gear speeds 0 but still leaves a full set
    // of ratios.
    const float top = std::isfinite(maxspeed) ? maxspeed : 0.0f;
    const float threshold = Clamp01(std::isfinite(gearShiftingThreshold) ? gearShiftingThreshold : 0.75f);

    // Starts from fresh gears, so values edited by hand in the old ones are lost.
    gears.assign(static_cast<size_t>(n), Gear{});
    for (int i = 0; i < n; ++i) {
        const float share = static_cast<float>(i + 1) / static_cast<float>(n);
        // Both speeds rise evenly with the gear number. With a top speed of 240, four gears and a
        // threshold of 0.75, first gear gets 60 and 45 and the last gets 240 and 180. A later
        // CalculateMaxSpeed replaces the maximum speeds with ones based on the ratios.
        gears[static_cast<size_t>(i)].SetGear(
            ratios[static_cast<size_t>(i)],
            TruncToInt(top / static_cast<float>(n) * static_cast<float>(i + 1)),
            TruncToInt(top * threshold * Clamp01(share)));
    }
    // The gear index counts from 0, so after a change from six gears to four an index of 5 becomes
    // 3.
    currentGear = std::clamp(currentGear, 0, n - 1);
}

void Orvik_CarControllerV4::CreateWheelColliders() {
    // 1. Collect the models; any missing one stops without changes.
    std::vector<engine::Transform*> models;
    for (auto* m : {&FrontLeftWheelTransform, &FrontRightWheelTransform, &RearLeftWheelTransform,
                    &RearRightWheelTransform}) {
        if (!*m) return;
        models.push_back(m->get());
    }
    // Extra wheels are taken into account only if the first entry is set. After that a gap further
    // on stops the whole method, so no partly built axle is left behind.
    if (!ExtraRearWheelsTransform.empty() && ExtraRearWheelsTransform.front()) {
        for (auto& m : ExtraRearWheelsTransform) {
            if (!m) return;
            models.push_back(m.get());
        }
    }
    const Orvik_InitialSettings* initial = Orvik_InitialSettings::Instance();
    // Stands in when no initial settings exist. It has to live as long as `is`, which may refer to
    // it.
    const Orvik_InitialSettings defaults;
    const Orvik_InitialSettings& is = initial ? *initial : defaults;

    engine::Transform& root = transform();
    const engine::Quaternion savedRotation = root.rotation();
    // The vehicle is turned to zero rotation so that its models are measured along its own axes.
    // All early returns come before this line, so the saved rotation is put back on each path that
    // changes it.
    root.setRotation(engine::Quaternion::identity());

    // SetUpNewVehicle finds and removes this object by the same name, so the two strings must
    // agree.
    engine::SceneObject* holder = engine::SceneObject::Create("Wheel Colliders");
    holder->transform().SetParent(&root, false);
    holder->transform().setLocalPosition(engine::Vector3::zero());
    holder->transform().setLocalRotation(engine::Quaternion::identity());
    holder->transform().setLocalScale(engine::Vector3::one());

    // The measured size is in world units while the radius is scaled by the vehicle, so it is
    // divided out: an extent of 0.7 at scale 2 gives a radius of 0.35. A zero scale is taken as 1.
    const float yScale = root.localScale().y != 0.0f ? root.localScale().y : 1.0f;
    for (engine::Transform* model : models) {
        engine::SceneObject* obj = engine::SceneObject::Create(model->sceneObject().name());
        // Placed in world space first and then attached with its world pose kept, so the wheel
        // stays at the centre of its model.
        obj->transform().SetPositionAndRotation(Orvik_GetBounds::GetBoundsCenter(*model), root.rotation());
        obj->transform().SetParent(&holder->transform(), true);
        obj->transform().setLocalScale(engine::Vector3::one());

        auto* collider = obj->AddComponent<engine::WheelCollider>();
        obj->AddComponent<Orvik_WheelCollider>();
        collider->setRadius(Orvik_GetBounds::MaxBoundsExtent(*model) / yScale);
        engine::JointSpring spring;
        spring.spring = is.suspensionSpring;
        spring.damper = is.suspensionDamping;
        spring.targetPosition = 0.5f;
        collider->setSuspensionSpring(spring);
        collider->setSuspensionDistance(is.suspensionDistance);
        collider->setForceAppPointDistance(is.forceAppPoint);
        collider->setMass(40.0f);
        collider->setWheelDampingRate(1.0f);
        collider->setSidewaysFriction({is.sidewaysExtremumSlip, is.sidewaysExtremumValue,
                                       is.sidewaysAsymptoteSlip, is.sidewaysAsymptoteValue,
                                       is.sidewaysStiffness});
        collider->setForwardFriction({is.forwardExtremumSlip, is.forwardExtremumValue,
                                      is.forwardAsymptoteSlip, is.forwardAsymptoteValue,
                                      is.forwardStiffness});
    }

    // The wheels are told apart by order alone: front left, front right, rear left, rear right,
    // then the extras, as the models were collected. This needs the vehicle to have no older
    // Orvik_WheelCollider ahead of the new ones.
    const std::vector<Orvik_WheelCollider*> wheels =
        sceneObject().GetComponentsInChildren<Orvik_WheelCollider>(true);
    if (wheels.size() >= 4) {
        FrontLeftWheelCollider = wheels[0];
        FrontRightWheelCollider = wheels[1];
        RearLeftWheelCollider = wheels[2];
        RearRightWheelCollider = wheels[3];
        // Extra wheel i is entry i + 4 of the search result, so with six wheels the extras are
        // entries 4 and 5. Extras without a matching wheel stay unset.
        if (!ExtraRearWheelsTransform.empty()) {
            ExtraRearWheelsCollider.assign(ExtraRearWheelsTransform.size(), {});
            for (size_t i = 0; i < ExtraRearWheelsCollider.size() && i + 4 < wheels.size(); ++i)
                ExtraRearWheelsCollider[i] = wheels[i + 4];
        }
    }
    // Makes the next RefreshWheelColliders search again instead of keeping the former wheels.
    _allWheelColliders.clear();

    root.setRotation(savedRotation);
}

void Orvik_CarControllerV4::SetUpNewVehicle() {
    engine::RigidBody* body = Rigid();
    // An object without a rigid body gets one, so the steps below can rely on it.
    if (!body) body = sceneObject().AddComponent<engine::RigidBody>();
    _rigid = body;
    if (const Orvik_InitialSettings* is = Orvik_InitialSettings::Instance()) {
        body->setMass(is->mass);
        body->setDrag(is->drag);
        body->setAngularDrag(is->angularDrag);
        // The setting is a plain number, so it is brought into 0..2 before it becomes an enum
        // value.
        body->interpolation =
            static_cast<engine::RigidbodyInterpolation>(std::clamp(is->interpolation, 0, 2));
        body->setCollisionDetectionMode(
            static_cast<engine::CollisionDetectionMode>(is->collisionDetectionMode));
    }
    // Clears what an earlier set-up left, so running it twice does not double these children. They
    // are destroyed at once because a new "COM" is made right after. The wheel colliders are only
    // removed here; CreateWheelColliders has to be called to build new ones.
    for (const char* name : {"COM", "Wheel Colliders"})
        if (engine::Transform* old = transform().Find(name))
            engine::Object::DestroyImmediate(&old->sceneObject());
    // The new centre-of-mass marker sits at the vehicle's origin, so a position given to the
    // former one is not kept.
    engine::SceneObject* com = engine::SceneObject::Create("COM");
    com->transform().SetParent(&transform(), false);
    com->transform().setLocalPosition(engine::Vector3::zero());
    com->transform().setLocalRotation(engine::Quaternion::identity());
    com->transform().setLocalScale(engine::Vector3::one());
    COM = &com->transform();
    ReCreateEngineTorqueCurve();
    steerAngleCurve = DefaultSteerAngleCurve();
    if (const Orvik_Settings* s = Settings(); s && !s->OrvikLayer.empty()) {
        const int layer = engine::Layers::NameToLayer(s->OrvikLayer);
        // An unknown layer name leaves the objects on the layers they have.
        if (layer >= 0) {
            // The lambda calls itself for each child, which is why it is a named std::function and
            // not `auto`. Done last, it also reaches the COM object made above.
            std::function<void(engine::Transform&)> apply = [&](engine::Transform& t) {
                t.sceneObject().setLayer(layer);
                for (engine::Transform* c : t.children()) apply(*c);
            };
            apply(transform());
        }
    }
}
