/*
 * Ties each coroutine frame to a shared RoutineState. Creation builds the state and suspends
 * before the body runs; each wait is then recorded there or passed to the world. Routine owns the
 * frame until release(), while RoutineHandle only observes the state.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <string>

namespace engine {

Routine Routine::promise_type::get_return_object() {
    state = std::make_shared<RoutineState>();
    auto h = Handle::from_promise(*this);
    state->handle = h;
    return Routine(h);
}

std::suspend_always Routine::promise_type::final_suspend() noexcept {
    // The finished frame stays suspended, so its owner must still destroy it.
    if (state) state->wait = WaitKind::None;
    return {};
}

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        // Rethrowing lets the catch clauses sort the exception by type.
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("A routine ended with an exception: ") + e.what());
    } catch (...) {
        LogError("A routine ended with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool RoutineHandle::running() const {
    // An expired state counts as not running, so awaiting such a handle continues at once.
    auto s = state_.lock();
    return s && !s->finished && !s->stopRequested;
}

void RoutineHandle::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    RoutineState& s = *h.promise().state;
    s.wait = WaitKind::Routine;
    s.awaited = state_;
}

namespace detail {
void SuspendRoutine(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double seconds) {
    RoutineState& s = *h.promise().state;
    // The owner's world takes precedence over the current one.
    World* w = s.owner ? &s.owner->world() : World::currentOrNull();
    if (w) {
        w->internalSuspend(h, kind, seconds);
    } else {
        s.wait = kind;
    }
}
} // namespace detail

} // namespace engine
