#pragma once
// The solver's per-row work in vector registers. The backend is built without vector code here, and
// its scalar rows are where most of a step's solver iterations go. These rows give the very same bits
// as the backend's own: every product and sum is the one the scalar code does, in its order.

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

// Single-precision x86-64 builds of the backend without its own vector code: the vector rows' bits are
// checked there. Elsewhere the solver keeps the backend's rows.
#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION) && !defined(BT_USE_SSE)
#define TANKS_VECTOR_ROWS 1
#endif

namespace platform::physics_detail {

#if TANKS_VECTOR_ROWS
/// One row of a joint or a friction direction: the impulse kept between its lower and upper limit.
btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row);
/// One contact row: the impulse kept at or above its lower limit.
btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row);
/// The split impulse that pushes a contact's bodies apart without adding to their velocities.
btScalar solveRowPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row);

/// Whether a row can push the body without its factors' products: the fixed body, which takes
/// nothing, or one whose factors are one on every axis.
bool pushesWithoutFactors(const btSolverBody& body);
/// A velocity row (generic with `upperLimit`, else the contact row) between bodies that both push
/// without their factors, as the solver does them for an island of only such bodies.
btScalar solveRowWithoutFactors(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row,
                                bool upperLimit);
#endif

/// The backend's implicit gyroscopic impulse of a body over a step (one Newton step on the turn's
/// precession, in the body's axes), with the backend's products and sums in its order, inline where
/// the backend calls out for each piece, its quaternion turns in vector registers where the solver's
/// rows are. `scalar` takes the scalar arithmetic there too (the same bits), so that tests check both.
btVector3 gyroscopicImpulse(const btRigidBody& body, btScalar step, bool scalar = false);

/// The backend's sequential-impulse solver with the rows above where there are, and its iteration
/// calling them directly.
class GameConstraintSolver : public btSequentialImpulseConstraintSolver {
public:
    GameConstraintSolver();

    /// Keeps room in the solver's lists for an island of up to these many bodies, joints and contact
    /// manifolds, so that an island larger than any before (two tanks that meet) does not make them
    /// grow, and allocate, in the middle of a battle.
    void reserve(int bodies, int joints, int manifolds);

protected:
    /// One pass over the joint rows, then (within the iteration count) the joints' own solving, the
    /// contact rows, the friction rows held within the friction times the contact's impulse, and the
    /// rolling friction rows. Returns the largest squared residual. Shuffled or interleaved rows are
    /// left to the backend.
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;

    // The backend picks its rows again whenever the solver mode changes, at the set-up of a group.
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override;

    /// The bodies' solver copies as the backend makes them, the gyroscopic impulse worked out above.
    void convertBodies(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;

    /// The joints' rows as the backend sets them up (the joints fill in their axes and errors), with
    /// each row's masses, mass along the row and target worked out in vector registers.
    void convertJoints(btTypedConstraint** constraints, int numConstraints,
                       const btContactSolverInfo& info) override;

    /// The contact and friction rows of the manifolds as the backend sets them up (ContactRows.cpp);
    /// manifolds with rolling friction or bodies with anisotropic friction are left to the backend.
    void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                         const btContactSolverInfo& info) override;

    /// The backend's getOrInitSolverBody: the body's index in the pool, its solver copy made first if
    /// it has none yet (static bodies share one fixed body).
    int solverBodyOf(btCollisionObject& body, btScalar step) {
        const int id = body.getCompanionId();
        return id >= 0 ? id : addSolverBody(body, step);
    }

private:
    void installRows();
    int addSolverBody(btCollisionObject& body, btScalar step);
#if TANKS_VECTOR_ROWS
    struct Side;
    struct ContactPoint;
    void convertManifold(btPersistentManifold& manifold, const btContactSolverInfo& info);
    /// The manifold's rows; `kFixedB` where its second body is the fixed one, as the ground is.
    template <bool kFixedB>
    void contactRows(btPersistentManifold& manifold, const Side& a, const Side& b,
                     const btContactSolverInfo& info);
    template <bool kFixedB>
    void frictionRow(const ContactPoint& point, const btVector3& direction, const btContactSolverInfo& info,
                     btScalar desiredVelocity, btScalar cfmSlip);
#endif
#if TANKS_VECTOR_ROWS
    /// The iteration's rows; `kUnitFactors` where every body pushes without its factors.
    template <bool kUnitFactors>
    btScalar solveRows(int iteration, btTypedConstraint** constraints, int numConstraints,
                       const btContactSolverInfo& info);
    bool m_withoutFactors = false; // every body of the group set up last pushes without its factors
    bool m_obsoleteJoints = true;  // a joint of the group set up last solves itself in the iteration
    void convertJointRows(btSolverConstraint* rows, btTypedConstraint& joint,
                          const btTypedConstraint::btConstraintInfo1& info1, int bodyA, int bodyB,
                          const btContactSolverInfo& info);
#endif
};

} // namespace platform::physics_detail
