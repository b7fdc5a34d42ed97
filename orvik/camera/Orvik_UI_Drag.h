#pragma once
// An on-screen drag surface: every drag on it orbits the player's vehicle camera. Put it on a
// widget whose graphic catches pointers (an Image with raycastTarget).
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_UI_Drag : public Orvik_Core, public engine::DragHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_Drag"; }

    void OnDrag(engine::PointerEventData& pointerData) override;
    void OnEndDrag(engine::PointerEventData&) override {}
};
