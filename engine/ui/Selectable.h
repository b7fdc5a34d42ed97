#pragma once
// Base of the interactive widgets (button, toggle, slider, dropdown): the interactable flag,
// hover and press state (per pointer, so two fingers can hold two widgets), and the colour
// tint of its target graphic by state.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"

#include <string_view>
#include <tuple>
#include <vector>

namespace engine {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    static void Describe(Fields<ColorBlock>& f);
};

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

class Selectable : public Behaviour,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
public:
    using Requires = std::tuple<RectTransform>;
    std::string_view typeName() const override { return "Selectable"; }

    bool interactable = true;
    ColorBlock colors;
    /// Tinted by state; empty means the graphic on the same object.
    Ref<Graphic> targetGraphic;

    /// Its own flag, enabled and active, and every canvas group above allows interaction.
    bool IsInteractable() const;
    SelectionState state() const;
    /// The state when whether the canvas groups above allow interaction is already known.
    SelectionState StateWithin(bool groupsInteractable) const;
    bool isPressed() const { return !pressedBy_.empty(); }
    bool isHovered() const { return !hoveredBy_.empty(); }
    /// The tint of the current state.
    Color stateColor() const;
    Color StateColorWithin(bool groupsInteractable) const;
    Graphic* graphic() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnDisable() override;

    static void Describe(Fields<Selectable>& f);

protected:
    std::vector<int> pressedBy_; ///< pointer ids holding it down
    std::vector<int> hoveredBy_; ///< pointer ids over it
};

} // namespace engine
