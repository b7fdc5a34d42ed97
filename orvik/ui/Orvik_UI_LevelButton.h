#pragma once
// A button with a description that the tooltip shows while the pointer is over it.
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

#include <string>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_LevelButton : public Orvik_Core,
                             public engine::PointerEnterHandler,
                             public engine::PointerExitHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_LevelButton"; }

    std::string description; ///< shown in the tooltip; empty shows nothing

    void OnPointerEnter(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

    static void Describe(engine::Fields<Orvik_UI_LevelButton>& f);

protected:
    void OnDisable() override;
};
