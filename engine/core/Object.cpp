#include "engine/core/Object.h"

#include "engine/core/World.h"

#include <atomic>

namespace engine {
namespace {

// Incremented before use, so the first id is 1.
std::atomic<uint64_t> g_nextId{0};

// Scene objects go to their own world; World::Destroy forwards components the same way.
World* worldOf(Object* object) {
    if (auto* o = dynamic_cast<SceneObject*>(object)) return &o->world();
    return World::currentOrNull();
}

} // namespace

// The handle block comes from the object pool just after the object's own storage, so a handle
// lookup lands next to the object rather than anywhere in the heap.
Object::Object()
    : control_(std::allocate_shared<ObjectControl>(ObjectPoolAllocator<ObjectControl>())), id_(++g_nextId) {
    control_->object = this;
}

Object::~Object() {
    invalidate();
}

void Object::Destroy(Object* object, float delaySeconds) {
    if (!object) return;
    if (World* w = worldOf(object)) {
        w->Destroy(object, delaySeconds);
    } else {
        // Without a world nothing is deleted here: alive() turns false and handles read empty, but
        // the memory stays with its owner.
        object->destroyPending_ = true;
        object->invalidate();
    }
}

void Object::DestroyImmediate(Object* object) {
    if (!object) return;
    if (World* w = worldOf(object)) {
        w->DestroyImmediate(object);
    } else {
        object->destroyPending_ = true;
        object->invalidate();
    }
}

} // namespace engine
