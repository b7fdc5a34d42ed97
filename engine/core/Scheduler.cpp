// The routine scheduler: starting, resuming by wait kind, stopping and freeing routine frames.
#include "engine/core/Log.h"
#include "engine/core/WorldImpl.h"

#include <cmath>

namespace engine {
namespace {

// Sums of float frame times land a hair short of round numbers; this much early counts as on time.
constexpr double kWakeSlack = 1e-5;

} // namespace

RoutineHandle World::StartRoutine(Behaviour& owner, Routine routine) {
    auto h = routine.release();
    if (!h) return {};
    const SceneObject* o = owner.owner_;
    if (!o || o->dying_ || owner.destroying_ || !o->activeInHierarchy_) {
        LogWarning("A routine cannot start on \"" + (o ? o->name() : std::string("?")) +
                   "\": the object is inactive or being destroyed");
        h.destroy();
        return {};
    }
    std::shared_ptr<RoutineState> s = h.promise().state;
    s->owner = &owner;
    ++owner.routineCount_;
    impl_->routines.push_back(s);
    RoutineHandle handle(s);
    resumeRoutine(s);
    return handle;
}

void World::StopRoutine(const RoutineHandle& handle) {
    std::shared_ptr<RoutineState> s = handle.state().lock();
    if (!s || s->finished) return;
    if (s->running) {
        s->stopRequested = true; // freed when it next suspends
        return;
    }
    finishRoutine(s);
}

void World::StopRoutines(Behaviour& owner) {
    if (owner.routineCount_ == 0) return;
    auto& I = *impl_;
    ++I.routineDepth;
    for (size_t i = 0; i < I.routines.size() && owner.routineCount_ > 0; ++i) {
        std::shared_ptr<RoutineState> s = I.routines[i];
        if (s->owner != &owner || s->finished) continue;
        if (s->running) {
            // Executing right now: detach from the owner (which may be going away) and free later.
            s->stopRequested = true;
            s->owner = nullptr;
            --owner.routineCount_;
        } else {
            finishRoutine(s);
        }
    }
    --I.routineDepth;
    if (I.routineDepth == 0 && I.routineHoles) compactRoutines();
}

size_t World::runningRoutineCount() const {
    size_t n = 0;
    for (auto& s : impl_->routines)
        if (!s->finished && !s->stopRequested) ++n;
    return n;
}

void World::internalSuspend(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double seconds) {
    RoutineState& s = *h.promise().state;
    s.wait = kind;
    s.frameStarted = time.frameCount;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (kind == WaitKind::ScaledSeconds)
        s.wakeTime = impl_->frameClock + seconds;
    else if (kind == WaitKind::UnscaledSeconds)
        s.wakeTime = time.unscaledTime + seconds;
}

void World::resumeRoutine(const std::shared_ptr<RoutineState>& s) {
    if (s->finished || s->running || !s->handle) return;
    // The owner's object cannot go away under the routine: its immediate destroys wait for this.
    CallbackScope scope(s->owner ? s->owner->owner_ : nullptr);
    s->wait = WaitKind::None;
    s->running = true;
    s->handle.resume(); // exceptions are caught by the promise and end the routine
    s->running = false;
    if (s->handle.done() || s->stopRequested) finishRoutine(s);
}

void World::finishRoutine(const std::shared_ptr<RoutineState>& s) {
    if (s->finished) return;
    s->finished = true;
    if (s->owner) {
        --s->owner->routineCount_;
        s->owner = nullptr;
    }
    impl_->routineHoles = true;
    auto h = s->handle;
    s->handle = nullptr;
    // Keeps the state alive while the frame (which also holds it) is destroyed; locals'
    // destructors may start or stop other routines.
    std::shared_ptr<RoutineState> keep = s;
    if (h) h.destroy();
    if (impl_->routineDepth == 0) compactRoutines();
}

void World::compactRoutines() {
    auto& list = impl_->routines;
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]->finished) {
            if (w != i) list[w] = std::move(list[i]);
            ++w;
        }
    list.resize(w);
    impl_->routineHoles = false;
}

void World::runRoutines(RoutinePhase phase) {
    auto& I = *impl_;
    if (I.routines.empty()) return;
    ++I.routineDepth;
    // Routines started during the phase are appended past `n` and wait for the next one.
    const size_t n = I.routines.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<RoutineState> s = I.routines[i];
        if (s->finished || s->running) continue;
        bool ready = false;
        const bool laterFrame = time.frameCount > s->frameStarted;
        switch (s->wait) {
        case WaitKind::NextFrame:
            ready = phase == RoutinePhase::Frame && laterFrame;
            break;
        case WaitKind::ScaledSeconds:
            ready = phase == RoutinePhase::Frame && laterFrame && I.frameClock + kWakeSlack >= s->wakeTime;
            break;
        case WaitKind::UnscaledSeconds:
            ready =
                phase == RoutinePhase::Frame && laterFrame && time.unscaledTime + kWakeSlack >= s->wakeTime;
            break;
        case WaitKind::PhysicsStep:
            ready = phase == RoutinePhase::PhysicsStep;
            break;
        case WaitKind::EndOfFrame:
            ready = phase == RoutinePhase::EndOfFrame;
            break;
        case WaitKind::Routine: {
            auto awaited = s->awaited.lock();
            ready = !awaited || awaited->finished;
            break;
        }
        case WaitKind::None:
            break;
        }
        if (ready) resumeRoutine(s);
    }
    --I.routineDepth;
    if (I.routineDepth == 0 && I.routineHoles) compactRoutines();
}

} // namespace engine
