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

    // Behaviours that are enabled and active, in the order they went live, one list per per-step
    // callback (physics step, frame, late frame) holding those that have it. An entry carries what
    // the call needs besides the behaviour: its object (a component never changes objects), the
    // function to call and a copy of its started flag (set once known; the flag never goes back).
    // So a pass walks a dense list of exactly the behaviours it calls, and reads no line of a
    // behaviour or its object before the call. Removed entries become null and are compacted when
    // no pass is iterating.
    struct Running {
        using Call = void (*)(Behaviour*);
        Behaviour* behaviour = nullptr;
        SceneObject* owner = nullptr;
        Call call = nullptr; ///< the behaviour's override, found when it was listed
        bool started = false;
    };
    enum PassIndex { kFixedPass, kFramePass, kLatePass, kPasses };
    struct Pass {
        std::vector<Running> list;
        bool holes = false;
    };
    Pass passes[kPasses];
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

template <class F> void World::forEachRunning(int pass, F&& f) {
    auto& I = *impl_;
    if (I.passDepth == 0) compactRunning();
    ++I.passDepth;
    // Behaviours that go live during the pass are appended past `n` and wait for the next pass; the
    // list may grow (and move) under a callback, so entries are read by index each time.
    const auto& list = I.passes[pass].list;
    const size_t n = list.size();
    // The behaviours and their objects lie all over the heap, and the rest of a frame pushes them
    // out of the cache between two passes. Most callbacks begin with their own fields and their
    // object's transform, so the pass asks for those a few callbacks ahead. A hint only: an entry
    // nulled meanwhile is skipped, and a prefetch of memory freed since does nothing.
    constexpr size_t kAhead = 3;
    const auto prefetch = [&](size_t i) {
        if (i < n)
            if (const Impl::Running& e = list[i]; e.behaviour) {
                __builtin_prefetch(e.behaviour);
                __builtin_prefetch(reinterpret_cast<const char*>(e.behaviour) + 64);
                __builtin_prefetch(&e.owner->transform_);
            }
    };
    for (size_t i = 0; i < kAhead; ++i) prefetch(i);
    for (size_t i = 0; i < n; ++i) {
        prefetch(i + kAhead);
        const Impl::Running e = list[i];
        if (e.behaviour) {
            CallbackScope scope(*this, e.owner);
            f(*e.behaviour, i, e);
        }
    }
    --I.passDepth;
    if (I.passDepth == 0) compactRunning();
}

} // namespace engine
