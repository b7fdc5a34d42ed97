#pragma once
// Resumable routines on C++20 coroutines. A routine is a function returning `Routine` that
// waits with co_await:
//
//   Routine Blink(Light* light) {
//       for (;;) { light->setEnabled(!light->enabled()); co_await WaitForSeconds{0.5f}; }
//   }
//   handle = StartRoutine(Blink(light));
//
// Waits: NextFrame{} (resumes in the next frame's per-frame phase), WaitForSeconds{s} (scaled
// time), WaitForSecondsRealtime{s} (unscaled), NextPhysicsStep{} (after the next physics step),
// EndOfFrame{} (after rendering), and another routine's handle (resumes when it finishes).
// Routines belong to the behaviour that started them; they stop when it is destroyed or its
// object is deactivated, and with StopRoutine / StopAllRoutines. A routine that is stopped
// while suspended is destroyed at once (its locals' destructors run); one that stops itself is
// destroyed at its next suspension.
#include <coroutine>
#include <exception>
#include <memory>

namespace engine {

class Behaviour;
struct RoutineState;

enum class WaitKind { None, NextFrame, ScaledSeconds, UnscaledSeconds, PhysicsStep, EndOfFrame, Routine };

class Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state;
        Routine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept;
        void return_void() noexcept {}
        void unhandled_exception() noexcept; ///< logs and ends the routine
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine(); ///< destroys a routine that was never started
    Handle release() {
        auto h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    Handle handle_ = nullptr;
};

/// Weak handle to a running routine. Tests false once it has finished or was stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool running() const;
    explicit operator bool() const { return running(); }
    const std::weak_ptr<RoutineState>& state() const { return state_; }

    // awaiting a handle waits for that routine to finish
    bool await_ready() const noexcept { return !running(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}

private:
    std::weak_ptr<RoutineState> state_;
};

/// Shared bookkeeping of one routine (owned by the world's scheduler).
struct RoutineState {
    std::coroutine_handle<Routine::promise_type> handle;
    Behaviour* owner = nullptr;
    WaitKind wait = WaitKind::None;
    double wakeTime = 0;                 ///< for the seconds waits, in the matching clock
    std::weak_ptr<RoutineState> awaited; ///< for WaitKind::Routine
    bool finished = false;
    bool running = false; ///< inside resume() right now
    bool stopRequested = false;
    uint64_t frameStarted = 0; ///< NextFrame never resumes in the frame that suspended
};

namespace detail {
/// Suspends the current routine with the given wait (implemented by the scheduler).
void SuspendRoutine(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double seconds);
} // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        detail::SuspendRoutine(h, WaitKind::NextFrame, 0);
    }
    void await_resume() const noexcept {}
};
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        detail::SuspendRoutine(h, WaitKind::ScaledSeconds, seconds);
    }
    void await_resume() const noexcept {}
};
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        detail::SuspendRoutine(h, WaitKind::UnscaledSeconds, seconds);
    }
    void await_resume() const noexcept {}
};
struct NextPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        detail::SuspendRoutine(h, WaitKind::PhysicsStep, 0);
    }
    void await_resume() const noexcept {}
};
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        detail::SuspendRoutine(h, WaitKind::EndOfFrame, 0);
    }
    void await_resume() const noexcept {}
};

} // namespace engine
