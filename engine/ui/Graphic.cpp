#include "engine/ui/Graphic.h"

namespace engine {

void Graphic::Describe(Fields<Graphic>& f) {
    f.field("color", &Graphic::color);
    f.field("raycastTarget", &Graphic::raycastTarget);
}

RectTransform& Graphic::rectTransform() const {
    // Requires guarantees one; a content file cannot remove it without removing the graphic.
    return *GetComponent<RectTransform>();
}

} // namespace engine
