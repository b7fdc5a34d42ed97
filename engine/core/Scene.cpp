/*
 * Copies a scene's live roots into a new vector, which later hierarchy changes leave untouched.
 */
#include "engine/core/Scene.h"

#include "engine/core/SceneObject.h"

namespace engine {

std::vector<SceneObject*> Scene::rootObjects() const {
    std::vector<SceneObject*> out;
    out.reserve(roots_.size());
    for (SceneObject* o : roots_)
        if (o->alive()) out.push_back(o);
    return out;
}

} // namespace engine
