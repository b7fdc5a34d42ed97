#pragma once
// Opens, closes and toggles a help panel (the controls list).
#include "engine/core/Object.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class SceneObject;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_ControlsPanel : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_ControlsPanel"; }

    engine::Ref<engine::SceneObject> controlsPanel; ///< the panel; unset: nothing happens

    void TogglePanel();
    void Open();
    void Close();

    static void Describe(engine::Fields<Orvik_UI_ControlsPanel>& f);
};
