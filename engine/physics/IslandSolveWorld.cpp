#include "engine/physics/IslandSolveWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

/// The island a joint is solved in: its first body's, or the second's when the first is fixed.
int IslandOf(const btTypedConstraint* c) {
    const int a = c->getRigidBodyA().getIslandTag();
    return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}

/// Asks for the first `bytes` of an object, a cache line at a time.
void PrefetchObject(const void* object, size_t bytes) {
    const char* o = static_cast<const char*>(object);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(o + at);
}

/// Hands each awake island (bodies, contact manifolds and its joints) to the solver, several small
/// islands to one solve until a batch holds enough rows.
class BatchedIslands : public btSimulationIslandManager::IslandCallback {
public:
    BatchedIslands(btContactSolverInfo& info, btConstraintSolver& solver, btDispatcher* dispatcher,
                   btIDebugDraw* draw, btTypedConstraint** joints, int jointCount)
        : info_(info), solver_(solver), dispatcher_(dispatcher), draw_(draw), joints_(joints),
          jointCount_(jointCount) {}

    void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                       int numManifolds, int islandId) override {
        if (islandId < 0) { // islands not split: everything at once
            solver_.solveGroup(bodies, numBodies, manifolds, numManifolds, joints_, jointCount_, info_, draw_,
                               dispatcher_);
            return;
        }
        btTypedConstraint** end = joints_ + jointCount_;
        btTypedConstraint** first = std::lower_bound(
            joints_, end, islandId, [](const btTypedConstraint* c, int id) { return IslandOf(c) < id; });
        btTypedConstraint** last = first;
        while (last != end && IslandOf(*last) == islandId) ++last;
        if (info_.m_minimumSolverBatchSize <= 1) {
            solver_.solveGroup(bodies, numBodies, manifolds, numManifolds, first,
                               static_cast<int>(last - first), info_, draw_, dispatcher_);
            return;
        }
        // The solve of the batch reads most of each body (pose, velocities, mass, inertia) and
        // each manifold's points; islands come in any order in memory, so they are asked for as
        // they join the batch and arrive while the next islands are gathered.
        for (int i = 0; i < numBodies; ++i) PrefetchObject(bodies[i], sizeof(btRigidBody));
        for (int i = 0; i < numManifolds; ++i) PrefetchObject(manifolds[i], sizeof(btPersistentManifold));
        bodies_.insert(bodies_.end(), bodies, bodies + numBodies);
        manifolds_.insert(manifolds_.end(), manifolds, manifolds + numManifolds);
        batchJoints_.insert(batchJoints_.end(), first, last);
        if (static_cast<int>(batchJoints_.size() + manifolds_.size()) > info_.m_minimumSolverBatchSize)
            Flush();
    }

    /// Solves what the batch still holds.
    void Flush() {
        if (bodies_.empty() && manifolds_.empty() && batchJoints_.empty()) return;
        solver_.solveGroup(bodies_.empty() ? nullptr : bodies_.data(), static_cast<int>(bodies_.size()),
                           manifolds_.empty() ? nullptr : manifolds_.data(),
                           static_cast<int>(manifolds_.size()),
                           batchJoints_.empty() ? nullptr : batchJoints_.data(),
                           static_cast<int>(batchJoints_.size()), info_, draw_, dispatcher_);
        bodies_.clear();
        manifolds_.clear();
        batchJoints_.clear();
    }

private:
    btContactSolverInfo& info_;
    btConstraintSolver& solver_;
    btDispatcher* dispatcher_;
    btIDebugDraw* draw_;
    btTypedConstraint** joints_;
    int jointCount_;
    std::vector<btCollisionObject*> bodies_;
    std::vector<btPersistentManifold*> manifolds_;
    std::vector<btTypedConstraint*> batchJoints_;
};

} // namespace

namespace {

/// Bullet's compound algorithm with an early way out. Each child pair it keeps is made in a child
/// test only when the child's bounds overlap the other shape's; a child's world bounds lie inside
/// the compound's (the compound's local bounds hold every child's, and the rotation of a box never
/// gives tighter bounds than those of a box inside it). So while the compound's world bounds, with a
/// margin for rounding, miss the other shape's and no child pair is alive, the full test would make
/// none and refresh none: nothing to do. Anything else runs Bullet's test unchanged.
class CompoundAgainstBox : public btCompoundCollisionAlgorithm {
public:
    CompoundAgainstBox(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                       const btCollisionObjectWrapper* b, bool swapped)
        : btCompoundCollisionAlgorithm(ci, a, b, swapped) {
        idle_ = m_childCollisionAlgorithms.size() == 0 ||
                std::all_of(&m_childCollisionAlgorithms[0],
                            &m_childCollisionAlgorithms[0] + m_childCollisionAlgorithms.size(),
                            [](const btCollisionAlgorithm* c) { return c == nullptr; });
    }

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        const btCollisionObjectWrapper* compound = m_isSwapped ? b : a;
        const btCollisionObjectWrapper* other = m_isSwapped ? a : b;
        const auto* shape = static_cast<const btCompoundShape*>(compound->getCollisionShape());
        if (idle_ && shape->getUpdateRevision() == m_compoundShapeRevision) {
            constexpr btScalar kRounding = 0.01f; // m: far above the rounding of either bounds
            const btScalar pad = kRounding + result->m_closestPointDistanceThreshold;
            btVector3 lo0, hi0, lo1, hi1;
            shape->getAabb(compound->getWorldTransform(), lo0, hi0);
            other->getCollisionShape()->getAabb(other->getWorldTransform(), lo1, hi1);
            const btVector3 margin(pad, pad, pad);
            if (!TestAabbAgainstAabb2(lo0 - margin, hi0 + margin, lo1, hi1)) return;
        }
        btCompoundCollisionAlgorithm::processCollision(a, b, info, result);
        idle_ = true;
        for (int i = 0; i < m_childCollisionAlgorithms.size() && idle_; ++i)
            idle_ = m_childCollisionAlgorithms[i] == nullptr;
    }

    template <bool Swapped> struct Create : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundAgainstBox));
            return new (mem) CompoundAgainstBox(ci, a, b, Swapped);
        }
    };

private:
    bool idle_ = false; ///< no child pair alive after the last full test
};

} // namespace

struct PairDispatcher::Funcs {
    CompoundAgainstBox::Create<false> compoundBox;
    CompoundAgainstBox::Create<true> boxCompound;
};

PairDispatcher::PairDispatcher(btCollisionConfiguration* config)
    : btCollisionDispatcher(config), funcs_(new Funcs) {
    registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &funcs_->compoundBox);
    registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &funcs_->boxCompound);
}

PairDispatcher::~PairDispatcher() {
    delete funcs_;
}

btDefaultCollisionConstructionInfo PairDispatcher::ConfigurationInfo() {
    btDefaultCollisionConstructionInfo info;
    info.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(CompoundAgainstBox));
    return info;
}

void PairDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                               btDispatcher* dispatcher) {
    // Bullet's hashed pair cache walks its pair array in order and keeps every pair (the dispatch
    // callback never asks for a removal); the same walk here, with the prefetches. Anything else
    // goes to Bullet's own pass.
    if (info.m_deterministicOverlappingPairs || !dynamic_cast<btHashedOverlappingPairCache*>(pairs)) {
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
        return;
    }
    btBroadphasePairArray& array = pairs->getOverlappingPairArray();
    const btNearCallback near = getNearCallback();
    auto object = [](const btBroadphaseProxy* p) {
        return static_cast<const btCollisionObject*>(p->m_clientObject);
    };
    for (int i = 0; i < array.size(); ++i) {
        const int n = array.size();
        if (i + 4 < n) {
            const btBroadphasePair& p = array[i + 4];
            __builtin_prefetch(p.m_pProxy0);
            __builtin_prefetch(p.m_pProxy1);
            if (const char* a = reinterpret_cast<const char*>(p.m_algorithm))
                for (int at = 0; at < 192; at += 64) __builtin_prefetch(a + at);
        }
        if (i + 2 < n) {
            const btBroadphasePair& p = array[i + 2];
            for (const btBroadphaseProxy* proxy : {p.m_pProxy0, p.m_pProxy1}) {
                const char* o = reinterpret_cast<const char*>(object(proxy));
                for (size_t at = 0; at < sizeof(btCollisionObject); at += 64) __builtin_prefetch(o + at);
            }
        }
        if (i + 1 < n) {
            const btBroadphasePair& p = array[i + 1];
            for (const btBroadphaseProxy* proxy : {p.m_pProxy0, p.m_pProxy1}) {
                const char* shape = reinterpret_cast<const char*>(object(proxy)->getCollisionShape());
                __builtin_prefetch(shape);
                __builtin_prefetch(shape + 64);
            }
        }
        near(array[i], *this, info);
    }
}

void IslandSolveWorld::updateAabbs() {
    // Each update reads the object (pose, shape, activation), its shape's bounds, its broadphase
    // proxy and the proxy's tree leaf: a chain of four links, each waiting on memory. They are
    // asked for ahead, one link of the chain per object, so the waits pass during the updates
    // before them.
    const int n = m_collisionObjects.size();
    const bool dbvt = dynamic_cast<btDbvtBroadphase*>(getBroadphase()) != nullptr;
    for (int i = 0; i < n; ++i) {
        if (i + 3 < n) {
            const char* o = reinterpret_cast<const char*>(m_collisionObjects[i + 3]);
            for (size_t at = 0; at < sizeof(btCollisionObject); at += 64) __builtin_prefetch(o + at);
        }
        if (i + 2 < n) {
            const btCollisionObject* o = m_collisionObjects[i + 2];
            if (const btBroadphaseProxy* proxy = o->getBroadphaseHandle()) {
                __builtin_prefetch(proxy);
                __builtin_prefetch(reinterpret_cast<const char*>(proxy) + 64);
            }
            __builtin_prefetch(o->getCollisionShape());
            __builtin_prefetch(reinterpret_cast<const char*>(o->getCollisionShape()) + 64);
        }
        if (dbvt && i + 1 < n)
            if (const btBroadphaseProxy* proxy = m_collisionObjects[i + 1]->getBroadphaseHandle())
                __builtin_prefetch(static_cast<const btDbvtProxy*>(proxy)->leaf);
        btCollisionObject* o = m_collisionObjects[i];
        if (o->getBroadphaseHandle() && (m_forceUpdateAllAabbs || o->isActive())) updateSingleAabb(o);
    }
}

namespace {

// A body's memory (~11 lines) asked for ahead of a pass that reads and writes most of it.
void PrefetchBody(const btRigidBody* body) {
    PrefetchObject(body, sizeof(btRigidBody));
}

} // namespace

void IslandSolveWorld::applyGravity() {
    if (m_internalPreTickCallback) {
        btDiscreteDynamicsWorld::applyGravity();
        return;
    }
    gravityDue_ = true;
}

void IslandSolveWorld::predictUnconstraintMotion(btScalar timeStep) {
    // Bullet walks all bodies four times before the collision pass: gravity, damping with the
    // predicted pose, the hit fraction reset and a second prediction of the pose that only decides
    // whether a continuous sweep is due. Each body's share of each walk is its own, so one walk
    // does them all, in the same order per body, while the body's memory is in the cache once.
    // Bodies with a sweep motion threshold leave the sweeps to Bullet's own pass after this one.
    const int n = m_nonStaticRigidBodies.size();
    btRigidBody** bodies = n ? &m_nonStaticRigidBodies[0] : nullptr;
    const bool gravity = gravityDue_;
    const bool continuous = getDispatchInfo().m_useContinuous;
    gravityDue_ = false;
    sweepDue_ = false;
    for (int i = 0; i < n; ++i) {
        if (i + 3 < n) PrefetchBody(bodies[i + 3]);
        btRigidBody* body = bodies[i];
        if (gravity && body->isActive()) body->applyGravity();
        if (!body->isStaticOrKinematicObject()) {
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
        body->setHitFraction(1.f);
        if (continuous && body->getCcdSquareMotionThreshold() != 0 && body->isActive() &&
            !body->isStaticOrKinematicObject())
            sweepDue_ = true;
    }
}

void IslandSolveWorld::createPredictiveContacts(btScalar timeStep) {
    releasePredictiveContacts();
    const int n = m_nonStaticRigidBodies.size();
    if (sweepDue_ && n) createPredictiveContactsInternal(&m_nonStaticRigidBodies[0], n, timeStep);
}

void IslandSolveWorld::integrateTransforms(btScalar timeStep) {
    // Bullet's own integration, handed the bodies a few at a time so that the next few can be
    // asked for ahead: the same bodies in the same order.
    if (m_applySpeculativeContactRestitution) {
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        return;
    }
    constexpr int kRun = 4;
    const int n = m_nonStaticRigidBodies.size();
    btRigidBody** bodies = n ? &m_nonStaticRigidBodies[0] : nullptr;
    for (int i = 0; i < std::min(n, kRun); ++i) PrefetchBody(bodies[i]);
    for (int i = 0; i < n; i += kRun) {
        for (int k = i + kRun; k < std::min(n, i + 2 * kRun); ++k) PrefetchBody(bodies[k]);
        integrateTransformsInternal(bodies + i, std::min(kRun, n - i), timeStep);
    }
}

void IslandSolveWorld::solveConstraints(btContactSolverInfo& solverInfo) {
    // The joints in island order (stable, so joints of one island keep the order they were added in).
    const int n = m_constraints.size();
    m_sortedConstraints.resize(n);
    for (int i = 0; i < n; ++i) m_sortedConstraints[i] = m_constraints[i];
    btTypedConstraint** joints = n ? &m_sortedConstraints[0] : nullptr;
    std::stable_sort(joints, joints + n, [](const btTypedConstraint* a, const btTypedConstraint* b) {
        return IslandOf(a) < IslandOf(b);
    });
    BatchedIslands islands(solverInfo, *m_constraintSolver, getDispatcher(), getDebugDrawer(), joints, n);
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    m_islandManager->buildAndProcessIslands(getDispatcher(), this, &islands);
    islands.Flush();
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

} // namespace engine
