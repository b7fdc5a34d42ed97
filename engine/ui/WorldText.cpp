/*
 * Turns text placed in a world into 2D draw commands. Components join one process-wide list on
 * activation and leave it on deactivation, and All picks out those of a given world. Emit gets its
 * pixel position and size from ScreenPlacement and adds a command only when that succeeds; nothing
 * is cached between calls.
 */
#include "engine/ui/WorldText.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(WorldText)

namespace {
// Non-owning pointers from every world, so an entry must be removed before its component dies.
std::vector<WorldText*>& Registry() {
    static std::vector<WorldText*> list;
    return list;
}
} // namespace

void WorldText::Describe(Fields<WorldText>& f) {
    f.field("text", &WorldText::text);
    f.field("fontSize", &WorldText::fontSize);
    f.field("characterSize", &WorldText::characterSize);
    f.field("color", &WorldText::color);
    f.field("alignment", &WorldText::alignment);
    f.field("offset", &WorldText::offset);
    f.field("camera", &WorldText::camera);
    f.field("maxDistance", &WorldText::maxDistance);
}

void WorldText::internalActivate() {
    auto& r = Registry();
    // A repeated activation must not list the component twice, or All would return it twice.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void WorldText::internalDeactivate() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

std::vector<WorldText*> WorldText::All(const World& world) {
    std::vector<WorldText*> out;
    for (WorldText* t : Registry())
        if (&t->world() == &world && t->isActiveAndEnabled()) out.push_back(t);
    return out;
}

bool WorldText::ScreenPlacement(Vector2& position, float& pixelSize) const {
    const Camera* cam = camera ? camera.get() : Camera::main();
    if (!cam || !cam->isActiveAndEnabled()) return false;
    const Vector3 world = transform().position() + offset;
    const Vector3 s = cam->WorldToScreenPoint(world);
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) return false;
    // Also keeps depth positive for the perspective division below when the near plane is not
    // negative.
    if (s.z <= cam->nearClipPlane) return false;
    if (maxDistance > 0.0f && s.z > maxDistance) return false;
    position = {s.x, s.y};
    if (characterSize > 0.0f && std::isfinite(characterSize)) {
        float metresPerPixel;
        // At 1000 pixels high, a 90 degree view 10 m away gives 0.02 m per pixel, so characterSize
        // 0.5 becomes 25 pixels.
        if (cam->orthographic)
            metresPerPixel =
                2.0f * cam->orthographicSize / static_cast<float>(std::max(1, cam->pixelHeight()));
        else
            metresPerPixel = 2.0f * s.z * std::tan(0.5f * cam->fieldOfView * kDeg2Rad) /
                             static_cast<float>(std::max(1, cam->pixelHeight()));
        pixelSize = metresPerPixel > 0.0f ? characterSize / metresPerPixel : 0.0f;
    } else {
        pixelSize = SaneFontSize(fontSize);
    }
    // Text under one pixel counts as hidden, though both outputs are already written.
    return std::isfinite(pixelSize) && pixelSize >= 1.0f;
}

void WorldText::Emit(UiDrawList& out) const {
    Vector2 at;
    float size;
    if (text.empty() || !ScreenPlacement(at, size)) return;
    UiDrawCommand& cmd = out.Add(UiDrawCommand::Kind::Text);
    cmd.text = text;
    cmd.color = color;
    cmd.source = &sceneObject();
    // The cap applies only here; ScreenPlacement reports the full size.
    cmd.fontSize = std::min(size, 500.0f);
    cmd.alignment = alignment;
    cmd.box = {at.x, at.y, 0, 0};
}

} // namespace engine
