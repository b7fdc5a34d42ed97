// Resumable routines: when each wait resumes, stopping, and ending with the object.
#include "Recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace coretest {
namespace {

// Empty behaviour to start routines on; a routine ends when the behaviour that started it is
// destroyed.
struct Host : Behaviour {};

/// Sets a flag when destroyed: shows that a routine's locals were torn down.
struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
};

// Suspends once on the wait picked by kind, then stores the frame count at which it resumed. The
// coroutine keeps its own copies of kind and seconds, but resumedAtFrame must still point to a
// live int when the wait ends.
Routine WaitThenMark(int* resumedAtFrame, int kind, float seconds) {
    switch (kind) {
    case 0:
        co_await WaitForSeconds{seconds};
        break;
    case 1:
        co_await WaitForSecondsRealtime{seconds};
        break;
    default:
        co_await NextFrame{};
        break;
    }
    *resumedAtFrame = static_cast<int>(Time::frameCount());
}

// Expected frames follow from steps of 0.1 s: one scaled second at time scale 0.2 gains 0.02 s a
// frame and needs 1.0 / 0.02 = 50 frames, while one unscaled second needs 1.0 / 0.1 = 10 whatever
// the scale.
struct TimingCase {
    const char* name;
    float timeScale;
    int kind; ///< 0 scaled seconds, 1 unscaled seconds, 2 next frame
    float seconds;
    int expectedFrame; ///< frame count when it resumes, frames of 0.1 s
};

// GoogleTest finds this overload through the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows with time scale 0 use only unscaled and next-frame waits, which go on while scaled time
// stands still. The names become part of test names, so they must be unique and free of spaces and
// punctuation.
const TimingCase kTimings[] = {
    {"ScaledSecondAtFullSpeed", 1.0f, 0, 1.0f, 10},
    {"ScaledSecondAtFifthSpeed", 0.2f, 0, 1.0f, 50},
    {"RealtimeSecondIgnoresTimeScale", 0.2f, 1, 1.0f, 10},
    {"RealtimeSecondWhilePaused", 0.0f, 1, 1.0f, 10},
    {"ZeroSecondsStillWaitsAFrame", 1.0f, 0, 0.0f, 1},
    {"NextFrame", 1.0f, 2, 0.0f, 1},
    {"NextFrameWhilePaused", 0.0f, 2, 0.0f, 1},
};

class RoutineTiming : public ::testing::TestWithParam<TimingCase> {};

// The result is compared with an absolute frame count, which works because each case builds its
// own World and starts the routine before the first step.
TEST_P(RoutineTiming, ResumesOnTheExpectedFrame) {
    const auto& c = GetParam();
    World world;
    Time::setTimeScale(c.timeScale);
    auto* host = SceneObject::Create("Host")->AddComponent<Host>();
    int resumed = -1;
    host->StartRoutine(WaitThenMark(&resumed, c.kind, c.seconds));
    // Sixty steps leave room above the slowest row, which needs 50. A wait that never ends leaves
    // resumed at -1, so the case fails instead of hanging.
    for (int i = 0; i < 60 && resumed < 0; ++i) world.Step(0.1f);
    EXPECT_EQ(resumed, c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(Waits, RoutineTiming, ::testing::ValuesIn(kTimings),
                         [](const ::testing::TestParamInfo<TimingCase>& p) {
                             return std::string(p.param.name);
                         });

// Pushes into the same list as Recorder, so one string shows how subsystem work, callbacks and
// routine resumes interleave.
struct PhaseLog : Subsystem {
    void FixedStep(float) override { events().push_back("physics"); }
    void Render() override { events().push_back("render"); }
};

Routine Phases() {
    events().push_back("begin");
    co_await NextFrame{};
    events().push_back("frame");
    co_await NextPhysicsStep{};
    events().push_back("after-physics");
    co_await EndOfFrame{};
    events().push_back("end-of-frame");
}

// The first step resumes the routine after OnUpdate. Its physics wait begins when that frame's
// physics is already over, so it resumes in the second step, and the end-of-frame wait begun there
// completes in the same step, after render.
TEST(Routines, EachWaitResumesInItsPhase) {
    events().clear();
    World world;
    PhaseLog phases;
    world.AddSubsystem(&phases);
    auto* o = SceneObject::Create("A");
    o->AddComponent<Recorder>("A");
    Host* host = o->AddComponent<Host>();
    // Drops the create and enable events pushed while the Recorder was added, so the expected
    // string can start with the routine's own first event.
    events().clear();
    host->StartRoutine(Phases());
    world.Step(0.02f);
    world.Step(0.02f);
    EXPECT_EQ(take(), "begin "
                      "A:start A:fixed physics A:update frame A:late render "
                      "A:fixed physics after-physics A:update A:late render end-of-frame");
}

struct StartsInUpdate : Behaviour {
    int kind = 0;
    int resumed = -1;
    bool started = false;
    void OnUpdate() override {
        // Without this guard the second frame would start another routine writing to the same
        // resumed.
        if (started) return;
        started = true;
        StartRoutine(WaitThenMark(&resumed, kind, 0.0f));
    }
};

// Routines waiting for a frame resume after OnUpdate, so one started from OnUpdate could be picked
// up again moments later. It has to stay at -1 through frame 1 and resume in frame 2, even for a
// wait of zero seconds.
TEST(Routines, WaitsBegunInAFrameNeverResumeInThatFrame) {
    for (int kind : {0, 2}) { // zero scaled seconds, next frame
        World world;
        auto* b = SceneObject::Create("A")->AddComponent<StartsInUpdate>();
        b->kind = kind;
        world.Step(0.1f);
        EXPECT_EQ(b->resumed, -1) << "kind " << kind;
        world.Step(0.1f);
        EXPECT_EQ(b->resumed, 2) << "kind " << kind;
    }
}

Routine Child(bool* done) {
    co_await WaitForSeconds{0.3f};
    *done = true;
}

// The child runs to its first wait inside StartRoutine, before the parent suspends on the returned
// handle.
Routine Parent(Host* host, bool* childDone, int* parentFrame) {
    co_await host->StartRoutine(Child(childDone));
    *parentFrame = static_cast<int>(Time::frameCount());
}

// The child waits 0.3 s, so two steps of 0.1 s are too few and the third ends it. The parent
// resumes in that same frame, hence 3, and its handle then tests false.
TEST(Routines, WaitingOnAnotherRoutineResumesWhenItFinishes) {
    World world;
    auto* host = SceneObject::Create("A")->AddComponent<Host>();
    bool childDone = false;
    int parentFrame = -1;
    RoutineHandle h = host->StartRoutine(Parent(host, &childDone, &parentFrame));
    EXPECT_TRUE(h);
    world.Run(2, 0.1f);
    EXPECT_FALSE(childDone);
    world.Step(0.1f);
    EXPECT_TRUE(childDone);
    EXPECT_EQ(parentFrame, 3);
    EXPECT_FALSE(h);
    EXPECT_EQ(world.runningRoutineCount(), 0u);
}

// Ticks once on start and once per resume. The loop has no exit, so the guard's flag can be set
// only by tearing the coroutine frame down from outside.
Routine Forever(bool* destroyed, int* ticks) {
    Guard g{destroyed};
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
    }
}

struct StopCase {
    const char* name;
    std::function<void(World&, SceneObject&, Host&, RoutineHandle&)> stop;
    bool disabledComponentKeepsRunning;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

const StopCase kStops[] = {
    {"StopRoutine", [](World&, SceneObject&, Host& h, RoutineHandle& r) { h.StopRoutine(r); }, false},
    {"StopAllRoutines", [](World&, SceneObject&, Host& h, RoutineHandle&) { h.StopAllRoutines(); }, false},
    {"ObjectDeactivated", [](World&, SceneObject& o, Host&, RoutineHandle&) { o.SetActive(false); }, false},
    {"ParentDeactivated",
     [](World&, SceneObject& o, Host&, RoutineHandle&) {
         // The object's own active flag is left alone here; it becomes inactive through its
         // parent, which the test sets up beforehand.
         o.transform().parent()->sceneObject().SetActive(false);
     },
     false},
    {"ObjectDestroyed", [](World& w, SceneObject& o, Host&, RoutineHandle&) { w.DestroyImmediate(&o); },
     false},
    {"BehaviourDestroyed", [](World& w, SceneObject&, Host& h, RoutineHandle&) { w.DestroyImmediate(&h); },
     false},
    {"DisabledThenObjectDeactivated",
     [](World&, SceneObject& o, Host& h, RoutineHandle&) {
         // Disabling first means the component is already off when its object is deactivated, and
         // the routine must still end.
         h.setEnabled(false);
         o.SetActive(false);
     },
     false},
    {"BehaviourDisabledKeepsRoutines",
     [](World&, SceneObject&, Host& h, RoutineHandle&) { h.setEnabled(false); }, true},
};

class RoutineStop : public ::testing::TestWithParam<StopCase> {};

// Starting gives tick 1 and three frames bring it to 4. After the stop it must stay at 4, or reach
// 7 where a disabled behaviour keeps its routines. Some cases destroy the object or the host, so
// neither pointer may be used after stop returns.
TEST_P(RoutineStop, EndsTheRoutineAndFreesItsFrame) {
    World world;
    auto* parent = SceneObject::Create("Parent");
    auto* o = SceneObject::Create("A");
    o->transform().SetParent(&parent->transform());
    auto* host = o->AddComponent<Host>();
    bool destroyed = false;
    int ticks = 0;
    RoutineHandle r = host->StartRoutine(Forever(&destroyed, &ticks));
    world.Run(3, 0.1f);
    EXPECT_EQ(ticks, 4);
    GetParam().stop(world, *o, *host, r);
    world.Run(3, 0.1f);
    if (GetParam().disabledComponentKeepsRunning) {
        EXPECT_EQ(ticks, 7);
        EXPECT_TRUE(r);
        return;
    }
    EXPECT_TRUE(destroyed) << "locals destroyed when stopped";
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(r);
    EXPECT_EQ(world.runningRoutineCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RoutineStop, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& p) {
                             return std::string(p.param.name);
                         });

// The single tick comes from StartRoutine. Deactivating ends the routine for good, so three frames
// after reactivation add nothing.
TEST(Routines, ReactivatedObjectDoesNotResumeStoppedRoutines) {
    World world;
    auto* o = SceneObject::Create("A");
    auto* host = o->AddComponent<Host>();
    bool destroyed = false;
    int ticks = 0;
    host->StartRoutine(Forever(&destroyed, &ticks));
    o->SetActive(false);
    o->SetActive(true);
    world.Run(3, 0.1f);
    EXPECT_EQ(ticks, 1);
}

Routine StopsItself(Host* host, RoutineHandle* self, bool* destroyed, int* progress) {
    Guard g{destroyed};
    *progress = 1;
    // The caller stores the handle in *self only after StartRoutine returns, so the routine has to
    // wait once before it can read it.
    co_await NextFrame{};
    host->StopRoutine(*self);
    *progress = 2; // still runs: the frame lives until its next suspension
    co_await NextFrame{};
    *progress = 3;
}

// One step covers the resume, the stop and the next wait, where the coroutine frame is freed. That
// is why destroyed is already true while progress stays at 2.
TEST(Routines, StoppingItselfEndsAtTheNextWait) {
    World world;
    auto* host = SceneObject::Create("A")->AddComponent<Host>();
    RoutineHandle handle;
    bool destroyed = false;
    int progress = 0;
    handle = host->StartRoutine(StopsItself(host, &handle, &destroyed, &progress));
    world.Step(0.1f);
    EXPECT_EQ(progress, 2);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(handle);
    world.Run(2, 0.1f);
    EXPECT_EQ(progress, 2);
}

Routine DestroysOwnObject(SceneObject* o, bool* destroyed) {
    Guard g{destroyed};
    co_await NextFrame{};
    Object::Destroy(o);
    co_await NextFrame{};
}

// Destroy is deferred, so the routine reaches its second wait first. The object goes before the
// step returns and takes the suspended routine and its locals with it.
TEST(Routines, DeferredDestroyOfOwnObjectFromRoutine) {
    World world;
    auto* o = SceneObject::Create("A");
    auto* host = o->AddComponent<Host>();
    bool destroyed = false;
    host->StartRoutine(DestroysOwnObject(o, &destroyed));
    Ref<SceneObject> ref(o);
    world.Step(0.1f);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(destroyed);
}

Routine Throws(int* reached) {
    *reached = 1;
    // Waiting first makes the exception surface inside World::Step, not in the StartRoutine call.
    co_await NextFrame{};
    throw std::runtime_error("wheel fell off");
}

TEST(Routines, ExceptionIsLoggedAndEndsTheRoutine) {
    World world;
    auto* host = SceneObject::Create("A")->AddComponent<Host>();
    int reached = 0;
    LogCapture log;
    RoutineHandle h = host->StartRoutine(Throws(&reached));
    world.Step(0.1f);
    EXPECT_EQ(reached, 1);
    EXPECT_FALSE(h);
    EXPECT_EQ(log.count("wheel fell off"), 1);
}

// The co_return makes this a coroutine although it never waits. Calling it only builds the
// routine; the body runs once StartRoutine accepts it.
Routine Immediate(int* ran) {
    ++*ran;
    co_return;
}

TEST(Routines, StartRunsToTheFirstWaitAndRefusesInactiveObjects) {
    World world;
    auto* o = SceneObject::Create("A");
    auto* host = o->AddComponent<Host>();
    int ran = 0;
    RoutineHandle done = host->StartRoutine(Immediate(&ran));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(done) << "finished before StartRoutine returned";

    // From here a start is refused with one log line and an empty handle, and ran stays at 1
    // because the body is never entered.
    o->SetActive(false);
    LogCapture log;
    RoutineHandle refused = host->StartRoutine(Immediate(&ran));
    EXPECT_FALSE(refused);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.count("cannot start"), 1);
}

} // namespace
} // namespace coretest
