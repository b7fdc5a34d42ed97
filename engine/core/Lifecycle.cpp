// Creation, enabling, disabling and destruction of components and scene objects.
#include "engine/core/Log.h"
#include "engine/core/WorldImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {
bool World::shouldBeLive(const Component& c) const {
    const SceneObject* o = c.owner_;
    return o && !c.destroying_ && !o->dying_ && o->activeInHierarchy_ && c.isEnabled();
}

void World::ensureCreated(Component& c) {
    if (c.created_ || c.destroying_ || !c.owner_ || c.owner_->dying_ || !c.owner_->activeInHierarchy_) return;
    c.created_ = true;
    if (!c.isBehaviour_) return;
    CallbackScope scope(c.owner_);
    static_cast<Behaviour&>(c).OnCreate();
}

void World::syncComponent(Component& c) {
    if (!c.created_ && c.isBehaviour_) {
        Ref<Component> self(&c);
        ensureCreated(c);
        if (!self) return;
    }
    const bool want = shouldBeLive(c);
    if (want && !c.live_)
        makeLive(c);
    else if (!want && c.live_)
        makeDead(c);
}

void World::makeLive(Component& c) {
    c.live_ = true;
    c.internalActivate();
    if (!c.isBehaviour_) return;
    auto& b = static_cast<Behaviour&>(c);
    // Listed before OnEnable so that a behaviour disabling itself there is unlisted again.
    internalBehaviourLive(b, true);
    CallbackScope scope(c.owner_);
    b.OnEnable();
}

void World::makeDead(Component& c) {
    CallbackScope scope(c.owner_); // the unlisting below still reads the behaviour
    c.live_ = false;
    if (c.isBehaviour_) {
        auto& b = static_cast<Behaviour&>(c);
        b.OnDisable();
        internalBehaviourLive(b, false);
        // Routines survive a disabled behaviour; deactivation and destruction end them (below).
    }
    c.internalDeactivate();
}

namespace {

using Call = void (*)(Behaviour*);

// The functions the passes call for a behaviour, found once when it is listed. A pass then calls
// them without loading the behaviour's vtable pointer, a cache line of the behaviour that the
// callback itself may not need. GCC gives the final overrider of a virtual member for a given
// object from a bound pointer to member (the behaviour's type cannot change while it is listed);
// with other compilers the passes make the virtual call from a small function.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
Call Overrider(Behaviour& b, void (Behaviour::*callback)()) {
    return (Call)(b.*callback);
}
#pragma GCC diagnostic pop
void CallsOf(Behaviour& b, Call (&calls)[3]) {
    calls[0] = Overrider(b, &Behaviour::OnFixedUpdate);
    calls[1] = Overrider(b, &Behaviour::OnUpdate);
    calls[2] = Overrider(b, &Behaviour::OnLateUpdate);
}
#else
void CallsOf(Behaviour&, Call (&calls)[3]) {
    calls[0] = [](Behaviour* x) { x->OnFixedUpdate(); };
    calls[1] = [](Behaviour* x) { x->OnUpdate(); };
    calls[2] = [](Behaviour* x) { x->OnLateUpdate(); };
}
#endif

} // namespace

void World::internalBehaviourLive(Behaviour& b, bool live) {
    auto& I = *impl_;
    static_assert(Behaviour::kFixedStepCallback == 1 << Impl::kFixedPass &&
                  Behaviour::kFrameCallback == 1 << Impl::kFramePass &&
                  Behaviour::kLateFrameCallback == 1 << Impl::kLatePass);
    if (live) {
        if (!b.listed_ && b.stepCallbacks_ != 0) {
            b.listed_ = true;
            Call calls[Impl::kPasses];
            CallsOf(b, calls);
            for (int p = 0; p < Impl::kPasses; ++p)
                if (b.stepCallbacks_ & (1 << p)) {
                    auto& list = I.passes[p].list;
                    b.passSlot_[p] = static_cast<int>(list.size());
                    list.push_back({&b, b.owner_, calls[p], b.started_});
                }
        }
        if (!b.started_) I.pendingStart.emplace_back(&b);
    } else if (b.listed_) {
        for (int p = 0; p < Impl::kPasses; ++p)
            if (b.passSlot_[p] >= 0) {
                I.passes[p].list[static_cast<size_t>(b.passSlot_[p])] = {};
                I.passes[p].holes = true;
                b.passSlot_[p] = -1;
            }
        b.listed_ = false;
    }
}

void World::compactRunning() {
    auto& I = *impl_;
    for (int p = 0; p < Impl::kPasses; ++p) {
        Impl::Pass& pass = I.passes[p];
        if (!pass.holes) continue;
        size_t w = 0;
        for (size_t i = 0; i < pass.list.size(); ++i)
            if (Behaviour* b = pass.list[i].behaviour) {
                b->passSlot_[p] = static_cast<int>(w);
                pass.list[w++] = pass.list[i];
            }
        pass.list.resize(w);
        pass.holes = false;
    }
}

void World::flushStarts() {
    auto& I = *impl_;
    // OnStart may make more behaviours live; they are started in the same flush.
    for (int round = 0; round < 64 && !I.pendingStart.empty(); ++round) {
        auto batch = std::move(I.pendingStart);
        I.pendingStart.clear();
        for (auto& ref : batch) {
            Behaviour* b = ref.get();
            if (!b || b->started_ || !b->live_) continue;
            b->started_ = true;
            CallbackScope scope(b->owner_);
            b->OnStart();
        }
    }
}

void World::objectsActivated(const std::vector<SceneObject*>& objects) {
    // Creation of the whole subtree first, so every OnEnable can rely on its neighbours' OnCreate.
    std::vector<Ref<Component>> list;
    for (SceneObject* o : objects)
        for (Component* c : o->componentView_) list.emplace_back(c);
    for (auto& r : list)
        if (Component* c = r.get()) ensureCreated(*c);
    for (auto& r : list)
        if (Component* c = r.get()) syncComponent(*c);
}

void World::objectsDeactivated(const std::vector<SceneObject*>& objects) {
    std::vector<Ref<Component>> list;
    for (SceneObject* o : objects)
        for (Component* c : o->componentView_) list.emplace_back(c);
    for (auto& r : list)
        if (Component* c = r.get()) {
            syncComponent(*c);
            // A disabled behaviour keeps its routines, but not once its object goes inactive.
            c = r.get();
            if (c && c->isBehaviour_ && !c->owner_->activeInHierarchy_)
                StopRoutines(static_cast<Behaviour&>(*c));
        }
}

// --- destruction ---

World* World::ownerOf(Object* object) {
    if (auto* o = dynamic_cast<SceneObject*>(object)) return o->world_;
    if (auto* c = dynamic_cast<Component*>(object); c && c->owner_) return c->owner_->world_;
    return nullptr;
}

void World::Destroy(Object* object, float delaySeconds) {
    if (!object || !object->control_->object) return;
    if (World* w = ownerOf(object); w && w != this) return w->Destroy(object, delaySeconds);
    if (auto* t = dynamic_cast<Transform*>(object)) {
        LogWarning("Destroying a Transform is not allowed; destroy its scene object instead (\"" +
                   t->sceneObject().name() + "\")");
        return;
    }
    auto& I = *impl_;
    if (delaySeconds > 0 && std::isfinite(delaySeconds)) {
        I.delayed.push_back({object->control_, I.frameClock + delaySeconds});
        return;
    }
    if (object->destroyPending_) return;
    object->destroyPending_ = true;
    I.deferred.push_back(object->control_);
}

void World::DestroyImmediate(Object* object) {
    if (!object || !object->control_->object) return;
    if (World* w = ownerOf(object); w && w != this) return w->DestroyImmediate(object);
    destroyOrHold(object);
}

bool World::callbackRunningIn(const Object& object) const {
    if (inCallback_.empty()) return false;
    const SceneObject* top = dynamic_cast<const SceneObject*>(&object);
    if (!top) {
        const auto* c = dynamic_cast<const Component*>(&object);
        top = c ? c->owner_ : nullptr;
    }
    if (!top) return false;
    // The object and everything below it goes: does one of them have a callback running, i.e. is
    // the object an ancestor (or itself) of one of the objects in a callback now?
    for (const SceneObject* o : inCallback_)
        for (const SceneObject* a = o; a;) {
            if (a == top) return true;
            const Transform* up = a->transform_ ? a->transform_->parent_ : nullptr;
            a = up ? &up->sceneObject() : nullptr;
        }
    return false;
}

void World::destroyOrHold(Object* object) {
    auto& I = *impl_;
    const bool own = callbackRunningIn(*object);
    if (!own && I.holdDepth == 0) {
        destroyNow(object);
        return;
    }
    if (dynamic_cast<Transform*>(object)) return destroyNow(object); // refused there, with its message
    if (own)
        LogWarning("Orvik: DestroyImmediate(\"" + object->name() +
                   "\") was called while a callback of that object is running; it is destroyed when the "
                   "callback returns");
    object->destroyPending_ = true;
    I.held.push_back(object->control_);
    heldWaiting_ = true;
}

void World::leaveCallbackOrHold() {
    auto& I = *impl_;
    if (inCallback_.empty() && I.holdDepth == 0 && !I.held.empty() && !I.flushingHeld) flushHeld();
}

void World::flushHeld() {
    auto& I = *impl_;
    I.flushingHeld = true;
    // Destruction callbacks may hold more; they join the list and are done in the same flush.
    for (size_t i = 0; i < I.held.size(); ++i) {
        std::shared_ptr<ObjectControl> ctl = I.held[i];
        if (Object* obj = ctl->object) destroyNow(obj);
    }
    I.held.clear();
    heldWaiting_ = false;
    I.flushingHeld = false;
}

DestroyHold::DestroyHold(World& world) : world_(world) {
    ++world_.impl_->holdDepth;
}

DestroyHold::~DestroyHold() {
    --world_.impl_->holdDepth;
    world_.leaveCallbackOrHold();
}

void World::destroyNow(Object* object) {
    if (auto* o = dynamic_cast<SceneObject*>(object)) {
        destroyObjectNow(*o);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (c->owner_)
            destroyComponentNow(*c);
        else
            c->invalidate();
    } else {
        // Assets and other objects owned elsewhere: their handles go empty; the owner frees them.
        object->destroyPending_ = true;
        object->invalidate();
    }
}

void World::runDestroyCallbacks(Component& c) {
    if (c.destroying_) return;
    c.destroying_ = true;
    if (c.live_) makeDead(c);
    if (!c.isBehaviour_) return;
    auto& b = static_cast<Behaviour&>(c);
    if (c.created_) {
        CallbackScope scope(c.owner_);
        b.OnDestroy();
    }
    StopRoutines(b);
}

void World::destroyComponentNow(Component& c) {
    if (dynamic_cast<Transform*>(&c)) {
        LogWarning("Destroying a Transform is not allowed; destroy its scene object instead (\"" +
                   c.owner_->name() + "\")");
        return;
    }
    if (c.destroying_) return;
    c.destroyPending_ = true;
    DestroyHold hold(*this); // immediate destroys from its callbacks wait until it is gone
    runDestroyCallbacks(c);
    c.owner_->removeComponent(&c);
}

void World::destroyObjectNow(SceneObject& o) {
    if (o.dying_) return;
    o.dying_ = true;
    o.destroyPending_ = true;
    Ref<SceneObject> self(&o);
    DestroyHold hold(*this); // immediate destroys from its callbacks wait until it is gone

    // This object's components: disable all, then destroy all. Index loops because callbacks may
    // add or remove components.
    for (;;) {
        Component* next = nullptr;
        for (Component* c : o.componentView_)
            if (c->live_) {
                next = c;
                break;
            }
        if (!next) break;
        makeDead(*next);
    }
    for (;;) {
        Component* next = nullptr;
        for (Component* c : o.componentView_)
            if (!c->destroying_) {
                next = c;
                break;
            }
        if (!next) break;
        next->destroyPending_ = true;
        runDestroyCallbacks(*next);
    }
    if (!self) return; // destroyed under us by a callback (DestroyImmediate misuse); nothing left to do

    // Children next; each detaches itself from us when it goes.
    std::vector<Ref<SceneObject>> children;
    for (Transform* t : o.transform_->children_) children.emplace_back(&t->sceneObject());
    for (auto& r : children)
        if (SceneObject* child = r.get()) destroyObjectNow(*child);
    // Children still present are mid-destruction further up the stack: leave them as roots.
    while (!o.transform_->children_.empty()) {
        Transform* t = o.transform_->children_.back();
        o.transform_->children_.pop_back();
        t->linkParent(nullptr);
        if (o.scene_) o.scene_->roots_.push_back(&t->sceneObject());
    }

    // Out of the hierarchy and the world's lists, then freed.
    if (Transform* parent = o.transform_->parent_) {
        auto& sib = parent->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o.transform_), sib.end());
        o.transform_->linkParent(nullptr);
    } else {
        removeFromScene(o);
    }
    auto& I = *impl_;
    std::unique_ptr<SceneObject> owner;
    for (size_t i = objectView_.size(); i-- > 0;)
        if (objectView_[i] == &o) {
            owner = std::move(I.owned[i]);
            I.owned.erase(I.owned.begin() + static_cast<std::ptrdiff_t>(i));
            objectView_.erase(objectView_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    owner.reset();
}

void World::removeFromScene(SceneObject& root) {
    if (!root.scene_) return;
    auto& roots = root.scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), &root), roots.end());
}

void World::processDestroyQueues() {
    auto& I = *impl_;
    if (!I.delayed.empty()) {
        size_t w = 0;
        for (auto& d : I.delayed) {
            if (!d.target->object) continue;
            if (d.due <= I.frameClock + 1e-5) {
                Object* obj = d.target->object;
                if (!obj->destroyPending_) {
                    obj->destroyPending_ = true;
                    I.deferred.push_back(d.target);
                }
                continue;
            }
            I.delayed[w++] = std::move(d);
        }
        I.delayed.resize(w);
    }
    // Destruction callbacks may request more; a few rounds, then the rest waits for the next frame.
    for (int round = 0; round < 16 && !I.deferred.empty(); ++round) {
        auto batch = std::move(I.deferred);
        I.deferred.clear();
        for (auto& ctl : batch)
            if (Object* obj = ctl->object) destroyNow(obj);
    }
}

} // namespace engine
