#include "platform/physics/FreeHinge.h"

#include "platform/physics/ConstraintRows.h"
#include "platform/physics/VectorRows.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#if TANKS_VECTOR_ROWS
#include <emmintrin.h>
#endif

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

#if TANKS_VECTOR_ROWS

namespace {

using namespace vector_rows;

/// Column j of a rotation.
inline __m128 column(const btMatrix3x3& m, int j) {
    return _mm_setr_ps(m[0][j], m[1][j], m[2][j], 0);
}

} // namespace

void FreeHinge::vectorRows(btConstraintInfo2* info) {
    const btRigidBody& a = getRigidBodyA();
    const btRigidBody& b = getRigidBodyB();
    const btTransform& bodyA = a.getCenterOfMassTransform();
    const btTransform& bodyB = b.getCenterOfMassTransform();
    // The joint frames in the world, as much of them as the rows read: a column of a product of
    // rotations is the first rotation times that column of the second.
    const Columns turnOfA(bodyA.getBasis()), turnOfB(bodyB.getBasis());
    const __m128 originA = load(bodyA.getOrigin()), originB = load(bodyB.getOrigin());
    const __m128 frameOriginA = _mm_add_ps(turnOfA.times(load(getAFrame().getOrigin())), originA);
    const __m128 frameOriginB = _mm_add_ps(turnOfB.times(load(getBFrame().getOrigin())), originB);
    const __m128 zA = turnOfA.times(column(getAFrame().getBasis(), 2));
    const __m128 zB = turnOfB.times(column(getBFrame().getBasis(), 2));

    // The axis: the two frames' z axes weighted by the other body's share of the inverse mass.
    const btScalar invMassA = a.getInvMass(), invMassB = b.getInvMass();
    const bool oneFixed = invMassA < SIMD_EPSILON || invMassB < SIMD_EPSILON;
    const btScalar invMassSum = invMassA + invMassB;
    btScalar shareA = invMassSum > btScalar(0) ? invMassB / invMassSum : btScalar(0.5f);
    btScalar shareB = btScalar(1) - shareA;
    __m128 axis = _mm_add_ps(_mm_mul_ps(zA, splat(shareA)), _mm_mul_ps(zB, splat(shareB)));
    if (dot(axis, axis) < SIMD_EPSILON) {
        // Axes opposite each other: body B's alone.
        shareA = 0;
        shareB = 1;
        axis = _mm_add_ps(_mm_mul_ps(zA, splat(shareA)), _mm_mul_ps(zB, splat(shareB)));
    }
    axis = _mm_mul_ps(axis, splat(btScalar(1) / btSqrt(dot(axis, axis))));

    // Each pivot split into its part along the axis and across it; the bodies share the gap along it.
    const __m128 pivotB = _mm_sub_ps(frameOriginB, originB);
    const __m128 alongB = _mm_mul_ps(axis, splat(dot(pivotB, axis)));
    const __m128 acrossB = _mm_sub_ps(pivotB, alongB);
    const __m128 pivotA = _mm_sub_ps(frameOriginA, originA);
    const __m128 alongA = _mm_mul_ps(axis, splat(dot(pivotA, axis)));
    const __m128 acrossA = _mm_sub_ps(pivotA, alongA);
    const __m128 gap = _mm_sub_ps(alongA, alongB);
    const __m128 armA = _mm_add_ps(acrossA, _mm_mul_ps(gap, splat(shareA)));
    const __m128 armB = _mm_sub_ps(acrossB, _mm_mul_ps(gap, splat(shareB)));

    // Two directions across the axis: the pivots' mean direction from it (frame A's y without one).
    __m128 p = _mm_add_ps(_mm_mul_ps(acrossB, splat(shareA)), _mm_mul_ps(acrossA, splat(shareB)));
    const btScalar p2 = dot(p, p);
    if (p2 > SIMD_EPSILON)
        p = _mm_mul_ps(p, splat(btScalar(1) / btSqrt(p2)));
    else
        p = turnOfA.times(column(getAFrame().getBasis(), 1));
    const __m128 q = cross(axis, p);

    const int s = info->rowskip;
    btScalar* const linA = info->m_J1linearAxis;
    btScalar* const angA = info->m_J1angularAxis;
    btScalar* const linB = info->m_J2linearAxis;
    btScalar* const angB = info->m_J2angularAxis;
    btScalar* const error = info->m_constraintError;

    // The pivots held together along p, q and the axis.
    put(angA, cross(armA, p));
    put(angB, negated(cross(armB, p)));
    put(angA + s, cross(armA, q));
    put(angB + s, negated(cross(armB, q)));
    __m128 turnA = cross(armA, axis), turnB = cross(armB, axis);
    if (oneFixed) {
        // Held harder against a fixed body: the moving body's turn is taken off its share.
        turnB = _mm_mul_ps(turnB, splat(shareB));
        turnA = _mm_mul_ps(turnA, splat(shareA));
    }
    put(angA + 2 * s, turnA);
    put(angB + 2 * s, negated(turnB));

    const btScalar erp = (btHingeConstraint::getFlags() & BT_HINGE_FLAGS_ERP_NORM)
                             ? btHingeConstraint::getParam(BT_CONSTRAINT_ERP, -1)
                             : info->erp;
    const btScalar k = info->fps * erp;
    put(linA, p);
    put(linA + s, q);
    put(linA + 2 * s, axis);
    put(linB, negated(p));
    put(linB + s, negated(q));
    put(linB + 2 * s, negated(axis));
    const __m128 offset = _mm_sub_ps(frameOriginB, frameOriginA);
    error[0] = k * dot(p, offset);
    error[s] = k * dot(q, offset);
    error[2 * s] = k * dot(axis, offset);

    // The axes held in line: no turning across the axis, and the frames' axes brought together.
    put(angA + 3 * s, p);
    put(angA + 4 * s, q);
    put(angB + 3 * s, negated(p));
    put(angB + 4 * s, negated(q));
    const __m128 misalignment = cross(zA, zB);
    error[3 * s] = k * dot(misalignment, p);
    error[4 * s] = k * dot(misalignment, q);
}

#endif

namespace {

using scalar_rows::put;
using scalar_rows::putNegated;

} // namespace

void FreeHinge::scalarRows(btConstraintInfo2* info) {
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

void FreeHinge::freeRows(btConstraintInfo2* info) {
#if TANKS_VECTOR_ROWS
    if (!scalarRows_) {
        vectorRows(info);
        return;
    }
#endif
    scalarRows(info);
}

} // namespace platform::physics_detail
