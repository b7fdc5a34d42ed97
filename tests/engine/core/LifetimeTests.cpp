// Objects destroyed from inside callbacks: signal handlers of destroyed objects, immediate destroys
// of one's own object from OnDisable, OnDestroy and routines, and destroys of objects that are not
// running anything (which stay immediate).
#include "engine/core/Core.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine {
namespace {

// Connects in OnEnable and disconnects in OnDisable, the pattern every hub subscriber follows. Its
// handler writes its own members, so a call after its object was freed is a use after free.
class Listener : public Behaviour {
public:
    Signal<>* signal = nullptr;
    int* calls = nullptr;
    std::vector<int> seen = std::vector<int>(8, 0);
    void OnEnable() override {
        id_ = signal->Connect([this] {
            ++seen[0];
            ++*calls;
        });
    }
    void OnDisable() override { signal->Disconnect(id_); }

private:
    Connection id_ = 0;
};

class Killer : public Behaviour {
public:
    Signal<>* signal = nullptr;
    Ref<SceneObject> victim;
    void OnEnable() override {
        id_ = signal->Connect([this] { Object::DestroyImmediate(victim.get()); });
    }
    void OnDisable() override { signal->Disconnect(id_); }

private:
    Connection id_ = 0;
};

TEST(Lifetime, HandlerOfAnObjectDestroyedEarlierInTheSameEmissionDoesNotRun) {
    Signal<> signal; // outlives the world, whose objects disconnect when they go
    World world;
    int listenerCalls = 0;
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    a->SetActive(false);
    b->SetActive(false);
    auto* killer = a->AddComponent<Killer>();
    killer->signal = &signal;
    killer->victim = b;
    auto* listener = b->AddComponent<Listener>();
    listener->signal = &signal;
    listener->calls = &listenerCalls;
    a->SetActive(true); // the killer's handler comes first
    b->SetActive(true);

    signal();
    EXPECT_FALSE(Ref<SceneObject>(killer->victim))
        << "B was destroyed at once (its callbacks are not running)";
    EXPECT_EQ(listenerCalls, 0);
    EXPECT_EQ(signal.size(), 1u);
}

TEST(Lifetime, ConnectionWithAnOwnerEndsWhenTheOwnerIsDestroyed) {
    Signal<int> signal;
    World world;
    int calls = 0;
    SceneObject* owner = SceneObject::Create("Owner");
    signal.Connect(owner, [&](int) { ++calls; });
    signal(1);
    Object::DestroyImmediate(owner);
    signal(2);
    EXPECT_EQ(calls, 1);
}

TEST(Lifetime, SignalDestroyedByItsOwnHandlerFinishesTheEmission) {
    auto signal = std::make_unique<Signal<>>();
    int later = 0;
    signal->Connect([&] { signal.reset(); });
    signal->Connect([&] { ++later; }); // still connected: it runs
    (*signal)();
    EXPECT_FALSE(signal);
    EXPECT_EQ(later, 1);
}

class DiesOnDisable : public Behaviour {
public:
    void OnDisable() override { Object::DestroyImmediate(&sceneObject()); }
};

class DiesOnDestroy : public Behaviour {
public:
    int* destroyed = nullptr;
    void OnDestroy() override {
        ++*destroyed;
        Object::DestroyImmediate(&sceneObject());
    }
};

class DiesInRoutine : public Behaviour {
public:
    int* stepsAfterDestroy = nullptr;
    int afterDestroy = 0;
    Routine Run() {
        co_await NextFrame{};
        Object::DestroyImmediate(&sceneObject());
        ++afterDestroy; // the routine goes on to its next wait on its own members
        *stepsAfterDestroy = afterDestroy;
        co_await NextFrame{};
        *stepsAfterDestroy = 100; // never: the object is gone by then
    }
    void OnStart() override { StartRoutine(Run()); }
};

class CountsUpdates : public Behaviour {
public:
    int* updates = nullptr;
    void OnUpdate() override { ++*updates; }
};

class DiesOnUpdate : public Behaviour {
public:
    Ref<SceneObject>* seenBy = nullptr;
    void OnUpdate() override {
        Object::DestroyImmediate(&sceneObject());
        EXPECT_TRUE(static_cast<bool>(*seenBy)) << "held until the callback returns";
        EXPECT_FALSE(sceneObject().alive());
    }
};

// Each case destroys its own object at once from one of its callbacks; the destroy is done when
// the callback returns, with one warning, and nothing touches freed memory.
TEST(Lifetime, ImmediateDestroyOfOwnObjectFromItsCallbacksWaitsForTheCallback) {
    struct Case {
        const char* name;
        std::function<void(World&, Ref<SceneObject>&)> run;
    };
    const Case cases[] = {
        {"OnDisable (deactivated)",
         [](World&, Ref<SceneObject>& o) {
             o->AddComponent<DiesOnDisable>();
             o->SetActive(false);
         }},
        {"OnDisable (disabled)",
         [](World&, Ref<SceneObject>& o) { o->AddComponent<DiesOnDisable>()->setEnabled(false); }},
        {"OnDestroy of a component",
         [](World&, Ref<SceneObject>& o) {
             int destroyed = 0;
             auto* c = o->AddComponent<DiesOnDestroy>();
             c->destroyed = &destroyed;
             Object::DestroyImmediate(c);
             EXPECT_EQ(destroyed, 1);
         }},
        {"OnUpdate",
         [](World& w, Ref<SceneObject>& o) {
             o->AddComponent<DiesOnUpdate>()->seenBy = &o;
             w.Step(0.02f);
         }},
        {"routine",
         [](World& w, Ref<SceneObject>& o) {
             int steps = 0;
             o->AddComponent<DiesInRoutine>()->stepsAfterDestroy = &steps;
             w.Run(4, 0.02f);
             EXPECT_EQ(steps, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        LogCapture log;
        SceneObject* other = SceneObject::Create("Other");
        int updates = 0;
        other->AddComponent<CountsUpdates>()->updates = &updates;
        Ref<SceneObject> self(SceneObject::Create("Self"));
        c.run(world, self);
        EXPECT_FALSE(self);
        EXPECT_EQ(log.count("while a callback of that object is running"), 1);
        world.Step(0.02f);
        EXPECT_GT(updates, 0) << "the rest of the world runs on";
    }
}

class DestroysOther : public Behaviour {
public:
    Ref<SceneObject> victim;
    bool goneAtOnce = false;
    void OnUpdate() override {
        if (!victim) return;
        Object::DestroyImmediate(victim.get());
        goneAtOnce = !victim;
    }
};

TEST(Lifetime, ImmediateDestroyOfAnIdleObjectStaysImmediateAndQuiet) {
    World world;
    LogCapture log;
    auto* d = SceneObject::Create("A")->AddComponent<DestroysOther>();
    d->victim = SceneObject::Create("B");
    world.Step(0.02f);
    EXPECT_TRUE(d->goneAtOnce);
    EXPECT_EQ(log.count("while a callback"), 0);
}

class DestroysParent : public Behaviour {
public:
    Ref<SceneObject> parentSeen;
    void OnUpdate() override {
        Object::DestroyImmediate(&transform().parent()->sceneObject());
        parentSeen = &transform().parent()->sceneObject(); // still there: the destroy waits
    }
};

TEST(Lifetime, DestroyOfAnAncestorFromAChildsCallbackWaitsForIt) {
    World world;
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* child = SceneObject::Create("Child");
    child->transform().SetParent(&parent->transform(), false);
    child->AddComponent<DestroysParent>();
    Ref<SceneObject> p(parent), c(child);
    world.Step(0.02f);
    EXPECT_FALSE(p);
    EXPECT_FALSE(c);
}

// Callbacks nest: a behaviour's update sends a message into another object, whose handler destroys
// that object's grandparent. The destroy waits while the handler runs (the handler's object is
// below the one destroyed), but once the message has returned an immediate destroy of an idle object
// is done at once again even though the outer callback still runs, and the waiting one is done when
// the outer callback returns.
class SendsIntoAnother : public Behaviour {
public:
    Ref<SceneObject> target, idle, grandparent;
    bool grandparentAfterMessage = false, idleGoneAtOnce = false;
    void OnUpdate() override {
        if (!target) return;
        target->SendMessage("DestroyGrandparent");
        grandparentAfterMessage = static_cast<bool>(grandparent);
        Object::DestroyImmediate(idle.get());
        idleGoneAtOnce = !idle;
    }
};

class DestroysGrandparentOnMessage : public Behaviour {
public:
    bool* sawItWait = nullptr;
    void OnCreate() override {
        OnMessage("DestroyGrandparent", [this](const std::any&) {
            SceneObject& grandparent = transform().parent()->parent()->sceneObject();
            Ref<SceneObject> g(&grandparent);
            Object::DestroyImmediate(&grandparent);
            *sawItWait = static_cast<bool>(g) && !grandparent.alive();
        });
    }
};

TEST(Lifetime, NestedCallbacksHoldOnlyDestroysOfWhatIsInACallback) {
    World world;
    LogCapture log;
    SceneObject* grandparent = SceneObject::Create("Grandparent");
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* child = SceneObject::Create("Child");
    parent->transform().SetParent(&grandparent->transform(), false);
    child->transform().SetParent(&parent->transform(), false);
    bool sawItWait = false;
    child->AddComponent<DestroysGrandparentOnMessage>()->sawItWait = &sawItWait;
    auto* sender = SceneObject::Create("Sender")->AddComponent<SendsIntoAnother>();
    sender->target = child;
    sender->idle = SceneObject::Create("Idle");
    sender->grandparent = grandparent;
    Ref<SceneObject> g(grandparent), c(child);
    world.Step(0.02f);
    EXPECT_TRUE(sawItWait) << "held while the handler ran";
    EXPECT_TRUE(sender->grandparentAfterMessage) << "still held: the outer callback runs on";
    EXPECT_TRUE(sender->idleGoneAtOnce);
    EXPECT_FALSE(g);
    EXPECT_FALSE(c);
    EXPECT_EQ(log.count("while a callback of that object is running"), 1);
}

} // namespace
} // namespace engine
