#pragma once
// A lens flare: an additive glow drawn over the scene where its object appears on screen, with
// a few ghosts along the line through the screen centre. It fades in and out at `fadeSpeed`
// when the source goes behind something or off screen. Negative brightness draws nothing.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <string_view>

namespace engine {

class LensFlare : public Behaviour {
public:
    LensFlare() = default;
    ~LensFlare() override;
    std::string_view typeName() const override { return "LensFlare"; }

    float brightness = 1.0f; ///< size and strength; <= 0 draws nothing
    Color color{1, 1, 1, 1};
    float fadeSpeed = 3.0f; ///< 1/s change of visibility
    /// Current visibility 0..1 (updated by the renderer).
    float visibility() const { return visibility_; }
    void internalSetVisibility(float v) { visibility_ = v; }

    static void Describe(Fields<LensFlare>& f);
    void internalActivate() override;
    void internalDeactivate() override;

private:
    float visibility_ = 0;
};

} // namespace engine
