/*
 * Gives the reflection layer the name of each settings and preset field, builds a new preset's
 * steering curve, and hands readers the settings object. Instance goes through SharedInstance,
 * which asks one file-local cache for the asset at kPath; during play the function passed to that
 * cache swaps the loaded asset for a Clone. Readers of the same cached object share its state, so
 * a preset index changed by one is what the next selectedBehaviorType call of another sees.
 * ResetInstance empties the cache, and raw pointers taken earlier must not be used after it.
 */
#include "orvik/foundation/Orvik_Settings.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_Settings)

namespace {
// Local to this file, so SharedInstance is the one place that fills it and ResetInstance the one
// place that empties it.
Orvik_AssetCache<Orvik_Settings> cache;
}

// Steering lock falls steeply at low speed and flattens out later: 20 degrees are lost between 0
// and 50 km/h, but only 1 degree between 150 and 200. Keys are given as speed first, angle second.
engine::AnimationCurve Orvik_Settings::BehaviorType::DefaultSteeringCurve() {
    engine::AnimationCurve curve;
    for (auto [speed, angle] :
         {std::pair{0.0f, 40.0f}, {50.0f, 20.0f}, {100.0f, 11.0f}, {150.0f, 6.0f}, {200.0f, 5.0f}})
        curve.AddKey(speed, angle);
    // A separate pass after the last AddKey, because smoothing a key depends on its neighbours;
    // done inside the loop above, each key would be smoothed before the one to its right existed.
    for (int i = 0; i < curve.length(); ++i) curve.SmoothTangents(i);
    return curve;
}

// Pairs a text name with a member pointer, in the order of the declarations. A preset member added
// to the header also needs a line here, or code that works through Fields will not see it. The
// compiler checks the pointer but not the text, so renaming a member leaves the old string in
// place unless it is changed too.
void Orvik_Settings::BehaviorType::Describe(engine::Fields<BehaviorType>& f) {
    using B = BehaviorType;
    f.field("behaviorName", &B::behaviorName);
    f.field("steeringHelper", &B::steeringHelper);
    f.field("tractionHelper", &B::tractionHelper);
    f.field("angularDragHelper", &B::angularDragHelper);
    f.field("counterSteering", &B::counterSteering);
    f.field("limitSteering", &B::limitSteering);
    f.field("steeringSensitivity", &B::steeringSensitivity);
    f.field("ABS", &B::ABS);
    f.field("ESP", &B::ESP);
    f.field("TCS", &B::TCS);
    f.field("applyExternalWheelFrictions", &B::applyExternalWheelFrictions);
    f.field("applyRelativeTorque", &B::applyRelativeTorque);
    // The EnumNames table for this type in the header is ordered by enumerator value, so "Simple"
    // stands at position 1. A new enumerator needs its name at the matching position; the same
    // goes for comAssister.
    f.field("steeringType", &B::steeringType);
    f.field("steeringCurve", &B::steeringCurve);
    f.field("comAssister", &B::comAssister);
    f.field("highSpeedSteerAngleMinimum", &B::highSpeedSteerAngleMinimum);
    f.field("highSpeedSteerAngleMaximum", &B::highSpeedSteerAngleMaximum);
    f.field("highSpeedSteerAngleAtspeedMinimum", &B::highSpeedSteerAngleAtspeedMinimum);
    f.field("highSpeedSteerAngleAtspeedMaximum", &B::highSpeedSteerAngleAtspeedMaximum);
    f.field("counterSteeringMinimum", &B::counterSteeringMinimum);
    f.field("counterSteeringMaximum", &B::counterSteeringMaximum);
    f.field("steeringSensitivityMinimum", &B::steeringSensitivityMinimum);
    f.field("steeringSensitivityMaximum", &B::steeringSensitivityMaximum);
    f.field("steerHelperAngularVelStrengthMinimum", &B::steerHelperAngularVelStrengthMinimum);
    f.field("steerHelperAngularVelStrengthMaximum", &B::steerHelperAngularVelStrengthMaximum);
    f.field("steerHelperLinearVelStrengthMinimum", &B::steerHelperLinearVelStrengthMinimum);
    f.field("steerHelperLinearVelStrengthMaximum", &B::steerHelperLinearVelStrengthMaximum);
    f.field("tractionHelperStrengthMinimum", &B::tractionHelperStrengthMinimum);
    f.field("tractionHelperStrengthMaximum", &B::tractionHelperStrengthMaximum);
    f.field("antiRollFrontHorizontalMinimum", &B::antiRollFrontHorizontalMinimum);
    f.field("antiRollRearHorizontalMinimum", &B::antiRollRearHorizontalMinimum);
    f.field("gearShiftingDelayMaximum", &B::gearShiftingDelayMaximum);
    f.field("angularDrag", &B::angularDrag);
    f.field("angularDragHelperMinimum", &B::angularDragHelperMinimum);
    f.field("angularDragHelperMaximum", &B::angularDragHelperMaximum);
    // The last eight values are not minimum and maximum bands like those before them, but slip and
    // value pairs of two curves. With the defaults, forward friction peaks at 1.0 at slip 0.4 and
    // has dropped to 0.5 by slip 0.8.
    f.field("forwardExtremumSlip", &B::forwardExtremumSlip);
    f.field("forwardExtremumValue", &B::forwardExtremumValue);
    f.field("forwardAsymptoteSlip", &B::forwardAsymptoteSlip);
    f.field("forwardAsymptoteValue", &B::forwardAsymptoteValue);
    f.field("sidewaysExtremumSlip", &B::sidewaysExtremumSlip);
    f.field("sidewaysExtremumValue", &B::sidewaysExtremumValue);
    f.field("sidewaysAsymptoteSlip", &B::sidewaysAsymptoteSlip);
    f.field("sidewaysAsymptoteValue", &B::sidewaysAsymptoteValue);
}

void Orvik_Settings::Describe(engine::Fields<Orvik_Settings>& f) {
    using S = Orvik_Settings;
    f.field("behaviorSelectedIndex", &S::behaviorSelectedIndex);
    f.field("overrideBehavior", &S::overrideBehavior);
    f.field("overrideFPS", &S::overrideFPS);
    f.field("overrideFixedTimeStep", &S::overrideFixedTimeStep);
    f.field("fixedTimeStep", &S::fixedTimeStep);
    f.field("maxAngularVelocity", &S::maxAngularVelocity);
    f.field("maxFPS", &S::maxFPS);
    f.field("useShortcuts", &S::useShortcuts);
    f.field("useFixedWheelColliders", &S::useFixedWheelColliders);
    f.field("lockAndUnlockCursor", &S::lockAndUnlockCursor);
    // The elements have a Describe of their own above, so a new preset value is listed there and
    // not here.
    f.field("behaviorTypes", &S::behaviorTypes);
    f.field("autoReset", &S::autoReset);
    f.field("contactParticles", &S::contactParticles);
    f.field("scratchParticles", &S::scratchParticles);
    f.field("wheelDeflateParticles", &S::wheelDeflateParticles);
    f.field("units", &S::units);
    f.field("uiType", &S::uiType);
    f.field("useTelemetry", &S::useTelemetry);
    f.field("mobileController", &S::mobileController);
    f.field("mobileControllerEnabled", &S::mobileControllerEnabled);
    f.field("UIButtonSensitivity", &S::UIButtonSensitivity);
    f.field("UIButtonGravity", &S::UIButtonGravity);
    f.field("gyroSensitivity", &S::gyroSensitivity);
    f.field("useHeadLightsAsVertexLights", &S::useHeadLightsAsVertexLights);
    f.field("useBrakeLightsAsVertexLights", &S::useBrakeLightsAsVertexLights);
    f.field("useReverseLightsAsVertexLights", &S::useReverseLightsAsVertexLights);
    f.field("useIndicatorLightsAsVertexLights", &S::useIndicatorLightsAsVertexLights);
    f.field("useOtherLightsAsVertexLights", &S::useOtherLightsAsVertexLights);
    f.field("setLayers", &S::setLayers);
    f.field("OrvikLayer", &S::OrvikLayer);
    f.field("WheelColliderLayer", &S::WheelColliderLayer);
    f.field("DetachablePartLayer", &S::DetachablePartLayer);
    f.field("PropLayer", &S::PropLayer);
    f.field("colliderMaterial", &S::colliderMaterial);
    f.field("exhaustGas", &S::exhaustGas);
    f.field("skidmarksManager", &S::skidmarksManager);
    f.field("pipelineLensflare", &S::pipelineLensflare);
    f.field("headLights", &S::headLights);
    f.field("brakeLights", &S::brakeLights);
    f.field("reverseLights", &S::reverseLights);
    f.field("indicatorLights", &S::indicatorLights);
    f.field("interiorLights", &S::interiorLights);
    f.field("lightTrailers", &S::lightTrailers);
    f.field("mirrors", &S::mirrors);
    f.field("OrvikMainCamera", &S::OrvikMainCamera);
    f.field("hoodCamera", &S::hoodCamera);
    f.field("cinematicCamera", &S::cinematicCamera);
    f.field("OrvikCanvas", &S::OrvikCanvas);
    f.field("OrvikTelemetry", &S::OrvikTelemetry);
    f.field("dontUseAnyParticleEffects", &S::dontUseAnyParticleEffects);
    f.field("dontUseSkidmarks", &S::dontUseSkidmarks);
    f.field("audioMixer", &S::audioMixer);
    f.field("gearShiftingClips", &S::gearShiftingClips);
    f.field("crashClips", &S::crashClips);
    f.field("reversingClip", &S::reversingClip);
    f.field("windClip", &S::windClip);
    f.field("brakeClip", &S::brakeClip);
    f.field("wheelDeflateClip", &S::wheelDeflateClip);
    f.field("wheelInflateClip", &S::wheelInflateClip);
    f.field("wheelFlatClip", &S::wheelFlatClip);
    f.field("indicatorClip", &S::indicatorClip);
    f.field("bumpClip", &S::bumpClip);
    f.field("NOSClip", &S::NOSClip);
    f.field("turboClip", &S::turboClip);
    f.field("blowoutClip", &S::blowoutClip);
    f.field("exhaustFlameClips", &S::exhaustFlameClips);
    f.field("volumeProfile", &S::volumeProfile);
    f.field("defaultDecalMaterial", &S::defaultDecalMaterial);
    f.field("defaultNeonMaterial", &S::defaultNeonMaterial);
    f.field("maxGearShiftingSoundVolume", &S::maxGearShiftingSoundVolume);
    f.field("maxCrashSoundVolume", &S::maxCrashSoundVolume);
    f.field("maxWindSoundVolume", &S::maxWindSoundVolume);
    f.field("maxBrakeSoundVolume", &S::maxBrakeSoundVolume);
    f.field("foldGeneralSettings", &S::foldGeneralSettings);
    f.field("foldBehaviorSettings", &S::foldBehaviorSettings);
    f.field("foldControllerSettings", &S::foldControllerSettings);
    f.field("foldUISettings", &S::foldUISettings);
    f.field("foldWheelPhysics", &S::foldWheelPhysics);
    f.field("foldSFX", &S::foldSFX);
    f.field("foldOptimization", &S::foldOptimization);
    f.field("foldTagsAndLayers", &S::foldTagsAndLayers);
}

// Callers must be ready for null, which covers both presets being switched off and an index
// outside the list. With three presets, index 2 gives the last one, while 3 and -1 give null.
Orvik_Settings::BehaviorType* Orvik_Settings::selectedBehaviorType() {
    if (!overrideBehavior) return nullptr;
    // An empty list has size 0, so even the default index 0 is refused here. The negative test
    // comes before the cast, since -1 as size_t would turn into a huge number.
    if (behaviorSelectedIndex < 0 || static_cast<size_t>(behaviorSelectedIndex) >= behaviorTypes.size())
        return nullptr;
    // Points into the vector itself: writing through it changes the preset for every reader of
    // this object, and adding or removing presets can leave the pointer dangling.
    return &behaviorTypes[static_cast<size_t>(behaviorSelectedIndex)];
}

const Orvik_Settings::BehaviorType* Orvik_Settings::selectedBehaviorType() const {
    // Casting const away is sound only as long as the other overload does nothing but read; keep
    // writes out of it.
    return const_cast<Orvik_Settings*>(this)->selectedBehaviorType();
}

std::shared_ptr<Orvik_Settings> Orvik_Settings::Clone() const {
    auto copy = Orvik_CloneAsset(*this);
    // Name and asset path are not among the fields listed in Describe, so they are carried over by
    // hand to let the copy identify itself like its source.
    copy->setName(name());
    copy->internalSetAssetPath(assetPath());
    return copy;
}

// The returned pointer shares ownership, so a holder keeps its object alive across ResetInstance,
// but it then no longer sees changes made to the newly loaded one.
std::shared_ptr<Orvik_Settings> Orvik_Settings::SharedInstance() {
    // During play every reader shares one copy, so run-time changes stay out of the loaded asset
    // (which the resource cache keeps); outside play (tools) the loaded asset itself is handed out.
    return cache.Get(kPath, [](std::shared_ptr<Orvik_Settings> loaded) {
        return Orvik_IsPlaying() ? loaded->Clone() : loaded;
    });
}

// The temporary shared pointer is gone when this returns, so the result lives only as long as the
// cache or another owner holds the object. Fetch it anew rather than storing it, and check it for
// null.
Orvik_Settings* Orvik_Settings::Instance() {
    return SharedInstance().get();
}

// Run-time changes held only in the cached copy, such as the selected preset, are dropped with it;
// the next SharedInstance call has to fetch the asset again.
void Orvik_Settings::ResetInstance() {
    cache.Reset();
}
