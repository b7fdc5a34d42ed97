#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/IslandSolveWorld.h"

#include "engine/core/ChangeEpochs.h"

#include "engine/core/Log.h"
#include "engine/core/TransformEpoch.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/WheelCollider.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace engine {

namespace {

/// Broadphase filter: layer matrix, ignored pairs, a body's own parts, static against static.
struct PairFilter : btOverlapFilterCallback {
    const PhysicsWorld* physics = nullptr;
    const std::set<std::pair<uint64_t, uint64_t>>* ignored = nullptr;
    // Bullet asks this when two broadphase bounds start to overlap, and a pair refused here never
    // reaches the narrow phase. An object without an owner record is let through, since there is
    // nothing to judge it by.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = OwnerOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        auto* b = OwnerOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        if (!a->moving && !b->moving) return false;
        // The compound of a body and the triggers riding on it share the same body pointer, so
        // this keeps a vehicle from reporting its own trigger zones.
        if (a->body && a->body == b->body) return false;
        // Reading one row is enough because IgnoreLayerCollision writes both directions. The shift
        // needs a layer in 0..31.
        if (!((physics->layerCollisionMask(a->layer) >> b->layer) & 1u)) return false;
        if (!ignored->empty()) {
            // Pairs are stored with the lower serial first, so the order in which Bullet hands
            // over the two proxies does not matter.
            auto key = std::minmax(a->serial, b->serial);
            if (ignored->count({key.first, key.second})) return false;
        }
        return true;
    }
};

/// The nearest live body in the world on one of the body's ancestors, or null.
RigidBody* BodyAbove(const RigidBody& b) {
    for (const Transform* t = b.transform().parent(); t; t = t->parent())
        if (RigidBody* above = t->sceneObject().GetComponent<RigidBody>(); above && above->live())
            return above->internalBinding() ? above : nullptr;
    return nullptr;
}

// Finds the body a collider belongs to: the nearest one upwards, beginning with the collider's own
// object. A body that is not live is passed over and the search goes on higher, so disabling an
// inner body hands its colliders to an outer one. Null means the collider stands alone.
RigidBody* LiveBodyAbove(const Collider& c) {
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        std::vector<RigidBody*> bodies;
        t->sceneObject().GetComponents(bodies);
        for (RigidBody* b : bodies)
            if (b->live()) return b;
    }
    return nullptr;
}

// Keeps the moments about the three axes and drops the products of inertia, because the body is
// given its inertia as one vector.
void Diagonal(const btMatrix3x3& m, Vector3& out) {
    out = {m[0][0], m[1][1], m[2][2]};
}

/// Principal inertia of a collider's shape for mass m (kg), in the shape's frame.
Vector3 ShapeInertia(btCollisionShape* shape, float m) {
    switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        auto* box = static_cast<btBoxShape*>(shape);
        btVector3 h = box->getHalfExtentsWithMargin();
        float x = 2 * h.x(), y = 2 * h.y(), z = 2 * h.z();
        // The solid box formula on full edge lengths. A 12 kg box of 2 x 1 x 4 m has m / 12 = 1
        // and gives (1 + 16, 4 + 16, 4 + 1) = (17, 20, 5).
        return {m / 12 * (y * y + z * z), m / 12 * (x * x + z * z), m / 12 * (x * x + y * y)};
    }
    case SPHERE_SHAPE_PROXYTYPE: {
        float r = static_cast<btSphereShape*>(shape)->getRadius();
        // Solid sphere, 2/5 m r²: 10 kg with a radius of 0.5 m gives 1 about each axis.
        float i = 0.4f * m * r * r;
        return {i, i, i};
    }
    default: {
        btVector3 in(0, 0, 0);
        shape->calculateLocalInertia(m, in);
        return bt::FromBt(in);
    }
    }
}

} // namespace
// Declared between the two unnamed namespaces on purpose: inside one it would name a different
// function from the definition further down, which CombineMaterials needs.
Collider* ColliderOfPart(const CollisionOwner* o, int childIndex);
namespace {

/// Friction and bounce of a new contact from the two colliders' materials.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                      const btCollisionObjectWrapper* w1, int, int i1) {
    // Bullet calls this through gContactAddedCallback for objects flagged
    // CF_CUSTOM_MATERIAL_CALLBACK, which both internalAddBody and AddStandalone set. The index
    // picks the child of a compound, so two colliders on one body can have different grip. A
    // missing collider or material falls back to the default material.
    const Collider* a = ColliderOfPart(OwnerOf(w0->getCollisionObject()), i0);
    const Collider* b = ColliderOfPart(OwnerOf(w1->getCollisionObject()), i1);
    const PhysicsMaterial* ma = a ? a->sharedMaterial() : nullptr;
    const PhysicsMaterial* mb = b ? b->sharedMaterial() : nullptr;
    cp.m_combinedFriction = PhysicsMaterial::CombinedFriction(ma, mb);
    cp.m_combinedRestitution = PhysicsMaterial::CombinedBounciness(ma, mb);
    return true;
}

} // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{PairDispatcher::ConfigurationInfo()};
    PairDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    IslandSolveWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    std::set<std::pair<uint64_t, uint64_t>> ignored;
    std::vector<RigidBody*> bodies;
    std::vector<Collider*> colliders; ///< registration order; a removed collider leaves a null slot
    size_t colliderHoles = 0;
    uint64_t nextColliderOrder = 1;
    /// What the next sync (or settle) must build, attach or enter into the Bullet world. Only the
    /// queued colliders and bodies are looked at, so adding or changing one costs the same however
    /// many there are.
    std::vector<Collider*> pendingColliders;
    std::vector<RigidBody*> pendingBodies;
    bool listsDirty = false; ///< a settle changed colliders: the sync's lists are made again
    std::vector<WheelCollider*> wheels;
    std::vector<WheelCollider*> looseWheels; ///< wheels on no body, made again when `wheelsMoved`
    bool wheelsMoved = true;
    std::vector<Joint*> joints;
    std::vector<RigidBody*> followers; ///< carried and welded bodies, refreshed with `followingDirty`
    std::vector<RigidBody*> simulated; ///< the bodies in the Bullet world (not parked), likewise
    std::vector<RigidBody*> posed;     ///< the bodies whose poses the sync keeps (not riding), likewise
    std::vector<Joint*> activeJoints;  ///< joints whose constraint is in the Bullet world
    bool followingDirty = true;
    uint64_t nextSerial = 1;

    // What the pose sync checks each step. Shapes are polled in full only when something that can
    // change them without a setter moved (ChangeEpochs, or a collider list change); in between only
    // the shapes that read outside data (meshes, terrains, controller fields). Fixed standalone
    // colliders are looked at only when a tree holding one of them changed.
    bool pollAll = true;
    uint32_t seenScales = 0, seenLayers = 0, seenFields = 0;
    /// Transform epoch at the end of the last sync: while it stands, no pose can have moved.
    uint32_t seenTransforms = 0;
    // Stays false until a first sync has run to its end, so the shortcut in SyncTransforms cannot
    // be taken before the seen values mean anything.
    bool synced = false;
    // Raw pointers sorted out of the collider list by SyncTransforms. internalRemoveCollider must
    // take a collider out of each of these as well, or the next sync would follow a dangling
    // pointer.
    std::vector<Collider*> polledEveryStep, movingStandalone, fixedStandalone;
    struct TreeSeen {
        Ref<Transform> root;
        uint32_t version = 0;
    };
    // One entry for each distinct root above a fixed standalone collider, with the tree version
    // seen when its poses were last copied.
    std::vector<TreeSeen> fixedTrees;

    struct PairRecord {
        // The owners live inside collider and body bindings, so a record must be dropped with
        // ForgetPairsOf before its binding is freed.
        const CollisionOwner* a = nullptr;
        const CollisionOwner* b = nullptr;
        Ref<Collider> colliderA, colliderB; // first colliders touched (stay valid for the end call)
        bool trigger = false;
    };
    // The pairs found touching in the last step. Comparing it with the new step's pairs tells
    // begin, stay and end apart.
    std::map<std::pair<uint64_t, uint64_t>, PairRecord> touching;
};

namespace {

/// Asks for the first `lines` cache lines of an object.
void PrefetchLines(const void* object, int lines) {
    const char* at = static_cast<const char*>(object);
    for (int i = 0; i < lines; ++i) __builtin_prefetch(at + 64 * i);
}

template <class T> void EraseLast(std::vector<T*>& list, T* item) {
    // Searched from the back: what goes is most often what came last (teardown, a part's rebuild).
    auto it = std::find(list.rbegin(), list.rend(), item);
    if (it != list.rend()) list.erase(std::next(it).base());
}

void QueueCollider(PhysicsWorld::Impl& im, Collider& c) {
    auto* cb = c.internalBinding();
    if (!cb || cb->pending) return;
    cb->pending = true;
    im.pendingColliders.push_back(&c);
}

void QueueBody(PhysicsWorld::Impl& im, RigidBody& b) {
    auto* bind = b.internalBinding();
    if (!bind || bind->pending) return;
    bind->pending = true;
    im.pendingBodies.push_back(&b);
}

/// Attaches a collider to a body (or to none), keeping the body's members in registration order.
void SetColliderBody(Collider& c, Collider::Binding& cb, RigidBody* body) {
    if (cb.body == body) return;
    if (cb.body) EraseLast(cb.body->internalBinding()->members, &c);
    cb.body = body;
    if (!body) return;
    auto& members = body->internalBinding()->members;
    members.insert(
        std::upper_bound(members.begin(), members.end(), cb.order,
                         [](uint64_t order, Collider* m) { return order < m->internalBinding()->order; }),
        &c);
}

void UnlistCollider(PhysicsWorld::Impl& im, Collider::Binding& cb) {
    im.colliders[cb.slot] = nullptr;
    if (++im.colliderHoles * 2 <= im.colliders.size()) return;
    im.colliders.erase(std::remove(im.colliders.begin(), im.colliders.end(), nullptr), im.colliders.end());
    for (size_t i = 0; i < im.colliders.size(); ++i) im.colliders[i]->internalBinding()->slot = i;
    im.colliderHoles = 0;
}

} // namespace

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    // All 32 bits set in each row: at the start each layer collides with each other layer.
    layerMasks_.fill(0xFFFFFFFFu);
    // The filter keeps plain pointers, so it must be wired up before any object enters the
    // broadphase below.
    impl_->filter.physics = this;
    impl_->filter.ignored = &impl_->ignored;
    impl_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&impl_->filter);
    // Broadphase leaves reach half a body's size ahead of its motion, so a body at driving speed
    // is re-inserted into the tree (and its pairs searched again) every few steps, not every step.
    impl_->broadphase.m_prediction = 0.5f;
    impl_->world.setGravity(bt::ToBt(gravity_));
    impl_->world.getSolverInfo().m_numIterations = 10;
    impl_->world.getSolverInfo().m_splitImpulse = 1;
    impl_->world.setSynchronizeAllMotionStates(false);
    // Only moving objects get their broadphase bounds refreshed by the step; whatever this world
    // moves itself (teleported bodies, standalone colliders) is refreshed where it is moved.
    impl_->world.setForceUpdateAllAabbs(false);
    // This is a global of the Bullet library, not a setting of one world. The function keeps no
    // state of its own and finds the colliders through the objects it is given, so several worlds
    // can share it.
    gContactAddedCallback = CombineMaterials;
    world.AddSubsystem(this);
    // Physics components that went live before this world existed.
    for (SceneObject* o : world.objects()) {
        if (!o->activeInHierarchy()) continue;
        for (Component* c : o->componentList()) {
            // The checks for an existing world or binding keep a component that is already
            // registered from being added a second time.
            if (auto* b = dynamic_cast<RigidBody*>(c); b && !b->internalWorld()) b->internalActivate();
            if (auto* w = dynamic_cast<WheelCollider*>(c); w && !w->internalWorld()) {
                w->internalActivate();
                // A wheel has its own registration, so it must not go on to the plain collider
                // test below.
                continue;
            }
            if (auto* col = dynamic_cast<Collider*>(c); col && !col->internalWorld()) col->internalActivate();
            if (auto* j = dynamic_cast<Joint*>(c); j && !j->internalBinding()) j->internalActivate();
        }
    }
}

PhysicsWorld::~PhysicsWorld() {
    auto& im = *impl_;
    // Last first: each list then shrinks from its end.
    for (Joint* j : std::vector<Joint*>(im.joints.rbegin(), im.joints.rend())) internalRemoveJoint(*j);
    for (WheelCollider* w : std::vector<WheelCollider*>(im.wheels.rbegin(), im.wheels.rend()))
        internalRemoveWheel(*w);
    for (Collider* c : std::vector<Collider*>(im.colliders.rbegin(), im.colliders.rend()))
        if (c) internalRemoveCollider(*c);
    for (RigidBody* b : std::vector<RigidBody*>(im.bodies.rbegin(), im.bodies.rend())) internalRemoveBody(*b);
    world_.RemoveSubsystem(this);
}

PhysicsWorld* PhysicsWorld::Of(const World& world) {
    return world.GetSubsystem<PhysicsWorld>();
}
PhysicsWorld* PhysicsWorld::Current() {
    World* w = World::currentOrNull();
    return w ? Of(*w) : nullptr;
}

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() const {
    return &impl_->world;
}

void PhysicsWorld::setGravity(const Vector3& g) {
    // A NaN or infinite value would spread into velocities and poses, so it is refused and the
    // previous gravity stays.
    if (!IsFinite(g)) {
        LogWarning("Physics: gravity must be finite; ignored");
        return;
    }
    gravity_ = g;
    impl_->world.setGravity(bt::ToBt(g));
    // Bodies carry BT_DISABLE_WORLD_GRAVITY, so Bullet's own setGravity does not reach them and
    // each has to be refreshed here.
    for (RigidBody* b : impl_->bodies) b->pushFlags();
}

void PhysicsWorld::setSolverIterations(int n) {
    // Out of range requests are pulled in: 0 becomes 1 and 500 becomes 100.
    impl_->world.getSolverInfo().m_numIterations = Clamp(n, 1, 100);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        LogWarning("Physics: IgnoreLayerCollision: layers must be 0..31");
        return;
    }
    if (ignore) {
        // Both rows change together to keep the matrix symmetric. For layers 3 and 5, row 3 loses
        // bit 5 (0xFFFFFFDF) and row 5 loses bit 3 (0xFFFFFFF7).
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    } else {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    }
    // Existing pairs are re-filtered.
    impl_->world.getBroadphase()->getOverlappingPairCache()->processAllOverlappingPairs(nullptr, nullptr);
    for (int i = impl_->world.getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* o = impl_->world.getCollisionObjectArray()[i];
        if (o->getBroadphaseHandle())
            impl_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                             &impl_->dispatcher);
    }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    // A layer outside the matrix counts as not ignored, in step with layerCollisionMask, which
    // gives such a layer a full mask.
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return !((layerMasks_[a] >> b) & 1u);
}

uint32_t PhysicsWorld::layerCollisionMask(int layer) const {
    return layer >= 0 && layer < 32 ? layerMasks_[layer] : 0xFFFFFFFFu;
}

// Finds the record Bullet sees for a collider: its own when it stands alone, otherwise that of the
// body, which its colliders share. Null until a sync has built the collider, or when it has no
// shape.
static const CollisionOwner* OwnerOfCollider(Collider& c) {
    auto* b = c.internalBinding();
    if (!b) return nullptr;
    if (b->object) return &b->owner;
    if (b->body && b->body->internalBinding()) return &b->body->internalBinding()->owner;
    return nullptr;
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    // A collider added moments ago has no Bullet object yet, and so no serial to build the key
    // from; the sync creates it.
    SyncTransforms();
    const CollisionOwner* oa = OwnerOfCollider(a);
    const CollisionOwner* ob = OwnerOfCollider(b);
    if (!oa || !ob) return;
    auto key = std::minmax(oa->serial, ob->serial);
    if (ignore)
        impl_->ignored.insert({key.first, key.second});
    else
        impl_->ignored.erase({key.first, key.second});
    for (int i = impl_->world.getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* o = impl_->world.getCollisionObjectArray()[i];
        if (OwnerOf(o) == oa && o->getBroadphaseHandle())
            impl_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                             &impl_->dispatcher);
    }
}

// ------------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::internalAddBody(RigidBody& b) {
    auto& im = *impl_;
    auto bind = std::make_unique<RigidBody::Binding>();
    bind->compound = std::make_unique<btCompoundShape>(true, 4);
    bind->empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, bind->empty.get(), btVector3(1, 1, 1));
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_linearSleepingThreshold = 0.05f;
    info.m_angularSleepingThreshold = 0.05f;
    bind->body = std::make_unique<btRigidBody>(info);
    bind->owner.body = &b;
    bind->owner.serial = im.nextSerial++;
    bind->owner.moving = true;
    bind->body->setUserPointer(&bind->owner);
    bind->body->setFlags(bind->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    bind->body->setCollisionFlags(bind->body->getCollisionFlags() |
                                  btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    Transform& t = b.transform();
    bind->curPos = bind->prevPos = t.position();
    bind->curRot = bind->prevRot = t.rotation();
    b.internalSetBinding(std::move(bind));
    b.internalSetWorld(this);
    im.bodies.push_back(&b);
    QueueBody(im, b);
    im.followingDirty = true;
    // Colliders already live below this body may move into it (the next sync attaches each to the
    // nearest live body above it); wheels below it that rode on nothing ride on it, in the order
    // they came.
    std::vector<WheelCollider*> riders;
    std::vector<Transform*> below{&t};
    while (!below.empty()) {
        Transform* at = below.back();
        below.pop_back();
        for (Component* comp : at->sceneObject().componentList()) {
            if (auto* w = dynamic_cast<WheelCollider*>(comp)) {
                if (w->internalWorld() == this && !w->internalBody() && w->attachedRigidbody() == &b)
                    riders.push_back(w);
            } else if (auto* c = dynamic_cast<Collider*>(comp); c && c->internalWorld() == this) {
                QueueCollider(im, *c);
            }
        }
        below.insert(below.end(), at->children().begin(), at->children().end());
    }
    if (riders.size() > 1) {
        auto rank = [&](WheelCollider* w) { return std::find(im.wheels.begin(), im.wheels.end(), w); };
        std::sort(riders.begin(), riders.end(),
                  [&](WheelCollider* x, WheelCollider* y) { return rank(x) < rank(y); });
    }
    for (WheelCollider* w : riders) {
        w->internalSetBody(&b);
        b.internalWheels().push_back(w);
    }
    im.wheelsMoved = true;
    for (WheelCollider* w : b.internalWheels())
        w->internalSetSprungMass(b.mass() / static_cast<float>(b.internalWheels().size()));
}

static void ForgetPairsOf(PhysicsWorld::Impl& im, const CollisionOwner* o);

void PhysicsWorld::internalRemoveBody(RigidBody& b) {
    auto& im = *impl_;
    auto* bind = b.internalBinding();
    if (!bind) return;
    // Joints on or to this body go first.
    for (Joint* j : std::vector<Joint*>(bind->joints)) internalRemoveJoint(*j);
    ForgetPairsOf(im, &bind->owner); // its pairs end silently
    if (bind->inWorld) im.world.removeRigidBody(bind->body.get());
    // Nothing follows it any more (until the next refresh finds a new leader).
    for (auto* list : {&im.followers, &im.simulated, &im.posed}) EraseLast(*list, &b);
    if (bind->pending) EraseLast(im.pendingBodies, &b);
    for (RigidBody* f : im.followers)
        if (f->internalBinding()->leader == &b) f->internalBinding()->leader = nullptr;
    im.followingDirty = true;
    for (WheelCollider* w : b.internalWheels()) w->internalSetBody(nullptr);
    b.internalWheels().clear();
    im.wheelsMoved = true;
    // Its colliders go where they belong now (standalone, or on a body above) at the next sync.
    for (Collider* c : bind->members) {
        auto* cb = c->internalBinding();
        cb->body = nullptr;
        cb->built = false;
        QueueCollider(im, *c);
    }
    bind->members.clear();
    EraseLast(im.bodies, &b);
    b.internalSetBinding(nullptr);
    b.internalSetWorld(nullptr);
}

void PhysicsWorld::internalAddCollider(Collider& c) {
    auto& im = *impl_;
    c.internalSetBinding(std::make_unique<Collider::Binding>());
    c.internalSetWorld(this);
    auto* cb = c.internalBinding();
    cb->order = im.nextColliderOrder++;
    cb->slot = im.colliders.size();
    im.colliders.push_back(&c);
    QueueCollider(im, c);
}

// Erases the records that mention an owner, so no end event is ever sent for them and no freed
// owner is read later. Needed wherever a body or standalone object is taken out of the world for
// good or to be rebuilt.
static void ForgetPairsOf(PhysicsWorld::Impl& im, const CollisionOwner* o) {
    for (auto it = im.touching.begin(); it != im.touching.end();) {
        if (it->second.a == o || it->second.b == o)
            it = im.touching.erase(it);
        else
            ++it;
    }
}

static void RebuildBody(PhysicsWorld::Impl& im, RigidBody& body);

void PhysicsWorld::internalRemoveCollider(Collider& c) {
    auto& im = *impl_;
    auto* cb = c.internalBinding();
    for (auto* list : {&im.polledEveryStep, &im.movingStandalone, &im.fixedStandalone})
        list->erase(std::remove(list->begin(), list->end(), &c), list->end());
    if (cb) {
        UnlistCollider(im, *cb);
        if (cb->pending) EraseLast(im.pendingColliders, &c);
        if (cb->object) {
            ForgetPairsOf(im, &cb->owner);
            im.world.removeCollisionObject(cb->object.get());
        }
        RigidBody* body = cb->body;
        SetColliderBody(c, *cb, nullptr);
        if (body && body->internalBinding()) RebuildBody(im, *body); // before the shape goes
        im.followingDirty = true; // a body without colliders may leave the Bullet world
    }
    c.internalSetBinding(nullptr);
    c.internalSetWorld(nullptr);
}

void PhysicsWorld::internalColliderChanged(Collider& c) {
    if (auto* cb = c.internalBinding()) {
        cb->built = false;
        QueueCollider(*impl_, c);
    }
}

void PhysicsWorld::internalBodyChanged(RigidBody& b) {
    if (auto* bind = b.internalBinding()) {
        bind->shapeDirty = true;
        QueueBody(*impl_, b);
    }
}

void PhysicsWorld::internalAddWheel(WheelCollider& w) {
    auto& im = *impl_;
    w.internalSetWorld(this);
    im.wheels.push_back(&w);
    im.wheelsMoved = true;
    RigidBody* b = w.attachedRigidbody();
    if (b && b->internalBinding()) {
        w.internalSetBody(b);
        b->internalWheels().push_back(&w);
        for (WheelCollider* o : b->internalWheels())
            o->internalSetSprungMass(b->mass() / static_cast<float>(b->internalWheels().size()));
    }
}

void PhysicsWorld::internalRemoveWheel(WheelCollider& w) {
    auto& im = *impl_;
    EraseLast(im.wheels, &w);
    if (RigidBody* b = w.internalBody()) {
        auto& list = b->internalWheels();
        list.erase(std::remove(list.begin(), list.end(), &w), list.end());
        for (WheelCollider* o : list) o->internalSetSprungMass(b->mass() / static_cast<float>(list.size()));
    }
    w.internalSetBody(nullptr);
    w.internalSetWorld(nullptr);
    im.wheelsMoved = true;
}

// ------------------------------------------------------------------------------------------------
// Shapes and bodies

btTransform ColliderWorldTransform(const Collider& c, const Collider::Binding& b) {
    const Transform& t = c.transform();
    Quaternion r = t.rotation();
    // The shape's offset is turned by the object's rotation but not scaled here, since
    // internalCreateShape was given the scale when it filled in the offset.
    Vector3 p = t.position() + r * b.localOffset;
    return bt::ToBt(p, r * b.localRotation);
}

static Vector3 AbsScale(const Transform& t) {
    Vector3 s = t.lossyScale();
    // Mirrored objects have negative scales, while shape sizes must be positive.
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

/// Cheap fingerprints of the parent chain: the scales along it (a change means: measure again) and
/// who the ancestors are (a change means: the collider may belong to another body now).
struct Chain {
    Vector3 scale{1, 1, 1};
    uintptr_t parents = 0;
};
static Chain ChainOf(const Transform& t) {
    Chain c;
    for (const Transform* p = &t; p; p = p->parent()) {
        c.scale = Vector3::Scale(c.scale, p->localScale());
        c.parents = c.parents * 1000003u + reinterpret_cast<uintptr_t>(p);
    }
    return c;
}

/// The collider's shape or place in the hierarchy differs from what it was built from.
static bool ColliderStale(const Collider& c, const Collider::Binding& cb) {
    if (c.internalShapeChanged()) return true;
    if (cb.object && cb.owner.layer != c.sceneObject().layer()) return true;
    const Chain chain = ChainOf(c.transform());
    return chain.scale != cb.scaleChain || chain.parents != cb.parentsKey;
}

static bool BuildShape(Collider& c, Collider::Binding& b) {
    b.shape.reset();
    b.extraShapes.clear();
    b.meshInterface.reset();
    Vector3 scale = AbsScale(c.transform());
    b.lastScale = scale;
    const Chain chain = ChainOf(c.transform());
    b.scaleChain = chain.scale;
    b.parentsKey = chain.parents;
    b.localOffset = {};
    b.localRotation = Quaternion::identity();
    btCollisionShape* s = c.internalCreateShape(scale, b.localOffset, b.localRotation);
    c.internalShapeBuilt();
    if (!s) return false;
    b.shape.reset(s);
    return true;
}

/// A body in the world has a broadphase proxy while it has a shape, none while all its colliders
/// are off: a shapeless body can touch nothing, and as a proxy it would only be a point-sized leaf
/// re-inserted into the tree (and its pairs searched again) on almost every step it moves.
static void UpdateBroadphasePresence(PhysicsWorld::Impl& im, RigidBody::Binding& bind) {
    btRigidBody* rb = bind.body.get();
    btBroadphaseProxy* proxy = rb->getBroadphaseHandle();
    const bool shaped = !bind.children.empty();
    if (proxy && !shaped) {
        im.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &im.dispatcher);
        im.broadphase.destroyProxy(proxy, &im.dispatcher);
        rb->setBroadphaseHandle(nullptr);
    } else if (!proxy && shaped) {
        btVector3 lo, hi;
        rb->getCollisionShape()->getAabb(rb->getWorldTransform(), lo, hi);
        const int layer = bind.owner.layer;
        rb->setBroadphaseHandle(im.broadphase.createProxy(
            lo, hi, rb->getCollisionShape()->getShapeType(), rb, static_cast<int>(1u << (layer & 31)),
            static_cast<int>(im.filter.physics->layerCollisionMask(layer)), &im.dispatcher));
    } else if (proxy) {
        im.world.updateSingleAabb(rb);
    }
}

static void RebuildBody(PhysicsWorld::Impl& im, RigidBody& body) {
    auto* bind = body.internalBinding();
    btRigidBody* rb = bind->body.get();
    btCompoundShape* compound = bind->compound.get();
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    bind->children.clear();

    const Transform& bt = body.transform();
    const Quaternion bodyRot = bt.rotation();
    const Quaternion inv = Quaternion::Inverse(bodyRot);
    const Vector3 bodyPos = bt.position();

    struct Part {
        Collider* c;
        Vector3 pos;
        Quaternion rot;
        float volume;
        Vector3 centre;
    };
    std::vector<Part> parts;
    float totalVolume = 0;
    Vector3 weighted{};
    for (Collider* c : bind->members) {
        auto* cb = c->internalBinding();
        if (!cb->shape) continue;
        const Transform& ct = c->transform();
        Vector3 pos = inv * (ct.position() - bodyPos) + (inv * ct.rotation()) * cb->localOffset;
        Quaternion rot = inv * ct.rotation() * cb->localRotation;
        Vector3 centre;
        float v = c->internalVolume(cb->lastScale, centre);
        Vector3 centreInBody = inv * (ct.position() - bodyPos) + (inv * ct.rotation()) * centre;
        parts.push_back({c, pos, rot, v, centreInBody});
        totalVolume += v;
        weighted += centreInBody * v;
    }
    Vector3 autoCom = totalVolume > 0 ? weighted / totalVolume : Vector3{};
    Vector3 autoInertia{1, 1, 1};
    if (totalVolume > 0) {
        autoInertia = {};
        for (auto& p : parts) {
            if (p.volume <= 0) continue;
            float m = body.mass() * p.volume / totalVolume;
            Vector3 local = ShapeInertia(p.c->internalBinding()->shape.get(), m);
            btMatrix3x3 R(bt::ToBt(p.rot));
            btMatrix3x3 I = R.scaled(bt::ToBt(local)) * R.transpose();
            Vector3 diag;
            Diagonal(I, diag);
            Vector3 d = p.centre - autoCom;
            diag.x += m * (d.y * d.y + d.z * d.z);
            diag.y += m * (d.x * d.x + d.z * d.z);
            diag.z += m * (d.x * d.x + d.y * d.y);
            autoInertia += diag;
        }
        const float floor = 1e-4f * body.mass();
        autoInertia = {std::max(autoInertia.x, floor), std::max(autoInertia.y, floor),
                       std::max(autoInertia.z, floor)};
    }
    body.internalSetMassProperties(autoCom, autoInertia); // sets comLocal, pushes mass and inertia
    const Vector3 com = body.internalComLocal();
    for (auto& p : parts) {
        auto* cb = p.c->internalBinding();
        cb->childIndex = static_cast<int>(bind->children.size());
        compound->addChildShape(bt::ToBt(p.pos - com, p.rot), cb->shape.get());
        bind->children.push_back(p.c);
    }
    compound->recalculateLocalAabb();
    btCollisionShape* shape =
        bind->children.empty() ? static_cast<btCollisionShape*>(bind->empty.get()) : compound;
    rb->setCollisionShape(shape);
    if (bind->inWorld) {
        if (btBroadphaseProxy* proxy = rb->getBroadphaseHandle())
            im.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &im.dispatcher);
        UpdateBroadphasePresence(im, *bind);
    }
    // Keep the body where its object is, with the new centre of mass.
    const btTransform pose = bt::ToBt(bind->curPos + bind->curRot * com, bind->curRot);
    rb->setWorldTransform(pose);
    rb->setInterpolationWorldTransform(pose);
    bind->shapeDirty = false;
}

static void AddStandalone(PhysicsWorld::Impl& im, const PhysicsWorld& pw, Collider& c, Collider::Binding& b,
                          RigidBody* carrier) {
    b.object = std::make_unique<btCollisionObject>();
    b.object->setCollisionShape(b.shape.get());
    // Resets the record in place. Its address stays the same for the life of the binding, and
    // Bullet's user pointer and the pair records depend on that.
    b.owner = CollisionOwner{};
    b.owner.collider = &c;
    b.owner.body = carrier; // a trigger riding on a body: never pairs with that body
    b.owner.serial = im.nextSerial++;
    b.owner.layer = c.sceneObject().layer();
    b.owner.trigger = c.isTrigger();
    const bool controller = dynamic_cast<CharacterController*>(&c) != nullptr;
    // A trigger on a body and a character controller move without being rigid bodies. Marking them
    // as moving lets them pair with fixed geometry, which the filter would otherwise refuse as
    // static against static.
    b.owner.moving = carrier != nullptr || controller;
    b.object->setUserPointer(&b.owner);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags |= b.owner.moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Triggers still produce contact manifolds, which FixedStep reads for its events, but the
    // solver applies no push.
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b.object->setCollisionFlags(flags);
    // A fixed collider counts as asleep, so the step leaves its broadphase bounds alone (they are
    // refreshed here when the collider is moved); pairs with awake bodies are still found.
    b.object->setActivationState(b.owner.moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    b.object->setFriction(c.sharedMaterial() ? c.sharedMaterial()->dynamicFriction : 0.6f);
    b.object->setRestitution(c.sharedMaterial() ? c.sharedMaterial()->bounciness : 0.0f);
    // Pose and remembered pose are set together, so the pose sync can later tell whether the
    // transform has moved.
    b.object->setWorldTransform(ColliderWorldTransform(c, b));
    b.lastPos = c.transform().position();
    b.lastRot = c.transform().rotation();
    const int layer = b.owner.layer;
    im.world.addCollisionObject(b.object.get(), static_cast<int>(1u << (layer & 31)),
                                static_cast<int>(pw.layerCollisionMask(layer)));
}

static void AddBodyToWorld(PhysicsWorld::Impl& im, const PhysicsWorld& pw, RigidBody& b) {
    auto* bind = b.internalBinding();
    const int layer = b.sceneObject().layer();
    bind->owner.layer = layer;
    // Bullet lists a body for integration only if it is not static as it enters; a kinematic one
    // (mass 0 reads as static) would stay unlisted once it turned dynamic again.
    btRigidBody* rb = bind->body.get();
    rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    im.world.addRigidBody(rb, static_cast<int>(1u << (layer & 31)),
                          static_cast<int>(pw.layerCollisionMask(layer)));
    bind->inWorld = true;
    bind->parked = false;
    UpdateBroadphasePresence(im, *bind);
    b.internalPushFlags();
}

static void ActivateConstraint(PhysicsWorld::Impl& im, Joint& j, Joint::Binding& jb);
static void DeactivateConstraint(PhysicsWorld::Impl& im, Joint& j, Joint::Binding& jb);
static void LeaveWeld(RigidBody& body);

/// A riding body's Bullet pose from its transform, and its velocity from the carrier's material
/// where it is (the same the step gives a carried body).
static void RefreshRider(RigidBody& b) {
    auto* bind = b.internalBinding();
    Transform& t = b.transform();
    const Quaternion q = t.rotation();
    const Vector3 p = t.position();
    const btTransform x(bt::ToBt(q), bt::ToBt(p + q * b.internalComLocal()));
    btRigidBody* rb = bind->body.get();
    rb->setWorldTransform(x);
    rb->setInterpolationWorldTransform(x);
    if (RigidBody* carrier = BodyAbove(b)) {
        const btRigidBody* ra = carrier->internalBody(); // itself brought up to date if it rides
        rb->setLinearVelocity(ra->getVelocityInLocalPoint(x.getOrigin() - ra->getCenterOfMassPosition()));
        rb->setAngularVelocity(ra->getAngularVelocity());
    }
    bind->prevPos = bind->curPos = p;
    bind->prevRot = bind->curRot = q;
    bind->written = true;
    bind->writtenVersion = t.version();
    bind->blended = false;
}

/// Which bodies follow another (carried kinematic bodies, welded ones), and which of those leave
/// the Bullet world or come back to it.
static void RefreshFollowing(PhysicsWorld::Impl& im, const PhysicsWorld& pw) {
    im.followers.clear();
    im.simulated.clear();
    for (RigidBody* b : im.bodies) {
        auto* bind = b->internalBinding();
        // Welded while dynamic with no collider on; a kinematic body cannot be moved by the joint
        // at all, so its constraint stays out of the solver too.
        Joint* cand = bind->weldJoint;
        Joint::Binding* jb = cand ? cand->internalBinding() : nullptr;
        RigidBody* anchor = jb ? jb->bodyB.get() : nullptr;
        if (anchor && !anchor->internalBinding()) anchor = nullptr;
        const bool weld = anchor && !b->isKinematic() && bind->children.empty();
        if (weld && bind->weld != cand) {
            if (bind->weld) LeaveWeld(*b);
            bind->weld = cand;
            bind->weldFrame = jb->weldFrame;
            b->internalPushFlags();
        } else if (!weld && bind->weld) {
            LeaveWeld(*b);
        }
        if (jb) {
            const bool solved = !weld && !b->isKinematic();
            if (solved && !jb->active) ActivateConstraint(im, *cand, *jb);
            if (!solved && jb->active) DeactivateConstraint(im, *cand, *jb);
        }
        bind->leader = b->isKinematic() ? BodyAbove(*b) : weld ? anchor : nullptr;
        const bool park =
            bind->leader && bind->children.empty() && b->internalWheels().empty() && bind->constraints == 0;
        const bool ride = park && b->isKinematic();
        if (bind->riding && !ride) RefreshRider(*b); // current again before the step moves it
        bind->riding = ride;
        if (bind->leader && !ride) im.followers.push_back(b);
        if (park && bind->inWorld) {
            ForgetPairsOf(im, &bind->owner);
            im.world.removeRigidBody(bind->body.get());
            bind->inWorld = false;
            bind->parked = true;
        } else if (!park && bind->parked) {
            bind->body->clearForces(); // pushes while parked were taken by the leader
            AddBodyToWorld(im, pw, *b);
        }
    }
    im.posed.clear();
    for (RigidBody* b : im.bodies) {
        if (!b->internalBinding()->parked) im.simulated.push_back(b);
        if (!b->internalBinding()->riding) im.posed.push_back(b);
    }
    im.followingDirty = false;
}

/// Builds the queued colliders and attaches each where it belongs now (to the nearest live body
/// above it, or standalone), rebuilds the bodies whose colliders changed and enters new bodies into
/// the Bullet world. Returns whether anything was queued.
static bool SettleQueued(PhysicsWorld::Impl& im, const PhysicsWorld& pw, uint64_t& examined) {
    if (im.pendingColliders.empty() && im.pendingBodies.empty()) return false;
    std::vector<Collider*> queued;
    queued.swap(im.pendingColliders);
    examined += queued.size();
    std::sort(queued.begin(), queued.end(), [](Collider* a, Collider* b) {
        return a->internalBinding()->order < b->internalBinding()->order;
    });
    std::set<RigidBody*> dirtyBodies;
    for (RigidBody* b : im.pendingBodies)
        if (b->internalBinding()->shapeDirty) dirtyBodies.insert(b);
    for (Collider* c : queued) {
        auto* cb = c->internalBinding();
        cb->pending = false;
        RigidBody* carrier = LiveBodyAbove(*c);
        const bool standalone = c->isTrigger() || dynamic_cast<CharacterController*>(c) || !carrier;
        RigidBody* owner = standalone ? nullptr : carrier;
        if (cb->built && cb->body == owner && (owner || cb->object || !cb->shape)) continue;
        // Detach from where it was.
        if (cb->object) {
            ForgetPairsOf(im, &cb->owner);
            im.world.removeCollisionObject(cb->object.get());
            cb->object.reset();
        }
        if (cb->body) dirtyBodies.insert(cb->body);
        SetColliderBody(*c, *cb, nullptr);
        // Rebuild and attach. The old shape may still sit in a compound until its rebuild below.
        std::unique_ptr<btCollisionShape> old = std::move(cb->shape);
        auto oldExtra = std::move(cb->extraShapes);
        auto oldMesh = std::move(cb->meshInterface);
        const bool has = BuildShape(*c, *cb);
        cb->built = true;
        if (has) {
            if (owner) {
                SetColliderBody(*c, *cb, owner);
                dirtyBodies.insert(owner);
            } else {
                AddStandalone(im, pw, *c, *cb, carrier);
            }
        }
        if (old) {
            // Rebuild bodies that referenced the old shape before it is freed.
            for (RigidBody* b : dirtyBodies) RebuildBody(im, *b);
            dirtyBodies.clear();
        }
    }
    std::vector<RigidBody*> bodies;
    bodies.swap(im.pendingBodies);
    bodies.insert(bodies.end(), dirtyBodies.begin(), dirtyBodies.end());
    std::sort(bodies.begin(), bodies.end(), [](RigidBody* a, RigidBody* b) {
        return a->internalBinding()->owner.serial < b->internalBinding()->owner.serial;
    });
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    for (RigidBody* b : bodies) {
        auto* bind = b->internalBinding();
        bind->pending = false;
        if (dirtyBodies.count(b) || bind->shapeDirty) RebuildBody(im, *b);
        const int layer = b->sceneObject().layer();
        if (bind->parked) {
            bind->owner.layer = layer; // it takes the layer when it comes back
        } else if (!bind->inWorld || bind->owner.layer != layer) {
            if (bind->inWorld) {
                ForgetPairsOf(im, &bind->owner);
                im.world.removeRigidBody(bind->body.get());
            }
            AddBodyToWorld(im, pw, *b);
        }
    }
    im.followingDirty = true; // shapes decide which followers are parked
    return true;
}

/// A body whose transform was moved by code since its pose was last written is teleported there.
static bool TeleportIfMoved(PhysicsWorld::Impl& im, RigidBody& b) {
    auto* bind = b.internalBinding();
    Transform& t = b.transform();
    if (bind->written && t.version() == bind->writtenVersion) return false;
    btRigidBody* rb = bind->body.get();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    const btTransform pose = bt::ToBt(p + q * b.internalComLocal(), q);
    rb->setWorldTransform(pose);
    rb->setInterpolationWorldTransform(pose);
    bind->prevPos = bind->curPos = p;
    bind->prevRot = bind->curRot = q;
    bind->written = true;
    bind->writtenVersion = t.version();
    bind->blended = false;
    if (bind->inWorld && rb->getBroadphaseHandle()) im.world.updateSingleAabb(rb);
    rb->activate(true);
    return true;
}

void PhysicsWorld::internalSettleBodies(RigidBody& a, RigidBody* b) {
    auto& im = *impl_;
    // The bodies' own colliders are looked at as the full poll would (scaled, moved elsewhere).
    for (RigidBody* body : {&a, b})
        if (auto* bind = body ? body->internalBinding() : nullptr)
            for (Collider* c : bind->members) {
                ++collidersExamined_;
                if (auto* cb = c->internalBinding(); cb->built && ColliderStale(*c, *cb)) {
                    cb->built = false;
                    QueueCollider(im, *c);
                }
            }
    if (SettleQueued(im, *this, collidersExamined_)) im.listsDirty = true;
    for (RigidBody* body : {&a, b})
        if (auto* bind = body ? body->internalBinding() : nullptr)
            bind->riding ? RefreshRider(*body) : static_cast<void>(TeleportIfMoved(im, *body));
}

void PhysicsWorld::internalRefreshRider(RigidBody& b) {
    RefreshRider(b);
}

void PhysicsWorld::SyncTransforms() {
    auto& im = *impl_;
    // Shape fields written directly since the last build, scale chains and layers that changed.
    const uint32_t scales = ChangeEpochs::Read(ChangeEpochs::scales);
    const uint32_t layers = ChangeEpochs::Read(ChangeEpochs::layers);
    const uint32_t fields = ChangeEpochs::Read(ChangeEpochs::fieldWrites);
    const uint32_t moved = TransformEpoch::Read();
    if (scales != im.seenScales || layers != im.seenLayers || fields != im.seenFields) im.pollAll = true;
    // Nothing moved, turned, scaled or changed layer since the last sync, no collider or body came,
    // went or changed: the mirror is current unless a shape that reads outside data changed. Queries
    // call this before each cast, so a run of casts pays for one sync.
    if (im.synced && !im.pollAll && !im.followingDirty && !im.listsDirty && im.pendingColliders.empty() &&
        im.pendingBodies.empty() && moved == im.seenTransforms &&
        std::none_of(im.polledEveryStep.begin(), im.polledEveryStep.end(), [](Collider* c) {
            auto* cb = c->internalBinding();
            return cb && cb->built && c->internalShapeChanged();
        }))
        return;
    im.seenScales = scales;
    im.seenLayers = layers;
    im.seenFields = fields;
    const bool pollAll = im.pollAll;
    if (pollAll) {
        collidersExamined_ += im.colliders.size() - im.colliderHoles;
        for (Collider* c : im.colliders)
            if (auto* cb = c ? c->internalBinding() : nullptr; cb && cb->built && ColliderStale(*c, *cb)) {
                cb->built = false;
                QueueCollider(im, *c);
            }
        // A body's shape is marked dirty together with its queueing (internalBodyChanged, a new
        // body), so the bodies are walked only here, for their layers.
        for (RigidBody* b : im.bodies) {
            auto* bind = b->internalBinding();
            if (bind->inWorld && bind->owner.layer != b->sceneObject().layer()) QueueBody(im, *b);
        }
    } else {
        collidersExamined_ += im.polledEveryStep.size();
        for (Collider* c : im.polledEveryStep)
            if (auto* cb = c->internalBinding(); cb && cb->built && ColliderStale(*c, *cb)) {
                cb->built = false;
                QueueCollider(im, *c);
            }
    }
    // Rebuilt colliders may have gained or lost their standalone objects: the lists below follow.
    const bool rebuilt = SettleQueued(im, *this, collidersExamined_) || im.listsDirty;
    im.listsDirty = false;
    // Carried and welded bodies: who follows whom (the hierarchy, kinematic flags, welds, shapes).
    if (im.followingDirty || rebuilt || pollAll) RefreshFollowing(im, *this);
    // Poses: moved transforms teleport, interpolated ones are restored. Each body's check reads
    // its component, its binding and its transform's version (behind its scene object); they are
    // asked for ahead, a link of that chain at a time.
    const std::vector<RigidBody*>& posed = im.posed;
    for (size_t i = 0; i < posed.size(); ++i) {
        if (i + 6 < posed.size()) PrefetchLines(posed[i + 6], 3);
        if (i + 3 < posed.size()) {
            PrefetchLines(&posed[i + 3]->sceneObject(), 2);
            PrefetchLines(posed[i + 3]->internalBinding(), 4);
        }
        if (i + 1 < posed.size()) PrefetchLines(&posed[i + 1]->transform(), 3);
        RigidBody* b = posed[i];
        if (TeleportIfMoved(im, *b)) continue;
        auto* bind = b->internalBinding();
        if (bind->blended) {
            Transform& t = b->transform();
            t.SetPositionAndRotation(bind->curPos, bind->curRot);
            bind->writtenVersion = t.version();
            bind->blended = false;
        }
    }
    if (pollAll || rebuilt) {
        im.polledEveryStep.clear();
        im.movingStandalone.clear();
        im.fixedStandalone.clear();
        for (Collider* c : im.colliders) {
            if (!c) continue;
            if (c->internalShapeReadsOutsideData()) im.polledEveryStep.push_back(c);
            auto* cb = c->internalBinding();
            if (cb && cb->object) (cb->owner.moving ? im.movingStandalone : im.fixedStandalone).push_back(c);
        }
    }
    auto syncPose = [&](Collider* c) {
        auto* cb = c->internalBinding();
        if (!cb || !cb->object) return;
        const Transform& t = c->transform();
        const Vector3 p = t.position();
        const Quaternion q = t.rotation();
        if (p != cb->lastPos || q != cb->lastRot || cb->owner.moving) {
            cb->object->setWorldTransform(ColliderWorldTransform(*c, *cb));
            cb->lastPos = p;
            cb->lastRot = q;
            im.world.updateSingleAabb(cb->object.get());
        }
    };
    for (Collider* c : im.movingStandalone) syncPose(c);
    bool fixedMoved = pollAll || rebuilt;
    for (const auto& tree : im.fixedTrees) {
        const Transform* root = tree.root.get();
        if (!root || root->treeVersion() != tree.version) {
            fixedMoved = true;
            break;
        }
    }
    if (fixedMoved) {
        std::vector<Transform*> roots;
        for (Collider* c : im.fixedStandalone) {
            syncPose(c);
            roots.push_back(c->transform().root());
        }
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        im.fixedTrees.clear();
        for (Transform* r : roots) im.fixedTrees.push_back({Ref<Transform>(r), r->treeVersion()});
    }
    im.pollAll = false;
    im.seenTransforms = TransformEpoch::Read();
    im.synced = true;
}

// ------------------------------------------------------------------------------------------------
// Joints (creation lives in Joints.cpp; the world only keeps the list)

static void ActivateConstraint(PhysicsWorld::Impl& im, Joint& j, Joint::Binding& jb) {
    im.world.addConstraint(jb.constraint.get(), !j.enableCollision);
    jb.active = true;
    im.activeJoints.push_back(&j);
    // Constrained bodies stay in the Bullet world for the solver.
    jb.countedA = jb.bodyA;
    ++jb.bodyA->internalBinding()->constraints;
    if (RigidBody* other = jb.bodyB.get(); other && !jb.followsB && other->internalBinding()) {
        jb.countedB = other;
        ++other->internalBinding()->constraints;
    }
    im.followingDirty = true;
}

static void DeactivateConstraint(PhysicsWorld::Impl& im, Joint& j, Joint::Binding& jb) {
    im.world.removeConstraint(jb.constraint.get());
    jb.active = false;
    im.activeJoints.erase(std::remove(im.activeJoints.begin(), im.activeJoints.end(), &j),
                          im.activeJoints.end());
    for (RigidBody* b : {jb.countedA, jb.countedB})
        if (b && b->internalBinding()) --b->internalBinding()->constraints;
    jb.countedA = jb.countedB = nullptr;
    im.followingDirty = true;
}

/// Off its weld, the body is back in the dynamics, moving off as the anchor's material there moves.
static void LeaveWeld(RigidBody& body) {
    auto* bind = body.internalBinding();
    Joint* weld = bind->weld;
    bind->weld = nullptr;
    if (!body.isKinematic()) bind->leader = nullptr; // moved by the step from now on
    bind->body->clearForces();                       // what was pushed on it while welded, the anchor took
    body.internalPushFlags();
    auto* jb = weld ? weld->internalBinding() : nullptr;
    RigidBody* anchor = jb ? jb->bodyB.get() : nullptr;
    if (!anchor || !anchor->internalBinding() || body.isKinematic()) return;
    const btRigidBody* ra = anchor->internalBody();
    btRigidBody* rb = bind->body.get();
    rb->setLinearVelocity(
        ra->getVelocityInLocalPoint(rb->getCenterOfMassPosition() - ra->getCenterOfMassPosition()));
    rb->setAngularVelocity(ra->getAngularVelocity());
    rb->activate(true);
}

void PhysicsWorld::internalAddJoint(Joint& j) {
    auto& im = *impl_;
    im.joints.push_back(&j);
    auto* jb = j.internalBinding();
    if (!jb) return;
    for (RigidBody* b : {jb->bodyA, jb->bodyB.get()})
        if (auto* bb = b ? b->internalBinding() : nullptr;
            bb && std::find(bb->joints.begin(), bb->joints.end(), &j) == bb->joints.end())
            bb->joints.push_back(&j);
    if (!jb->constraint) return;
    auto* bind = jb->bodyA->internalBinding();
    if (jb->weldable && !bind->weldJoint) {
        bind->weldJoint = &j; // welded or solved: the next pose sync decides
        im.followingDirty = true;
        return;
    }
    ActivateConstraint(im, j, *jb);
}

void PhysicsWorld::internalRemoveJoint(Joint& j) {
    auto& im = *impl_;
    EraseLast(im.joints, &j);
    if (auto* jb = j.internalBinding()) {
        for (RigidBody* b : {jb->bodyA, jb->bodyB.get()})
            if (auto* bb = b ? b->internalBinding() : nullptr) EraseLast(bb->joints, &j);
        if (jb->active) DeactivateConstraint(im, j, *jb);
        if (auto* bind = jb->bodyA ? jb->bodyA->internalBinding() : nullptr) {
            if (bind->weld == &j) LeaveWeld(*jb->bodyA);
            if (bind->weldJoint == &j) bind->weldJoint = nullptr;
        }
        im.followingDirty = true;
    }
    j.internalSetBinding(nullptr);
}

void PhysicsWorld::internalFollowingChanged() {
    impl_->followingDirty = true;
}

// ------------------------------------------------------------------------------------------------
// Step

namespace {

void Deliver(SceneObject* target, const std::function<void(Behaviour&)>& call) {
    if (!target || !target->alive() || !target->activeInHierarchy()) return;
    // Receivers are gathered as handles first, because a callback may add, remove or destroy
    // components while the list is being worked through. Each handle is then checked again right
    // before its call.
    std::vector<Ref<Behaviour>> list;
    for (Component* c : target->componentList())
        if (auto* b = dynamic_cast<Behaviour*>(c)) list.emplace_back(b);
    for (auto& r : list)
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) {
            CallbackScope scope(&b->sceneObject());
            call(*b);
        }
}

SceneObject* TargetOf(const CollisionOwner* o) {
    // Contacts of a solid part go to the body's object, so scripts on a vehicle's root hear them.
    // A trigger or character controller reports to its own object, even when it rides on a body.
    if (o->collider && !o->trigger && !dynamic_cast<CharacterController*>(o->collider))
        return o->body ? &o->body->sceneObject() : &o->collider->sceneObject();
    if (o->collider) return &o->collider->sceneObject();
    return o->body ? &o->body->sceneObject() : nullptr;
}

Collider* ColliderOf(const CollisionOwner* o, int childIndex) {
    return ColliderOfPart(o, childIndex);
}
} // namespace

Collider* ColliderOfPart(const CollisionOwner* o, int childIndex) {
    if (!o) return nullptr;
    if (o->collider) return o->collider;
    if (o->body) {
        auto* bind = o->body->internalBinding();
        // An index outside the compound, such as -1 from a shape that reports none, falls through
        // to the first child, so a contact still names some collider of the body.
        if (bind && childIndex >= 0 && childIndex < static_cast<int>(bind->children.size()))
            return bind->children[childIndex];
        if (bind && !bind->children.empty()) return bind->children[0];
    }
    return nullptr;
}

namespace {

/// Velocity of a body's material at p, from its velocities as the step began.
btVector3 VelocityAt(const btCollisionObject* o, const btVector3& p) {
    auto* rb = btRigidBody::upcast(o);
    if (!rb) return btVector3(0, 0, 0);
    const btVector3 r = p - rb->getCenterOfMassPosition();
    if (const CollisionOwner* ow = OwnerOf(o);
        ow && ow->body && !ow->collider && ow->body->internalBinding()) {
        const auto* bind = ow->body->internalBinding();
        return bind->approachLinear + bind->approachAngular.cross(r);
    }
    return rb->getVelocityInLocalPoint(r);
}

} // namespace

void PhysicsWorld::FixedStep(float dt) {
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    auto& im = *impl_;
    // Immediate destroys requested by the step's callbacks (joint breaks, contacts, triggers) are
    // done when the step has finished walking its lists.
    DestroyHold hold(world_);
    struct Timed {
        WheelCastStats& stats;
        std::chrono::steady_clock::time_point t0 =
            stats.timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        ~Timed() {
            if (stats.timing)
                stats.worldSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    } timed{wheelCastStats_};
    SyncTransforms();

    // Kinematic targets.
    for (RigidBody* b : im.simulated) {
        auto* bind = b->internalBinding();
        if (!b->isKinematic() || (!bind->hasTargetPos && !bind->hasTargetRot)) continue;
        const Vector3 p = bind->hasTargetPos ? bind->targetPos : bind->curPos;
        const Quaternion q = bind->hasTargetRot ? bind->targetRot : bind->curRot;
        bind->body->setWorldTransform(bt::ToBt(p + q * b->internalComLocal(), q));
        bind->hasTargetPos = bind->hasTargetRot = false;
    }

    // Wheels, body by body. Each body's wheel solve waits on memory for the body, its wheels, their
    // objects and transforms and its Bullet body as it comes to them; asking for the next bodies'
    // ahead, a link of the chain per body, lets the wait pass during the solves before it.
    const std::vector<RigidBody*>& sim = im.simulated;
    if (!im.wheels.empty()) PrefetchBroadphase(im.broadphase);
    for (size_t i = 0; i < sim.size(); ++i) {
        if (i + 5 < sim.size()) sim[i + 5]->internalPrefetch();
        if (i + 4 < sim.size()) sim[i + 4]->internalPrefetchParts();
        if (i + 3 < sim.size()) {
            sim[i + 3]->internalPrefetchBullet();
            for (WheelCollider* w : sim[i + 3]->internalWheels()) w->internalPrefetch();
        }
        if (i + 2 < sim.size())
            for (WheelCollider* w : sim[i + 2]->internalWheels()) w->internalPrefetchObject();
        if (i + 1 < sim.size())
            for (WheelCollider* w : sim[i + 1]->internalWheels()) w->internalPrefetchTransform();
        RigidBody* b = sim[i];
        auto& ws = b->internalWheels();
        if (ws.empty()) continue;
        const auto t0 = wheelCastStats_.timing ? std::chrono::steady_clock::now()
                                               : std::chrono::steady_clock::time_point{};
        for (WheelCollider* w : ws) w->internalSanitize();
        SolveBodyWheels(*b, ws, dt, im.broadphase, *this);
        if (wheelCastStats_.timing)
            wheelCastStats_.solveSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Wheels without a body only report the air.
    if (im.wheelsMoved) {
        im.looseWheels.clear();
        for (WheelCollider* w : im.wheels)
            if (!w->internalBody()) im.looseWheels.push_back(w);
        im.wheelsMoved = false;
    }
    for (WheelCollider* w : im.looseWheels) w->internalSanitize();

    // Joints that follow a connected body without pushing it.
    for (Joint* j : im.activeJoints) {
        auto* jb = j->internalBinding();
        if (!jb || !jb->active || !jb->followsB) continue;
        RigidBody* other = jb->bodyB.get();
        if (!other || !other->internalBinding()) continue;
        const btRigidBody* rb = other->internalBody();
        jb->proxy->setWorldTransform(rb->getWorldTransform());
        jb->proxy->setLinearVelocity(rb->getLinearVelocity());
        jb->proxy->setAngularVelocity(rb->getAngularVelocity());
    }

    // The passes over the bodies either side of Bullet's step read each body's component, its
    // binding and its Bullet body (the pose write-back its scene object and transform too), links
    // of a chain that each wait on memory once the frame between two steps has moved the bodies
    // out of the caches. They are asked for ahead, a link of the chain per body.
    auto askAhead = [&sim](size_t i, bool pose) {
        if (i + 6 < sim.size()) PrefetchLines(sim[i + 6], 4);
        if (i + 4 < sim.size()) {
            PrefetchLines(sim[i + 4]->internalBinding(), 6);
            if (pose) PrefetchLines(&sim[i + 4]->sceneObject(), 2);
        }
        if (i + 2 < sim.size()) {
            sim[i + 2]->internalPrefetchBullet();
            if (pose) PrefetchLines(&sim[i + 2]->transform(), 3);
        }
    };

    // Drag (engine semantics) and the angular speed cap, then the velocities the step begins with
    // (each body's own, so one pass does both).
    for (size_t i = 0; i < sim.size(); ++i) {
        askAhead(i, false);
        RigidBody* b = sim[i];
        auto* bind = b->internalBinding();
        btRigidBody* rb = bind->body.get();
        if (!b->isKinematic() && !bind->leader) {
            btVector3 v = rb->getLinearVelocity() / (1.0f + dt * b->drag());
            btVector3 w = rb->getAngularVelocity() / (1.0f + dt * b->angularDrag());
            const float wl = w.length();
            if (wl > b->maxAngularVelocity() && wl > 0) w *= b->maxAngularVelocity() / wl;
            rb->setLinearVelocity(v);
            rb->setAngularVelocity(w);
        }
        if (bind->parked) continue; // touches nothing
        bind->approachLinear = rb->getLinearVelocity();
        bind->approachAngular = rb->getAngularVelocity();
    }

    im.world.stepSimulation(dt, 0, dt);
    ++steps_;

    // Poses back to the transforms; the followers once the bodies they follow have moved.
    for (size_t i = 0; i < sim.size(); ++i) {
        askAhead(i, true);
        RigidBody* b = sim[i];
        auto* bind = b->internalBinding();
        if (bind->leader) continue;
        btRigidBody* rb = bind->body.get();
        if (!b->isKinematic()) {
            btVector3 w = rb->getAngularVelocity();
            const float wl = w.length();
            if (wl > b->maxAngularVelocity() && wl > 0)
                rb->setAngularVelocity(w * (b->maxAngularVelocity() / wl));
        }
        const btTransform& x = rb->getWorldTransform();
        const Quaternion q = bt::FromBt(x.getRotation()).normalized();
        const Vector3 p = bt::FromBt(x.getOrigin()) - q * b->internalComLocal();
        bind->prevPos = bind->curPos;
        bind->prevRot = bind->curRot;
        bind->curPos = p;
        bind->curRot = q;
        Transform& t = b->transform();
        t.SetPositionAndRotation(p, q);
        bind->writtenVersion = t.version();
        bind->blended = false;
    }
    // A kinematic body under another body is carried by it: its transform leads, so it takes its
    // place below. A welded body takes the anchor's pose times its weld frame. Both move with the
    // velocity of the leader's material where they are.
    for (RigidBody* b : im.followers) {
        auto* bind = b->internalBinding();
        RigidBody* leader = bind->leader;
        if (!leader || !leader->internalBinding()) continue;
        const btRigidBody* ra = leader->internalBody(); // a riding leader is brought up to date
        btRigidBody* rb = bind->body.get();
        Transform& t = b->transform();
        Vector3 p;
        Quaternion q;
        btTransform x;
        if (b->isKinematic()) {
            q = t.rotation();
            p = t.position();
            x = btTransform(bt::ToBt(q), bt::ToBt(p + q * b->internalComLocal()));
        } else {
            x = ra->getWorldTransform() * bind->weldFrame;
            q = bt::FromBt(x.getRotation()).normalized();
            p = bt::FromBt(x.getOrigin()) - q * b->internalComLocal();
            t.SetPositionAndRotation(p, q);
        }
        // In the world (colliding) Bullet takes a kinematic body's velocity from its motion over
        // the step; a parked body is given it.
        rb->setWorldTransform(x);
        rb->setLinearVelocity(ra->getVelocityInLocalPoint(x.getOrigin() - ra->getCenterOfMassPosition()));
        rb->setAngularVelocity(ra->getAngularVelocity());
        if (bind->parked) rb->setInterpolationWorldTransform(x);
        bind->prevPos = bind->curPos;
        bind->prevRot = bind->curRot;
        bind->curPos = p;
        bind->curRot = q;
        bind->writtenVersion = t.version();
        bind->blended = false;
    }

    // Joints over their limits break.
    std::vector<Ref<Joint>> broken;
    for (Joint* j : im.activeJoints) {
        auto* jb = j->internalBinding();
        if (!jb || !jb->active) continue;
        const Vector3 f = bt::FromBt(jb->feedback.m_appliedForceBodyB);
        const Vector3 tq = bt::FromBt(jb->feedback.m_appliedTorqueBodyB);
        j->internalSetFeedback(f, tq);
        if (f.magnitude() > j->breakForce || tq.magnitude() > j->breakTorque) broken.emplace_back(j);
    }
    for (auto& r : broken) {
        Joint* j = r.get();
        if (!j) continue;
        const float force = j->currentForce().magnitude();
        internalRemoveJoint(*j);
        j->internalSetBroken();
        Ref<SceneObject> obj(&j->sceneObject());
        j->onBreak(*j);
        if (obj) obj->SendMessage("OnJointBreak", std::any(force));
    }

    // Contacts and triggers.
    struct Current {
        const btPersistentManifold* manifold;
        const CollisionOwner* a;
        const CollisionOwner* b;
        bool swapped;
    };
    std::map<std::pair<uint64_t, uint64_t>, Current> now;
    const int n = im.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = im.dispatcher.getManifoldByIndexInternal(i);
        bool touch = false;
        for (int k = 0; k < m->getNumContacts() && !touch; ++k)
            touch = m->getContactPoint(k).getDistance() < 0.005f;
        if (!touch) continue;
        const CollisionOwner* a = OwnerOf(m->getBody0());
        const CollisionOwner* b = OwnerOf(m->getBody1());
        if (!a || !b) continue;
        // Two triggers meet only when one of them moves (rides a body or is a character): two
        // fixed zones never report each other, a coupling on a vehicle entering another's does.
        if (a->trigger && b->trigger && !a->moving && !b->moving) continue;
        const bool swapped = a->serial > b->serial;
        auto key = swapped ? std::make_pair(b->serial, a->serial) : std::make_pair(a->serial, b->serial);
        now.emplace(key, Current{m, a, b, swapped});
    }

    auto makeCollision = [&](const btPersistentManifold* m, bool sideA) {
        Collision c;
        const CollisionOwner* self = OwnerOf(sideA ? m->getBody0() : m->getBody1());
        const CollisionOwner* other = OwnerOf(sideA ? m->getBody1() : m->getBody0());
        const btCollisionObject* otherObj = sideA ? m->getBody1() : m->getBody0();
        const btCollisionObject* selfObj = sideA ? m->getBody0() : m->getBody1();
        btVector3 impulse(0, 0, 0);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() >= 0.005f) continue;
            ContactPoint cp;
            btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            cp.point = bt::FromBt(mid);
            btVector3 nrm = sideA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            cp.normal = bt::FromBt(nrm);
            cp.separation = pt.getDistance();
            cp.thisCollider = ColliderOf(self, sideA ? pt.m_index0 : pt.m_index1);
            cp.otherCollider = ColliderOf(other, sideA ? pt.m_index1 : pt.m_index0);
            impulse += nrm * pt.getAppliedImpulse();
            if (c.contacts.empty())
                c.relativeVelocity = bt::FromBt(VelocityAt(otherObj, mid) - VelocityAt(selfObj, mid));
            c.contacts.push_back(std::move(cp));
        }
        c.impulse = bt::FromBt(impulse);
        if (!c.contacts.empty()) c.collider = c.contacts.front().otherCollider;
        c.rigidbody = other->body; // empty for static geometry and capsules
        SceneObject* so = TargetOf(other);
        c.sceneObject = so;
        if (so) c.transform = &so->transform();
        return c;
    };

    // Every event of the step is collected first, from handles only, and the pair table is
    // replaced before any callback runs: callbacks may destroy, disable or move anything (their
    // immediate destroys wait for the end of the dispatch), and nothing user-written runs while
    // Bullet's manifolds or our own tables are being walked.
    enum class EventKind { ContactBegin, ContactStay, ContactEnd, TriggerEnter, TriggerStay, TriggerExit };
    struct Event {
        EventKind kind;
        Ref<SceneObject> target;
        Collision collision; ///< contact events
        Ref<Collider> other; ///< trigger events: the collider seen by the target
    };
    std::vector<Event> events;
    auto trigger = [&](EventKind kind, SceneObject* target, const Ref<Collider>& other) {
        if (target && other) events.push_back({kind, Ref<SceneObject>(target), Collision{}, other});
    };
    auto contact = [&](EventKind kind, SceneObject* target, Collision c) {
        if (target) events.push_back({kind, Ref<SceneObject>(target), std::move(c), {}});
    };

    std::map<std::pair<uint64_t, uint64_t>, Impl::PairRecord> next;
    for (auto& [key, cur] : now) {
        const bool began = im.touching.find(key) == im.touching.end();
        Impl::PairRecord rec;
        rec.a = cur.a;
        rec.b = cur.b;
        rec.trigger = cur.a->trigger || cur.b->trigger;
        const btPersistentManifold* m = cur.manifold;
        if (rec.trigger) {
            const CollisionOwner* trig = cur.a->trigger ? cur.a : cur.b;
            const CollisionOwner* other = cur.a->trigger ? cur.b : cur.a;
            const int otherIndex =
                cur.a->trigger ? m->getContactPoint(0).m_index1 : m->getContactPoint(0).m_index0;
            Collider* trigCol = trig->collider;
            Collider* otherCol = ColliderOf(other, otherIndex);
            rec.colliderA = trigCol;
            rec.colliderB = otherCol;
            next[key] = rec;
            SceneObject* trigTarget = TargetOf(trig);
            SceneObject* otherTarget = TargetOf(other);
            const EventKind kind = began ? EventKind::TriggerEnter : EventKind::TriggerStay;
            trigger(kind, trigTarget, rec.colliderB);
            if (otherTarget != trigTarget) trigger(kind, otherTarget, rec.colliderA);
            continue;
        }
        Collision ca = makeCollision(m, true);
        Collision cb = makeCollision(m, false);
        rec.colliderA = cb.collider; // the collider of side 0 as seen from side 1
        rec.colliderB = ca.collider;
        next[key] = rec;
        SceneObject* ta = TargetOf(OwnerOf(m->getBody0()));
        SceneObject* tb = TargetOf(OwnerOf(m->getBody1()));
        const EventKind kind = began ? EventKind::ContactBegin : EventKind::ContactStay;
        contact(kind, ta, std::move(ca));
        if (tb != ta) contact(kind, tb, std::move(cb));
    }
    // Ended pairs (owners of removed objects were forgotten when they left).
    for (auto& [key, rec] : im.touching) {
        if (now.count(key)) continue;
        if (rec.trigger) {
            const CollisionOwner* trig = rec.a->trigger ? rec.a : rec.b;
            const CollisionOwner* other = rec.a->trigger ? rec.b : rec.a;
            SceneObject* tt = TargetOf(trig);
            SceneObject* ot = TargetOf(other);
            trigger(EventKind::TriggerExit, tt, rec.colliderB);
            if (ot != tt) trigger(EventKind::TriggerExit, ot, rec.colliderA);
            continue;
        }
        auto endRecord = [](const CollisionOwner* other, const Ref<Collider>& otherCol) {
            Collision c;
            c.collider = otherCol;
            if (other->body && (!other->collider || !other->trigger)) c.rigidbody = other->body;
            SceneObject* so = TargetOf(other);
            c.sceneObject = so;
            if (so) c.transform = &so->transform();
            return c;
        };
        SceneObject* ta = TargetOf(rec.a);
        SceneObject* tb = TargetOf(rec.b);
        contact(EventKind::ContactEnd, ta, endRecord(rec.b, rec.colliderB));
        if (tb != ta) contact(EventKind::ContactEnd, tb, endRecord(rec.a, rec.colliderA));
    }
    im.touching = std::move(next);

    // Dispatch: each target and each receiver is re-checked just before its call.
    for (Event& e : events) {
        SceneObject* target = e.target.get();
        if (!target) continue;
        const bool isTrigger = e.kind == EventKind::TriggerEnter || e.kind == EventKind::TriggerStay ||
                               e.kind == EventKind::TriggerExit;
        if (isTrigger && !e.other) continue;
        Deliver(target, [&](Behaviour& bh) {
            switch (e.kind) {
            case EventKind::ContactBegin:
                bh.OnContactBegin(e.collision);
                break;
            case EventKind::ContactStay:
                bh.OnContactStay(e.collision);
                break;
            case EventKind::ContactEnd:
                bh.OnContactEnd(e.collision);
                break;
            case EventKind::TriggerEnter:
                if (Collider* c = e.other.get()) bh.OnTriggerEnter(*c);
                break;
            case EventKind::TriggerStay:
                if (Collider* c = e.other.get()) bh.OnTriggerStay(*c);
                break;
            case EventKind::TriggerExit:
                if (Collider* c = e.other.get()) bh.OnTriggerExit(*c);
                break;
            }
        });
    }
}

void PhysicsWorld::AfterFixedSteps(float alpha) {
    const float dt = world_.time.fixedDeltaTime;
    for (RigidBody* b : impl_->posed) {
        if (b->interpolation == RigidbodyInterpolation::None || b->isKinematic()) continue;
        auto* bind = b->internalBinding();
        Transform& t = b->transform();
        if (t.version() != bind->writtenVersion) continue; // moved by code: leave it
        Vector3 p;
        Quaternion q;
        if (b->interpolation == RigidbodyInterpolation::Interpolate) {
            p = Vector3::Lerp(bind->prevPos, bind->curPos, alpha);
            q = Quaternion::Slerp(bind->prevRot, bind->curRot, alpha);
        } else {
            btRigidBody* rb = bind->body.get();
            p = bind->curPos + bt::FromBt(rb->getLinearVelocity()) * (alpha * dt);
            const Vector3 w = bt::FromBt(rb->getAngularVelocity());
            const float angle = w.magnitude() * alpha * dt * kRad2Deg;
            q = angle > 0 ? Quaternion::AngleAxis(angle, w) * bind->curRot : bind->curRot;
        }
        t.SetPositionAndRotation(p, q);
        bind->writtenVersion = t.version();
        bind->blended = true;
    }
}

} // namespace engine
