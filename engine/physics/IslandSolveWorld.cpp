#include "engine/physics/IslandSolveWorld.h"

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

void IslandSolveWorld::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (o->getBroadphaseHandle() && (m_forceUpdateAllAabbs || o->isActive())) updateSingleAabb(o);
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
