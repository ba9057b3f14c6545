#include "platform/physics/ConstraintRows.h"
#include "platform/physics/JointRowSetUp.h"
#include "platform/physics/VectorRows.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#if TANKS_VECTOR_ROWS
#include <emmintrin.h>
#endif

namespace platform::physics_detail {

#if TANKS_VECTOR_ROWS

namespace {

using vector_rows::Columns;
using vector_rows::load;
using vector_rows::storeXyz;

/// v += d on x, y and z. The backend's vectors keep a fourth float that its scalar sums leave alone:
/// d's becomes -0, and w + -0 is w whatever w is.
inline void addXyz(btVector3& v, __m128 d) {
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 negZeroW = _mm_set_ps(-0.0f, 0.0f, 0.0f, 0.0f);
    _mm_storeu_ps(v.m_floats, _mm_add_ps(load(v), _mm_or_ps(_mm_and_ps(d, xyz), negZeroW)));
}

/// The relative velocity along a row: each body's linear and angular part, each a sum of three
/// products taken x + y, then + z, and the two parts added. Returns body A's in the low lane and
/// body B's in the third.
inline __m128 rowVelocities(const btVector3& linA, const btVector3& angA, const btVector3& linB,
                            const btVector3& angB, const btSolverConstraint& row) {
    const __m128 pa = _mm_mul_ps(load(row.m_contactNormal1), load(linA));
    const __m128 qa = _mm_mul_ps(load(row.m_relpos1CrossNormal), load(angA));
    const __m128 pb = _mm_mul_ps(load(row.m_contactNormal2), load(linB));
    const __m128 qb = _mm_mul_ps(load(row.m_relpos2CrossNormal), load(angB));
    // Lanes by component: (pa, qa, pb, qb) for x, y and z.
    const __m128 lo = _mm_unpacklo_ps(pa, qa), lob = _mm_unpacklo_ps(pb, qb);
    const __m128 hi = _mm_unpackhi_ps(pa, qa), hib = _mm_unpackhi_ps(pb, qb);
    const __m128 x = _mm_movelh_ps(lo, lob);
    const __m128 y = _mm_movehl_ps(lob, lo);
    const __m128 z = _mm_movelh_ps(hi, hib);
    const __m128 dots = _mm_add_ps(_mm_add_ps(x, y), z);
    return _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
}

/// The impulse's change before its limits: what the row asks less its softness and the bodies'
/// velocity along it, body A's taken off first.
inline btScalar unclampedDelta(btScalar target, btScalar applied, const btSolverConstraint& row, __m128 vel) {
    const btScalar velA = _mm_cvtss_f32(vel);
    const btScalar velB = _mm_cvtss_f32(_mm_movehl_ps(vel, vel));
    btScalar delta = target - applied * row.m_cfm;
    delta -= velA * row.m_jacDiagABInv;
    delta -= velB * row.m_jacDiagABInv;
    return delta;
}

/// Linear += normal * inverse mass * impulse * linear factor; angular += component * (impulse *
/// angular factor). A body without a backend body (the fixed one) takes nothing. With factors of one
/// (`kUnitFactors`) their products are left out: x * 1 is x, and what they would multiply is always an
/// arithmetic result, never a signalling not-a-number that the product would quieten.
template <bool kUnitFactors>
[[gnu::always_inline]] inline void push(const btSolverBody& body, btVector3& linear, btVector3& angular,
                                        const btVector3& normal, const btVector3& component, __m128 impulse) {
    if (!body.m_originalBody) return;
    __m128 lin = _mm_mul_ps(_mm_mul_ps(load(normal), load(body.m_invMass)), impulse);
    __m128 ang;
    if constexpr (kUnitFactors) {
        ang = _mm_mul_ps(load(component), impulse);
    } else {
        lin = _mm_mul_ps(lin, load(body.m_linearFactor));
        ang = _mm_mul_ps(load(component), _mm_mul_ps(impulse, load(body.m_angularFactor)));
    }
    addXyz(linear, lin);
    addXyz(angular, ang);
}

/// The change of impulse in the row's own units, worked out in double like the backend's.
inline btScalar residual(btScalar delta, const btSolverConstraint& row) {
    return static_cast<btScalar>(delta * (1. / row.m_jacDiagABInv));
}

/// A row: the change of its impulse, kept within the limits, applied to the velocities it reads.
/// `linear` and `angular` are the bodies' velocity changes, or their split-impulse push and turn.
template <bool kUpperLimit, bool kUnitFactors>
[[gnu::always_inline]] inline btScalar
solveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row, btVector3 btSolverBody::*linear,
         btVector3 btSolverBody::*angular, btScalar target, btScalar& impulse) {
    const __m128 vel = rowVelocities(a.*linear, a.*angular, b.*linear, b.*angular, row);
    const btScalar applied = impulse;
    btScalar delta = unclampedDelta(target, applied, row, vel);
    const btScalar sum = applied + delta;
    if (sum < row.m_lowerLimit) {
        delta = row.m_lowerLimit - applied;
        impulse = row.m_lowerLimit;
    } else if (kUpperLimit && sum > row.m_upperLimit) {
        delta = row.m_upperLimit - applied;
        impulse = row.m_upperLimit;
    } else {
        impulse = sum;
    }
    const __m128 d = _mm_set1_ps(delta);
    push<kUnitFactors>(a, a.*linear, a.*angular, row.m_contactNormal1, row.m_angularComponentA, d);
    push<kUnitFactors>(b, b.*linear, b.*angular, row.m_contactNormal2, row.m_angularComponentB, d);
    return residual(delta, row);
}

/// A velocity row, with its upper limit or only its lower one. Inlined into the solver's iteration.
template <bool kUpperLimit, bool kUnitFactors = false>
[[gnu::always_inline]] inline btScalar velocityRow(btSolverBody& a, btSolverBody& b,
                                                   const btSolverConstraint& row) {
    return solveRow<kUpperLimit, kUnitFactors>(a, b, row, &btSolverBody::m_deltaLinearVelocity,
                                 &btSolverBody::m_deltaAngularVelocity, row.m_rhs, row.m_appliedImpulse);
}

/// x + y + z of each of a, b, c and d, each sum taken x + y, then + z, in the lanes of one register.
inline __m128 dots4(__m128 a, __m128 b, __m128 c, __m128 d) {
    const __m128 lo = _mm_unpacklo_ps(a, b), lo2 = _mm_unpacklo_ps(c, d);
    const __m128 hi = _mm_unpackhi_ps(a, b), hi2 = _mm_unpackhi_ps(c, d);
    return _mm_add_ps(_mm_add_ps(_mm_movelh_ps(lo, lo2), _mm_movehl_ps(lo2, lo)), _mm_movelh_ps(hi, hi2));
}

} // namespace

btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row) {
    return velocityRow<true>(a, b, row);
}

btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row) {
    return velocityRow<false>(a, b, row);
}

btScalar solveRowPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row) {
    // Nothing to push, but the residual is still worked out: it is not a number for a row without
    // mass, and that keeps the split-impulse iterations from stopping early, as the backend's do.
    if (row.m_rhsPenetration == 0) return residual(0, row);
    return solveRow<false, false>(a, b, row, &btSolverBody::m_pushVelocity, &btSolverBody::m_turnVelocity,
                                  row.m_rhsPenetration, row.m_appliedPushImpulse);
}

bool pushesWithoutFactors(const btSolverBody& body) {
    if (!body.m_originalBody) return true;
    const __m128 one = _mm_set1_ps(1.0f);
    const int same = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(load(body.m_linearFactor), one),
                                                _mm_cmpeq_ps(load(body.m_angularFactor), one)));
    return (same & 7) == 7;
}

btScalar solveRowWithoutFactors(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row,
                                bool upperLimit) {
    return upperLimit ? velocityRow<true, true>(a, b, row) : velocityRow<false, true>(a, b, row);
}

#endif

namespace {

/// The backend's quatRotate: v turned by r as r * v * r's inverse, each product's figures summed in its
/// order.
inline btVector3 turned(const btQuaternion& r, const btVector3& v, bool scalar) {
#if TANKS_VECTOR_ROWS
    if (scalar) return quatRotate(r, v);
    // r * v: lanes x, y and z are w v + (the next two's cross terms); w is -x vx - y vy - z vz, the
    // same sums with the first two products' signs moved onto r.
    const __m128 q = _mm_loadu_ps(&r[0]), u = vector_rows::load(v);
    const __m128 flipW = _mm_set_ps(-0.0f, 0.0f, 0.0f, 0.0f);
    const __m128 a = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 3, 3)), flipW),
                                _mm_shuffle_ps(u, u, _MM_SHUFFLE(0, 2, 1, 0)));
    const __m128 b = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 0, 2, 1)), flipW),
                                _mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 c = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 1, 0, 2)),
                                _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 0, 2, 1)));
    const __m128 t = _mm_sub_ps(_mm_add_ps(a, b), c);
    // Times r's inverse; only x, y and z are kept.
    const __m128 inverse = _mm_xor_ps(q, _mm_set_ps(0.0f, -0.0f, -0.0f, -0.0f));
    const __m128 p1 = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)), inverse);
    const __m128 p2 = _mm_mul_ps(t, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 p3 = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 0, 2, 1)),
                                 _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(3, 1, 0, 2)));
    const __m128 p4 = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 0, 2)),
                                 _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(3, 0, 2, 1)));
    btVector3 out;
    vector_rows::storeXyz(out, _mm_sub_ps(_mm_add_ps(_mm_add_ps(p1, p2), p3), p4));
    return out;
#else
    (void)scalar;
    return quatRotate(r, v);
#endif
}

} // namespace

btVector3 gyroscopicImpulse(const btRigidBody& body, btScalar step, bool scalar) {
    // The body's inertia about its own axes, none where it does not turn.
    const btVector3& inverse = body.getInvInertiaDiagLocal();
    const btVector3 inertia(inverse.x() != btScalar(0.0) ? btScalar(1.0) / inverse.x() : btScalar(0.0),
                            inverse.y() != btScalar(0.0) ? btScalar(1.0) / inverse.y() : btScalar(0.0),
                            inverse.z() != btScalar(0.0) ? btScalar(1.0) / inverse.z() : btScalar(0.0));
    const btVector3 spin = body.getAngularVelocity();
    const btQuaternion turn = body.getWorldTransform().getRotation();

    // The spin in body axes, and the residual of its precession over the step.
    btVector3 spinInBody = turned(turn.inverse(), spin, scalar);
    btMatrix3x3 inertiaMatrix;
    inertiaMatrix.setValue(inertia.x(), 0, 0, 0, inertia.y(), 0, 0, 0, inertia.z());
    const btVector3 momentum = inertiaMatrix * spinInBody;
    const btVector3 residual = step * spinInBody.cross(momentum);

    // The residual's Jacobian, and one Newton step on it.
    btMatrix3x3 skewSpin;
    spinInBody.getSkewSymmetricMatrix(&skewSpin[0], &skewSpin[1], &skewSpin[2]);
    const btVector3 momentumAgain = inertiaMatrix * spinInBody;
    btMatrix3x3 skewMomentum;
    momentumAgain.getSkewSymmetricMatrix(&skewMomentum[0], &skewMomentum[1], &skewMomentum[2]);
    const btMatrix3x3 jacobian = inertiaMatrix + (skewSpin * inertiaMatrix - skewMomentum) * step;
    const btVector3 change = jacobian.solve33(residual);
    spinInBody = spinInBody - change;

    // Back in world axes, as a change of the spin.
    const btVector3 newSpin = turned(turn, spinInBody, scalar);
    return newSpin - spin;
}

GameConstraintSolver::GameConstraintSolver() {
    installRows();
}

void GameConstraintSolver::installRows() {
#if TANKS_VECTOR_ROWS
    m_resolveSingleConstraintRowGeneric = &solveRowGeneric;
    m_resolveSingleConstraintRowLowerLimit = &solveRowLowerLimit;
    m_resolveSplitPenetrationImpulse = &solveRowPenetration;
#endif
}

btScalar GameConstraintSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                                    btPersistentManifold** manifolds, int numManifolds,
                                                    btTypedConstraint** constraints, int numConstraints,
                                                    const btContactSolverInfo& info,
                                                    btIDebugDraw* debugDrawer) {
#if TANKS_VECTOR_ROWS
    constexpr int kBackendModes = SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    if (!(info.m_solverMode & kBackendModes)) {
        return m_withoutFactors ? solveRows<true>(iteration, constraints, numConstraints, info)
                                : solveRows<false>(iteration, constraints, numConstraints, info);
    }
#endif
    return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds,
                                                                     numManifolds, constraints,
                                                                     numConstraints, info, debugDrawer);
}

#if TANKS_VECTOR_ROWS
template <bool kUnitFactors>
btScalar GameConstraintSolver::solveRows(int iteration, btTypedConstraint** constraints, int numConstraints,
                                         const btContactSolverInfo& info) {
    // The pools' and orders' storage, taken once: the rows' vector stores may alias anything, so
    // that the arrays' pointers would be read again for every row.
    auto data = [](auto& array) { return array.size() ? &array[0] : nullptr; };
    btSolverBody* pool = data(m_tmpSolverBodyPool);
    btScalar worst = 0;
    auto solve = [&](btScalar (&row)(btSolverBody&, btSolverBody&, const btSolverConstraint&),
                     btSolverConstraint& c) {
        const btScalar r = row(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c);
        worst = btMax(worst, r * r);
    };

    const int jointRows = m_tmpSolverNonContactConstraintPool.size();
    btSolverConstraint* const joints = data(m_tmpSolverNonContactConstraintPool);
    const int* const jointOrder = data(m_orderNonContactConstraintPool);
    for (int i = 0; i < jointRows; ++i) {
        btSolverConstraint& c = joints[jointOrder[i]];
        if (iteration < c.m_overrideNumSolverIterations) solve(velocityRow<true, kUnitFactors>, c);
    }
    // Joints asking for more iterations than the world get them for their own rows only.
    if (iteration >= info.m_numIterations) return worst;

    // The joints' old way of solving themselves inside the iteration. Only a cone twist still has one,
    // and a joint without rows may still be given its bodies here; for every other joint the call does
    // nothing, its bodies being in the pool since the set-up, so it is made only where there is one.
    for (int i = 0; m_obsoleteJoints && i < numConstraints; ++i) {
        btTypedConstraint* joint = constraints[i];
        if (!joint->isEnabled()) continue;
        const int a = solverBodyOf(joint->getRigidBodyA(), info.m_timeStep);
        const int b = solverBodyOf(joint->getRigidBodyB(), info.m_timeStep);
        joint->solveConstraintObsolete(m_tmpSolverBodyPool[a], m_tmpSolverBodyPool[b], info.m_timeStep);
    }

    // A joint's solving may have added a body to the pool, which may have moved.
    pool = data(m_tmpSolverBodyPool);
    const int contactRows = m_tmpSolverContactConstraintPool.size();
    btSolverConstraint* const contacts = data(m_tmpSolverContactConstraintPool);
    const int* const contactOrder = data(m_orderTmpConstraintPool);
    for (int i = 0; i < contactRows; ++i)
        solve(velocityRow<false, kUnitFactors>, contacts[contactOrder[i]]);

    // Friction holds up to its coefficient times what the contact pushes with in this pass.
    const int frictionRows = m_tmpSolverContactFrictionConstraintPool.size();
    btSolverConstraint* const frictions = data(m_tmpSolverContactFrictionConstraintPool);
    const int* const frictionOrder = data(m_orderFrictionConstraintPool);
    for (int i = 0; i < frictionRows; ++i) {
        btSolverConstraint& c = frictions[frictionOrder[i]];
        const btScalar pushing = contacts[c.m_frictionIndex].m_appliedImpulse;
        if (!(pushing > 0)) continue;
        c.m_lowerLimit = -(c.m_friction * pushing);
        c.m_upperLimit = c.m_friction * pushing;
        solve(velocityRow<true, kUnitFactors>, c);
    }
    // Rolling friction the same, but never beyond the coefficient itself.
    const int rollingRows = m_tmpSolverContactRollingFrictionConstraintPool.size();
    btSolverConstraint* const rolling = data(m_tmpSolverContactRollingFrictionConstraintPool);
    for (int i = 0; i < rollingRows; ++i) {
        btSolverConstraint& c = rolling[i];
        const btScalar pushing = contacts[c.m_frictionIndex].m_appliedImpulse;
        if (!(pushing > 0)) continue;
        btScalar limit = c.m_friction * pushing;
        if (limit > c.m_friction) limit = c.m_friction;
        c.m_lowerLimit = -limit;
        c.m_upperLimit = limit;
        solve(velocityRow<true, kUnitFactors>, c);
    }
    return worst;
}
#endif

void GameConstraintSolver::convertBodies(btCollisionObject** bodies, int numBodies,
                                         const btContactSolverInfo& info) {
    for (int i = 0; i < numBodies; ++i)
        bodies[i]->setCompanionId(-1);
    m_tmpSolverBodyPool.reserve(numBodies + 1);
    m_tmpSolverBodyPool.resizeNoInitialize(0); // the backend's resize(0), without a default body to copy from
    for (int i = 0; i < numBodies; ++i) {
        const int id = solverBodyOf(*bodies[i], info.m_timeStep);
        const btRigidBody* body = btRigidBody::upcast(bodies[i]);
        if (!body || !body->getInvMass()) continue;
        btSolverBody& solverBody = m_tmpSolverBodyPool[id];
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT) {
            const btVector3 force = body->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce);
            solverBody.m_externalTorqueImpulse -= force * body->getInvInertiaTensorWorld() * info.m_timeStep;
        }
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD)
            solverBody.m_externalTorqueImpulse +=
                body->computeGyroscopicImpulseImplicit_World(info.m_timeStep);
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
            solverBody.m_externalTorqueImpulse += gyroscopicImpulse(*body, info.m_timeStep, false);
    }
}

void GameConstraintSolver::convertJoints(btTypedConstraint** constraints, int numConstraints,
                                         const btContactSolverInfo& info) {
#if TANKS_VECTOR_ROWS
    for (int i = 0; i < numConstraints; ++i) {
        constraints[i]->buildJacobian();
        constraints[i]->internalSetAppliedImpulse(0.0f);
    }
    int totalRows = 0;
    m_obsoleteJoints = false;
    m_tmpConstraintSizesPool.resizeNoInitialize(numConstraints);
    for (int i = 0; i < numConstraints; ++i) {
        btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        if (btJointFeedback* fb = constraints[i]->getJointFeedback()) {
            fb->m_appliedForceBodyA.setZero();
            fb->m_appliedTorqueBodyA.setZero();
            fb->m_appliedForceBodyB.setZero();
            fb->m_appliedTorqueBodyB.setZero();
        }
        if (constraints[i]->isEnabled()) {
            constraints[i]->getInfo1(&info1);
            if (info1.m_numConstraintRows == 0 ||
                constraints[i]->getConstraintType() == CONETWIST_CONSTRAINT_TYPE)
                m_obsoleteJoints = true;
        } else {
            info1.m_numConstraintRows = 0;
            info1.nub = 0;
        }
        totalRows += info1.m_numConstraintRows;
    }
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(totalRows);
    int row = 0;
    for (int i = 0; i < numConstraints; ++i) {
        const btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        if (info1.m_numConstraintRows) {
            btTypedConstraint& joint = *constraints[i];
            const int a = solverBodyOf(joint.getRigidBodyA(), info.m_timeStep);
            const int b = solverBodyOf(joint.getRigidBodyB(), info.m_timeStep);
            convertJointRows(&m_tmpSolverNonContactConstraintPool[row], joint, info1, a, b, info);
        }
        row += info1.m_numConstraintRows;
    }
#else
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
#endif
}

#if TANKS_VECTOR_ROWS
void GameConstraintSolver::convertJointRows(btSolverConstraint* rows, btTypedConstraint& joint,
                                            const btTypedConstraint::btConstraintInfo1& info1, int bodyA,
                                            int bodyB, const btContactSolverInfo& info) {
    const btRigidBody& rbA = joint.getRigidBodyA();
    const btRigidBody& rbB = joint.getRigidBodyB();
    const btSolverBody& solverA = m_tmpSolverBodyPool[bodyA];
    const btSolverBody& solverB = m_tmpSolverBodyPool[bodyB];

    const int iterations = joint.getOverrideNumSolverIterations() > 0 ? joint.getOverrideNumSolverIterations()
                                                                      : info.m_numIterations;
    if (iterations > m_maxOverrideNumSolverIterations) m_maxOverrideNumSolverIterations = iterations;

    const int count = info1.m_numConstraintRows;
    clearJointRows(rows, count, bodyA, bodyB, iterations, &joint);

    btTypedConstraint::btConstraintInfo2 info2;
    info2.fps = 1.f / info.m_timeStep;
    info2.erp = info.m_erp;
    info2.m_J1linearAxis = rows->m_contactNormal1.m_floats;
    info2.m_J1angularAxis = rows->m_relpos1CrossNormal.m_floats;
    info2.m_J2linearAxis = rows->m_contactNormal2.m_floats;
    info2.m_J2angularAxis = rows->m_relpos2CrossNormal.m_floats;
    info2.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
    static_assert(sizeof(btSolverConstraint) % sizeof(btScalar) == 0);
    info2.m_constraintError = &rows->m_rhs;
    rows->m_cfm = info.m_globalCfm;
    info2.m_damping = info.m_damping;
    info2.cfm = &rows->m_cfm;
    info2.m_lowerLimit = &rows->m_lowerLimit;
    info2.m_upperLimit = &rows->m_upperLimit;
    info2.m_numIterations = info.m_numIterations;
    joint.getInfo2(&info2);

    // What every row of the joint shares: the bodies' inverse inertia, factors and masses, and their
    // velocities with the step's external impulses (none for the fixed body).
    const Columns inertiaA(rbA.getInvInertiaTensorWorld()), inertiaB(rbB.getInvInertiaTensorWorld());
    const __m128 angularFactorA = load(rbA.getAngularFactor()), angularFactorB = load(rbB.getAngularFactor());
    const __m128 invMassA = _mm_set1_ps(rbA.getInvMass()), invMassB = _mm_set1_ps(rbB.getInvMass());
    const __m128 zero = _mm_setzero_ps();
    const __m128 linearA = _mm_add_ps(load(rbA.getLinearVelocity()),
                                      solverA.m_originalBody ? load(solverA.m_externalForceImpulse) : zero);
    const __m128 angularA = _mm_add_ps(load(rbA.getAngularVelocity()),
                                       solverA.m_originalBody ? load(solverA.m_externalTorqueImpulse) : zero);
    const __m128 linearB = _mm_add_ps(load(rbB.getLinearVelocity()),
                                      solverB.m_originalBody ? load(solverB.m_externalForceImpulse) : zero);
    const __m128 angularB = _mm_add_ps(load(rbB.getAngularVelocity()),
                                       solverB.m_originalBody ? load(solverB.m_externalTorqueImpulse) : zero);
    const btScalar breaking = joint.getBreakingImpulseThreshold();
    const btScalar damping = info2.m_damping;

    for (int j = 0; j < count; ++j) {
        btSolverConstraint& r = rows[j];
        if (r.m_upperLimit >= breaking) r.m_upperLimit = breaking;
        if (r.m_lowerLimit <= -breaking) r.m_lowerLimit = -breaking;

        const __m128 normalA = load(r.m_contactNormal1), normalB = load(r.m_contactNormal2);
        const __m128 torqueA = load(r.m_relpos1CrossNormal), torqueB = load(r.m_relpos2CrossNormal);
        // Inverse inertia times the row's angular axis, then by the angular factor.
        const __m128 turnA = inertiaA.times(torqueA), turnB = inertiaB.times(torqueB);
        storeXyz(r.m_angularComponentA, _mm_mul_ps(turnA, angularFactorA));
        storeXyz(r.m_angularComponentB, _mm_mul_ps(turnB, angularFactorB));

        // The mass along the row: its four parts summed in order.
        const __m128 parts =
            dots4(_mm_mul_ps(_mm_mul_ps(normalA, invMassA), normalA), _mm_mul_ps(turnA, torqueA),
                  _mm_mul_ps(_mm_mul_ps(normalB, invMassB), normalB), _mm_mul_ps(turnB, torqueB));
        btScalar sum = _mm_cvtss_f32(parts);
        sum += _mm_cvtss_f32(_mm_shuffle_ps(parts, parts, _MM_SHUFFLE(1, 1, 1, 1)));
        sum += _mm_cvtss_f32(_mm_movehl_ps(parts, parts));
        sum += _mm_cvtss_f32(_mm_shuffle_ps(parts, parts, _MM_SHUFFLE(3, 3, 3, 3)));
        r.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1.f / sum : 0.f;

        // The target: the position error the joint gave, less the damped velocity along the row.
        const __m128 dots = dots4(_mm_mul_ps(normalA, linearA), _mm_mul_ps(torqueA, angularA),
                                  _mm_mul_ps(normalB, linearB), _mm_mul_ps(torqueB, angularB));
        const __m128 vel = _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
        const btScalar relVel = _mm_cvtss_f32(vel) + _mm_cvtss_f32(_mm_movehl_ps(vel, vel));
        const btScalar velocityError = 0.f - relVel * damping;
        const btScalar penetrationImpulse = r.m_rhs * r.m_jacDiagABInv;
        const btScalar velocityImpulse = velocityError * r.m_jacDiagABInv;
        r.m_rhs = penetrationImpulse + velocityImpulse;
    }
}
#endif

btScalar GameConstraintSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                            btPersistentManifold** manifolds,
                                                            int numManifolds, btTypedConstraint** constraints,
                                                            int numConstraints,
                                                            const btContactSolverInfo& info,
                                                            btIDebugDraw* debugDrawer) {
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    installRows();
#if TANKS_VECTOR_ROWS
    // Rows name only bodies that are in the pool by now (a joint solved the old way may add one later,
    // but no row).
    m_withoutFactors = true;
    for (int i = 0; i < m_tmpSolverBodyPool.size() && m_withoutFactors; ++i)
        m_withoutFactors = pushesWithoutFactors(m_tmpSolverBodyPool[i]);
#endif
    return r;
}

void GameConstraintSolver::reserve(int bodies, int joints, int manifolds) {
    // A joint has at most six rows; a manifold at most four points, each with a contact row and up to
    // two friction rows.
    constexpr int kJointRows = 6, kPoints = 4;
    m_tmpSolverBodyPool.reserve(bodies + 1);
    m_tmpSolverNonContactConstraintPool.reserve(kJointRows * joints);
    m_orderNonContactConstraintPool.reserve(kJointRows * joints);
    m_tmpConstraintSizesPool.reserve(joints);
    m_tmpSolverContactConstraintPool.reserve(kPoints * manifolds);
    m_orderTmpConstraintPool.reserve(kPoints * manifolds);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * kPoints * manifolds);
    m_orderFrictionConstraintPool.reserve(2 * kPoints * manifolds);
}

} // namespace platform::physics_detail
