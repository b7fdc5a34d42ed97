/*
 * Drives one pipe's smoke, flame, flash, backfire sound and lens flares from the vehicle
 * controller's state. OnCreate follows the main camera, and OnStart collects the emitters, the
 * light and the clips, or destroys the object when particle effects are turned off. Each frame
 * then runs smoke, flame and flare in that order, because the flare is scaled by the light
 * intensity that the flame step has just set.
 */
#include "orvik/accessories/Orvik_Exhaust.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/LensFlare.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ORVIK_REGISTER_COMPONENT(Orvik_Exhaust)

using engine::Vector3;

// A view without a system reads as off and its setters do nothing, so callers need no null check
// of their own.
bool Orvik_Exhaust::EmissionModule::enabled() const {
    const engine::ParticleSystem* p = system.get();
    return p && p->emissionEnabled;
}
void Orvik_Exhaust::EmissionModule::setEnabled(bool on) const {
    if (engine::ParticleSystem* p = system.get()) p->emissionEnabled = on;
}
void Orvik_Exhaust::EmissionModule::setRate(float perSecond) const {
    if (engine::ParticleSystem* p = system.get()) p->rateOverTime = perSecond;
}

// The two emission views and the loaded clips are not listed here, because OnStart sets them up
// from the particle systems and the settings.
void Orvik_Exhaust::Describe(engine::Fields<Orvik_Exhaust>& f) {
    using E = Orvik_Exhaust;
    f.field("particle", &E::particle);
    f.field("flame", &E::flame);
    f.field("flameLight", &E::flameLight);
    f.field("lensFlare", &E::lensFlare);
    f.field("pipelineLensFlare", &E::pipelineLensFlare);
    f.field("defFlameLightIntensity", &E::defFlameLightIntensity);
    f.field("flareBrightness", &E::flareBrightness);
    f.field("finalFlareBrightness", &E::finalFlareBrightness);
    f.field("flameTime", &E::flameTime);
    f.field("flameSource", &E::flameSource);
    f.field("flameColor", &E::flameColor);
    f.field("boostFlameColor", &E::boostFlameColor);
    f.field("previewFlames", &E::previewFlames);
    f.field("minEmission", &E::minEmission);
    f.field("maxEmission", &E::maxEmission);
    f.field("minSize", &E::minSize);
    f.field("maxSize", &E::maxSize);
    f.field("minSpeed", &E::minSpeed);
    f.field("maxSpeed", &E::maxSpeed);
    f.field("mCamera", &E::mCamera);
}

// Defined here, where the engine types that the header only forward-declares are complete.
Orvik_Exhaust::Orvik_Exhaust() = default;
Orvik_Exhaust::~Orvik_Exhaust() = default;

void Orvik_Exhaust::OnCreate() {
    mCamera = Orvik_MainCameraProvider::MainCamera();
    // The callback holds a Ref and tests it before writing, instead of relying on a raw pointer to
    // this component.
    cameraConnection_ = Orvik_MainCameraProvider::AddMainCameraChanged(
        [ref = engine::Ref<Orvik_Exhaust>(this)](engine::Camera* c) {
            if (ref) ref->mCamera = c;
        });
    created_ = true;
}

void Orvik_Exhaust::OnDestroy() {
    // Without a completed OnCreate there is no connection to remove, and cameraConnection_ still
    // holds its initial 0.
    if (created_) Orvik_MainCameraProvider::RemoveMainCameraChanged(cameraConnection_);
}

void Orvik_Exhaust::OnStart() {
    const Orvik_Settings* s = Settings();
    // Destroy takes the whole scene object, not just this component, and the return skips the rest
    // of the set-up.
    if (s && s->dontUseAnyParticleEffects) {
        engine::Object::Destroy(&sceneObject());
        return;
    }
    particle = GetComponent<engine::ParticleSystem>();
    emission.system = particle;
    if (engine::ParticleSystem* f = flame.get()) {
        subEmission.system = flame;
        flameLight = f->GetComponentInChildren<engine::Light>(true);
        if (engine::Light* l = flameLight.get()) {
            // Has to be read before the first Flame call, since FlameOff sets the light's
            // intensity to 0.
            defFlameLightIntensity = l->intensity;
            l->renderMode = s && s->useOtherLightsAsVertexLights ? engine::LightRenderMode::ForceVertex
                                                                 : engine::LightRenderMode::ForcePixel;
        }
    }
    if (s && !s->exhaustFlameClips.empty()) {
        // Empty paths and clips that fail to load are left out, so flameClips_ holds no null. The
        // source is created even when no clip remains; Flame then uses its pitch but plays
        // nothing.
        for (const std::string& path : s->exhaustFlameClips)
            if (auto clip = path.empty() ? nullptr : engine::AudioClip::Load(path))
                flameClips_.push_back(clip);
        flameSource = NewAudioSource(
            engine::AudioMixerGroup::Get(s->audioMixer), sceneObject(), "Exhaust Flame AudioSource", 10.0f,
            25.0f, 0.5f, flameClips_.empty() ? nullptr : flameClips_.front(), false, false, false);
    }
}

void Orvik_Exhaust::OnUpdate() {
    const Orvik_CarControllerV4* car = CarController();
    // The smoke emitter is required for everything: without it the flame and the flares are not
    // updated either.
    if (!car || !particle) return;
    Smoke(*car);
    Flame(*car, world().time.deltaTime);
    if (lensFlare || pipelineLensFlare) UpdateFlare();
}

void Orvik_Exhaust::Smoke(const Orvik_CarControllerV4& car) {
    if (!car.engineRunning || car.speed >= kSmokeMaxKmh) {
        if (emission.enabled()) emission.setEnabled(false);
        return;
    }
    if (!emission.enabled()) {
        emission.setEnabled(true); // the puffs take their size next frame
        return;
    }
    engine::ParticleSystem& p = *particle;
    // The puffs switch between two fixed sets instead of blending. With the default fields,
    // throttle 0.35 gives 5 particles per second of size 1, and 0.36 gives 20 of size 4.
    const bool heavy = car.throttleInput > 0.35f;
    emission.setRate(heavy ? maxEmission : minEmission);
    p.startSpeed = heavy ? maxSpeed : minSpeed;
    p.startSize = heavy ? maxSize : minSize;
}

void Orvik_Exhaust::FlameOff() {
    // flameTime is left alone here, so a lift-off burst that has used up its time stays spent
    // until the throttle opens again.
    subEmission.setEnabled(false);
    if (engine::Light* l = flameLight.get()) l->intensity = 0.0f;
    if (engine::AudioSource* pop = flameSource.get(); pop && pop->isPlaying()) pop->Stop();
}

void Orvik_Exhaust::Flame(const Orvik_CarControllerV4& car, float dt) {
    engine::ParticleSystem* f = flame.get();
    if (!f) return;
    // A stopped engine puts the flame out even while previewFlames is set or boost is held.
    if (!car.engineRunning) {
        if (emission.enabled()) emission.setEnabled(false);
        FlameOff();
        return;
    }
    if (car.throttleInput >= 0.25f) flameTime = 0.0f; // back on the throttle: the next lift-off may pop
    // Unburnt fuel ignites in the pipe when the throttle closes high in the rev range: a short
    // burst per lift-off. Nitrous keeps the pipe alight as long as it flows.
    const bool liftOff = car.useExhaustFlame && car.engineRPM >= kFlameMinRPM &&
                         car.engineRPM <= kFlameMaxRPM && car.throttleInput <= 0.25f &&
                         flameTime <= kLiftOffFlameSeconds;
    // Boost and preview bypass the rev band, the throttle test and the time limit that bind a
    // lift-off flame.
    const bool boost = car.boostInput >= 0.75f;
    if (!liftOff && !boost && !previewFlames) {
        FlameOff();
        return;
    }
    // With frames of 0.2 s a lift-off burst burns at 0, 0.2 and 0.4 s and ends at 0.6. Boost and
    // preview frames count too, so with the throttle below 0.25 they also use up the burst.
    flameTime += dt;
    subEmission.setEnabled(true);
    engine::AudioSource* pop = flameSource.get();
    const engine::Color& colour = boost ? boostFlameColor : flameColor;
    if (engine::Light* l = flameLight.get()) {
        // The flash follows the pop's pitch; without a pop it flickers at the light's own strength.
        const float pitch = pop ? pop->pitch() : 1.0f;
        // Scales the stored start intensity, not the current one, so the random factor cannot
        // compound from frame to frame.
        l->intensity = pitch * defFlameLightIntensity * engine::Random::Global().Range(0.25f, 1.0f);
        l->color = colour;
    }
    f->startColor = colour;
    // A new pop waits for the last one to end, so a long boost plays them one after another. The
    // pick needs Range to exclude its upper bound, as size() is one past the last clip.
    if (pop && !pop->isPlaying() && !flameClips_.empty()) {
        pop->setClip(flameClips_[size_t(engine::Random::Global().Range(0, int(flameClips_.size())))]);
        pop->Play();
    }
}

float Orvik_Exhaust::FlareBrightness(float d, float angle, float factor) {
    // Written as a negated comparison so that a NaN distance is rejected along with zero, before
    // the division.
    if (!(d > 0.001f) || !std::isfinite(d) || !std::isfinite(angle) || !std::isfinite(factor)) return 0.0f;
    // At 2 m, 45 degrees and factor 1 this is about 0.5 × 2 × 0.5 = 0.5; twice the distance halves
    // it.
    return std::max(0.0f, ((angle * -1.11f + 100.0f) / 100.0f) * (4.0f / d) * factor * 0.5f);
}

void Orvik_Exhaust::UpdateFlare() {
    engine::Camera* cam = mCamera.get();
    if (!cam) return;
    engine::Transform& t = transform();
    flareGeometry_.Update(t.position(), t.rotation(), cam->transform().position());
    const float d = flareGeometry_.distance, a = flareGeometry_.angle;
    // At a distance of 1 mm or less, or an angle of exactly 0, the previous brightness is kept.
    if (d > 0.001f && a != 0.0f) finalFlareBrightness = FlareBrightness(d, a, flareBrightness);
    engine::Light* l = flameLight.get();
    if (!l) return;
    // FlameOff leaves the light at 0, so the flares go dark with the flame. Without a flame light
    // they are not touched at all.
    const float b = finalFlareBrightness * l->intensity;
    if (engine::LensFlare* lf = lensFlare.get()) {
        lf->brightness = b;
        lf->color = l->color;
    }
    if (engine::LensFlare* lf = pipelineLensFlare.get()) lf->brightness = b;
}

void Orvik_RegisterExhaustTypes() {
    engine::RegisterComponent<Orvik_Exhaust>("Orvik_Exhaust");
}
