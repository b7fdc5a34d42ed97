#pragma once
// The world owns scene objects and drives the frame. One world is current at a time (the one
// most recently constructed and still alive); static accessors (Time, SceneObject::Create,
// Object::Destroy, Find*) act on it.
//
// One frame, `Step(frameTime)`:
//  1. subsystems' PumpEvents (input, window)
//  2. while the accumulator holds a fixed step (scaled time, capped by maximumDeltaTime):
//     OnStart of new behaviours → OnFixedUpdate of running behaviours → subsystems' FixedStep
//     (physics: wheel solve, body step, contact and trigger callbacks) → routines waiting for
//     the physics step
//  3. subsystems' AfterFixedSteps (interpolation) → OnStart of new behaviours → OnUpdate →
//     routines waiting for a frame or seconds → OnLateUpdate
//  4. subsystems' Render
//  5. routines waiting for the end of the frame → deferred and delayed destruction
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Signal.h"
#include "engine/core/Time.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Engine services plugged into the loop (physics, renderer, audio, input, window).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void PumpEvents() {}
    virtual void FixedStep(float /*dt*/) {}
    /// After the frame's physics steps; `alpha` is the leftover fraction of a step (interpolation).
    virtual void AfterFixedSteps(float /*alpha*/) {}
    virtual void Render() {}
    virtual void FrameEnd() {}
    virtual void Pause(bool /*paused*/) {}
    virtual void Quit() {}
};

/// Wall-clock cost of the last frame's phases, for benchmarks and profiling overlays.
struct FrameStats {
    double physicsSeconds = 0; ///< all of the frame's physics steps (callbacks, subsystems, routines)
    int physicsSteps = 0;
    double frameSeconds = 0; ///< the whole Step
};

/// Marks a callback of `object`'s components as running for as long as it lives. An immediate
/// destroy of the object, of one of its components or of an ancestor while one is open becomes a
/// deferred destroy, done as soon as the outermost callback scope (and destroy hold) of the world
/// has ended, and logs a warning. The world opens one around every lifecycle callback, routine
/// resumption and message; subsystems open one around the callbacks they dispatch. Null is allowed
/// (nothing is marked).
class CallbackScope {
public:
    explicit CallbackScope(SceneObject* object);
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    friend class World;
    /// For the world's own dispatch, which knows the world without reading it from the object.
    CallbackScope(World& world, SceneObject* object);

    SceneObject* object_; ///< kept alive by the scope itself: its destruction waits for the scope
    World* world_;        ///< the object's world (null with a null object)
};

/// While one lives, every immediate destroy in `world` waits until the last hold and callback
/// scope have ended, without a warning (a dispatch walking engine lists, such as the physics
/// step's contact and trigger callbacks).
class DestroyHold {
public:
    explicit DestroyHold(World& world);
    ~DestroyHold();
    DestroyHold(const DestroyHold&) = delete;
    DestroyHold& operator=(const DestroyHold&) = delete;

private:
    World& world_;
};

class World {
public:
    World();
    ~World(); ///< destroys every object (disable/destroy callbacks run)
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& current(); ///< aborts with a message when no world exists
    static World* currentOrNull();

    // --- play ---
    /// Runs the start-up hooks (once per world; also done by the first Step if not called).
    void BeginPlay();
    /// Advances one frame by `frameTime` unscaled seconds (manual clock).
    void Step(float frameTime);
    /// Advances one frame measured by the wall clock, honouring targetFrameRate.
    void StepRealtime();
    /// Runs `frames` manual steps of `frameTime`.
    void Run(int frames, float frameTime);
    /// Application notifications; forwarded to behaviours and subsystems.
    void NotifyPause(bool paused);
    void NotifyFocus(bool focused);
    void Quit(); ///< OnApplicationQuit on every behaviour, then subsystems' Quit; sets quitRequested
    bool quitRequested() const { return quitRequested_; }
    bool isQuitting() const { return quitting_; }

    TimeState time;
    FrameStats lastFrame;

    // --- subsystems ---
    void AddSubsystem(Subsystem* s); ///< not owned; called in registration order
    void RemoveSubsystem(Subsystem* s);
    template <class T> T* GetSubsystem() const {
        for (auto* s : subsystems_)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

    // --- scenes ---
    Scene& activeScene() { return *scenes_[activeScene_]; }
    Scene& persistentScene() { return *persistent_; }
    /// Creates a new empty scene and makes it active; the previous non-persistent scene's objects
    /// are destroyed unless `additive`.
    Scene& CreateScene(std::string name, int buildIndex, bool additive = false);
    void UnloadScene(Scene& scene);
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
    /// Moves a root object (with its subtree) to the persistent scene so later loads keep it.
    void DontDestroyOnLoad(SceneObject* object);
    Signal<Scene&> sceneLoaded; ///< raised by the scene loader when a scene is ready

    // --- objects ---
    SceneObject* CreateObject(std::string name, Scene* scene = nullptr);
    void Destroy(Object* object, float delaySeconds = 0.0f);
    void DestroyImmediate(Object* object);
    /// Every live scene object (creation order).
    const std::vector<SceneObject*>& objects() const { return objectView_; }
    SceneObject* FindObject(std::string_view name) const; ///< active objects only
    SceneObject* FindWithTag(std::string_view tag) const; ///< active objects only
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        for (SceneObject* o : objectView_) {
            if (!includeInactive && !o->activeInHierarchy()) continue;
            if (T* t = o->GetComponent<T>(); t && (includeInactive || t->isEnabled())) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (SceneObject* o : objectView_) {
            if (!includeInactive && !o->activeInHierarchy()) continue;
            size_t before = out.size();
            o->GetComponents(out);
            if (!includeInactive) {
                size_t w = before;
                for (size_t i = before; i < out.size(); ++i)
                    if (out[i]->isEnabled()) out[w++] = out[i];
                out.resize(w);
            }
        }
        return out;
    }

    // --- routines (used by Behaviour) ---
    RoutineHandle StartRoutine(Behaviour& owner, Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopRoutines(Behaviour& owner);
    size_t runningRoutineCount() const;

    // internal hooks used by SceneObject / Component / Behaviour
    void internalBehaviourLive(Behaviour& b, bool live);
    void internalSuspend(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double seconds);

private:
    friend class SceneObject;
    friend class Component;
    friend class Behaviour;
    friend class Transform;
    friend class CallbackScope;
    friend class DestroyHold;
    enum class RoutinePhase { PhysicsStep, Frame, EndOfFrame };

    // lifecycle (Lifecycle.cpp)
    bool shouldBeLive(const Component& c) const;
    void ensureCreated(Component& c);
    void syncComponent(Component& c);
    void makeLive(Component& c);
    void makeDead(Component& c);
    void objectsActivated(const std::vector<SceneObject*>& objects);
    void objectsDeactivated(const std::vector<SceneObject*>& objects);
    void destroyNow(Object* object);
    /// Destroys now, or holds the request while a callback of the object (or a hold) is running.
    void destroyOrHold(Object* object);
    bool callbackRunningIn(const Object& object) const;
    void leaveCallbackOrHold();
    void flushHeld();
    void destroyComponentNow(Component& c);
    void destroyObjectNow(SceneObject& o);
    void runDestroyCallbacks(Component& c);
    void processDestroyQueues();
    void flushStarts();
    template <class F> void forEachRunning(int pass, F&& f);
    /// For an entry of a pass list not yet marked started: runs the behaviour's OnStart if it has
    /// not had it, and marks the entry; false when that start took the behaviour out of the pass.
    bool startFirst(Behaviour& b, int pass, size_t slot);
    void compactRunning();

    // routines (Scheduler.cpp)
    void resumeRoutine(const std::shared_ptr<RoutineState>& s);
    void finishRoutine(const std::shared_ptr<RoutineState>& s);
    void runRoutines(RoutinePhase phase);
    void compactRoutines();

    void removeFromScene(SceneObject& root);
    static World* ownerOf(Object* object); ///< world of a scene object or attached component
    std::vector<Behaviour*> allBehaviours() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    // Read on every callback's entry and exit, so kept here rather than behind impl_. The objects
    // whose callbacks run now, innermost last: an immediate destroy asks whether one of them is at or
    // below what it destroys, so entering a callback touches the world alone, not the object.
    std::vector<SceneObject*> inCallback_;
    bool heldWaiting_ = false; ///< immediate destroys wait for the callbacks and holds to end
    std::vector<Subsystem*> subsystems_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* persistent_ = nullptr;
    size_t activeScene_ = 0;
    std::vector<SceneObject*> objectView_;
    bool began_ = false;
    bool quitRequested_ = false;
    bool quitting_ = false;
    World* previous_ = nullptr;
};

/// Makes `world` the current one for a scope (several worlds in one process, such as the clients
/// of a network test); the previous current world comes back at the end. Step does this itself.
class WorldScope {
public:
    explicit WorldScope(World& world);
    ~WorldScope();
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    World* previous_;
};

// Entered and left around every callback the engine makes, so defined here where they inline.
inline CallbackScope::CallbackScope(World& world, SceneObject* object)
    : object_(object), world_(object ? &world : nullptr) {
    if (object_) world_->inCallback_.push_back(object_);
}

inline CallbackScope::CallbackScope(SceneObject* object)
    : object_(object), world_(object ? object->world_ : nullptr) {
    if (object_) world_->inCallback_.push_back(object_);
}

inline CallbackScope::~CallbackScope() {
    if (!object_) return;
    world_->inCallback_.pop_back();
    if (world_->inCallback_.empty() && world_->heldWaiting_) world_->leaveCallbackOrHold();
}

/// Convenience for code that runs inside the current world.
template <class T> T* FindObjectOfType(bool includeInactive = false) {
    return World::current().FindObjectOfType<T>(includeInactive);
}
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return World::current().FindObjectsOfType<T>(includeInactive);
}

} // namespace engine
