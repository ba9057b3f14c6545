// The solver's bodies and its contact and friction rows, set up as the backend's sequential-impulse
// solver does: every product and sum in its order, so that bodies and rows have its bits, every
// byte. The backend's own routines take an out-of-line call for every body, contact and friction
// direction, and work the bodies' velocities at a contact out twice.

#include "platform/physics/ConstraintRows.h"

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
        s.m_invMass = btVector3(invMass, invMass, invMass) * body->getLinearFactor();
        s.m_originalBody = body;
        s.m_angularFactor = body->getAngularFactor();
        s.m_linearFactor = body->getLinearFactor();
        s.m_linearVelocity = body->getLinearVelocity();
        s.m_angularVelocity = body->getAngularVelocity();
        s.m_externalForceImpulse = body->getTotalForce() * invMass * step;
        s.m_externalTorqueImpulse = body->getTotalTorque() * body->getInvInertiaTensorWorld() * step;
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

/// What every row of a contact point shares.
struct GameConstraintSolver::ContactPoint {
    btManifoldPoint& cp;
    int bodyA, bodyB;   // in the solver's pool
    int contactRow;     // the index of the point's contact row
    btVector3 relPosA, relPosB;
    btScalar relaxation;
};

namespace {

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

} // namespace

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
    btCollisionObject* objectA = const_cast<btCollisionObject*>(manifold.getBody0());
    btCollisionObject* objectB = const_cast<btCollisionObject*>(manifold.getBody1());
    const int idA = solverBodyOf(*objectA, info.m_timeStep);
    const int idB = solverBodyOf(*objectB, info.m_timeStep);
    btSolverBody& a = m_tmpSolverBodyPool[idA];
    btSolverBody& b = m_tmpSolverBodyPool[idB];
    // Nothing between two bodies that do not move.
    if (a.m_invMass.fuzzyZero() && b.m_invMass.fuzzyZero()) return;
    btRigidBody* const rbA = a.m_originalBody;
    btRigidBody* const rbB = b.m_originalBody;
    const int mode = info.m_solverMode;

    for (int j = 0; j < manifold.getNumContacts(); ++j) {
        btManifoldPoint& cp = manifold.getContactPoint(j);
        if (!(cp.getDistance() <= manifold.getContactProcessingThreshold())) continue;

        const int contactIndex = m_tmpSolverContactConstraintPool.size();
        btSolverConstraint& row = m_tmpSolverContactConstraintPool.expandNonInitializing();
        row.m_solverBodyIdA = idA;
        row.m_solverBodyIdB = idB;
        row.m_originalContactPoint = &cp;

        ContactPoint point{cp, idA, idB, contactIndex,
                           cp.getPositionWorldOnA() - objectA->getWorldTransform().getOrigin(),
                           cp.getPositionWorldOnB() - objectB->getWorldTransform().getOrigin(), info.m_sor};
        const btVector3& relPosA = point.relPosA;
        const btVector3& relPosB = point.relPosB;
        const btVector3& normal = cp.m_normalWorldOnB;

        // The bodies' velocities at the point with the step's external impulses, for the friction
        // direction.
        btVector3 velA, velB;
        a.getVelocityInLocalPointNoDelta(relPosA, velA);
        b.getVelocityInLocalPointNoDelta(relPosB, velB);
        const btVector3 vel = velA - velB;
        const btScalar relVel = normal.dot(vel);

        // The contact row: the softness of the point or of the step.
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

        const btVector3 torqueAxisA = relPosA.cross(normal);
        row.m_angularComponentA =
            rbA ? rbA->getInvInertiaTensorWorld() * torqueAxisA * rbA->getAngularFactor() : btVector3(0, 0, 0);
        const btVector3 torqueAxisB = relPosB.cross(normal);
        row.m_angularComponentB =
            rbB ? rbB->getInvInertiaTensorWorld() * -torqueAxisB * rbB->getAngularFactor() : btVector3(0, 0, 0);
        {
            btScalar denomA = 0.f, denomB = 0.f;
            if (rbA) denomA = rbA->getInvMass() + normal.dot(row.m_angularComponentA.cross(relPosA));
            if (rbB) denomB = rbB->getInvMass() + normal.dot((-row.m_angularComponentB).cross(relPosB));
            row.m_jacDiagABInv = point.relaxation / (denomA + denomB + cfm);
        }
        if (rbA) {
            row.m_contactNormal1 = normal;
            row.m_relpos1CrossNormal = torqueAxisA;
        } else {
            row.m_contactNormal1.setZero();
            row.m_relpos1CrossNormal.setZero();
        }
        if (rbB) {
            row.m_contactNormal2 = -normal;
            row.m_relpos2CrossNormal = -torqueAxisB;
        } else {
            row.m_contactNormal2.setZero();
            row.m_relpos2CrossNormal.setZero();
        }

        const btScalar penetration = cp.getDistance() + info.m_linearSlop;
        btScalar restitution = 0.f;
        {
            // The bodies' own velocities here, without the external impulses.
            const btVector3 ownA = rbA ? rbA->getVelocityInLocalPoint(relPosA) : btVector3(0, 0, 0);
            const btVector3 ownB = rbB ? rbB->getVelocityInLocalPoint(relPosB) : btVector3(0, 0, 0);
            const btScalar approach = normal.dot(ownA - ownB);
            row.m_friction = cp.m_combinedFriction;
            restitution = btFabs(approach) < info.m_restitutionVelocityThreshold
                              ? btScalar(0.)
                              : cp.m_combinedRestitution * -approach;
            if (restitution <= btScalar(0.)) restitution = 0.f;
        }

        // Warm starting: last step's impulse, applied at once.
        if (mode & SOLVER_USE_WARMSTARTING) {
            row.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
            if (rbA)
                a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA,
                                       row.m_appliedImpulse);
            if (rbB)
                b.internalApplyImpulse(-row.m_contactNormal2 * b.internalGetInvMass(), -row.m_angularComponentB,
                                       -(btScalar)row.m_appliedImpulse);
        } else {
            row.m_appliedImpulse = 0.f;
        }
        row.m_appliedPushImpulse = 0.f;

        {
            const btVector3 forceA = a.m_originalBody ? a.m_externalForceImpulse : btVector3(0, 0, 0);
            const btVector3 torqueA = a.m_originalBody ? a.m_externalTorqueImpulse : btVector3(0, 0, 0);
            const btVector3 forceB = b.m_originalBody ? b.m_externalForceImpulse : btVector3(0, 0, 0);
            const btVector3 torqueB = b.m_originalBody ? b.m_externalTorqueImpulse : btVector3(0, 0, 0);
            const btScalar velADotN = row.m_contactNormal1.dot(a.m_linearVelocity + forceA) +
                                      row.m_relpos1CrossNormal.dot(a.m_angularVelocity + torqueA);
            const btScalar velBDotN = row.m_contactNormal2.dot(b.m_linearVelocity + forceB) +
                                      row.m_relpos2CrossNormal.dot(b.m_angularVelocity + torqueB);
            const btScalar rowVel = velADotN + velBDotN;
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
            cp.m_lateralFrictionDir1 = vel - normal * relVel;
            const btScalar sliding = cp.m_lateralFrictionDir1.length2();
            if (!(mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) && sliding > SIMD_EPSILON) {
                cp.m_lateralFrictionDir1 *= 1.f / btSqrt(sliding);
                frictionRow(point, cp.m_lateralFrictionDir1, info, 0, 0);
                if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS) {
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(normal);
                    cp.m_lateralFrictionDir2.normalize();
                    frictionRow(point, cp.m_lateralFrictionDir2, info, 0, 0);
                }
            } else {
                btPlaneSpace1(normal, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                frictionRow(point, cp.m_lateralFrictionDir1, info, 0, 0);
                if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS) frictionRow(point, cp.m_lateralFrictionDir2, info, 0, 0);
                if ((mode & SOLVER_USE_2_FRICTION_DIRECTIONS) &&
                    (mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            frictionRow(point, cp.m_lateralFrictionDir1, info, cp.m_contactMotion1, cp.m_frictionCFM);
            if (mode & SOLVER_USE_2_FRICTION_DIRECTIONS)
                frictionRow(point, cp.m_lateralFrictionDir2, info, cp.m_contactMotion2, cp.m_frictionCFM);
        }
        // The backend then starts the friction rows' impulses at zero again, as they already are.
    }
}

void GameConstraintSolver::frictionRow(const ContactPoint& point, const btVector3& direction,
                                       const btContactSolverInfo& info, btScalar desiredVelocity,
                                       btScalar cfmSlip) {
    btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
    row.m_frictionIndex = point.contactRow;
    const btSolverBody& a = m_tmpSolverBodyPool[point.bodyA];
    const btSolverBody& b = m_tmpSolverBodyPool[point.bodyB];
    const btRigidBody* rbA = a.m_originalBody;
    const btRigidBody* rbB = b.m_originalBody;
    const btManifoldPoint& cp = point.cp;

    row.m_solverBodyIdA = point.bodyA;
    row.m_solverBodyIdB = point.bodyB;
    row.m_friction = cp.m_combinedFriction;
    row.m_originalContactPoint = nullptr;
    row.m_appliedImpulse = 0.f;
    row.m_appliedPushImpulse = 0.f;

    if (rbA) {
        row.m_contactNormal1 = direction;
        const btVector3 torqueAxis = point.relPosA.cross(row.m_contactNormal1);
        row.m_relpos1CrossNormal = torqueAxis;
        row.m_angularComponentA = rbA->getInvInertiaTensorWorld() * torqueAxis * rbA->getAngularFactor();
    } else {
        row.m_contactNormal1.setZero();
        row.m_relpos1CrossNormal.setZero();
        row.m_angularComponentA.setZero();
    }
    if (rbB) {
        row.m_contactNormal2 = -direction;
        const btVector3 torqueAxis = point.relPosB.cross(row.m_contactNormal2);
        row.m_relpos2CrossNormal = torqueAxis;
        row.m_angularComponentB = rbB->getInvInertiaTensorWorld() * torqueAxis * rbB->getAngularFactor();
    } else {
        row.m_contactNormal2.setZero();
        row.m_relpos2CrossNormal.setZero();
        row.m_angularComponentB.setZero();
    }

    {
        btScalar denomA = 0.f, denomB = 0.f;
        if (rbA) denomA = rbA->getInvMass() + direction.dot(row.m_angularComponentA.cross(point.relPosA));
        if (rbB) denomB = rbB->getInvMass() + direction.dot((-row.m_angularComponentB).cross(point.relPosB));
        row.m_jacDiagABInv = point.relaxation / (denomA + denomB);
    }

    {
        const btVector3 zero(0, 0, 0);
        const btScalar velADotN =
            row.m_contactNormal1.dot(rbA ? a.m_linearVelocity + a.m_externalForceImpulse : zero) +
            row.m_relpos1CrossNormal.dot(rbA ? a.m_angularVelocity : zero);
        const btScalar velBDotN =
            row.m_contactNormal2.dot(rbB ? b.m_linearVelocity + b.m_externalForceImpulse : zero) +
            row.m_relpos2CrossNormal.dot(rbB ? b.m_angularVelocity : zero);
        const btScalar rowVel = velADotN + velBDotN;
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

#else

void GameConstraintSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                           const btContactSolverInfo& info) {
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
}

#endif

} // namespace platform::physics_detail
