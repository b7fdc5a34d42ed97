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
    // physics-step dispatch, with their objects (a component never changes objects) and their
    // callback bits and started flag beside them: a pass reads no behaviour it does not call, and of
    // those it calls only what the call needs. Removed entries become null and are compacted when
    // no pass is iterating.
    struct Running {
        Behaviour* behaviour = nullptr;
        SceneObject* owner = nullptr;
    };
    std::vector<Running> running;
    /// Behaviour::StepCallbacks bits, and kStarted once the behaviour is known to have started (a
    /// copy of its flag, which never goes back).
    std::vector<uint8_t> runningSteps;
    static constexpr uint8_t kStarted = 0x80;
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
    // out of the cache between two passes. The pass itself reads neither (the object and the
    // started flag come from the list), but the call begins by loading the behaviour's vtable
    // pointer and most callbacks go on to their object's transform: so the pass asks for both two
    // callbacks ahead. A hint only: an entry nulled meanwhile is skipped, and a prefetch of memory
    // freed since does nothing.
    const auto prefetch = [&](size_t i) {
        if (i < n) {
            const Impl::Running& e = I.running[i];
            if (e.behaviour) {
                __builtin_prefetch(e.behaviour);
                __builtin_prefetch(&e.owner->transform_);
            }
        }
    };
    size_t i = after(0), next = after(i + 1), ahead = after(next + 1);
    prefetch(i);
    prefetch(next);
    for (; i < n; i = next, next = ahead, ahead = after(ahead + 1)) {
        prefetch(ahead);
        const Impl::Running e = I.running[i];
        if (e.behaviour) {
            CallbackScope scope(*this, e.owner);
            f(*e.behaviour, i);
        }
    }
    --I.passDepth;
    if (I.passDepth == 0 && I.runningHoles) compactRunning();
}

} // namespace engine
