// The world: current-world stack, the frame loop and clock, scenes and object bookkeeping.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/WorldImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace engine {
namespace {

// Head of the chain of live worlds, linked through previous_. It owns nothing, and a WorldScope
// can point it elsewhere for a while.
World* g_current = nullptr;

// Tests for NaN and infinity first, because std::clamp would hand a NaN straight back. A time
// scale of 250 becomes 100, and a NaN becomes the fallback 1.
float sane(float v, float lo, float hi, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

} // namespace

World::World() : impl_(std::make_unique<Impl>()) {
    // The persistent scene lives outside scenes_, so the walk in CreateScene that unloads the
    // older scenes never meets it.
    impl_->persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    persistent_ = impl_->persistent.get();
    // scenes_ holds at least one scene from here on (UnloadScene refuses the last one), which
    // keeps the unchecked index in activeScene() valid.
    scenes_.push_back(std::make_unique<Scene>("Untitled", -1));
    activeScene_ = 0;
    previous_ = g_current;
    g_current = this;
}

World::~World() {
    auto& I = *impl_;
    I.tearingDown = true;
    // Newest first, so children (usually created after their parents) leave the lists cheaply.
    for (size_t guard = 0; !objectView_.empty() && guard < 1000000; ++guard)
        destroyObjectNow(*objectView_.back());
    I.owned.clear();
    objectView_.clear();
    for (auto& s : I.routines)
        if (!s->finished) {
            // The owners died with their objects above, so this pointer would dangle if it were
            // still set while the routine is finished.
            s->owner = nullptr;
            finishRoutine(s);
        }
    I.routines.clear();

    if (g_current == this) {
        g_current = previous_;
    } else {
        // Worlds may die out of order, so this one is cut out of the middle of the chain. With A,
        // B and C built in that order, destroying B links C to A, and destroying C later makes A
        // current.
        for (World* w = g_current; w; w = w->previous_)
            if (w->previous_ == this) {
                w->previous_ = previous_;
                break;
            }
    }
}

World& World::current() {
    if (!g_current) {
        std::fprintf(stderr, "engine: no World exists (construct one before using scene objects or Time)\n");
        std::abort();
    }
    return *g_current;
}

World* World::currentOrNull() {
    return g_current;
}

// Leaves the previous_ links between worlds alone. Scopes must nest, and the world saved here must
// outlive the scope, since it is put back without a check.
WorldScope::WorldScope(World& world) : previous_(g_current) {
    g_current = &world;
}

WorldScope::~WorldScope() {
    g_current = previous_;
}

// --- play ---

void World::BeginPlay() {
    if (began_) return;
    // Set before the hooks run, so a hook that itself calls BeginPlay or Step does not run them a
    // second time.
    began_ = true;
    RunStartupHooks();
}

void World::Step(float frameTime) {
    WorldScope scope(*this); // Time, Find* and object creation inside the frame act on this world
    if (!began_) BeginPlay();
    auto& I = *impl_;
    using Clock = std::chrono::steady_clock;
    const auto frameStart = Clock::now();
    lastFrame = FrameStats{};
    // A bad frame time still runs a whole frame, only with no time passing.
    if (!std::isfinite(frameTime) || frameTime < 0) frameTime = 0;
    // While this is set, UnloadScene queues its objects for the end of the frame instead of
    // destroying them on the spot.
    I.inStep = true;
    TimeState& t = time;

    ++t.frameCount;
    // The unscaled clocks take the raw frame time, untouched by timeScale and maximumDeltaTime.
    t.unscaledDeltaTime = frameTime;
    t.unscaledTime += frameTime;
    t.realtimeSinceStartup += frameTime;
    const float scale = sane(t.timeScale, 0.0f, 100.0f, 1.0f);
    const float step = sane(t.fixedDeltaTime, 0.0001f, 1.0f, 0.02f);
    // The lower bound is the step itself, so a finite cap can never be too small for one physics
    // step: with a step of 0.02, a cap of 0.005 is raised to 0.02.
    const float maxDelta = sane(t.maximumDeltaTime, step, 10.0f, 0.3333333f);
    // Limits the catch-up after a stall. With the cap at a third of a second and a step of 0.02, a
    // 2 second frame runs about 16 physics steps and the rest of the time is dropped.
    const float scaled = std::min(frameTime * scale, maxDelta);
    t.frameDeltaTime = scaled;
    t.deltaTime = scaled;
    // The frame's time is kept apart from t.time because each physics step overwrites t.time with
    // fixedTime and must restore it afterwards.
    I.frameClock += scaled;
    t.time = I.frameClock;

    // Each phase walks its own copy, so a subsystem may add or remove subsystems while being
    // called. One removed during the phase is still called from the copy, so it must stay alive
    // until the phase ends.
    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->PumpEvents();

    // Physics steps.
    const auto physicsStart = Clock::now();
    I.accumulator += scaled;
    // The small tolerance stops rounding from pushing a due step into the next frame: 0.01999995
    // against a step of 0.02 still runs, and the tiny negative remainder is zeroed after the loop.
    // The guard equals the largest legal load, a 10 second cap over a 0.0001 second step.
    for (int guard = 0; I.accumulator >= step - 1e-7 && guard < 100000; ++guard) {
        I.accumulator -= step;
        t.inFixedStep = true;
        // Code run inside the step reads the fixed step and the fixed clock through the ordinary
        // deltaTime and time. Both return to the frame's values before the loop goes round.
        t.deltaTime = step;
        t.fixedTime += step;
        t.time = t.fixedTime;
        flushStarts();
        forEachRunning(Impl::kFixedPass, [&](Behaviour& b, size_t i, const Impl::Running& e) {
            if (!e.started && !startFirst(b, Impl::kFixedPass, i)) return;
            e.call(&b); // OnFixedUpdate
        });
        for (auto* s : std::vector<Subsystem*>(subsystems_)) s->FixedStep(step);
        runRoutines(RoutinePhase::PhysicsStep);
        t.inFixedStep = false;
        t.deltaTime = scaled;
        t.time = I.frameClock;
        ++lastFrame.physicsSteps;
    }
    lastFrame.physicsSeconds = std::chrono::duration<double>(Clock::now() - physicsStart).count();
    if (I.accumulator < 0) I.accumulator = 0;
    // With 0.005 left over and a step of 0.02, alpha is 0.25.
    const float alpha = static_cast<float>(std::clamp(I.accumulator / step, 0.0, 1.0));
    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->AfterFixedSteps(alpha);

    // Per-frame work.
    flushStarts();
    forEachRunning(Impl::kFramePass, [&](Behaviour& b, size_t i, const Impl::Running& e) {
        if (!e.started && !startFirst(b, Impl::kFramePass, i)) return;
        e.call(&b); // OnUpdate
    });
    runRoutines(RoutinePhase::Frame);
    forEachRunning(Impl::kLatePass, [&](Behaviour& b, size_t i, const Impl::Running& e) {
        if (!e.started) {
            if (!b.started_) return; // those made live during this frame start next frame
            // OnStart has already run through another path, so only this entry's mark is missing.
            // It is written through the list because e is const.
            I.passes[Impl::kLatePass].list[i].started = true;
        }
        e.call(&b); // OnLateUpdate
    });

    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->Render();

    runRoutines(RoutinePhase::EndOfFrame);
    // Objects point at their scene through a raw scene_, so an unloaded scene is freed only once
    // its last root has left roots_.
    processDestroyQueues();
    for (auto it = I.unloadedScenes.begin(); it != I.unloadedScenes.end();)
        it = (*it)->roots_.empty() ? I.unloadedScenes.erase(it) : it + 1;
    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->FrameEnd();
    // A scene replaced by the frame's end work (a finished asynchronous load) leaves with this
    // frame: the next frame's new objects must not find the old scene's singletons.
    processDestroyQueues();
    for (auto it = I.unloadedScenes.begin(); it != I.unloadedScenes.end();)
        it = (*it)->roots_.empty() ? I.unloadedScenes.erase(it) : it + 1;
    I.inStep = false;
    lastFrame.frameSeconds = std::chrono::duration<double>(Clock::now() - frameStart).count();
}

// Two marks are kept: started_ on the behaviour makes OnStart run once overall, while the entry's
// mark spares each pass the check on later frames. started_ is set before the call so that a
// nested pass cannot start the behaviour again.
bool World::startFirst(Behaviour& b, int pass, size_t slot) {
    auto& list = impl_->passes[pass].list;
    if (!b.started_) {
        b.started_ = true;
        b.OnStart();
        // OnStart may have destroyed b, so only its address is compared, never its contents. The
        // slot is looked up again by index for the same reason.
        if (list[slot].behaviour != &b) return false; // gone or disabled by its start
    }
    list[slot].started = true;
    return true;
}

// The first call has nothing to measure from and steps by zero. Later calls measure from the start
// of the previous frame, so the work done in Step counts towards the interval: at a target of 50,
// a frame that took 5 ms sleeps for about 15.
void World::StepRealtime() {
    auto& I = *impl_;
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    if (I.haveLastRealtime && time.targetFrameRate > 0) {
        const auto due = I.lastRealtime + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(1.0 / time.targetFrameRate));
        if (now < due) {
            std::this_thread::sleep_until(due);
            // Read again because a sleep can overshoot, and Step should get the time that really
            // passed. A late frame does not sleep, and the next one is timed from it, so lost time
            // is not made up with shorter frames.
            now = Clock::now();
        }
    }
    const float frame =
        I.haveLastRealtime ? std::chrono::duration<float>(now - I.lastRealtime).count() : 0.0f;
    I.lastRealtime = now;
    I.haveLastRealtime = true;
    Step(frame);
}

void World::Run(int frames, float frameTime) {
    for (int i = 0; i < frames; ++i) Step(frameTime);
}

// The pointers are raw and only good until a callback runs, so the callers below turn them into
// Refs before calling anything.
std::vector<Behaviour*> World::allBehaviours() const {
    std::vector<Behaviour*> out;
    for (SceneObject* o : objectView_)
        for (Component* c : o->componentView_)
            if (c->isBehaviour_) out.push_back(static_cast<Behaviour*>(c));
    return out;
}

void World::NotifyPause(bool paused) {
    std::vector<Ref<Behaviour>> list;
    for (Behaviour* b : allBehaviours()) list.emplace_back(b);
    // A callback may destroy or disable behaviours further down the list, so each is checked just
    // before its turn. Behaviours created meanwhile are not notified.
    for (auto& r : list)
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) {
            CallbackScope scope(b->owner_);
            b->OnApplicationPause(paused);
        }
    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->Pause(paused);
}

void World::NotifyFocus(bool focused) {
    std::vector<Ref<Behaviour>> list;
    for (Behaviour* b : allBehaviours()) list.emplace_back(b);
    for (auto& r : list)
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) {
            CallbackScope scope(b->owner_);
            b->OnApplicationFocus(focused);
        }
}

void World::Quit() {
    if (quitting_) return;
    // Set first, so a Quit called from a quit callback returns at once. quitRequested_ is set
    // last, so it reads true only after the behaviours and subsystems have been told.
    quitting_ = true;
    std::vector<Ref<Behaviour>> list;
    for (Behaviour* b : allBehaviours()) list.emplace_back(b);
    // The test is created_, not active and enabled, so behaviours that are disabled at this moment
    // hear of the quit too.
    for (auto& r : list)
        if (Behaviour* b = r.get(); b && b->created_) {
            CallbackScope scope(b->owner_);
            b->OnApplicationQuit();
        }
    for (auto* s : std::vector<Subsystem*>(subsystems_)) s->Quit();
    quitRequested_ = true;
}

// --- subsystems ---

void World::AddSubsystem(Subsystem* s) {
    if (!s || std::find(subsystems_.begin(), subsystems_.end(), s) != subsystems_.end()) return;
    subsystems_.push_back(s);
}

void World::RemoveSubsystem(Subsystem* s) {
    subsystems_.erase(std::remove(subsystems_.begin(), subsystems_.end(), s), subsystems_.end());
}

// --- scenes ---

Scene& World::CreateScene(std::string name, int buildIndex, bool additive) {
    scenes_.push_back(std::make_unique<Scene>(std::move(name), buildIndex));
    Scene* created = scenes_.back().get();
    // The new scene is listed and active before the old ones go, since UnloadScene refuses to
    // remove the only scene.
    activeScene_ = scenes_.size() - 1;
    if (!additive) {
        // UnloadScene erases from scenes_, so the scenes to unload are gathered before the first
        // one goes.
        std::vector<Scene*> old;
        for (auto& s : scenes_)
            if (s.get() != created) old.push_back(s.get());
        for (Scene* s : old) UnloadScene(*s);
    }
    return *created;
}

void World::UnloadScene(Scene& scene) {
    if (&scene == persistent_) {
        LogWarning("The persistent scene cannot be unloaded");
        return;
    }
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == &scene; });
    if (it == scenes_.end()) return;
    if (scenes_.size() == 1) {
        LogWarning("Cannot unload \"" + scene.name() + "\": it is the only loaded scene");
        return;
    }
    // Erasing shifts the indices, so the active scene is remembered by address: if it was at 2 and
    // scene 0 goes, it is found again at 1. If the active scene is the one unloaded, nothing
    // matches and index 0 takes over.
    Scene* active = scenes_[activeScene_].get();
    // From now on CreateObject sends objects meant for this scene to the active one.
    scene.loaded_ = false;
    impl_->unloadedScenes.push_back(std::move(*it));
    scenes_.erase(it);
    activeScene_ = 0;
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].get() == active) activeScene_ = i;

    // Inside a frame the objects may be running callbacks right now: destroy them at its end.
    std::vector<Ref<SceneObject>> roots;
    // Destroying one root can run callbacks that destroy others and change roots_, hence a
    // separate list of Refs.
    for (SceneObject* o : scene.roots_) roots.emplace_back(o);
    for (auto& r : roots)
        if (SceneObject* o = r.get()) {
            if (impl_->inStep)
                Destroy(o);
            else
                destroyOrHold(o);
        }
    // Outside a frame the scene may be freed here, so callers must not use their reference after
    // the call. If held destroys keep some roots alive, the scene waits for a later sweep.
    if (!impl_->inStep) std::erase_if(impl_->unloadedScenes, [](auto& s) { return s->roots_.empty(); });
}

void World::DontDestroyOnLoad(SceneObject* object) {
    if (!object || !object->alive()) return;
    // A child may be passed, but its whole tree moves, from the root down.
    SceneObject& root = object->transform().root()->sceneObject();
    if (root.scene_ == persistent_) return;
    removeFromScene(root);
    persistent_->roots_.push_back(&root);
    // Only the root is listed in roots_, yet every object in the tree carries its own scene_, so
    // each one is updated.
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->scene_ = persistent_;
        for (Transform* c : o->transform_->children_) stack.push_back(&c->sceneObject());
    }
}

// --- objects ---

SceneObject* World::CreateObject(std::string name, Scene* scene) {
    if (!scene || !scene->loaded_) scene = &activeScene();
    std::unique_ptr<SceneObject> owned(new SceneObject(*this, std::move(name)));
    SceneObject* o = owned.get();
    o->scene_ = scene;
    scene->roots_.push_back(o);
    impl_->owned.push_back(std::move(owned));
    objectView_.push_back(o);
    o->transform_ = static_cast<Transform*>(o->attach(std::make_unique<Transform>(), TypeKeyOf<Transform>()));
    return o;
}

SceneObject* World::FindObject(std::string_view name) const {
    // Without a slash the name matches at any depth, and the earliest created match wins. A
    // leading slash limits the search to roots: "/Car/Wheel/Front" looks for a root "Car" and then
    // "Wheel/Front" below it.
    if (name.find('/') == std::string_view::npos) {
        for (SceneObject* o : objectView_)
            if (o->activeInHierarchy() && o->alive() && o->name() == name) return o;
        return nullptr;
    }
    // A path: the first name is a root object, the rest is searched below it.
    if (name.front() == '/') name.remove_prefix(1);
    const size_t slash = name.find('/');
    const std::string_view rootName = name.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    for (SceneObject* o : objectView_) {
        // An inactive root is not skipped here, since the active test applies to the object
        // finally found. When the rest of the path fails under one root, later roots of the same
        // name are still tried.
        if (o->transform().parent() || !o->alive() || o->name() != rootName) continue;
        Transform* t = rest.empty() ? &o->transform() : o->transform().Find(rest);
        if (t && t->sceneObject().activeInHierarchy() && t->sceneObject().alive()) return &t->sceneObject();
    }
    return nullptr;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    for (SceneObject* o : objectView_)
        if (o->activeInHierarchy() && o->alive() && o->CompareTag(tag)) return o;
    return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : objectView_)
        if (o->activeInHierarchy() && o->alive() && o->CompareTag(tag)) out.push_back(o);
    return out;
}

} // namespace engine
