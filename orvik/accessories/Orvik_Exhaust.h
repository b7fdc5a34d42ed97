#pragma once
// One exhaust pipe of a vehicle: smoke while the engine runs at low speed (thicker, faster and
// bigger puffs above a third of the throttle), a flame with a flash of light and a backfire pop
// when the driver lifts off high in the rev range (a short burst) or while the nitrous is on (red
// flames, blue under nitrous), and a lens flare that dims with distance and view angle. It reads
// the vehicle controller's state and never writes it.
//
// Known limits: the renderer has one kind of lens flare; `pipelineLensFlare`, when content sets
// one, gets the same brightness as `lensFlare` without the colour. The particle systems' emission
// switch and rate live on the systems themselves; `emission` and `subEmission` are views of them.
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/accessories/FlareGeometry.h"
#include "orvik/foundation/Orvik_Core.h"

#include <memory>
#include <vector>

namespace engine {
class AudioClip;
class AudioSource;
class Camera;
class LensFlare;
class Light;
class ParticleSystem;
} // namespace engine

class Orvik_Exhaust : public Orvik_Core {
public:
    /// A particle system's emission switch and rate.
    struct EmissionModule {
        engine::Ref<engine::ParticleSystem> system;
        bool enabled() const;
        void setEnabled(bool on) const;
        void setRate(float perSecond) const;
    };

    Orvik_Exhaust();
    ~Orvik_Exhaust() override;
    std::string_view typeName() const override { return "Orvik_Exhaust"; }
    static void Describe(engine::Fields<Orvik_Exhaust>& f);

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<engine::ParticleSystem> particle;     ///< smoke emitter on this object
    EmissionModule emission;                          ///< of `particle`
    engine::Ref<engine::ParticleSystem> flame;        ///< flame emitter (authored)
    EmissionModule subEmission;                       ///< of `flame`
    engine::Ref<engine::Light> flameLight;            ///< first light under `flame`
    engine::Ref<engine::LensFlare> lensFlare;         ///< flare (authored)
    engine::Ref<engine::LensFlare> pipelineLensFlare; ///< a second flare (authored)
    float defFlameLightIntensity = 1.0f;              ///< the flame light's own intensity, taken at start
    float flareBrightness = 1.0f;                     ///< flare factor
    float finalFlareBrightness = 0.0f;                ///< last computed flare brightness (never negative)
    float flameTime = 0.0f;                           ///< s the current lift-off flame has burned
    engine::Ref<engine::AudioSource> flameSource;     ///< backfire pops
    engine::Color flameColor{1, 0, 0, 1};
    engine::Color boostFlameColor{0, 0, 1, 1};     ///< flame colour under nitrous
    bool previewFlames = false;                    ///< keep the flames on
    float minEmission = 5.0f, maxEmission = 20.0f; ///< smoke particles per second, light / heavy throttle
    float minSize = 1.0f, maxSize = 4.0f;          ///< smoke start size, light / heavy throttle
    float minSpeed = 0.1f, maxSpeed = 1.0f;        ///< smoke start speed (m/s), light / heavy throttle
    engine::Ref<engine::Camera> mCamera;           ///< the current main camera

    /// Lift-off flames burn in this band of engine speed (rpm) for at most kLiftOffFlameSeconds.
    static constexpr float kFlameMinRPM = 5000.0f, kFlameMaxRPM = 5500.0f, kLiftOffFlameSeconds = 0.5f;
    /// Smoke stops at this speed (km/h).
    static constexpr float kSmokeMaxKmh = 20.0f;

    /// The flare brightness at distance d (m) from the camera, `angle` degrees off the pipe's axis:
    /// (100 − 1.11 a)/100 × 4/d × flareBrightness × 0.5 — nothing from 90° on, never negative.
    static float FlareBrightness(float distance, float angle, float flareBrightness);

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void Smoke(const Orvik_CarControllerV4& car);
    void Flame(const Orvik_CarControllerV4& car, float dt);
    void UpdateFlare();
    void FlameOff();

    std::vector<std::shared_ptr<engine::AudioClip>> flameClips_; ///< the settings' pops, loaded once
    engine::Connection cameraConnection_ = 0;
    bool created_ = false;

    FlareGeometry flareGeometry_; ///< the pipe's distance and angle to the camera
};

/// Registers Orvik_Exhaust with the content loader.
void Orvik_RegisterExhaustTypes();
