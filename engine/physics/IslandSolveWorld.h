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

/// Bullet's collision dispatcher with two changes that do not change any result. The narrowphase
/// pass over the overlapping pairs (in their order, as Bullet's own) asks for each pair's proxies,
/// objects and shapes a few pairs ahead. And a compound body against a box (a car's shapes against
/// a ground tile) first compares the compound's bounds with the box's: while they are apart and
/// no child pair is alive, no child can touch the box and the pair has nothing to do.
class PairDispatcher : public btCollisionDispatcher {
public:
    explicit PairDispatcher(btCollisionConfiguration* config);
    ~PairDispatcher() override;
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;
    /// The collision configuration's settings this dispatcher needs (room for its algorithms).
    static btDefaultCollisionConstructionInfo ConfigurationInfo();

private:
    struct Funcs;
    Funcs* funcs_;
};

class IslandSolveWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void updateAabbs() override;
    /// Gravity is added to each body in the pass that damps and predicts it (the step's first
    /// pass over the bodies after this), unless a pre-tick callback could look in between.
    void applyGravity() override;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;

private:
    bool gravityDue_ = false; ///< applyGravity was asked for and not yet given to the bodies
    bool sweepDue_ = false;   ///< a moving body has a continuous-collision motion threshold
};

} // namespace engine
