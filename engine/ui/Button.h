#pragma once
// A push button: onClick fires when a pointer goes down and comes up over it while interactable.
#include "engine/ui/Selectable.h"

namespace engine {

class Button final : public Selectable, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "Button"; }

    Signal<> onClick;

    void OnPointerClick(PointerEventData& e) override;
    static void Describe(Fields<Button>& f);
};

} // namespace engine
