#include "platform/physics/FreeHinge.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace platform::physics_detail {

void FreeHinge::getInfo1(btConstraintInfo1* info) {
    if (!free()) {
        btHingeConstraint::getInfo1(info);
        return;
    }
    info->m_numConstraintRows = 5;
    info->nub = 1;
}

void FreeHinge::getInfo2(btConstraintInfo2* info) {
    if (free())
        freeRows(info);
    else
        btHingeConstraint::getInfo2(info);
}

namespace {

inline void put(btScalar* row, const btVector3& v) {
    row[0] = v.x();
    row[1] = v.y();
    row[2] = v.z();
}

inline void putNegated(btScalar* row, const btVector3& v) {
    row[0] = -v.x();
    row[1] = -v.y();
    row[2] = -v.z();
}

} // namespace

void FreeHinge::freeRows(btConstraintInfo2* info) {
    const btRigidBody& a = getRigidBodyA();
    const btRigidBody& b = getRigidBodyB();
    const btTransform& bodyA = a.getCenterOfMassTransform();
    const btTransform& bodyB = b.getCenterOfMassTransform();
    const btTransform frameA = bodyA * getAFrame();
    const btTransform frameB = bodyB * getBFrame();

    // The axis: the two frames' z axes weighted by the other body's share of the inverse mass.
    const btScalar invMassA = a.getInvMass(), invMassB = b.getInvMass();
    const bool oneFixed = invMassA < SIMD_EPSILON || invMassB < SIMD_EPSILON;
    const btScalar invMassSum = invMassA + invMassB;
    btScalar shareA = invMassSum > btScalar(0) ? invMassB / invMassSum : btScalar(0.5f);
    btScalar shareB = btScalar(1) - shareA;
    const btVector3 zA = frameA.getBasis().getColumn(2);
    const btVector3 zB = frameB.getBasis().getColumn(2);
    btVector3 axis = zA * shareA + zB * shareB;
    if (axis.length2() < SIMD_EPSILON) {
        // Axes opposite each other: body B's alone.
        shareA = 0;
        shareB = 1;
        axis = zA * shareA + zB * shareB;
    }
    axis.normalize();

    // Each pivot split into its part along the axis and across it; the bodies share the gap along it.
    const btVector3 pivotB = frameB.getOrigin() - bodyB.getOrigin();
    const btVector3 alongB = axis * pivotB.dot(axis);
    const btVector3 acrossB = pivotB - alongB;
    const btVector3 pivotA = frameA.getOrigin() - bodyA.getOrigin();
    const btVector3 alongA = axis * pivotA.dot(axis);
    const btVector3 acrossA = pivotA - alongA;
    const btVector3 gap = alongA - alongB;
    const btVector3 armA = acrossA + gap * shareA;
    const btVector3 armB = acrossB - gap * shareB;

    // Two directions across the axis: the pivots' mean direction from it (frame A's y without one).
    btVector3 p = acrossB * shareA + acrossA * shareB;
    const btScalar p2 = p.length2();
    if (p2 > SIMD_EPSILON)
        p /= btSqrt(p2);
    else
        p = frameA.getBasis().getColumn(1);
    const btVector3 q = axis.cross(p);

    const int s = info->rowskip;
    btScalar* const linA = info->m_J1linearAxis;
    btScalar* const angA = info->m_J1angularAxis;
    btScalar* const linB = info->m_J2linearAxis;
    btScalar* const angB = info->m_J2angularAxis;
    btScalar* const error = info->m_constraintError;

    // The pivots held together along p, q and the axis.
    put(angA, armA.cross(p));
    putNegated(angB, armB.cross(p));
    put(angA + s, armA.cross(q));
    putNegated(angB + s, armB.cross(q));
    btVector3 turnA = armA.cross(axis), turnB = armB.cross(axis);
    if (oneFixed) {
        // Held harder against a fixed body: the moving body's turn is taken off its share.
        turnB *= shareB;
        turnA *= shareA;
    }
    put(angA + 2 * s, turnA);
    putNegated(angB + 2 * s, turnB);

    const btScalar erp = (btHingeConstraint::getFlags() & BT_HINGE_FLAGS_ERP_NORM)
                             ? btHingeConstraint::getParam(BT_CONSTRAINT_ERP, -1)
                             : info->erp;
    const btScalar k = info->fps * erp;
    put(linA, p);
    put(linA + s, q);
    put(linA + 2 * s, axis);
    putNegated(linB, p);
    putNegated(linB + s, q);
    putNegated(linB + 2 * s, axis);
    const btVector3 offset = frameB.getOrigin() - frameA.getOrigin();
    error[0] = k * p.dot(offset);
    error[s] = k * q.dot(offset);
    error[2 * s] = k * axis.dot(offset);

    // The axes held in line: no turning across the axis, and the frames' axes brought together.
    put(angA + 3 * s, p);
    put(angA + 4 * s, q);
    putNegated(angB + 3 * s, p);
    putNegated(angB + 4 * s, q);
    const btVector3 misalignment = zA.cross(zB);
    error[3 * s] = k * misalignment.dot(p);
    error[4 * s] = k * misalignment.dot(q);
}

} // namespace platform::physics_detail
