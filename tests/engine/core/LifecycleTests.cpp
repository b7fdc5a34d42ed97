// Order of the lifecycle callbacks: creation, enabling, first frame, per-frame work, disabling and
// destruction, as a table of scenarios. "|" marks a point in the scenario.
#include "Recorder.h"

#include <gtest/gtest.h>

namespace coretest {
namespace {

constexpr float kFrame = 0.02f; // one physics step per frame at the default fixed step

// The bar goes into the same list the recorders write to, so a scenario's string shows which
// callbacks ran before and after this point.
void mark() {
    events().push_back("|");
}

// `run` sets up and drives a fresh world. `expected` holds the events joined by spaces, as they
// stand before that world is torn down.
struct Scenario {
    const char* name;
    std::function<void(World&)> run;
    const char* expected;
};

const Scenario kScenarios[] = {
    {"AddToActiveObjectCreatesAndEnablesAtOnce",
     [](World& w) {
         // Create takes no world: the object joins the one the test body has just built, which
         // `w.Step` then drives. Start is not part of adding; it comes in the first step, ahead of
         // the fixed pass, and is not repeated in the second.
         SceneObject::Create("A")->AddComponent<Recorder>("A");
         mark();
         w.Step(kFrame);
         w.Step(kFrame);
     },
     "A:create A:enable | A:start A:fixed A:update A:late A:fixed A:update A:late"},
    {"AddToInactiveObjectWaitsForActivation",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         o->SetActive(false);
         o->AddComponent<Recorder>("A");
         // A whole frame passes while the object is inactive and records nothing, not even create,
         // so the expected string begins with the bar.
         w.Step(kFrame);
         mark();
         o->SetActive(true);
         mark();
         w.Step(kFrame);
     },
     "| A:create A:enable | A:start A:fixed A:update A:late"},
    {"ChildOfInactiveParentWaitsForParent",
     [](World& w) {
         auto* parent = SceneObject::Create("P");
         auto* child = SceneObject::Create("C");
         child->transform().SetParent(&parent->transform());
         parent->SetActive(false);
         child->AddComponent<Recorder>("C");
         w.Step(kFrame);
         mark();
         // The child was active itself all along and was held back only by its parent. No step
         // follows, so start must not appear.
         parent->SetActive(true);
     },
     "| C:create C:enable"},
    {"DeactivateDisablesAndReactivateEnablesWithoutNewStart",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         o->AddComponent<Recorder>("A");
         w.Step(kFrame);
         mark();
         o->SetActive(false);
         w.Step(kFrame);
         mark();
         // Enable is sent again but start is not: the frame after this goes straight from A:enable
         // to A:fixed.
         o->SetActive(true);
         w.Step(kFrame);
     },
     "A:create A:enable A:start A:fixed A:update A:late | A:disable | A:enable A:fixed A:update A:late"},
    {"DeactivatingParentDisablesChildren",
     [](World&) {
         auto* parent = SceneObject::Create("P");
         auto* child = SceneObject::Create("C");
         child->transform().SetParent(&parent->transform());
         // With false as the second argument the recorder leaves fixed, update and late out of the
         // list but still notes create, enable, start, disable and destroy, which keeps the
         // expected strings short.
         parent->AddComponent<Recorder>("P", false);
         child->AddComponent<Recorder>("C", false);
         mark();
         parent->SetActive(false);
         mark();
         child->SetActive(false); // already inactive in the hierarchy: nothing
         parent->SetActive(true); // child stays inactive by itself
     },
     "P:create P:enable C:create C:enable | P:disable C:disable | P:enable"},
    {"DisabledBehaviourIsCreatedButNotEnabled",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         auto* r = o->AddComponent<Recorder>("A");
         // The component was enabled when it was added, so A:enable is already recorded and this
         // adds A:disable. The step between the marks then records nothing; start waits for the
         // first frame in which the behaviour is enabled.
         r->setEnabled(false);
         mark();
         w.Step(kFrame);
         mark();
         r->setEnabled(true);
         w.Step(kFrame);
     },
     "A:create A:enable A:disable | | A:enable A:start A:fixed A:update A:late"},
    {"DestroyDuringFrameRunsAtFrameEnd",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         auto* r = o->AddComponent<Recorder>("A");
         w.Step(kFrame);
         // The hook runs after A:update is noted, so the bar follows it. The destroy is only
         // queued: A:late still runs in this frame, then disable and destroy. The second step
         // shows that nothing comes afterwards.
         r->onUpdate = [o](Recorder&) {
             Object::Destroy(o);
             mark();
         };
         w.Step(kFrame);
         w.Step(kFrame);
     },
     "A:create A:enable A:start A:fixed A:update A:late A:fixed A:update | A:late A:disable A:destroy"},
    {"DestroyImmediateRunsCallbacksAtOnce",
     [](World&) {
         auto* o = SceneObject::Create("A");
         o->AddComponent<Recorder>("A");
         mark();
         Object::DestroyImmediate(o);
         mark();
     },
     "A:create A:enable | A:disable A:destroy |"},
    {"DestroyedParentTakesChildren",
     [](World&) {
         auto* parent = SceneObject::Create("P");
         auto* child = SceneObject::Create("C");
         child->transform().SetParent(&parent->transform());
         parent->AddComponent<Recorder>("P");
         child->AddComponent<Recorder>("C");
         mark();
         // Each object is finished before the next one: the parent's component gets both disable
         // and destroy before the child's gets its disable.
         Object::DestroyImmediate(parent);
     },
     "P:create P:enable C:create C:enable | P:disable P:destroy C:disable C:destroy"},
    {"DisabledComponentGetsOnlyDestroy",
     [](World&) {
         auto* o = SceneObject::Create("A");
         // Disabling has already sent A:disable, so the destruction must not send it a second
         // time.
         o->AddComponent<Recorder>("A")->setEnabled(false);
         mark();
         Object::DestroyImmediate(o);
     },
     "A:create A:enable A:disable | A:destroy"},
    {"NeverActivatedObjectGetsNoCallbacks",
     [](World&) {
         auto* o = SceneObject::Create("A");
         o->SetActive(false);
         o->AddComponent<Recorder>("A");
         // Create never ran for this component, so destroy is not sent either and the list stays
         // empty.
         Object::DestroyImmediate(o);
     },
     ""},
    {"DestroyingOneComponentLeavesTheOthers",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         auto* a = o->AddComponent<Recorder>("A", false);
         o->AddComponent<Recorder>("B", false);
         mark();
         // This destroys the component, not its object. It is carried out at the end of the step,
         // so A still gets its start there, and B gets no disable.
         Object::Destroy(a);
         w.Step(kFrame);
     },
     "A:create A:enable B:create B:enable | A:start B:start A:disable A:destroy"},
    {"ReenabledBehaviourRunsAfterTheOthersInEveryPass",
     [](World& w) {
         auto* a = SceneObject::Create("A")->AddComponent<Recorder>("A");
         SceneObject::Create("B")->AddComponent<Recorder>("B");
         w.Step(kFrame);
         mark();
         // Switching off and on again moves A behind B in the fixed, update and late passes alike,
         // without a second start.
         a->setEnabled(false);
         a->setEnabled(true);
         mark();
         w.Step(kFrame);
     },
     "A:create A:enable B:create B:enable A:start B:start A:fixed B:fixed A:update B:update A:late B:late | "
     "A:disable A:enable | B:fixed A:fixed B:update A:update B:late A:late"},
    {"DisabledByAnEarlierCallbackMissesTheRestOfTheFrame",
     [](World& w) {
         auto* a = SceneObject::Create("A")->AddComponent<Recorder>("A", false);
         auto* b = SceneObject::Create("B")->AddComponent<Recorder>("B");
         w.Step(kFrame);
         mark();
         // A was added first, so its update runs before B's. B has already had its fixed callback
         // in this frame but loses update and late. The hook clears itself, or it would disable B
         // again in the last step.
         a->onUpdate = [b](Recorder& self) {
             b->setEnabled(false);
             self.onUpdate = nullptr;
         };
         w.Step(kFrame);
         mark();
         b->setEnabled(true);
         w.Step(kFrame);
     },
     "A:create A:enable B:create B:enable A:start B:start B:fixed B:update B:late | B:fixed B:disable | "
     "B:enable B:fixed B:update B:late"},
    {"AddedDuringUpdateStartsNextFrame",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         auto* r = o->AddComponent<Recorder>("A", false);
         // B is created and enabled inside the running update, but its start and passes wait for
         // the next step. The hook clears itself so that only one B is added.
         r->onUpdate = [o](Recorder& self) {
             o->AddComponent<Recorder>("B");
             self.onUpdate = nullptr;
         };
         w.Step(kFrame);
         mark();
         w.Step(kFrame);
     },
     "A:create A:enable A:start B:create B:enable | B:start B:fixed B:update B:late"},
    {"DelayedDestroyWaitsScaledSeconds",
     [](World& w) {
         auto* o = SceneObject::Create("A");
         o->AddComponent<Recorder>("A", false);
         // After two steps the time is 0.04, still short of 0.05, so the mark comes before the
         // disable.
         Object::Destroy(o, 0.05f);
         w.Step(kFrame);
         w.Step(kFrame);
         mark();
         w.Step(kFrame); // time reaches 0.06
         mark();
     },
     "A:create A:enable A:start | A:disable A:destroy |"},
    {"InternalActivateWrapsEnableAndDisable",
     [](World&) {
         // Activate comes between create and enable, deactivate after disable. The last part holds
         // only W:destroy, because the object was already inactive and is not deactivated twice.
         struct Wrapped : Recorder {
             Wrapped() : Recorder("W", false) {}
             void internalActivate() override { note("activate"); }
             void internalDeactivate() override { note("deactivate"); }
         };
         auto* o = SceneObject::Create("A");
         o->AddComponent<Wrapped>();
         o->AddComponent<Probe>("P");
         mark();
         o->SetActive(false);
         mark();
         Object::DestroyImmediate(o);
     },
     "W:create W:activate W:enable P:activate | W:disable W:deactivate P:deactivate | W:destroy"},
};

// GoogleTest finds this overload by argument lookup and prints the scenario's name instead of its
// raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class Lifecycle : public ::testing::TestWithParam<Scenario> {};

TEST_P(Lifecycle, CallbacksInOrder) {
    // The list is shared by the tests, so entries left by an earlier one would otherwise head this
    // scenario's result.
    events().clear();
    {
        World world;
        GetParam().run(world);
        // Compared while the world still lives: its destructor adds disable and destroy events for
        // whatever is left, which the clear below the block drops.
        EXPECT_EQ(joined(), GetParam().expected);
    }
    events().clear();
}

// The scenario's name becomes part of the test name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, Lifecycle, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) {
                             return std::string(p.param.name);
                         });

TEST(LifecycleRules, WorldTeardownDisablesAndDestroysEverything) {
    events().clear();
    {
        World world;
        SceneObject::Create("A")->AddComponent<Recorder>("A", false);
        world.Step(kFrame);
        // Drops create, enable and start, leaving only what the world's destructor records.
        events().clear();
    }
    EXPECT_EQ(take(), "A:disable A:destroy");
}

TEST(LifecycleRules, DestroyedHandlesTestEmpty) {
    World world;
    auto* o = SceneObject::Create("A");
    Ref<SceneObject> obj(o);
    Ref<Recorder> rec(o->AddComponent<Recorder>("A", false));
    Ref<Transform> tf(&o->transform());
    // A handle converted to the base type must go empty together with the one it came from.
    Ref<Component> asComponent = rec;
    Object::Destroy(o);
    // The raw pointer may be used only up to the step; after that the test asks the handles alone.
    EXPECT_FALSE(o->alive()) << "marked at once";
    EXPECT_TRUE(obj) << "still there until the frame ends";
    world.Step(kFrame);
    EXPECT_FALSE(obj);
    EXPECT_FALSE(rec);
    EXPECT_FALSE(tf);
    EXPECT_FALSE(asComponent);
    EXPECT_EQ(obj.get(), nullptr);
    EXPECT_TRUE(obj == nullptr);
    EXPECT_TRUE(world.objects().empty());
    events().clear();
}

TEST(LifecycleRules, RefConvertsBetweenTypes) {
    World world;
    auto* o = SceneObject::Create("A");
    Ref<Component> c(o->AddComponent<Recorder>("A", false));
    EXPECT_TRUE(c.as<Behaviour>());
    EXPECT_FALSE(c.as<Transform>());
    events().clear();
}

TEST(LifecycleRules, TransformCannotBeDestroyed) {
    World world;
    auto* o = SceneObject::Create("A");
    LogCapture log;
    Object::Destroy(&o->transform());
    Object::DestroyImmediate(&o->transform());
    // Gives a wrongly queued destroy the chance to happen before the handle is checked. Both
    // refused calls log a message, hence the count of 2.
    world.Step(kFrame);
    EXPECT_TRUE(Ref<Transform>(&o->transform()));
    EXPECT_EQ(log.count("Transform"), 2);
}

struct Body : Component {};
struct Wheel : Behaviour {
    using Requires = std::tuple<Body>;
};

TEST(LifecycleRules, RequiredComponentIsAddedFirstAndOnlyOnce) {
    World world;
    auto* o = SceneObject::Create("Car");
    auto* wheel = o->AddComponent<Wheel>();
    ASSERT_NE(o->GetComponent<Body>(), nullptr);
    o->AddComponent<Wheel>();
    EXPECT_EQ(o->GetComponents<Body>().size(), 1u);
    // The four are the transform, one Body and two Wheels: the second Wheel finds the Body already
    // there. Body stands at index 1, ahead of the Wheel that asked for it.
    ASSERT_EQ(o->componentList().size(), 4u);
    EXPECT_EQ(o->componentList()[1], o->GetComponent<Body>());
    EXPECT_EQ(o->componentList()[2], wheel);
}

TEST(LifecycleRules, ApplicationNotificationsReachBehaviours) {
    struct App : Behaviour {
        std::string log;
        void OnApplicationPause(bool p) override { log += p ? "pause " : "resume "; }
        void OnApplicationFocus(bool f) override { log += f ? "focus " : "blur "; }
        void OnApplicationQuit() override { log += "quit"; }
    };
    World world;
    auto* app = SceneObject::Create("A")->AddComponent<App>();
    world.NotifyPause(true);
    world.NotifyPause(false);
    world.NotifyFocus(false);
    // Quit sends the notification and sets the flag but leaves the objects alive, so the log can
    // still be read below.
    world.Quit();
    EXPECT_EQ(app->log, "pause resume blur quit");
    EXPECT_TRUE(world.quitRequested());
}

TEST(LifecycleRules, OnlyRunningBehavioursGetFrameWork) {
    events().clear();
    World world;
    auto* a = SceneObject::Create("A");
    a->AddComponent<Recorder>("A");
    auto* b = SceneObject::Create("B");
    b->AddComponent<Recorder>("B")->setEnabled(false);
    auto* c = SceneObject::Create("C");
    c->AddComponent<Recorder>("C");
    c->SetActive(false);
    // Removes the setup's create, enable and disable events. B has a disabled component and C an
    // inactive object, so only A may show up in the step.
    events().clear();
    world.Step(kFrame);
    EXPECT_EQ(take(), "A:start A:fixed A:update A:late");
}

// Behaviours take part only in the passes whose callbacks their type has; one with none still starts.
class StartsOnly : public Behaviour {
public:
    void OnStart() override { events().push_back("S:start"); }
};
class FrameOnly : public StartsOnly {
public:
    void OnUpdate() override { events().push_back("F:update"); }
};
class FrameAndLate : public FrameOnly { // inherits OnUpdate, adds a hidden OnLateUpdate
private:
    void OnLateUpdate() override { events().push_back("L:late"); }
};
// The masks are worked out at compile time from the type. Inherited callbacks count, and so do
// private overrides: FrameAndLate gets the frame bit from its base and the late bit from its own
// hidden method.
static_assert(Behaviour::StepCallbacksOf<StartsOnly>() == 0);
static_assert(Behaviour::StepCallbacksOf<FrameOnly>() == Behaviour::kFrameCallback);
static_assert(Behaviour::StepCallbacksOf<FrameAndLate>() ==
              (Behaviour::kFrameCallback | Behaviour::kLateFrameCallback));
static_assert(Behaviour::StepCallbacksOf<Recorder>() == Behaviour::kEveryStepCallback);

TEST(LifecycleRules, PassesRunOnlyTheCallbacksATypeHas) {
    events().clear();
    World world;
    SceneObject::Create("S")->AddComponent<StartsOnly>();
    SceneObject::Create("F")->AddComponent<FrameOnly>();
    auto* l = SceneObject::Create("L")->AddComponent<FrameAndLate>();
    world.Step(kFrame);
    // All three types inherit OnStart, hence three starts; F and L share OnUpdate, hence two
    // updates. Reading the events with `take` also empties the list, so each later check sees only
    // its own step.
    EXPECT_EQ(take(), "S:start S:start S:start F:update F:update L:late");
    l->setEnabled(false);
    world.Step(kFrame);
    EXPECT_EQ(take(), "F:update");
    // L rejoins both of its passes, and no S:start appears because it has already started.
    l->setEnabled(true);
    world.Step(kFrame);
    EXPECT_EQ(take(), "F:update F:update L:late");
}

} // namespace
} // namespace coretest
