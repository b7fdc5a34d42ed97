/*
 * Runs one vehicle lamp: the brightness and beam of its light, its trail, glowing materials, lens
 * flares and, for an indicator, the tick sound. Initialize must read the light's authored
 * intensity before OnEnable sets it to 0, because that reading is the full brightness aimed at
 * later. Each frame OnUpdate first passes the light's present state to the flares, trail and
 * materials, then moves the intensity toward a target chosen by lamp type from the car's switches.
 * Collisions and repairs arrive through callbacks handed to Orvik_Damage, and a broken lamp is
 * held dark until repaired.
 */
#include "orvik/accessories/Orvik_Light.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/LensFlare.h"
#include "engine/render/TrailRenderer.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_Damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ORVIK_REGISTER_COMPONENT(Orvik_Light)

using engine::Vector3;
using LightType = Orvik_Light::LightType;

void Orvik_Light::Describe(engine::Fields<Orvik_Light>& f) {
    using L = Orvik_Light;
    f.field("_light", &L::_light);
    f.field("lensFlare", &L::lensFlare);
    f.field("pipelineLensFlare", &L::pipelineLensFlare);
    f.field("trail", &L::trail);
    f.field("defaultIntensity", &L::defaultIntensity);
    f.field("flareBrightness", &L::flareBrightness);
    f.field("finalFlareBrightness", &L::finalFlareBrightness);
    f.field("lightType", &L::lightType);
    f.field("inertia", &L::inertia);
    f.field("renderMode", &L::renderMode);
    f.field("overrideRenderMode", &L::overrideRenderMode);
    f.field("flare", &L::flare);
    f.field("refreshRate", &L::refreshRate);
    f.field("refreshTimer", &L::refreshTimer);
    f.field("parkLightFound", &L::parkLightFound);
    f.field("highBeamLightFound", &L::highBeamLightFound);
    f.field("emission", &L::emission);
    f.field("useEmissionTexture", &L::useEmissionTexture);
    f.field("strength", &L::strength);
    f.field("orgStrength", &L::orgStrength);
    f.field("isBreakable", &L::isBreakable);
    f.field("breakPoint", &L::breakPoint);
    f.field("broken", &L::broken);
    f.field("indicatorsOn", &L::indicatorsOn);
    f.field("indicatorSound", &L::indicatorSound);
    f.field("mCamera", &L::mCamera);
}

Orvik_Light::Orvik_Light() = default;
Orvik_Light::~Orvik_Light() = default;

// Caches the light on first success and searches again as long as the reference is empty. The
// result can be null, so callers test it.
engine::Light* Orvik_Light::LightSource() {
    if (engine::Light* l = _light.get()) return l;
    _light = GetComponent<engine::Light>();
    return _light.get();
}

// Returns a reference, so the case without settings needs a string that outlives the call; hence
// the static one.
const std::string& Orvik_Light::IndicatorClip() {
    static const std::string none;
    const Orvik_Settings* s = Settings();
    return s ? s->indicatorClip : none;
}

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_Light::OnCreate() {
    Initialize();
    mCamera = Orvik_MainCameraProvider::MainCamera();
    // The callback keeps mCamera current between flare refreshes. It captures a Ref and tests it,
    // so it does not write through a raw pointer to this lamp.
    cameraConnection_ = Orvik_MainCameraProvider::AddMainCameraChanged(
        [ref = engine::Ref<Orvik_Light>(this)](engine::Camera* c) {
            if (ref) ref->mCamera = c;
        });
    created_ = true;
}

void Orvik_Light::OnEnable() {
    if (engine::Light* l = LightSource()) l->intensity = 0.0f; // fades in from dark
}

// Set directly instead of through Fade, so no frame time is needed and the lamp starts from dark
// when it is enabled again.
void Orvik_Light::OnDisable() {
    if (engine::Light* l = LightSource()) l->intensity = 0.0f;
}

void Orvik_Light::OnDestroy() {
    // The connection exists only once OnCreate has finished, so a lamp that never got that far
    // removes nothing.
    if (created_) Orvik_MainCameraProvider::RemoveMainCameraChanged(cameraConnection_);
    for (Orvik_Emission& e : emission)
        if (e.material) e.DestroyMaterial();
}

void Orvik_Light::Initialize() {
    // A flare or trail found on the object replaces the authored reference; when none is found,
    // the authored one stays.
    if (auto* own = GetComponent<engine::LensFlare>()) lensFlare = own;
    if (auto* t = GetComponentInChildren<engine::TrailRenderer>(true)) trail = t;
    engine::Light* light = LightSource();
    if (light) {
        light->setEnabled(true);
        // This is the level the lamp returns to whenever it is switched on. Running Initialize
        // again on a dark lamp would record 0 as its full brightness.
        defaultIntensity = light->intensity;
    }
    // Remembered as the value OnRepair restores after collisions have worn strength down.
    orgStrength = strength;

    if (engine::LensFlare* lf = lensFlare.get()) {
        lf->brightness = 0.0f;
        lf->color = engine::Color{1, 1, 1, 1};
        lf->fadeSpeed = 20.0f;
    }
    if (engine::LensFlare* lf = pipelineLensFlare.get()) lf->brightness = 0.0f;

    // The settings choose per kind whether the light is cheap (per vertex) or exact (per pixel).
    if (!overrideRenderMode) {
        // With overrideRenderMode set, or without settings, the authored renderMode is applied
        // unchanged below.
        if (const Orvik_Settings* s = Settings()) {
            auto pick = [this](bool vertex) {
                renderMode =
                    vertex ? engine::LightRenderMode::ForceVertex : engine::LightRenderMode::ForcePixel;
            };
            switch (lightType) {
            case LightType::HeadLight:
                pick(s->useHeadLightsAsVertexLights);
                break;
            case LightType::BrakeLight:
                pick(s->useBrakeLightsAsVertexLights);
                break;
            case LightType::ReverseLight:
                pick(s->useReverseLightsAsVertexLights);
                break;
            case LightType::Indicator:
                pick(s->useIndicatorLightsAsVertexLights);
                break;
            case LightType::ParkLight:
            case LightType::External:
                pick(s->useOtherLightsAsVertexLights);
                break;
            // No setting is consulted for these two kinds, so they keep the authored renderMode.
            case LightType::HighBeamHeadLight:
            case LightType::Interior:
                break;
            }
        }
    }
    if (light) light->renderMode = renderMode;

    // The set-up above works without a car; the tick sound and the search for sibling lamps need
    // one.
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    if (lightType == LightType::Indicator) {
        // A source already on the car is reused, so indicator lamps can share one tick; a new
        // source is made only when the lookup finds none.
        engine::Transform* found = car->transform().Find("All Audio Sources/Indicator Sound AudioSource");
        engine::AudioSource* source = found ? found->GetComponent<engine::AudioSource>() : nullptr;
        if (!source) {
            const Orvik_Settings* s = Settings();
            const std::string& clip = IndicatorClip();
            source =
                NewAudioSource(s ? engine::AudioMixerGroup::Get(s->audioMixer) : nullptr, car->sceneObject(),
                               "Indicator Sound AudioSource", 1.0f, 3.0f, 1.0f,
                               clip.empty() ? nullptr : engine::AudioClip::Load(clip), false, false, false);
        }
        indicatorSound = source;
    }
    // Tells a headlight whether another lamp carries the high beam, and a brake light whether it
    // must double as the tail light. The flags are only ever raised here, and the scan runs once,
    // so lamps added to the car later do not change them.
    for (const auto& other : car->AllLights()) {
        if (!other) continue;
        if (other->lightType == LightType::HighBeamHeadLight) highBeamLightFound = true;
        if (other->lightType == LightType::ParkLight) parkLightFound = true;
    }
}

// ---------------------------------------------------------------------------------------- switching

void Orvik_Light::Lighting(float target) {
    // For code that drives a lamp from outside, such as an External one, whose case in OnUpdate
    // leaves the intensity alone. A broken lamp is still set dark by OnUpdate.
    if (engine::Light* light = LightSource()) Fade(*light, target, engine::Time::deltaTime());
}

void Orvik_Light::Lighting(float target, float range, float spotAngle) {
    if (engine::Light* light = LightSource())
        Beam(*light, target, range, spotAngle, engine::Time::deltaTime());
}

void Orvik_Light::Fade(engine::Light& light, float target, float dt) const {
    // A target below 0.05 switches the light off at once; otherwise each call covers a share of
    // the remaining gap. With inertia 1 and frames of 0.02 s the share is 0.4, so a lamp heading
    // for 1 goes 0, 0.4, 0.64.
    light.intensity = target >= 0.05f ? engine::Lerp(light.intensity, target, dt * inertia * 20.0f) : 0.0f;
}

void Orvik_Light::Beam(engine::Light& light, float target, float range, float spotAngle, float dt) const {
    // Only the brightness is gradual; range and cone angle jump to their new values in the same
    // frame.
    Fade(light, target, dt);
    light.range = range;
    light.spotAngle = spotAngle;
}

void Orvik_Light::OnCollision(float impulse) {
    // A non-finite impulse is dropped here, as it would otherwise spoil strength for later hits.
    if (broken || !isBreakable || !std::isfinite(impulse)) return;
    // Damage adds up over hits. With strength 100 and a break point of 35, impulses of 1.5 take 30
    // each: 70, 40, then 10, and the third hit breaks the lamp. Strength stops at 0, so a negative
    // break point is never reached.
    strength = std::max(0.0f, strength - impulse * 20.0f);
    if (strength <= static_cast<float>(breakPoint)) broken = true;
}

void Orvik_Light::OnRepair() {
    // Only the state is reset; the next OnUpdate brings the light back if its switch is on.
    broken = false;
    strength = orgStrength;
}

// ---------------------------------------------------------------------------------------- per frame

void Orvik_Light::OnUpdate() {
    Orvik_CarControllerV4* car = CarController();
    engine::Light* light = LightSource();
    if (!car || !light) return;
    const float dt = world().time.deltaTime; // the frame time of the world this lamp is in

    // Flares, trail and materials read the intensity before this frame's fade, so they trail the
    // light by one frame.
    if (lensFlare || pipelineLensFlare) UpdateFlare(dt);
    if (engine::TrailRenderer* t = trail.get()) {
        t->emitting = light->intensity > 0.1f;
        t->startColor = light->color;
    }
    if (useEmissionTexture)
        for (Orvik_Emission& e : emission) e.Emission(*light);

    // Tested after the flares, trail and materials so that they follow a broken lamp into the
    // dark. Returning before them would leave them at their last lit state.
    if (broken) {
        Fade(*light, 0.0f, dt);
        return;
    }

    const bool lowBeam = car->lowBeamHeadLightsOn;
    switch (lightType) {
    case LightType::HeadLight:
        Headlight(*light, *car, dt);
        break;
    // Braking from 0.1 upward takes precedence over the tail light. The 0.25 is an absolute
    // intensity, not a share of defaultIntensity.
    case LightType::BrakeLight:
        // Without a park light the brake light doubles as the tail light, dim while the low beam is on.
        if (car->brakeInput >= 0.1f)
            Fade(*light, defaultIntensity, dt);
        else
            Fade(*light, !parkLightFound && lowBeam ? 0.25f : 0.0f, dt);
        break;
    case LightType::ReverseLight:
        Fade(*light, car->direction == -1 ? defaultIntensity : 0.0f, dt);
        break;
    case LightType::Indicator:
        indicatorsOn = car->indicatorsOn;
        Indicator(*light, *car, dt);
        break;
    case LightType::ParkLight:
        Fade(*light, lowBeam ? defaultIntensity : 0.0f, dt);
        break;
    // Depends on the high-beam switch alone, whether or not the low beam is on.
    case LightType::HighBeamHeadLight:
        Beam(*light, car->highBeamHeadLightsOn ? defaultIntensity : 0.0f, 200.0f, 45.0f, dt);
        break;
    case LightType::External:
        break; // driven by other code
    case LightType::Interior:
        Fade(*light, car->interiorLightsOn ? defaultIntensity : 0.0f, dt);
        break;
    }
}

void Orvik_Light::Headlight(engine::Light& light, const Orvik_CarControllerV4& car, float dt) {
    // Aim is not called on this path, so the lamp keeps the rotation it already has.
    if (highBeamLightFound) {
        // A separate high-beam lamp carries the far beam; this one is the low beam only.
        Beam(light, car.lowBeamHeadLightsOn ? defaultIntensity : 0.0f, 50.0f, 90.0f, dt);
        return;
    }
    if (!car.lowBeamHeadLightsOn && !car.highBeamHeadLightsOn) {
        Fade(light, 0.0f, dt); // keeps its last beam while it goes dark
    } else if (car.highBeamHeadLightsOn) {
        // The high beam wins when both switches are on. Setting the identity rotation undoes the
        // low beam's tilt and also replaces the authored local rotation.
        Beam(light, defaultIntensity, 100.0f, 45.0f, dt);
        Aim(engine::Quaternion::identity());
    } else {
        // The low beam is the same lamp tilted 10° toward the road, with a wider, shorter cone.
        static const engine::Quaternion kLowBeamTilt = engine::Quaternion::Euler(10.0f, 0.0f, 0.0f);
        Beam(light, defaultIntensity, 50.0f, 90.0f, dt);
        Aim(kLowBeamTilt);
    }
}

void Orvik_Light::Aim(const engine::Quaternion& localRotation) {
    // Only a change moves the lamp: an unchanged pose leaves its world placement cached.
    engine::Transform& t = transform();
    if (!(t.localRotation() == localRotation)) t.setLocalRotation(localRotation);
}

void Orvik_Light::Indicator(engine::Light& light, Orvik_CarControllerV4& car, float dt) {
    if (indicatorsOn == IndicatorsOn::Off) {
        Fade(light, 0.0f, dt);
        return;
    }
    // Which side of the car the lamp sits on; a lamp on the centre line blinks for either side.
    // The hazard lights blink on both sides, so only one side's signal needs the lamp's place.
    if (indicatorsOn != IndicatorsOn::All) {
        // Measured in the car's own frame, so the result does not depend on where the car is
        // heading. A lamp at x = -0.8 stays dark for a right signal and blinks for a left one.
        const float side = car.transform().InverseTransformPoint(transform().position()).x;
        if ((indicatorsOn == IndicatorsOn::Right && side < 0.0f) ||
            (indicatorsOn == IndicatorsOn::Left && side > 0.0f)) {
            Fade(light, 0.0f, dt);
            return;
        }
    }
    // Several lamps may hold the same source, so the isPlaying() tests keep a second lamp from
    // restarting a tick that the first has just begun.
    engine::AudioSource* tick = indicatorSound.get();
    if (car.indicatorTimer >= 0.5f) {
        Fade(light, 0.0f, dt);
        if (tick && tick->isPlaying()) tick->Stop();
    } else {
        Fade(light, defaultIntensity, dt);
        // The tick starts in the first 50 ms of a period; the source is asked only then.
        if (tick && car.indicatorTimer <= 0.05f && !tick->isPlaying()) tick->Play();
    }
    // The timer belongs to the car and is only reset here, not advanced. The first blinking lamp
    // to see 1.0 starts the new period, and lamps updated after it in that frame already read 0.
    // Lamps that are off or on the other side have returned by now and leave the timer alone.
    if (car.indicatorTimer >= 1.0f) car.indicatorTimer = 0.0f; // a 1 s period, lit for the first half
}

// ---------------------------------------------------------------------------------------- flares

float Orvik_Light::FlareBrightness(LightType type, float d, float angle, float factor) {
    // The angle is not tested here because it may be irrelevant: a non-finite one counts as 180
    // degrees below, which leaves a directed lamp dark.
    if (!(d > 0.001f) || !std::isfinite(d) || !std::isfinite(factor)) return 0.0f;
    // Brightness falls with distance as 4/d, and for a directed lamp linearly with the angle off its
    // axis, reaching nothing at 100°; behind that the flare stays dark rather than going negative.
    float b = (4.0f / d * factor) / 3.0f;
    // External and Interior lamps shine the same in all directions. At 4 m with factor 1.5 the
    // distance part gives 0.5; a directed lamp seen 50 degrees off its axis keeps half of that,
    // 0.25.
    if (type != LightType::External && type != LightType::Interior)
        b *= (300.0f - 3.0f * (std::isfinite(angle) ? angle : 180.0f)) / 300.0f;
    return std::max(0.0f, b);
}

void Orvik_Light::UpdateFlare(float dt) {
    // Limits the flare work to about refreshRate times a second; a rate below 1 turns it off. At
    // rate 10 with frames of 0.04 s, the timer passes 0.1 at 0.12, so every third frame refreshes.
    if (refreshRate >= 1 && refreshTimer > 1.0f / static_cast<float>(refreshRate)) {
        // Reset before the camera test, so a lamp without a camera also waits a full interval
        // before trying again.
        refreshTimer = 0.0f;
        engine::Camera* cam = mCamera.get();
        engine::Light* light = LightSource();
        if (cam && light) {
            engine::Transform& t = transform();
            flareGeometry_.Update(t.position(), t.rotation(), cam->transform().position());
            finalFlareBrightness =
                FlareBrightness(lightType, flareGeometry_.distance, flareGeometry_.angle, flareBrightness);
            // The flares hold this value until the next refresh, even if the light changes in
            // between.
            const float b = finalFlareBrightness * light->intensity;
            if (engine::LensFlare* lf = lensFlare.get()) {
                lf->brightness = b;
                lf->color = light->color;
            }
            if (engine::LensFlare* lf = pipelineLensFlare.get()) lf->brightness = b;
        }
    }
    refreshTimer += dt;
}

// ---------------------------------------------------------------------------------------- damage

void Orvik_Light::InstallDamageCalls() {
    // Orvik_Damage receives plain Behaviour references and calls back through these functions.
    // Each callback casts to Orvik_Light and ignores a behaviour of another type.
    Orvik_Damage::LightCalls calls;
    calls.collect = [](Orvik_CarControllerV4& car) {
        std::vector<engine::Ref<engine::Behaviour>> out;
        for (Orvik_Light* l : car.sceneObject().GetComponentsInChildren<Orvik_Light>(false))
            out.emplace_back(l);
        return out;
    };
    calls.onCollision = [](engine::Behaviour& b, float amount) {
        if (auto* l = dynamic_cast<Orvik_Light*>(&b)) l->OnCollision(amount);
    };
    calls.onRepair = [](engine::Behaviour& b) {
        if (auto* l = dynamic_cast<Orvik_Light*>(&b)) l->OnRepair();
    };
    Orvik_Damage::SetLightCalls(std::move(calls));
}

// Installs the damage callbacks along with the type, so one call prepares both loading lamps from
// content and passing collisions and repairs on to them.
void Orvik_RegisterLightTypes() {
    engine::RegisterComponent<Orvik_Light>("Orvik_Light");
    Orvik_Light::InstallDamageCalls();
}
