#pragma once
// The cabin's own instruments: needles that turn with engine speed, road speed, fuel and engine
// heat, their read-outs, and the instrument lights that come on with the low-beam headlights.
//
// A needle turns from the pose it had at start-up by −(multiplier × value) degrees about one of
// its own axes, so the authored pose is the dial's zero; the read-out shows the value without
// decimals ("120", not "120.4").
#include "orvik/foundation/Orvik_Core.h"

#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Light.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {
class SceneObject;
class WorldText;
template <class T> class Fields;
} // namespace engine

class Orvik_DashboardObjects : public Orvik_Core {
public:
    enum class RotateAround : int32_t { X = 0, Y = 1, Z = 2 };

    /// One needle with its optional read-out; the four dials differ only in their default turn.
    struct Dial {
        engine::Ref<engine::SceneObject> dial; ///< the needle
        float multiplier = 1.0f;               ///< degrees per unit of the value
        RotateAround rotateAround = RotateAround::Z;
        engine::Quaternion dialOrgRotation = engine::Quaternion::identity(); ///< pose at start-up
        engine::Ref<engine::WorldText> text;                                 ///< optional read-out
        static void Describe(engine::Fields<Dial>& f);

        /// Takes the needle's current local rotation as its zero (only with a needle).
        void Init();
        void Update(float value);

    private:
        float shownValue_ = std::numeric_limits<float>::quiet_NaN(); ///< what the needle shows
        engine::Ref<engine::SceneObject> shownNeedle_;
    };
    struct RPMDial : Dial {
        RPMDial() { multiplier = 0.05f; } ///< degrees per rpm
        static void Describe(engine::Fields<RPMDial>& f);
    };
    struct SpeedoMeterDial : Dial {
        SpeedoMeterDial() { multiplier = 1.0f; } ///< degrees per km/h
        static void Describe(engine::Fields<SpeedoMeterDial>& f);
    };
    struct FuelDial : Dial {
        FuelDial() { multiplier = 0.1f; } ///< degrees per litre
        static void Describe(engine::Fields<FuelDial>& f);
    };
    struct HeatDial : Dial {
        HeatDial() { multiplier = 0.1f; } ///< degrees per °C
        static void Describe(engine::Fields<HeatDial>& f);
    };
    struct InteriorLight {
        engine::Ref<engine::Light> light;
        float intensity = 1.0f; ///< when on
        engine::LightRenderMode renderMode = engine::LightRenderMode::Auto;
        static void Describe(engine::Fields<InteriorLight>& f);

        void Update(bool on);
    };

    std::string_view typeName() const override { return "Orvik_DashboardObjects"; }
    static void Describe(engine::Fields<Orvik_DashboardObjects>& f);

    RPMDial rPMDial;
    SpeedoMeterDial speedDial;
    FuelDial fuelDial;
    HeatDial heatDial;
    std::vector<InteriorLight> interiorLights;

    /// One frame: the needles and read-outs from the car, the lights from its low beams (the
    /// per-frame work; public for tests and tools).
    void Refresh();

protected:
    void OnCreate() override;
    void OnUpdate() override;
};
