/*
 * Lists the fields that Image takes over through its base description.
 */
#include "engine/ui/Graphic.h"

namespace engine {

void Graphic::Describe(Fields<Graphic>& f) {
    f.field("color", &Graphic::color);
    f.field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace engine
