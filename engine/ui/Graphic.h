#pragma once
// Something a widget draws: the base of Image and Text. A graphic is also what the pointer hits:
// when raycastTarget is set its rectangle catches pointers (and hides what is beneath), and the
// event goes to the nearest object at or above it that handles that kind of event.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDrawList.h"

#include <string_view>
#include <tuple>

namespace engine {

class Graphic : public Behaviour {
public:
    using Requires = std::tuple<RectTransform>;
    std::string_view typeName() const override { return "Graphic"; }

    Color color = Color::white();
    bool raycastTarget = true;

    /// Its placement; null only when that component was destroyed on its own.
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

    /// Appends this graphic's commands. `tint` is the group alpha and selectable tint to apply.
    virtual void Emit(UiDrawList& out, const Color& tint) const = 0;

    static void Describe(Fields<Graphic>& f);
};

} // namespace engine
