// The end of an island's solve: the solver bodies' velocities (and, with split impulses, their
// positions) back into the bodies, the contacts' impulses back into their points for the next step's
// warm start, and the joints' impulses into the joints. The same writes as the backend's in its
// order, every product and sum the same; its loops call out for each of the three and index the
// pools again for every field, as its writes may alias them.

#include "platform/physics/ConstraintRows.h"
#include "platform/physics/VectorRows.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace platform::physics_detail {

namespace {

/// The pool's storage, or nothing for an empty pool.
template <class T> T* data(btAlignedObjectArray<T>& array) {
    return array.size() ? &array[0] : nullptr;
}

} // namespace

btScalar GameConstraintSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                             const btContactSolverInfo& info) {
    (void)bodies;
    (void)numBodies;
    const btSolverConstraint* const frictions = data(m_tmpSolverContactFrictionConstraintPool);

    // Last impulses for the warm start: the contact row's, and its friction rows'.
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) {
        const bool twoDirections = info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS;
        const btSolverConstraint* const contacts = data(m_tmpSolverContactConstraintPool);
        const int count = m_tmpSolverContactConstraintPool.size();
        for (int i = 0; i < count; ++i) {
            const btSolverConstraint& row = contacts[i];
            auto* point = static_cast<btManifoldPoint*>(row.m_originalContactPoint);
            point->m_appliedImpulse = row.m_appliedImpulse;
            point->m_appliedImpulseLateral1 = frictions[row.m_frictionIndex].m_appliedImpulse;
            if (twoDirections)
                point->m_appliedImpulseLateral2 = frictions[row.m_frictionIndex + 1].m_appliedImpulse;
        }
    }

    // The joints: each row's impulse (the last row's is the one the joint keeps), as forces and
    // torques where the joint reports them, and the joint switched off where a row broke it.
    {
        const btSolverConstraint* const rows = data(m_tmpSolverNonContactConstraintPool);
        const int count = m_tmpSolverNonContactConstraintPool.size();
        for (int i = 0; i < count; ++i) {
            const btSolverConstraint& row = rows[i];
            auto* joint = static_cast<btTypedConstraint*>(row.m_originalContactPoint);
            if (btJointFeedback* fb = joint->getJointFeedback()) {
                const btScalar step = info.m_timeStep;
                const btRigidBody& a = joint->getRigidBodyA();
                const btRigidBody& b = joint->getRigidBodyB();
                fb->m_appliedForceBodyA +=
                    row.m_contactNormal1 * row.m_appliedImpulse * a.getLinearFactor() / step;
                fb->m_appliedForceBodyB +=
                    row.m_contactNormal2 * row.m_appliedImpulse * b.getLinearFactor() / step;
                fb->m_appliedTorqueBodyA +=
                    row.m_relpos1CrossNormal * a.getAngularFactor() * row.m_appliedImpulse / step;
                fb->m_appliedTorqueBodyB +=
                    row.m_relpos2CrossNormal * b.getAngularFactor() * row.m_appliedImpulse / step;
            }
            joint->internalSetAppliedImpulse(row.m_appliedImpulse);
            if (btFabs(row.m_appliedImpulse) >= joint->getBreakingImpulseThreshold())
                joint->setEnabled(false);
        }
    }

    // The bodies: the iterations' velocity changes, plus the step's force and torque impulses; with
    // split impulses, the push and turn that took them out of each other, as a move over the step.
    {
        btSolverBody* const pool = data(m_tmpSolverBodyPool);
        const int count = m_tmpSolverBodyPool.size();
        const bool split = info.m_splitImpulse;
        for (int i = 0; i < count; ++i) {
            btSolverBody& s = pool[i];
            btRigidBody* body = s.m_originalBody;
            if (!body) continue;
#if TANKS_VECTOR_ROWS
            // The backend adds the changes into the solver body, then its external impulses for the
            // body; only the body's copy is kept (the pool is dropped below), with a fourth float of 0.
            using vector_rows::load;
            const __m128 linear = _mm_add_ps(load(s.m_linearVelocity), load(s.m_deltaLinearVelocity));
            const __m128 angular = _mm_add_ps(load(s.m_angularVelocity), load(s.m_deltaAngularVelocity));
            // Any of the six not zero, a not-a-number too.
            const __m128 zero = _mm_setzero_ps();
            const bool moves =
                split && (_mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(load(s.m_pushVelocity), zero),
                                                    _mm_cmpneq_ps(load(s.m_turnVelocity), zero))) &
                          7);
#else
            s.m_linearVelocity += s.m_deltaLinearVelocity;
            s.m_angularVelocity += s.m_deltaAngularVelocity;
            const btVector3 &push = s.m_pushVelocity, &turn = s.m_turnVelocity;
            const bool moves = split && (push[0] != 0.f || push[1] != 0 || push[2] != 0 || turn[0] != 0.f ||
                                         turn[1] != 0 || turn[2] != 0);
#endif
            if (moves) {
                btTransform moved;
                btTransformUtil::integrateTransform(s.m_worldTransform, s.m_pushVelocity,
                                                    s.m_turnVelocity * info.m_splitImpulseTurnErp,
                                                    info.m_timeStep, moved);
                s.m_worldTransform = moved;
            }
#if TANKS_VECTOR_ROWS
            btVector3 velocity;
            vector_rows::storeXyz(velocity, _mm_add_ps(linear, load(s.m_externalForceImpulse)));
            body->setLinearVelocity(velocity);
            vector_rows::storeXyz(velocity, _mm_add_ps(angular, load(s.m_externalTorqueImpulse)));
            body->setAngularVelocity(velocity);
#else
            body->setLinearVelocity(s.m_linearVelocity + s.m_externalForceImpulse);
            body->setAngularVelocity(s.m_angularVelocity + s.m_externalTorqueImpulse);
#endif
            if (split) body->setWorldTransform(s.m_worldTransform);
            body->setCompanionId(-1);
        }
    }

    m_tmpSolverContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactRollingFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverBodyPool.resizeNoInitialize(0);
    return 0.f;
}

} // namespace platform::physics_detail
