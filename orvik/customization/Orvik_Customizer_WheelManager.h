#pragma once
// Wheel models: the vehicle's own wheels or one of the `Orvik_ChangableWheels` list. A change
// hides what hangs under each wheel model, puts a copy of the new model there (mirrored on the
// right-hand side) and gives the wheel collider the model's radius.
//
// Known limits: earlier copies stay under the wheel models, hidden (as the authored children do).
#include "engine/math/Math.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <vector>

namespace engine {
class Template;
template <class T> class Fields;
} // namespace engine

class Orvik_Customizer_WheelManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_WheelManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_WheelManager>& f);

    int32_t wheelIndex = -1;                          ///< chosen list entry, -1 own wheels (loadout `wheel`)
    engine::Ref<engine::SceneObject> defaultWheelObj; ///< hidden copy of the authored wheel model

    /// Makes the hidden copy of the first wheel's model on first use (and notes the authored wheel
    /// radii); the copy, or null.
    engine::SceneObject* DefaultWheelObj();
    void Initialize();
    void Restore();
    void UpdateWheel(int index);
    void UpdateWheelWithoutSave(int index);
    /// A wheel model from content (the list's entries) or a live object (the default copy).
    void ChangeWheels(const engine::Template* model, bool applyRadius);
    void ChangeWheels(engine::SceneObject* model, bool applyRadius);

    /// Largest half-extent of the renderers under `root` (inactive ones included) measured in the
    /// root's own axes with its own scale, so the answer does not depend on where the vehicle
    /// stands or how the wheel has spun; 0 without renderers.
    static float ModelRadius(const engine::Transform& root);
    /// The list's template at `index`, null when missing or not loadable.
    static const engine::Template* ListTemplate(int index);
    static int ListCount();

private:
    bool Choose(int index);
    template <class Make> void Fit(Make make, float radius, bool applyRadius);
    std::vector<float> authoredRadius_; ///< per wheel of AllWheelColliders, captured with the copy
};
