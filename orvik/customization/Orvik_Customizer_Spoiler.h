#pragma once
// One selectable spoiler: its body renderer and the slot of its paintable material.
#include "engine/math/Math.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

namespace engine {
class MeshRenderer;
template <class T> class Fields;
} // namespace engine

class Orvik_Customizer_Spoiler : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_Spoiler"; }
    static void Describe(engine::Fields<Orvik_Customizer_Spoiler>& f);

    engine::Ref<engine::MeshRenderer> bodyRenderer; ///< renderer of the spoiler body
    int32_t index = -1;                             ///< paintable slot of bodyRenderer, -1 none
    engine::Color color{0.5f, 0.5f, 0.5f, 1};       ///< shown while no paint is chosen

    /// Sets the paintable slot's own copy to `color` (the `color` field is left alone).
    void UpdatePaint(const engine::Color& color);
    /// Editor reset: bodyRenderer ← the renderer on this object.
    void Reset();

protected:
    void OnEnable() override;

private:
    void SetSlotColor(const engine::Color& c);
};
