// The clock and the frame loop: fixed-step accumulator, time scale, caps, the current world,
// start-up hooks and the wall-clock step.
#include "Recorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace coretest {
namespace {

// Records what the clock reports inside each callback. The deltas start at -1, so a callback that
// did not run can be told from one that saw a delta of 0.
struct StepCounter : Behaviour {
    int fixed = 0, frames = 0;
    float fixedDelta = -1, frameDelta = -1;
    bool sawFixedFlag = false;
    void OnFixedUpdate() override {
        ++fixed;
        fixedDelta = Time::deltaTime();
        sawFixedFlag = Time::inFixedStep();
    }
    void OnUpdate() override {
        ++frames;
        frameDelta = Time::deltaTime();
    }
};

struct AccumulatorCase {
    const char* name;
    float timeScale, frameTime;
    int frames;
    int expectedSteps;
    double expectedTime;
};

void PrintTo(const AccumulatorCase& c, std::ostream* os) {
    *os << c.name;
}

const AccumulatorCase kAccumulator[] = {
    {"OneStepPerFrame", 1.0f, 0.02f, 50, 50, 1.0},    {"SlowFramesCatchUp", 1.0f, 0.05f, 10, 25, 0.5},
    {"FastFramesSkipSteps", 1.0f, 0.01f, 10, 5, 0.1}, {"FifthSpeed", 0.2f, 0.02f, 50, 10, 0.2},
    {"PausedRunsNoSteps", 0.0f, 0.02f, 20, 0, 0.0},   {"LongFrameIsCapped", 1.0f, 1.0f, 1, 16, 0.3333333},
};

class Accumulator : public ::testing::TestWithParam<AccumulatorCase> {};

TEST_P(Accumulator, StepsAndClock) {
    const auto& c = GetParam();
    // Created first, because new objects go to the current world and the clock settings below
    // belong to it.
    World world;
    Time::setTimeScale(c.timeScale);
    auto* counter = SceneObject::Create("A")->AddComponent<StepCounter>();
    world.Run(c.frames, c.frameTime);
    EXPECT_EQ(counter->fixed, c.expectedSteps);
    EXPECT_EQ(counter->frames, c.frames) << "frames run whatever the scale";
    EXPECT_NEAR(Time::time(), c.expectedTime, 1e-4);
    // Unscaled time ignores both the scale and the cap: the long frame adds a full second here but
    // a third of a second to the scaled time.
    EXPECT_NEAR(Time::unscaledTime(), c.frames * c.frameTime, 1e-4);
    EXPECT_EQ(Time::frameCount(), static_cast<uint64_t>(c.frames));
    // In the paused case no fixed step runs, so the recorded values are still the initial ones and
    // say nothing.
    if (c.expectedSteps > 0) {
        EXPECT_FLOAT_EQ(counter->fixedDelta, Time::fixedDeltaTime())
            << "deltaTime reads the fixed step inside it";
        EXPECT_TRUE(counter->sawFixedFlag);
    }
    // The scale is applied before the cap: 0.02 at a fifth of the speed gives 0.004, while the
    // one-second frame gives the maximum.
    EXPECT_NEAR(counter->frameDelta, std::min(c.frameTime * c.timeScale, Time::maximumDeltaTime()), 1e-6);
    EXPECT_FALSE(Time::inFixedStep());
}

INSTANTIATE_TEST_SUITE_P(Cases, Accumulator, ::testing::ValuesIn(kAccumulator),
                         [](const ::testing::TestParamInfo<AccumulatorCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(Clock, SettersClampAndIgnoreNaN) {
    World world;
    Time::setTimeScale(0.5f);
    // NaN is dropped and the previous 0.5 stays, unlike the out-of-range values below, which are
    // moved to the nearest limit.
    Time::setTimeScale(std::nanf(""));
    EXPECT_EQ(Time::timeScale(), 0.5f);
    Time::setTimeScale(-3);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Time::setTimeScale(1e9f);
    EXPECT_EQ(Time::timeScale(), 100.0f);
    // The lower limit keeps the step above zero, since an accumulator could not be used up in
    // steps of zero length.
    Time::setFixedDeltaTime(0);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.0001f);
    Time::setFixedDeltaTime(std::nanf(""));
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.0001f);
    Time::setTargetFrameRate(60);
    EXPECT_EQ(Time::targetFrameRate(), 60);
}

TEST(Clock, BadFrameTimesAndFieldsDoNotBreakTheLoop) {
    World world;
    auto* counter = SceneObject::Create("A")->AddComponent<StepCounter>();
    // The loop therefore has to guard its own inputs: with a zero step a plain catch-up loop would
    // not end.
    world.time.fixedDeltaTime = 0; // written directly, bypassing the setter
    world.time.timeScale = std::nanf("");
    world.Step(std::nanf(""));
    world.Step(-1);
    // NaN, negative and infinite frame times each count as zero time, yet the frame itself still
    // runs. That gives three updates and an unscaled clock that stays at 0.
    world.Step(std::numeric_limits<float>::infinity());
    EXPECT_EQ(counter->frames, 3);
    EXPECT_TRUE(std::isfinite(Time::time()));
    EXPECT_EQ(Time::unscaledTime(), 0.0);
}

TEST(Clock, WallClockStepHonoursTargetFrameRate) {
    World world;
    // 100 frames per second means a slot of 10 ms. The check below allows 0.1 ms less for timer
    // rounding.
    Time::setTargetFrameRate(100);
    world.StepRealtime();
    world.StepRealtime();
    EXPECT_GE(Time::unscaledDeltaTime(), 0.0099f) << "the second frame waited for its slot";
    EXPECT_EQ(Time::frameCount(), 2u);
}

TEST(CurrentWorld, NestedWorldsRestoreThePreviousOne) {
    // Holds only if no earlier test left a world alive.
    EXPECT_EQ(World::currentOrNull(), nullptr);
    {
        World outer;
        EXPECT_EQ(&World::current(), &outer);
        {
            World inner;
            EXPECT_EQ(&World::current(), &inner);
            SceneObject* o = SceneObject::Create("x");
            EXPECT_EQ(&o->world(), &inner);
        }
        EXPECT_EQ(&World::current(), &outer);
    }
    EXPECT_EQ(World::currentOrNull(), nullptr);
}

TEST(CurrentWorld, DestroyingAnOlderWorldFirstKeepsTheStackSound) {
    auto a = std::make_unique<World>();
    auto b = std::make_unique<World>();
    // The destroyed world is not the current one, so b stays current. When b goes as well, the
    // result must be null and not the dead a.
    a.reset();
    EXPECT_EQ(World::currentOrNull(), b.get());
    b.reset();
    EXPECT_EQ(World::currentOrNull(), nullptr);
}

int g_hookRuns = 0;
ORVIK_STARTUP_HOOK(CountStartups) {
    ++g_hookRuns;
}

TEST(StartupHooks, RunOncePerWorldBeforeTheFirstFrame) {
    // The counter is global and worlds of other tests may have raised it.
    g_hookRuns = 0;
    World world;
    EXPECT_EQ(g_hookRuns, 0);
    world.Step(0.02f);
    EXPECT_EQ(g_hookRuns, 1);
    // Starting play after the first step must not run the hooks again, and neither must another
    // step.
    world.BeginPlay();
    world.Step(0.02f);
    EXPECT_EQ(g_hookRuns, 1);
}

// Writes to the same event list as Recorder, so a single string shows how subsystem and behaviour
// calls interleave.
struct Order : Subsystem {
    void PumpEvents() override { events().push_back("pump"); }
    void FixedStep(float) override { events().push_back("physics"); }
    void AfterFixedSteps(float) override { events().push_back("interpolate"); }
    void Render() override { events().push_back("render"); }
    void FrameEnd() override { events().push_back("end"); }
    void Pause(bool) override { events().push_back("pause"); }
    void Quit() override { events().push_back("quit"); }
};

TEST(FrameOrder, SubsystemsAndBehavioursInLoopOrder) {
    events().clear();
    World world;
    Order order;
    world.AddSubsystem(&order);
    // A second registration would make every subsystem event below appear twice.
    world.AddSubsystem(&order); // once only
    auto* o = SceneObject::Create("A");
    o->AddComponent<Recorder>("A");
    // The destroy is deferred: the object still gets its start, fixed, update and late calls in
    // the coming frame, and is torn down after render and before the frame end.
    Object::Destroy(o);
    // Drops what was logged during set-up, so that the string below covers exactly one frame.
    events().clear();
    // A frame of 0.02 s holds exactly one fixed step, so the physics part appears once.
    world.Step(0.02f);
    EXPECT_EQ(take(),
              "pump A:start A:fixed physics interpolate A:update A:late render A:disable A:destroy end");
    EXPECT_EQ(world.GetSubsystem<Order>(), &order);
    world.NotifyPause(true);
    world.Quit();
    EXPECT_EQ(take(), "pause quit");
    world.RemoveSubsystem(&order);
    // The object died in the first step and the subsystem has been removed, so nothing is left to
    // log.
    world.Step(0.02f);
    EXPECT_EQ(take(), "");
}

TEST(RandomSource, SeededSequencesRepeatAndStayInRange) {
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.value(), b.value());
    Random r(1);
    for (int i = 0; i < 2000; ++i) {
        const float v = r.value();
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
        // The integer overload excludes its upper bound, whereas the float overload below may
        // return it.
        const int k = r.Range(3, 7);
        EXPECT_GE(k, 3);
        EXPECT_LT(k, 7);
        const float f = r.Range(-2.0f, 5.0f);
        EXPECT_GE(f, -2.0f);
        EXPECT_LE(f, 5.0f);
        EXPECT_LE(r.insideUnitSphere().magnitude(), 1.0f + 1e-6f);
        EXPECT_NEAR(r.onUnitSphere().magnitude(), 1.0f, 1e-5f);
        EXPECT_LE(r.insideUnitCircle().magnitude(), 1.0f + 1e-6f);
        const Quaternion q = r.rotation();
        // A rotation must be a unit quaternion, so its dot product with itself is 1.
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    EXPECT_EQ(r.Range(5, 5), 5);
    // An empty or reversed integer range yields its first argument instead of failing.
    EXPECT_EQ(r.Range(5, 2), 5);
    // Reseeding after thousands of draws must put the generator in the same state as a new one
    // with that seed.
    r.InitState(9);
    Random c(9);
    EXPECT_EQ(r.value(), c.value());
}

TEST(RandomSource, IntegerRangeCoversEveryValue) {
    Random r(3);
    int seen[4] = {};
    for (int i = 0; i < 400; ++i) ++seen[r.Range(0, 4)];
    // 400 draws over four values average 100 each, so 50 is a loose bound. The fixed seed makes
    // the counts the same on each run.
    for (int n : seen) EXPECT_GT(n, 50);
}

} // namespace
} // namespace coretest
