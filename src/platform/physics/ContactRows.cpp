// The solver's bodies and its contact and friction rows, set up as the backend's sequential-impulse
// solver does: every product and sum in its order, so that bodies and rows have its bits, every
// byte. The backend's own routines take an out-of-line call for every body, contact and friction
// direction, and work the bodies' velocities at a contact out twice.

#include "platform/physics/ConstraintRows.h"
#include "platform/physics/VectorRows.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace platform::physics_detail {

int GameConstraintSolver::addSolverBody(btCollisionObject& object, btScalar step) {
    // Moving bodies, and kinematic ones for their velocity, get a solver body of their own; the rest
    // share one fixed body.
    btRigidBody* body = btRigidBody::upcast(&object);
    const bool own = body && (body->getInvMass() || body->isKinematicObject());
    if (!own && m_fixedBodyId >= 0) return m_fixedBodyId;
    const int id = m_tmpSolverBodyPool.size();
    // Every byte is written below, as the backend's default body and copy would leave them.
    btSolverBody& s = m_tmpSolverBodyPool.expandNonInitializing();
    s.m_deltaLinearVelocity.setValue(0, 0, 0);
    s.m_deltaAngularVelocity.setValue(0, 0, 0);
    s.m_pushVelocity.setValue(0, 0, 0);
    s.m_turnVelocity.setValue(0, 0, 0);
    if (own) {
        s.m_worldTransform = body->getWorldTransform();
        const btScalar invMass = body->getInvMass();
        s.m_originalBody = body;
        s.m_angularFactor = body->getAngularFactor();
        s.m_linearFactor = body->getLinearFactor();
        s.m_linearVelocity = body->getLinearVelocity();
        s.m_angularVelocity = body->getAngularVelocity();
#if TANKS_VECTOR_ROWS
        using vector_rows::load;
        using vector_rows::storeXyz;
        const __m128 m = _mm_set1_ps(invMass), dt = _mm_set1_ps(step);
        storeXyz(s.m_invMass, _mm_mul_ps(m, load(body->getLinearFactor())));
        storeXyz(s.m_externalForceImpulse, _mm_mul_ps(_mm_mul_ps(load(body->getTotalForce()), m), dt));
        // The torque times the inverse inertia: x is the first column's products, summed in order.
        const btMatrix3x3& inertia = body->getInvInertiaTensorWorld();
        const __m128 t = load(body->getTotalTorque());
        const __m128 turn = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(load(inertia[0]), _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0))),
                       _mm_mul_ps(load(inertia[1]), _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)))),
            _mm_mul_ps(load(inertia[2]), _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 2, 2))));
        storeXyz(s.m_externalTorqueImpulse, _mm_mul_ps(turn, dt));
#else
        s.m_invMass = btVector3(invMass, invMass, invMass) * body->getLinearFactor();
        s.m_externalForceImpulse = body->getTotalForce() * invMass * step;
        s.m_externalTorqueImpulse = body->getTotalTorque() * body->getInvInertiaTensorWorld() * step;
#endif
        object.setCompanionId(id);
    } else {
        s.m_worldTransform.setIdentity();
        s.m_invMass.setValue(0, 0, 0);
        s.m_originalBody = nullptr;
        s.m_angularFactor.setValue(1, 1, 1);
        s.m_linearFactor.setValue(1, 1, 1);
        s.m_linearVelocity.setValue(0, 0, 0);
        s.m_angularVelocity.setValue(0, 0, 0);
        s.m_externalForceImpulse.setValue(0, 0, 0);
        s.m_externalTorqueImpulse.setValue(0, 0, 0);
        m_fixedBodyId = id;
    }
    return id;
}

#if TANKS_VECTOR_ROWS

namespace {

using namespace vector_rows;

/// Either body of the manifold turns friction by its own axes, or a point has rolling friction: the
/// backend's conversion does those.
bool leftToBackend(const btPersistentManifold& manifold) {
    constexpr int kAnisotropic =
        btCollisionObject::CF_ANISOTROPIC_FRICTION | btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION;
    if (manifold.getBody0()->hasAnisotropicFriction(kAnisotropic) ||
        manifold.getBody1()->hasAnisotropicFriction(kAnisotropic))
        return true;
    for (int j = 0; j < manifold.getNumContacts(); ++j)
        if (manifold.getContactPoint(j).m_combinedRollingFriction > 0.f) return true;
    return false;
}

/// The four sums x + y, then + z, of a * a', b * b', c * c' and d * d', added in pairs: the first
/// pair's sum in the low float, the second's in the third.
inline __m128 pairedDots(__m128 a, __m128 a2, __m128 b, __m128 b2, __m128 c, __m128 c2, __m128 d, __m128 d2) {
    const __m128 pa = _mm_mul_ps(a, a2), pb = _mm_mul_ps(b, b2), pc = _mm_mul_ps(c, c2),
                 pd = _mm_mul_ps(d, d2);
    const __m128 lo = _mm_unpacklo_ps(pa, pb), lo2 = _mm_unpacklo_ps(pc, pd);
    const __m128 hi = _mm_unpackhi_ps(pa, pb), hi2 = _mm_unpackhi_ps(pc, pd);
    const __m128 dots =
        _mm_add_ps(_mm_add_ps(_mm_movelh_ps(lo, lo2), _mm_movehl_ps(lo2, lo)), _mm_movelh_ps(hi, hi2));
    return _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
}

/// The sum of the pairs above: the first pair's, then plus the second's.
inline btScalar pairSum(__m128 pairs) {
    return _mm_cvtss_f32(pairs) + _mm_cvtss_f32(_mm_movehl_ps(pairs, pairs));
}

} // namespace

/// One body of a manifold as its rows read it. Without a backend body (the fixed one) there is no
/// inertia, and its rows and velocities along them are zero.
struct GameConstraintSolver::Side {
    btSolverBody& solver;
    int id; // in the solver's pool
    const btRigidBody* body;
    Columns inertia;      // the body's inverse inertia in world axes
    __m128 angularFactor; // the body's
    btScalar invMass;     // the body's
    __m128 origin;
    __m128 linear, angular; // the solver body's velocities, for the friction rows
    __m128 linearAll;       // and with the step's force and torque impulses, for the contact rows
    __m128 angularAll;

    Side(btSolverBody& s, int index, const btCollisionObject& object)
        : solver(s), id(index), body(s.m_originalBody),
          inertia(body ? Columns(body->getInvInertiaTensorWorld())
                       : Columns(_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps())),
          angularFactor(body ? load(body->getAngularFactor()) : _mm_setzero_ps()),
          invMass(body ? body->getInvMass() : 0), origin(load(object.getWorldTransform().getOrigin())),
          linear(load(s.m_linearVelocity)), angular(load(s.m_angularVelocity)),
          linearAll(_mm_add_ps(linear, body ? load(s.m_externalForceImpulse) : _mm_setzero_ps())),
          angularAll(_mm_add_ps(angular, body ? load(s.m_externalTorqueImpulse) : _mm_setzero_ps())) {}

    /// The body's velocity at `relPos` with the step's impulses (the solver body's, zero for the
    /// fixed one).
    __m128 velocityAt(__m128 relPos) const {
        return body ? _mm_add_ps(linearAll, cross(angularAll, relPos)) : _mm_setzero_ps();
    }
    /// The backend body's own velocity at `relPos`, for restitution.
    __m128 ownVelocityAt(__m128 relPos) const {
        return body ? _mm_add_ps(load(body->getLinearVelocity()),
                                 cross(load(body->getAngularVelocity()), relPos))
                    : _mm_setzero_ps();
    }
    /// The solver body's internalApplyImpulse: linear += linear * impulse * factor, angular +=
    /// angular * (impulse * factor); the fourth floats are left as they are.
    void applyImpulse(__m128 linearComponent, __m128 angularComponent, btScalar impulse) const {
        const __m128 i = _mm_set1_ps(impulse);
        const __m128 lin = _mm_mul_ps(_mm_mul_ps(linearComponent, i), load(solver.m_linearFactor));
        const __m128 ang = _mm_mul_ps(angularComponent, _mm_mul_ps(i, load(solver.m_angularFactor)));
        vector_rows::put(solver.m_deltaLinearVelocity.m_floats,
                         _mm_add_ps(load(solver.m_deltaLinearVelocity), lin));
        vector_rows::put(solver.m_deltaAngularVelocity.m_floats,
                         _mm_add_ps(load(solver.m_deltaAngularVelocity), ang));
    }
};

/// What every row of a contact point shares.
struct GameConstraintSolver::ContactPoint {
    btManifoldPoint& cp;
    const Side& a;
    const Side& b;
    int contactRow; // the index of the point's contact row
    __m128 relPosA, relPosB;
    btScalar relaxation;
};

// Inline where the contact rows are made: the call cost a tenth of the row.
template <bool kFixedB>
[[gnu::always_inline]] inline void
GameConstraintSolver::frictionRow(const ContactPoint& point, const btVector3& direction,
                                  const btContactSolverInfo& info, btScalar desiredVelocity,
                                  btScalar cfmSlip) {
    btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
    const Side& a = point.a;
    const Side& b = point.b;
    const btManifoldPoint& cp = point.cp;
    const __m128 zero = _mm_setzero_ps();
    const bool hasB = !kFixedB && b.body;

    row.m_frictionIndex = point.contactRow;
    row.m_solverBodyIdA = a.id;
    row.m_solverBodyIdB = b.id;
    row.m_friction = cp.m_combinedFriction;
    row.m_originalContactPoint = nullptr;
    row.m_appliedImpulse = 0.f;
    row.m_appliedPushImpulse = 0.f;

    // The direction is copied whole for body A, its fourth float too.
    const __m128 d = load(direction);
    const __m128 normalA = a.body ? d : zero, normalB = hasB ? negated(d) : zero;
    const __m128 crossA = a.body ? cross(point.relPosA, d) : zero;
    const __m128 crossB = hasB ? cross(point.relPosB, normalB) : zero;
    const __m128 turnA = a.body ? _mm_mul_ps(a.inertia.times(crossA), a.angularFactor) : zero;
    const __m128 turnB = hasB ? _mm_mul_ps(b.inertia.times(crossB), b.angularFactor) : zero;
    _mm_storeu_ps(row.m_contactNormal1.m_floats, normalA);
    storeXyz(row.m_relpos1CrossNormal, crossA);
    storeXyz(row.m_angularComponentA, turnA);
    storeXyz(row.m_contactNormal2, normalB);
    storeXyz(row.m_relpos2CrossNormal, crossB);
    storeXyz(row.m_angularComponentB, turnB);

    {
        btScalar denomA = 0.f, denomB = 0.f;
        if (a.body) denomA = a.invMass + dot(d, cross(turnA, point.relPosA));
        if (hasB) denomB = b.invMass + dot(d, cross(negated(turnB), point.relPosB));
        row.m_jacDiagABInv = point.relaxation / (denomA + denomB);
    }

    {
        // Friction rows read the velocities with the step's force impulse, but not its torque's.
        const __m128 linearA = a.body ? a.linearAll : zero, angularA = a.body ? a.angular : zero;
        const __m128 linearB = hasB ? b.linearAll : zero, angularB = hasB ? b.angular : zero;
        const btScalar rowVel =
            pairSum(pairedDots(normalA, linearA, crossA, angularA, normalB, linearB, crossB, angularB));
        const btScalar velocityError = desiredVelocity - rowVel;
        const btScalar velocityImpulse = velocityError * row.m_jacDiagABInv;
        btScalar penetrationImpulse = btScalar(0);
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_FRICTION_ANCHOR) {
            const btScalar distance = (cp.getPositionWorldOnA() - cp.getPositionWorldOnB()).dot(direction);
            const btScalar positionalError = -distance * info.m_frictionERP / info.m_timeStep;
            penetrationImpulse = positionalError * row.m_jacDiagABInv;
        }
        row.m_rhs = penetrationImpulse + velocityImpulse;
        row.m_rhsPenetration = 0.f;
        row.m_cfm = cfmSlip;
        row.m_lowerLimit = -row.m_friction;
        row.m_upperLimit = row.m_friction;
    }
}

void GameConstraintSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                           const btContactSolverInfo& info) {
    for (int i = 0; i < numManifolds; ++i) {
        if (leftToBackend(*manifolds[i]))
            convertContact(manifolds[i], info);
        else
            convertManifold(*manifolds[i], info);
    }
}

void GameConstraintSolver::convertManifold(btPersistentManifold& manifold, const btContactSolverInfo& info) {
    btCollisionObject& objectA = *const_cast<btCollisionObject*>(manifold.getBody0());
    btCollisionObject& objectB = *const_cast<btCollisionObject*>(manifold.getBody1());
    const int idA = solverBodyOf(objectA, info.m_timeStep);
    const int idB = solverBodyOf(objectB, info.m_timeStep);
    btSolverBody& solverA = m_tmpSolverBodyPool[idA];
    btSolverBody& solverB = m_tmpSolverBodyPool[idB];
    // Nothing between two bodies that do not move.
    if (solverA.m_invMass.fuzzyZero() && solverB.m_invMass.fuzzyZero()) return;
    const Side a(solverA, idA, objectA), b(solverB, idB, objectB);
    if (b.body)
        contactRows<false>(manifold, a, b, info);
    else
        contactRows<true>(manifold, a, b, info);
}

template <bool kFixedB>
void GameConstraintSolver::contactRows(btPersistentManifold& manifold, const Side& a, const Side& b,
                                       const btContactSolverInfo& info) {
    btSolverBody& solverA = a.solver;
    btSolverBody& solverB = b.solver;
    const bool hasB = !kFixedB && b.body;
    const int mode = info.m_solverMode;
    const __m128 zero = _mm_setzero_ps();

    for (int j = 0; j < manifold.getNumContacts(); ++j) {
        btManifoldPoint& cp = manifold.getContactPoint(j);
        if (!(cp.getDistance() <= manifold.getContactProcessingThreshold())) continue;

        const int contactIndex = m_tmpSolverContactConstraintPool.size();
        btSolverConstraint& row = m_tmpSolverContactConstraintPool.expandNonInitializing();
        row.m_solverBodyIdA = a.id;
        row.m_solverBodyIdB = b.id;
        row.m_originalContactPoint = &cp;

        // The point relative to each body's origin.
        const __m128 relPosA = _mm_sub_ps(load(cp.getPositionWorldOnA()), a.origin);
        const __m128 relPosB = _mm_sub_ps(load(cp.getPositionWorldOnB()), b.origin);
        const ContactPoint point{cp, a, b, contactIndex, relPosA, relPosB, info.m_sor};
        const __m128 normal = load(cp.m_normalWorldOnB);

        // The bodies' velocities at the point with the step's impulses, for the friction direction.
        const __m128 vel = _mm_sub_ps(a.velocityAt(relPosA), hasB ? b.velocityAt(relPosB) : zero);
        const btScalar relVel = dot(normal, vel);

        // The softness of the point or of the step.
        const btScalar invTimeStep = btScalar(1) / info.m_timeStep;
        btScalar cfm = info.m_globalCfm;
        btScalar erp = info.m_erp2;
        if (cp.m_contactPointFlags & (BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP)) {
            if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) cfm = cp.m_contactCFM;
            if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP) erp = cp.m_contactERP;
        } else if (cp.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
            btScalar denom = info.m_timeStep * cp.m_combinedContactStiffness1 + cp.m_combinedContactDamping1;
            if (denom < SIMD_EPSILON) denom = SIMD_EPSILON;
            cfm = btScalar(1) / denom;
            erp = (info.m_timeStep * cp.m_combinedContactStiffness1) / denom;
        }
        cfm *= invTimeStep;

        // The row's axes, its bodies' turns along them, and its mass.
        const __m128 torqueAxisA = cross(relPosA, normal);
        const __m128 torqueAxisB = cross(relPosB, normal);
        const __m128 turnA = a.body ? _mm_mul_ps(a.inertia.times(torqueAxisA), a.angularFactor) : zero;
        const __m128 turnB = hasB ? _mm_mul_ps(b.inertia.times(negated(torqueAxisB)), b.angularFactor) : zero;
        storeXyz(row.m_angularComponentA, turnA);
        storeXyz(row.m_angularComponentB, turnB);
        {
            btScalar denomA = 0.f, denomB = 0.f;
            if (a.body) denomA = a.invMass + dot(normal, cross(turnA, relPosA));
            if (hasB) denomB = b.invMass + dot(normal, cross(negated(turnB), relPosB));
            row.m_jacDiagABInv = point.relaxation / (denomA + denomB + cfm);
        }
        // The normal is copied whole, its fourth float too.
        const __m128 normalA = a.body ? normal : zero, crossA = a.body ? torqueAxisA : zero;
        const __m128 normalB = hasB ? negated(normal) : zero, crossB = hasB ? negated(torqueAxisB) : zero;
        _mm_storeu_ps(row.m_contactNormal1.m_floats, normalA);
        storeXyz(row.m_relpos1CrossNormal, crossA);
        storeXyz(row.m_contactNormal2, normalB);
        storeXyz(row.m_relpos2CrossNormal, crossB);

        const btScalar penetration = cp.getDistance() + info.m_linearSlop;
        // Restitution by the backend bodies' own velocities, without the step's impulses.
        const btScalar approach =
            dot(normal, _mm_sub_ps(a.ownVelocityAt(relPosA), hasB ? b.ownVelocityAt(relPosB) : zero));
        row.m_friction = cp.m_combinedFriction;
        btScalar restitution = btFabs(approach) < info.m_restitutionVelocityThreshold
                                   ? btScalar(0.)
                                   : cp.m_combinedRestitution * -approach;
        if (restitution <= btScalar(0.)) restitution = 0.f;

        // Warm starting: last step's impulse, applied at once.
        if (mode & SOLVER_USE_WARMSTARTING) {
            const btScalar impulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
            row.m_appliedImpulse = impulse;
            if (a.body) a.applyImpulse(_mm_mul_ps(normalA, load(solverA.m_invMass)), turnA, impulse);
            // Minus the row's second normal and turn: the normal and turn as they are, to the bit.
            if (hasB) b.applyImpulse(_mm_mul_ps(normal, load(solverB.m_invMass)), negated(turnB), -impulse);
        } else {
            row.m_appliedImpulse = 0.f;
        }
        row.m_appliedPushImpulse = 0.f;

        {
            const __m128 dots = pairedDots(normalA, a.linearAll, crossA, a.angularAll, normalB, b.linearAll,
                                           crossB, b.angularAll);
            const btScalar rowVel = pairSum(dots);
            btScalar positionalError = 0.f;
            btScalar velocityError = restitution - rowVel;
            if (penetration > 0) {
                positionalError = 0;
                velocityError -= penetration * invTimeStep;
            } else {
                positionalError = -penetration * erp * invTimeStep;
            }
            const btScalar penetrationImpulse = positionalError * row.m_jacDiagABInv;
            const btScalar velocityImpulse = velocityError * row.m_jacDiagABInv;
            if (!info.m_splitImpulse || penetration > info.m_splitImpulsePenetrationThreshold) {
                row.m_rhs = penetrationImpulse + velocityImpulse;
                row.m_rhsPenetration = 0.f;
            } else {
                row.m_rhs = velocityImpulse;
                row.m_rhsPenetration = penetrationImpulse;
            }
            row.m_cfm = cfm * row.m_jacDiagABInv;
            row.m_lowerLimit = 0;
            row.m_upperLimit = 1e10f;
        }
        row.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();

        // Friction along the sliding direction, or two directions across the normal where the point
        // does not slide or the mode asks for them; kept from earlier steps where the mode caches
        // them and the point has them.
        if (!(mode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING) ||
            !(cp.m_contactPointFlags & BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED)) {
            const __m128 lateral = _mm_sub_ps(vel, _mm_mul_ps(normal, _mm_set1_ps(relVel)));
            const btScalar sliding = dot(lateral, lateral);
            if (!(mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) && sliding > SIMD_EPSILON) {
                storeXyz(cp.m_lateralFrictionDir1, _mm_mul_ps(lateral, _mm_set1_ps(1.f / btSqrt(sliding))));
                frictionRow<kFixedB>(point, cp.m_lateralFrictionDir1, info, 0, 0);
                if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS) {
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                    cp.m_lateralFrictionDir2.normalize();
                    frictionRow<kFixedB>(point, cp.m_lateralFrictionDir2, info, 0, 0);
                }
            } else {
                storeXyz(cp.m_lateralFrictionDir1, lateral);
                btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                frictionRow<kFixedB>(point, cp.m_lateralFrictionDir1, info, 0, 0);
                if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS)
                    frictionRow<kFixedB>(point, cp.m_lateralFrictionDir2, info, 0, 0);
                if ((mode & SOLVER_USE_2_FRICTION_DIRECTIONS) &&
                    (mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            frictionRow<kFixedB>(point, cp.m_lateralFrictionDir1, info, cp.m_contactMotion1,
                                 cp.m_frictionCFM);
            if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS)
                frictionRow<kFixedB>(point, cp.m_lateralFrictionDir2, info, cp.m_contactMotion2,
                                     cp.m_frictionCFM);
        }
        // The backend then starts the friction rows' impulses at zero again, as they already are.
    }
}

#else

void GameConstraintSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                           const btContactSolverInfo& info) {
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
}

#endif

} // namespace platform::physics_detail
