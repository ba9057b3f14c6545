#include "platform/physics/SpringHinge.h"

#include "platform/physics/ConstraintRows.h"
#include "platform/physics/VectorRows.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace platform::physics_detail {

#if TANKS_VECTOR_ROWS
namespace {

using namespace vector_rows;

/// a * b: each row of the rotation is b's rows weighted by that row of a's, summed in the order of the
/// backend's product; the origin is a's rotation of b's origin, plus a's.
inline void product(btTransform& out, const btTransform& a, const btTransform& b) {
    const btMatrix3x3& turnA = a.getBasis();
    const __m128 b0 = load(b.getBasis()[0]), b1 = load(b.getBasis()[1]), b2 = load(b.getBasis()[2]);
    for (int r = 0; r < 3; ++r) {
        const __m128 row =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, splat(turnA[r].x())), _mm_mul_ps(b1, splat(turnA[r].y()))),
                       _mm_mul_ps(b2, splat(turnA[r].z())));
        storeXyz(out.getBasis()[r], row);
    }
    storeXyz(out.getOrigin(), _mm_add_ps(Columns(turnA).times(load(b.getOrigin())), load(a.getOrigin())));
}

/// v / |v|, as the backend's normalize: v times one over its length.
inline __m128 normalized(__m128 v) {
    return _mm_mul_ps(v, splat(btScalar(1.0) / btSqrt(dot(v, v))));
}

} // namespace
#endif

namespace {

using scalar_rows::put;
using scalar_rows::putNegated;

/// The squared distance of a joint frame from its body's centre.
inline btScalar armLength2(const btTransform& frame, const btRigidBody& body) {
    return (frame.getOrigin() - body.getCenterOfMassPosition()).length2();
}

/// The length of the body's inverse inertia times an axis.
inline btScalar turnedLength(const btRigidBody& body, const btVector3& axis) {
    return (body.getInvInertiaTensorWorld() * axis).length();
}

/// A turn row's axis for body A, and its negative for body B.
inline void putTurn(btScalar* a, btScalar* b, const btVector3& axis) {
    put(a, axis);
    putNegated(b, axis);
}

/// The backend's limit test of a turn: free, locked or limited by how its limits stand.
inline void testTurnLimit(btRotationalLimitMotor2& m, btScalar angle) {
    if (m.m_loLimit > m.m_hiLimit) {
        m.m_currentLimit = 0;
        m.m_currentLimitError = 0;
    } else if (m.m_loLimit == m.m_hiLimit) {
        m.m_currentLimitError = angle - m.m_loLimit;
        m.m_currentLimit = 3;
    } else {
        m.m_currentLimitError = angle - m.m_loLimit;
        m.m_currentLimitErrorHi = angle - m.m_hiLimit;
        m.m_currentLimit = 4;
    }
}

/// Whether a turn is out of its limits by more than the backend lets pass when it decides how a
/// linear row against a fixed body may turn the moving one (its threshold is a double).
inline bool turnOutOfLimits(const btRotationalLimitMotor2& m) {
    const double threshold = 1.0e-3;
    switch (m.m_currentLimit) {
    case 1:
    case 2:
        return true;
    case 3:
        return m.m_currentLimitError < -threshold || m.m_currentLimitError > threshold;
    case 4:
        return m.m_currentLimitError < -threshold || m.m_currentLimitErrorHi > threshold;
    default:
        return false;
    }
}

} // namespace

bool SpringHinge::hingeLike() const {
    // Asked at every step, so every test is taken (bitwise, without branches).
    const btTranslationalLimitMotor2& l = m_linearLimits;
    const btRotationalLimitMotor2* const a = m_angularLimits;
    // The comparisons as 0 or 1, which the and of bits takes without asking for a branch.
    const int movesLocked = int{l.m_lowerLimit[0] == l.m_upperLimit[0]} & int{l.m_lowerLimit[1] == l.m_upperLimit[1]} &
                            int{l.m_lowerLimit[2] == l.m_upperLimit[2]};
    const int turnsLocked = int{a[1].m_loLimit == a[1].m_hiLimit} & int{a[2].m_loLimit == a[2].m_hiLimit};
    const bool driven = l.m_enableMotor[0] | l.m_enableMotor[1] | l.m_enableMotor[2] | l.m_enableSpring[0] |
                        l.m_enableSpring[1] | l.m_enableSpring[2] | a[0].m_enableMotor | a[1].m_enableMotor |
                        a[2].m_enableMotor | a[1].m_enableSpring | a[2].m_enableSpring;
    return (int{m_rotateOrder == RO_XYZ} & int{m_flags == 0} & movesLocked & turnsLocked & int{!driven}) != 0;
}

void SpringHinge::getInfo1(btConstraintInfo1* info) {
    hinge_ = hingeLike();
    if (hinge_)
        hingeInfo1(info);
    else
        btGeneric6DofSpring2Constraint::getInfo1(info);
}

void SpringHinge::getInfo2(btConstraintInfo2* info) {
    if (hinge_)
        hingeInfo2(info);
    else
        btGeneric6DofSpring2Constraint::getInfo2(info);
}

void SpringHinge::framesAndAxes() {
#if TANKS_VECTOR_ROWS
    if (!scalarRows_) {
        product(m_calculatedTransformA, m_rbA.getCenterOfMassTransform(), m_frameInA);
        product(m_calculatedTransformB, m_rbB.getCenterOfMassTransform(), m_frameInB);
        // The axes the turn rows hold: B's x, A's z and the line of nodes across both.
        const __m128 axis0 = Columns(m_calculatedTransformB.getBasis()).c0;
        const __m128 axis2 = Columns(m_calculatedTransformA.getBasis()).c2;
        const __m128 nodes = cross(axis2, axis0);
        storeXyz(m_calculatedAxis[0], normalized(cross(nodes, axis2)));
        storeXyz(m_calculatedAxis[1], normalized(nodes));
        storeXyz(m_calculatedAxis[2], normalized(cross(axis0, nodes)));
        return;
    }
#endif
    m_calculatedTransformA = m_rbA.getCenterOfMassTransform() * m_frameInA;
    m_calculatedTransformB = m_rbB.getCenterOfMassTransform() * m_frameInB;
    const btVector3 axis0 = m_calculatedTransformB.getBasis().getColumn(0);
    const btVector3 axis2 = m_calculatedTransformA.getBasis().getColumn(2);
    m_calculatedAxis[1] = axis2.cross(axis0);
    m_calculatedAxis[0] = m_calculatedAxis[1].cross(axis2);
    m_calculatedAxis[2] = axis0.cross(m_calculatedAxis[1]);
    m_calculatedAxis[0].normalize();
    m_calculatedAxis[1].normalize();
    m_calculatedAxis[2].normalize();
}

void SpringHinge::offsetAndTurn(btScalar (&relative)[3][4]) {
#if TANKS_VECTOR_ROWS
    if (!scalarRows_) {
        // Frame A's inverse by its columns: each the cross product of two of its rows (the backend's
        // cofactors, products in the same pairs) over its determinant.
        const btMatrix3x3& turnA = m_calculatedTransformA.getBasis();
        const __m128 r0 = load(turnA[0]), r1 = load(turnA[1]), r2 = load(turnA[2]);
        const __m128 cofactors = cross(r1, r2);
        const __m128 scale = splat(btScalar(1.0) / dot(r0, cofactors));
        const Columns inverse(_mm_mul_ps(cofactors, scale), _mm_mul_ps(cross(r2, r0), scale),
                              _mm_mul_ps(cross(r0, r1), scale));
        storeXyz(m_calculatedLinearDiff, inverse.times(_mm_sub_ps(load(m_calculatedTransformB.getOrigin()),
                                                                  load(m_calculatedTransformA.getOrigin()))));
        const Columns turnB(m_calculatedTransformB.getBasis());
        _mm_storeu_ps(relative[0], inverse.times(turnB.c0));
        _mm_storeu_ps(relative[1], inverse.times(turnB.c1));
        _mm_storeu_ps(relative[2], inverse.times(turnB.c2));
        return;
    }
#endif
    const btMatrix3x3 inverse = m_calculatedTransformA.getBasis().inverse();
    m_calculatedLinearDiff =
        inverse * (m_calculatedTransformB.getOrigin() - m_calculatedTransformA.getOrigin());
    const btMatrix3x3 product = inverse * m_calculatedTransformB.getBasis();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            relative[c][r] = product[r][c];
}

void SpringHinge::hingeInfo1(btConstraintInfo1* info) {
    framesAndAxes();
    // The pivots' offset in frame A, and frame A's inverse times frame B by columns. (The backend
    // inverts frame A's rotation twice, for each of them.)
    btScalar relative[3][4];
    offsetAndTurn(relative);
    auto at = [&](int r, int c) { return relative[c][r]; };

    // Every linear axis is locked where its limit is.
    for (int i = 0; i < 3; ++i) {
        const btScalar offset = m_calculatedLinearDiff[i];
        m_linearLimits.m_currentLinearDiff[i] = offset;
        m_linearLimits.m_currentLimitError[i] = offset - m_linearLimits.m_lowerLimit[i];
        m_linearLimits.m_currentLimit[i] = 3;
    }

    // The relative turn as Euler angles about x, y and z.
    btVector3& angles = m_calculatedAxisAngleDiff;
    const btScalar sinY = at(2, 0);
    if (sinY < btScalar(1)) {
        if (sinY > btScalar(-1)) {
            angles[0] = btAtan2(-at(2, 1), at(2, 2));
            angles[1] = btAsin(sinY);
            angles[2] = btAtan2(-at(1, 0), at(0, 0));
        } else {
            angles[0] = -btAtan2(at(0, 1), at(1, 1));
            angles[1] = -SIMD_HALF_PI;
            angles[2] = btScalar(0);
        }
    } else {
        angles[0] = btAtan2(at(0, 1), at(1, 1));
        angles[1] = SIMD_HALF_PI;
        angles[2] = btScalar(0);
    }

    // Each body's share of a correction against a fixed one.
    const btScalar invMassA = m_rbA.getInvMass(), invMassB = m_rbB.getInvMass();
    m_hasStaticBody = invMassA < SIMD_EPSILON || invMassB < SIMD_EPSILON;
    const btScalar invMassSum = invMassA + invMassB;
    m_factA = invMassSum > btScalar(0) ? invMassB / invMassSum : btScalar(0.5f);
    m_factB = btScalar(1) - m_factA;

    // The turns about y and z are locked; the one about x is whatever its limits make it.
    for (int i = 0; i < 3; ++i) {
        btRotationalLimitMotor2& m = m_angularLimits[i];
        const btScalar angle =
            i == 0 ? btAdjustAngleToLimits(angles[0], m.m_loLimit, m.m_hiLimit) : angles[i];
        m.m_currentPosition = angle;
        testTurnLimit(m, angle);
    }

    const btRotationalLimitMotor2& x = m_angularLimits[0];
    info->m_numConstraintRows = 5 +
                                (x.m_currentLimit == 4   ? 2
                                 : x.m_currentLimit != 0 ? 1
                                                         : 0) +
                                (x.m_enableSpring ? 1 : 0);
    info->nub = 0;
}

namespace {

/// The step's softness and error reduction kept as the axis' own, read afresh for every axis as the
/// backend does (a row written before may have changed the first row's softness).
inline btScalar takeStepSettings(btRotationalLimitMotor2& m,
                                 const btTypedConstraint::btConstraintInfo2& info) {
    const btScalar cfm = info.cfm[0];
    m.m_stopCFM = cfm;
    m.m_stopERP = info.erp;
    m.m_motorCFM = cfm;
    m.m_motorERP = info.erp;
    return cfm;
}

/// A locked turn without a spring: one row, two-sided.
inline void lockedTurnRow(btTypedConstraint::btConstraintInfo2& info, int row,
                          const btRotationalLimitMotor2& m, btScalar cfm, const btVector3& axis) {
    // Every figure is worked out before a row is written: the rows are plain floats to the compiler,
    // which could be any of the joint's or the bodies' own.
    const btScalar error = -(info.fps * info.erp * m.m_currentLimitError);
    const int s = row * info.rowskip;
    putTurn(info.m_J1angularAxis + s, info.m_J2angularAxis + s, axis);
    info.m_constraintError[s] = error;
    info.m_lowerLimit[s] = -SIMD_INFINITY;
    info.m_upperLimit[s] = SIMD_INFINITY;
    info.cfm[s] = cfm;
}

} // namespace

int SpringHinge::turnRows(btConstraintInfo2* info, int row, int axisIndex) {
    btRotationalLimitMotor2& m = m_angularLimits[axisIndex];
    const int limit = m.m_currentLimit;
    if (!limit && !m.m_enableSpring) return 0;
    const btScalar cfm = takeStepSettings(m, *info), erp = info->erp, fps = info->fps;

    const btVector3 axis = m_calculatedAxis[axisIndex];
    const int skip = info->rowskip;
    if (limit == 3 && !m.m_enableSpring) {
        lockedTurnRow(*info, row, m, cfm, axis);
        return 1;
    }
    const btScalar vel = m_rbA.getAngularVelocity().dot(axis) - m_rbB.getAngularVelocity().dot(axis);
    btScalar errors[3], lowers[3], uppers[3], cfms[3];
    int count = 0;
    if (limit == 4) {
        // Two one-sided rows, each pushing only out of its limit, and no faster than a bounce.
        btScalar low = -(fps * erp * m.m_currentLimitError);
        if (low - vel * erp > 0) {
            const btScalar bounce = -m.m_bounce * vel;
            if (bounce > low) low = bounce;
        }
        btScalar high = -(fps * erp * m.m_currentLimitErrorHi);
        if (high - vel * erp < 0) {
            const btScalar bounce = -m.m_bounce * vel;
            if (bounce < high) high = bounce;
        }
        errors[0] = low, lowers[0] = 0, uppers[0] = SIMD_INFINITY, cfms[0] = cfm;
        errors[1] = high, lowers[1] = -SIMD_INFINITY, uppers[1] = 0, cfms[1] = cfm;
        count = 2;
    } else if (limit == 3) {
        errors[0] = -(fps * erp * m.m_currentLimitError);
        lowers[0] = -SIMD_INFINITY, uppers[0] = SIMD_INFINITY, cfms[0] = cfm;
        count = 1;
    }

    if (m.m_enableSpring) {
        // The spring's and damper's push over the step, as a bound on the row's impulse; both are
        // held to what the two bodies' mass about the axis can take within a step.
        const btScalar error = m.m_currentPosition - m.m_equilibriumPoint;
        const btScalar dt = BT_ONE / fps;
        btScalar kd = m.m_springDamping;
        btScalar ks = m.m_springStiffness;
        const btScalar invMassA = m_rbA.getInvMass(), invMassB = m_rbB.getInvMass();
        btScalar mA = BT_ONE / invMassA;
        btScalar mB = BT_ONE / invMassB;
        if (invMassA) mA = mA * armLength2(m_calculatedTransformA, m_rbA) + 1 / turnedLength(m_rbA, axis);
        if (invMassB) mB = mB * armLength2(m_calculatedTransformB, m_rbB) + 1 / turnedLength(m_rbB, axis);
        const btScalar mass = invMassA == 0 ? mB : invMassB == 0 ? mA : mA * mB / (mA + mB);
        const btScalar frequency = btSqrt(ks / mass);
        if (m.m_springStiffnessLimited && 0.25 < frequency * dt)
            ks = BT_ONE / dt / dt / btScalar(16.0) * mass;
        if (m.m_springDampingLimited && kd * dt > mass) kd = mass / dt;
        const btScalar fs = ks * error * dt;
        const btScalar fd = -(-kd * vel) * dt;
        const btScalar f = fs + fd;
        const btScalar minf = f < fd ? f : fd;
        const btScalar maxf = f < fd ? fd : f;
        errors[count] = vel + -(f / mass);
        lowers[count] = -maxf > 0 ? 0 : -maxf;
        uppers[count] = -minf < 0 ? 0 : -minf;
        cfms[count] = 0;
        ++count;
    }

    for (int k = 0, s = row * skip; k < count; ++k, s += skip) {
        putTurn(info->m_J1angularAxis + s, info->m_J2angularAxis + s, axis);
        info->m_constraintError[s] = errors[k];
        info->m_lowerLimit[s] = lowers[k];
        info->m_upperLimit[s] = uppers[k];
        info->cfm[s] = cfms[k];
    }
    return count;
}

void SpringHinge::hingeInfo2(btConstraintInfo2* info) {
    // The turns first, for stability, as the backend orders them. Those about y and z are locked
    // without a spring (hingeLike): a row each.
    int row = turnRows(info, 0, 0);
    for (int i = 1; i < 3; ++i, ++row) {
        btRotationalLimitMotor2& m = m_angularLimits[i];
        lockedTurnRow(*info, row, m, takeStepSettings(m, *info), m_calculatedAxis[i]);
    }

    linearRows(info, row);
}

void SpringHinge::linearRows(btConstraintInfo2* info, int row) {
    // The pivots held together along frame A's axes. Against a fixed body, a row may turn the moving
    // body only while the turns across its axis are within their limits.
    bool shared[3] = {false, false, false};
    if (m_hasStaticBody) {
        const bool out[3] = {turnOutOfLimits(m_angularLimits[0]), turnOutOfLimits(m_angularLimits[1]),
                             turnOutOfLimits(m_angularLimits[2])};
        for (int i = 0; i < 3; ++i)
            shared[i] = out[(i + 1) % 3] && out[(i + 2) % 3];
    }
    btScalar errors[3];
    const btScalar k = info->fps * info->erp;
    for (int i = 0; i < 3; ++i)
        errors[i] = k * m_linearLimits.m_currentLimitError[i];
    const btScalar factA = m_factA, factB = m_factB;
    btScalar* const linA = info->m_J1linearAxis;
    btScalar* const angA = info->m_J1angularAxis;
    btScalar* const linB = info->m_J2linearAxis;
    btScalar* const angB = info->m_J2angularAxis;
    const int skip = info->rowskip;
#if TANKS_VECTOR_ROWS
    if (!scalarRows_) {
        const __m128 armA =
            _mm_sub_ps(load(m_calculatedTransformA.getOrigin()), load(m_rbA.getCenterOfMassPosition()));
        const __m128 armB =
            _mm_sub_ps(load(m_calculatedTransformB.getOrigin()), load(m_rbB.getCenterOfMassPosition()));
        const Columns axes(m_calculatedTransformA.getBasis());
        const __m128 axis[3] = {axes.c0, axes.c1, axes.c2};
        for (int i = 0; i < 3; ++i, ++row) {
            __m128 turnA = cross(armA, axis[i]), turnB = cross(armB, axis[i]);
            if (shared[i]) {
                turnA = _mm_mul_ps(turnA, splat(factA));
                turnB = _mm_mul_ps(turnB, splat(factB));
            }
            const btScalar cfm = info->cfm[0];
            const int s = row * skip;
            put(linA + s, axis[i]);
            put(linB + s, negated(axis[i]));
            put(angA + s, turnA);
            put(angB + s, negated(turnB));
            info->m_constraintError[s] = errors[i];
            info->m_lowerLimit[s] = -SIMD_INFINITY;
            info->m_upperLimit[s] = SIMD_INFINITY;
            info->cfm[s] = cfm;
        }
        return;
    }
#endif
    const btVector3 armA = m_calculatedTransformA.getOrigin() - m_rbA.getCenterOfMassPosition();
    const btVector3 armB = m_calculatedTransformB.getOrigin() - m_rbB.getCenterOfMassPosition();
    const btMatrix3x3 basisA = m_calculatedTransformA.getBasis();
    for (int i = 0; i < 3; ++i, ++row) {
        const btVector3 axis = basisA.getColumn(i);
        btVector3 turnA = armA.cross(axis), turnB = armB.cross(axis);
        if (shared[i]) {
            turnA *= factA;
            turnB *= factB;
        }
        const btScalar cfm = info->cfm[0];
        const int s = row * skip;
        put(linA + s, axis);
        putNegated(linB + s, axis);
        put(angA + s, turnA);
        putNegated(angB + s, turnB);
        info->m_constraintError[s] = errors[i];
        info->m_lowerLimit[s] = -SIMD_INFINITY;
        info->m_upperLimit[s] = SIMD_INFINITY;
        info->cfm[s] = cfm;
    }
}

} // namespace platform::physics_detail
