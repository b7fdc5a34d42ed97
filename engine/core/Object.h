#pragma once
// Base of every engine object (scene objects, components, assets) and the weak handle that
// tests false once its object is destroyed.
#include "engine/core/ObjectPool.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace engine {

class Object;

/// Shared between an object and its handles; `object` is cleared when the object is destroyed.
struct ObjectControl {
    Object* object = nullptr;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Engine objects come from the object pool, so what one instantiation creates sits together
    // (see ObjectPool.h). Types aligned to a cache line come from it too, beyond that from the heap.
    static void* operator new(std::size_t bytes) { return ObjectPool::Allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { ObjectPool::Release(p, bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t a) {
        if (static_cast<std::size_t>(a) <= ObjectPool::kMaxAlign) return ObjectPool::AllocateAligned(bytes);
        return ::operator new(bytes, a);
    }
    static void operator delete(void* p, std::size_t bytes, std::align_val_t a) noexcept {
        if (static_cast<std::size_t>(a) <= ObjectPool::kMaxAlign) return ObjectPool::ReleaseAligned(p, bytes);
        ::operator delete(p, bytes, a);
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    const std::string& name() const { return name_; }
    virtual void setName(std::string name) { name_ = std::move(name); }
    uint64_t instanceId() const { return id_; }

    /// True while the object lives and has not been marked for destruction.
    bool alive() const { return control_->object != nullptr && !destroyPending_; }
    bool destroyPending() const { return destroyPending_; }

    const std::shared_ptr<ObjectControl>& control() const { return control_; }

    /// Deferred destruction: the object is destroyed at the end of the current frame, or after
    /// `delaySeconds` of scaled time. Destroying a scene object destroys its components and children.
    static void Destroy(Object* object, float delaySeconds = 0.0f);
    /// Destroys at once (callbacks run now). Requested while a callback of the object (or of one
    /// below it) is running, or during the physics step's contact dispatch, it is done as soon as
    /// that dispatch has returned instead (alive() is false from the request on).
    static void DestroyImmediate(Object* object);

protected:
    /// Called by the owner when the object really goes away; clears every handle.
    void invalidate() { control_->object = nullptr; }
    std::string name_;

private:
    friend class World;
    std::shared_ptr<ObjectControl> control_;
    uint64_t id_;
    bool destroyPending_ = false;
};

/// A weak reference to an engine object. Tests false ("empty") once the object is destroyed;
/// never dangles. Components hold other engine objects only through these.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : control_(object ? object->control() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : control_(other.control_) {}

    T* get() const { return control_ && control_->object ? static_cast<T*>(control_->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { control_.reset(); }
    /// Which object the handle was made from, read from the handle alone (the object is not
    /// looked at): equal for handles of the same object, dead or alive; null for an empty handle.
    /// Lets a component remember "I already did this to that source" without touching it.
    const void* identity() const { return control_.get(); }

    template <class U> bool operator==(const Ref<U>& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    /// A handle of another type to the same object when it is one (dynamic check); empty otherwise.
    template <class U> Ref<U> as() const {
        Ref<U> r;
        if (dynamic_cast<U*>(static_cast<Object*>(get()))) r.control_ = control_;
        return r;
    }

private:
    template <class U> friend class Ref;
    std::shared_ptr<ObjectControl> control_;
};

/// True when the handle or pointer refers to a live object ("not empty").
template <class T> bool IsAlive(const Ref<T>& r) {
    return static_cast<bool>(r);
}

} // namespace engine
