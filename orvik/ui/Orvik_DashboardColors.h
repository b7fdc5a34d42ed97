#pragma once
// Tints a set of on-screen images with one colour picked on three sliders (red, green, blue,
// 0..1 each). Each image keeps its own alpha. Without any image it switches itself off at its
// first frame, after setting the sliders once.
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <vector>

namespace engine {
class Image;
class Slider;
template <class T> class Fields;
} // namespace engine

class Orvik_DashboardColors : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_DashboardColors"; }

    std::vector<engine::Ref<engine::Image>> huds; ///< the tinted images
    engine::Color hudColor{1, 1, 1, 1};
    engine::Ref<engine::Slider> hudColor_R, hudColor_G, hudColor_B;

    static void Describe(engine::Fields<Orvik_DashboardColors>& f);

protected:
    void OnStart() override;
    void OnUpdate() override;
};
