#pragma once
// Fades and gates a whole subtree: alpha multiplies every graphic below; a non-interactable
// group makes every selectable below refuse input; a group that does not block raycasts lets
// pointers pass through its graphics to whatever is beneath. Groups nest (values multiply /
// combine with "and") unless ignoreParentGroups. A disabled group component has no effect.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"

#include <string_view>

namespace engine {

class CanvasGroup final : public Behaviour {
public:
    std::string_view typeName() const override { return "CanvasGroup"; }

    float alpha = 1.0f; ///< 0..1
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void Describe(Fields<CanvasGroup>& f);
};

/// The combined effect of the groups on an object and its ancestors.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState EffectiveGroupState(const SceneObject& object);

} // namespace engine
