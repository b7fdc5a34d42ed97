#pragma once
// Private state of World, shared by World.cpp, Lifecycle.cpp and Scheduler.cpp. Not part of the
// public interface: include only from those files.
#include "engine/core/World.h"

#include <chrono>
#include <memory>
#include <vector>

namespace engine {

struct World::Impl {
    // Owners of the scene objects, parallel to World::objectView_ (same order).
    std::vector<std::unique_ptr<SceneObject>> owned;
    std::unique_ptr<Scene> persistent;
    std::vector<std::unique_ptr<Scene>> unloadedScenes; ///< kept until their objects are gone

    // Behaviours that are enabled and active and have a per-step callback, for per-frame and
    // physics-step dispatch, with their callback bits beside them (a pass reads no behaviour it
    // does not call). Removed entries become null and are compacted when no pass is iterating.
    std::vector<Behaviour*> running;
    std::vector<uint8_t> runningSteps;
    bool runningHoles = false;
    int passDepth = 0;
    std::vector<Ref<Behaviour>> pendingStart; ///< went live and have not had OnStart yet

    // Routines in start order; finished ones are dropped when no phase is iterating.
    std::vector<std::shared_ptr<RoutineState>> routines;
    bool routineHoles = false;
    int routineDepth = 0;

    // Destruction requests.
    std::vector<std::shared_ptr<ObjectControl>> deferred;
    struct Delayed {
        std::shared_ptr<ObjectControl> target;
        double due; ///< on the frame clock
    };
    std::vector<Delayed> delayed;
    // Immediate destroys that had to wait: the object had a callback running, or a dispatch that
    // walks engine lists (the physics step's contact callbacks, a destruction in progress) held
    // every immediate destroy. Done, in request order, once no callback and no hold is active.
    std::vector<std::shared_ptr<ObjectControl>> held;
    int holdDepth = 0; ///< destroy holds open
    bool flushingHeld = false;

    double frameClock = 0;  ///< scaled time at frame granularity (time.time outside physics steps)
    double accumulator = 0; ///< scaled time not yet consumed by physics steps
    bool inStep = false;
    bool tearingDown = false;
    bool haveLastRealtime = false;
    std::chrono::steady_clock::time_point lastRealtime;
};

template <class F> void World::forEachRunning(uint8_t callback, F&& f) {
    auto& I = *impl_;
    if (I.passDepth == 0 && I.runningHoles) compactRunning();
    ++I.passDepth;
    // Behaviours that go live during the pass are appended past `n` and wait for the next pass.
    const size_t n = I.running.size();
    const auto after = [&](size_t i) {
        while (i < n && !(I.runningSteps[i] & callback)) ++i;
        return i;
    };
    // The behaviours and their objects lie all over the heap, and the rest of a frame pushes them
    // out of the cache between two passes: every callback would begin by waiting for the
    // behaviour's line (its object, its started flag) and then for its object's (the callback
    // count). So the pass asks for them ahead: the behaviour two callbacks on, and the object of
    // the next one, whose behaviour was asked for a callback ago. A hint only: an entry nulled
    // meanwhile is skipped, and a prefetch of memory freed since does nothing.
    const auto prefetchBehaviour = [&](size_t i) {
        if (i < n)
            if (const Behaviour* b = I.running[i]) {
                __builtin_prefetch(&b->owner_);
                __builtin_prefetch(&b->started_); // the next line, when the object straddles two
            }
    };
    const auto prefetchObject = [&](size_t i) {
        if (i < n)
            if (const Behaviour* b = I.running[i])
                if (const SceneObject* o = b->owner_) __builtin_prefetch(&o->callbackDepth_);
    };
    size_t i = after(0), next = after(i + 1), ahead = after(next + 1);
    prefetchBehaviour(i);
    prefetchBehaviour(next);
    prefetchObject(i);
    for (; i < n; i = next, next = ahead, ahead = after(ahead + 1)) {
        prefetchBehaviour(ahead);
        prefetchObject(next);
        if (Behaviour* b = I.running[i]) {
            CallbackScope scope(*this, b->owner_);
            f(*b, i);
        }
    }
    --I.passDepth;
    if (I.passDepth == 0 && I.runningHoles) compactRunning();
}

} // namespace engine
