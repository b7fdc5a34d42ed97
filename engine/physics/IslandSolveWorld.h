#pragma once
// Bullet's discrete dynamics world with its constraint solve driven island by island, as Bullet's
// own does, but finding each island's joints by a binary search of the island-sorted joint list
// instead of a walk of the whole list per island. Bullet's walk costs islands × joints per step:
// nothing with a few hundred bodies, but 2,000 sedans with three hinged parts each spent 80 % of
// their step in it. Islands are gathered into batches of at least the solver info's
// m_minimumSolverBatchSize rows before each solve, as Bullet does, so results are unchanged.
//
// A body with no shape (all its colliders switched off) has no broadphase proxy: it can touch
// nothing, so it is kept out of the broadphase tree and its pairs, and the bounds refresh of the
// step passes it by.
#include <btBulletDynamicsCommon.h>

namespace engine {

class IslandSolveWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void updateAabbs() override;

protected:
    void solveConstraints(btContactSolverInfo& solverInfo) override;
};

} // namespace engine
