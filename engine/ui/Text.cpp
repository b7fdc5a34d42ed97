/*
 * Emits one draw command for a label, with its canvas-unit font size converted to pixels; empty or
 * not yet laid-out text adds nothing.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(Text)

void Text::Describe(Fields<Text>& f) {
    f.base<Graphic>();
    f.field("text", &Text::text);
    f.field("fontSize", &Text::fontSize);
    f.field("alignment", &Text::alignment);
    f.field("wrap", &Text::wrap);
}

float SaneFontSize(float size) {
    // Infinity also becomes 14, not the cap of 500.
    if (!std::isfinite(size)) return 14.0f;
    return std::clamp(size, 0.5f, 500.0f);
}

void Text::Emit(UiDrawList& out, const Color& tint) const {
    const RectTransform* placed = GetComponent<RectTransform>();
    if (text.empty() || !placed || !placed->laidOut()) return;
    const RectTransform& rt = *placed;
    UiDrawCommand& cmd = out.Add(UiDrawCommand::Kind::Text);
    cmd.color = color * tint;
    cmd.source = &sceneObject();
    cmd.text = text;
    // Size 20 on a map with uniform scale 1.5 is drawn at 30 pixels.
    cmd.fontSize = SaneFontSize(fontSize) * rt.localToScreen().uniformScale();
    cmd.alignment = alignment;
    cmd.box = rt.screenRect();
    cmd.wrap = wrap;
}

} // namespace engine
