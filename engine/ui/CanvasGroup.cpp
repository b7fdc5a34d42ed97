/*
 * Works out how visible and how responsive an object is by walking from it up through its
 * ancestors, starting at full alpha with both flags true. Nothing is cached, so a changed group
 * counts at the next call.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"

#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(CanvasGroup)

void CanvasGroup::Describe(Fields<CanvasGroup>& f) {
    f.field("alpha", &CanvasGroup::alpha);
    f.field("interactable", &CanvasGroup::interactable);
    f.field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    f.field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

GroupState EffectiveGroupState(const SceneObject& object) {
    GroupState s;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool stop = false;
        for (Component* c : t->sceneObject().componentList()) {
            auto* g = dynamic_cast<CanvasGroup*>(c);
            if (!g || !g->alive() || !g->enabled()) continue;
            // Groups of 0.5 on the object and on its parent give 0.25; a NaN or infinite alpha
            // counts as 1.
            s.alpha *= std::isfinite(g->alpha) ? Clamp01(g->alpha) : 1.0f;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            // Ends the walk only after this object's remaining components are read.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return s;
}

} // namespace engine
