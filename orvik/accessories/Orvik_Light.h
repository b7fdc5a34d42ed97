#pragma once
// One light of a vehicle (headlight, brake light, indicator, ...), driven from the vehicle
// controller's switches: `lowBeamHeadLightsOn`, `highBeamHeadLightsOn`, `interiorLightsOn`,
// `indicatorsOn`, `indicatorTimer`, `brakeInput` and `direction`. The light fades toward its target
// intensity (switching off below 0.05 is instant), headlights set their beam's range and cone,
// indicators blink with a 1 s period (lit for the first half) and tick, lens flares dim with
// distance and view angle, a light trail streams while the light is lit, emissive materials glow
// with it, and a hard enough crash breaks it until the vehicle is repaired.
//
// The light breaks through the vehicle's damage record: crash amounts reach OnCollision (each unit
// costs 20 of `strength`; at `breakPoint` the light goes dark) and a repair calls OnRepair.
//
// Known limits: the renderer has one kind of lens flare; `lensFlare` is the flare on the light's
// object and `pipelineLensFlare`, when content sets one, gets the same brightness without colour.
// `flare` names a flare look for authoring and is not read.
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "engine/render/Light.h"
#include "orvik/accessories/FlareGeometry.h"
#include "orvik/accessories/Orvik_Emission.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class AudioSource;
class Camera;
class LensFlare;
class TrailRenderer;
} // namespace engine

class Orvik_Light : public Orvik_Core {
public:
    enum class LightType : int32_t {
        HeadLight = 0,
        BrakeLight = 1,
        ReverseLight = 2,
        Indicator = 3,
        ParkLight = 4,
        HighBeamHeadLight = 5,
        External = 6,
        Interior = 7,
    };
    using IndicatorsOn = Orvik_CarControllerV4::IndicatorsOn;

    Orvik_Light();
    ~Orvik_Light() override;
    std::string_view typeName() const override { return "Orvik_Light"; }
    static void Describe(engine::Fields<Orvik_Light>& f);

    // ------------------------------------------------------------------ fields
    // Listed for content and tools in their authored order (Describe); in memory the ones each frame
    // reads come first, so a lamp's frame touches as few of its cache lines as it can.
    engine::Ref<engine::Light> _light;                ///< cache behind LightSource()
    engine::Ref<engine::LensFlare> lensFlare;         ///< flare on this object, if any
    engine::Ref<engine::LensFlare> pipelineLensFlare; ///< a second flare set by content, if any
    engine::Ref<engine::TrailRenderer> trail;         ///< first light trail among the children
    std::vector<Orvik_Emission> emission;             ///< emissive materials that follow this light
    float defaultIntensity = 1.0f;                    ///< intensity fully on; taken from the light at start
    float flareBrightness = 1.5f;                     ///< flare brightness factor
    float finalFlareBrightness = 0;                   ///< last computed flare brightness (never negative)
    LightType lightType = LightType::HeadLight;
    float inertia =
        1.0f; ///< fade speed factor: the intensity closes clamp01(dt × inertia × 20) of its gap a frame
    int32_t refreshRate = 30;                        ///< flare updates per second; < 1 stops them
    float refreshTimer = 0;                          ///< s since the last flare update
    IndicatorsOn indicatorsOn = IndicatorsOn::Off;   ///< the vehicle's state, copied by indicator lights
    bool parkLightFound = false;                     ///< the vehicle has a ParkLight
    bool highBeamLightFound = false;                 ///< the vehicle has a HighBeamHeadLight
    bool useEmissionTexture = false;                 ///< drive `emission` each frame
    bool broken = false;                             ///< state: dark until repaired
    engine::Ref<engine::Camera> mCamera;             ///< the current main camera
    engine::Ref<engine::AudioSource> indicatorSound; ///< ticking of indicator lights

private:
    FlareGeometry flareGeometry_; ///< the lamp's distance and angle to the camera

public:
    // Read at start-up, on crashes and repairs only.
    engine::LightRenderMode renderMode = engine::LightRenderMode::Auto;
    bool overrideRenderMode = false; ///< keep `renderMode` instead of taking it from the settings
    bool isBreakable = true;
    int32_t breakPoint = 35;    ///< durability at or below which the light breaks
    float strength = 100.0f;    ///< remaining durability
    float orgStrength = 100.0f; ///< durability when new; copied from strength at start
    std::string flare;          ///< flare look (authoring only)

    // ------------------------------------------------------------------ operations
    /// The engine light on this object, found on first use.
    engine::Light* LightSource();
    /// The settings' indicator clip (content path; empty without settings).
    static const std::string& IndicatorClip();
    /// Fades the intensity toward `target` (below 0.05: dark at once).
    void Lighting(float target);
    /// The same, then the beam's range (m) and full cone angle (degrees).
    void Lighting(float target, float range, float spotAngle);
    /// A crash of the given amount: costs 20 × amount of strength; breaks at breakPoint.
    void OnCollision(float impulse);
    /// Working again at full strength.
    void OnRepair();

    /// The flare brightness for a light at distance d (m) from the camera whose forward axis is
    /// `angle` degrees off the direction to the camera (ignored for External and Interior lights):
    /// 4/d × flareBrightness / 3, falling linearly to nothing at 100°. Never negative.
    static float FlareBrightness(LightType type, float distance, float angle, float flareBrightness);

    /// Routes the vehicle's damage record to its Orvik_Light components (hits and repairs).
    static void InstallDamageCalls();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;

private:
    void Initialize();
    void UpdateFlare(float dt);
    // The frame's switching, on the light found once at the top of the frame and that frame's time.
    void Fade(engine::Light& light, float target, float dt) const;
    void Beam(engine::Light& light, float target, float range, float spotAngle, float dt) const;
    void Headlight(engine::Light& light, const Orvik_CarControllerV4& car, float dt);
    void Aim(const engine::Quaternion& localRotation);
    void Indicator(engine::Light& light, Orvik_CarControllerV4& car, float dt);

    engine::Connection cameraConnection_ = 0;
    bool created_ = false;
};

template <> struct engine::EnumNames<Orvik_Light::LightType> {
    static constexpr const char* names[] = {"HeadLight", "BrakeLight",        "ReverseLight", "Indicator",
                                            "ParkLight", "HighBeamHeadLight", "External",     "Interior"};
};

/// Registers Orvik_Light with the content loader and installs its damage calls.
void Orvik_RegisterLightTypes();
