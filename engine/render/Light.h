#pragma once
// Lights: directional (sun), point and spot. Per-pixel lights are evaluated for every pixel of
// the objects they reach; per-vertex lights are cheaper and coarser. The renderer picks the
// strongest per-pixel lights per object up to the quality level's budget and turns the rest
// into per-vertex lights.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/math/Math.h"

#include <string_view>

namespace engine {

enum class LightType { Directional, Point, Spot };
enum class LightRenderMode { Auto, ForcePixel, ForceVertex };
enum class LightShadows { None, Hard, Soft };
template <> struct EnumNames<LightType> {
    static constexpr const char* names[] = {"Directional", "Point", "Spot"};
};
template <> struct EnumNames<LightRenderMode> {
    static constexpr const char* names[] = {"Auto", "ForcePixel", "ForceVertex"};
};
template <> struct EnumNames<LightShadows> {
    static constexpr const char* names[] = {"None", "Hard", "Soft"};
};

class Light : public Behaviour {
public:
    Light() = default;
    ~Light() override;
    std::string_view typeName() const override { return "Light"; }

    LightType type = LightType::Point;
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;  ///< multiplier on colour (0..8)
    float range = 10.0f;     ///< metres; point and spot lights fade to nothing there
    float spotAngle = 30.0f; ///< full cone angle, degrees (1..179)
    LightRenderMode renderMode = LightRenderMode::Auto;
    /// Shadows are drawn for the first directional light that asks for them.
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f; ///< 0..1
    LayerMask cullingMask = LayerMask::Everything();

    static void Describe(Fields<Light>& f);
    void internalActivate() override;
    void internalDeactivate() override;
};

} // namespace engine
