#include "platform/physics/SpringHinge.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace platform::physics_detail {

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

/// Row r of `left` times column c of `right`: one figure of their product, summed as the backend's
/// matrix product sums it.
inline btScalar productAt(const btMatrix3x3& left, const btMatrix3x3& right, int r, int c) {
    return right[0][c] * left[r].x() + right[1][c] * left[r].y() + right[2][c] * left[r].z();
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
    if (m_rotateOrder != RO_XYZ || m_flags != 0) return false;
    for (int i = 0; i < 3; ++i) {
        const btTranslationalLimitMotor2& l = m_linearLimits;
        if (!(l.m_lowerLimit[i] == l.m_upperLimit[i]) || l.m_enableMotor[i] || l.m_enableSpring[i])
            return false;
        const btRotationalLimitMotor2& m = m_angularLimits[i];
        if (m.m_enableMotor) return false;
        if (i > 0 && (!(m.m_loLimit == m.m_hiLimit) || m.m_enableSpring)) return false;
    }
    return true;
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

void SpringHinge::hingeInfo1(btConstraintInfo1* info) {
    m_calculatedTransformA = m_rbA.getCenterOfMassTransform() * m_frameInA;
    m_calculatedTransformB = m_rbB.getCenterOfMassTransform() * m_frameInB;
    const btMatrix3x3& basisA = m_calculatedTransformA.getBasis();
    const btMatrix3x3& basisB = m_calculatedTransformB.getBasis();
    // The backend inverts frame A's rotation twice, for the pivots' offset and for the relative turn.
    const btMatrix3x3 inverseA = basisA.inverse();

    // The pivots' offset in frame A; every linear axis is locked where its limit is.
    m_calculatedLinearDiff =
        inverseA * (m_calculatedTransformB.getOrigin() - m_calculatedTransformA.getOrigin());
    for (int i = 0; i < 3; ++i) {
        const btScalar offset = m_calculatedLinearDiff[i];
        m_linearLimits.m_currentLinearDiff[i] = offset;
        m_linearLimits.m_currentLimitError[i] = offset - m_linearLimits.m_lowerLimit[i];
        m_linearLimits.m_currentLimit[i] = 3;
    }

    // The relative turn as Euler angles about x, y and z, from the five (at the poles three) figures
    // of frame A's inverse times frame B that they read.
    btVector3& angles = m_calculatedAxisAngleDiff;
    const btScalar sinY = productAt(inverseA, basisB, 2, 0);
    if (sinY < btScalar(1)) {
        if (sinY > btScalar(-1)) {
            angles[0] = btAtan2(-productAt(inverseA, basisB, 2, 1), productAt(inverseA, basisB, 2, 2));
            angles[1] = btAsin(sinY);
            angles[2] = btAtan2(-productAt(inverseA, basisB, 1, 0), productAt(inverseA, basisB, 0, 0));
        } else {
            angles[0] = -btAtan2(productAt(inverseA, basisB, 0, 1), productAt(inverseA, basisB, 1, 1));
            angles[1] = -SIMD_HALF_PI;
            angles[2] = btScalar(0);
        }
    } else {
        angles[0] = btAtan2(productAt(inverseA, basisB, 0, 1), productAt(inverseA, basisB, 1, 1));
        angles[1] = SIMD_HALF_PI;
        angles[2] = btScalar(0);
    }

    // The axes the turn rows hold: B's x, A's z and the line of nodes across both.
    const btVector3 axis0 = basisB.getColumn(0);
    const btVector3 axis2 = basisA.getColumn(2);
    m_calculatedAxis[1] = axis2.cross(axis0);
    m_calculatedAxis[0] = m_calculatedAxis[1].cross(axis2);
    m_calculatedAxis[2] = axis0.cross(m_calculatedAxis[1]);
    m_calculatedAxis[0].normalize();
    m_calculatedAxis[1].normalize();
    m_calculatedAxis[2].normalize();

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

int SpringHinge::turnRows(btConstraintInfo2* info, int row, int axisIndex) {
    btRotationalLimitMotor2& m = m_angularLimits[axisIndex];
    if (!m.m_currentLimit && !m.m_enableSpring) return 0;
    // The step's softness and error reduction, read afresh for every axis as the backend does (a row
    // written before may have changed the first row's softness).
    m.m_stopCFM = info->cfm[0];
    m.m_stopERP = info->erp;
    m.m_motorCFM = info->cfm[0];
    m.m_motorERP = info->erp;

    const btVector3 axis = m_calculatedAxis[axisIndex];
    const btVector3& angVelA = m_rbA.getAngularVelocity();
    const btVector3& angVelB = m_rbB.getAngularVelocity();
    const int skip = info->rowskip;
    int s = row * skip;
    int count = 0;
    auto jacobian = [&] {
        put(info->m_J1angularAxis + s, axis);
        putNegated(info->m_J2angularAxis + s, axis);
    };

    if (m.m_currentLimit == 4) {
        // Two one-sided rows, each pushing only out of its limit, and no faster than a bounce.
        const btScalar vel = angVelA.dot(axis) - angVelB.dot(axis);
        jacobian();
        btScalar& low = info->m_constraintError[s];
        low = -(info->fps * m.m_stopERP * m.m_currentLimitError);
        if (low - vel * m.m_stopERP > 0) {
            const btScalar bounce = -m.m_bounce * vel;
            if (bounce > low) low = bounce;
        }
        info->m_lowerLimit[s] = 0;
        info->m_upperLimit[s] = SIMD_INFINITY;
        info->cfm[s] = m.m_stopCFM;
        s += skip;
        ++count;

        jacobian();
        btScalar& high = info->m_constraintError[s];
        high = -(info->fps * m.m_stopERP * m.m_currentLimitErrorHi);
        if (high - vel * m.m_stopERP < 0) {
            const btScalar bounce = -m.m_bounce * vel;
            if (bounce < high) high = bounce;
        }
        info->m_lowerLimit[s] = -SIMD_INFINITY;
        info->m_upperLimit[s] = 0;
        info->cfm[s] = m.m_stopCFM;
        s += skip;
        ++count;
    } else if (m.m_currentLimit == 3) {
        jacobian();
        info->m_constraintError[s] = -(info->fps * m.m_stopERP * m.m_currentLimitError);
        info->m_lowerLimit[s] = -SIMD_INFINITY;
        info->m_upperLimit[s] = SIMD_INFINITY;
        info->cfm[s] = m.m_stopCFM;
        s += skip;
        ++count;
    }

    if (m.m_enableSpring) {
        // The spring's and damper's push over the step, as a bound on the row's impulse; both are
        // held to what the two bodies' mass about the axis can take within a step.
        const btScalar error = m.m_currentPosition - m.m_equilibriumPoint;
        jacobian();
        const btScalar dt = BT_ONE / info->fps;
        btScalar kd = m.m_springDamping;
        btScalar ks = m.m_springStiffness;
        const btScalar vel = angVelA.dot(axis) - angVelB.dot(axis);
        const btScalar invMassA = m_rbA.getInvMass(), invMassB = m_rbB.getInvMass();
        btScalar mA = BT_ONE / invMassA;
        btScalar mB = BT_ONE / invMassB;
        if (invMassA) {
            const btScalar rr =
                (m_calculatedTransformA.getOrigin() - m_rbA.getCenterOfMassPosition()).length2();
            mA = mA * rr + 1 / (m_rbA.getInvInertiaTensorWorld() * axis).length();
        }
        if (invMassB) {
            const btScalar rr =
                (m_calculatedTransformB.getOrigin() - m_rbB.getCenterOfMassPosition()).length2();
            mB = mB * rr + 1 / (m_rbB.getInvInertiaTensorWorld() * axis).length();
        }
        const btScalar mass = invMassA == 0 ? mB : invMassB == 0 ? mA : mA * mB / (mA + mB);
        const btScalar frequency = btSqrt(ks / mass);
        if (m.m_springStiffnessLimited && 0.25 < frequency * dt)
            ks = BT_ONE / dt / dt / btScalar(16.0) * mass;
        if (m.m_springDampingLimited && kd * dt > mass) kd = mass / dt;
        const btScalar fs = ks * error * dt;
        const btScalar fd = -(-kd * vel) * dt;
        const btScalar f = fs + fd;
        info->m_constraintError[s] = vel + -(f / mass);
        const btScalar minf = f < fd ? f : fd;
        const btScalar maxf = f < fd ? fd : f;
        info->m_lowerLimit[s] = -maxf > 0 ? 0 : -maxf;
        info->m_upperLimit[s] = -minf < 0 ? 0 : -minf;
        info->cfm[s] = 0;
        ++count;
    }
    return count;
}

void SpringHinge::hingeInfo2(btConstraintInfo2* info) {
    // The turns first, for stability, as the backend orders them.
    int row = 0;
    for (int i = 0; i < 3; ++i)
        row += turnRows(info, row, i);

    // The pivots held together along frame A's axes. Against a fixed body, a row may turn the moving
    // body only while the turns across its axis are within their limits.
    const btVector3 armA = m_calculatedTransformA.getOrigin() - m_rbA.getCenterOfMassPosition();
    const btVector3 armB = m_calculatedTransformB.getOrigin() - m_rbB.getCenterOfMassPosition();
    const btMatrix3x3& basisA = m_calculatedTransformA.getBasis();
    for (int i = 0; i < 3; ++i, ++row) {
        const btScalar cfm = info->cfm[0];
        const bool turnAllowed =
            !(turnOutOfLimits(m_angularLimits[(i + 1) % 3]) && turnOutOfLimits(m_angularLimits[(i + 2) % 3]));
        const btVector3 axis = basisA.getColumn(i);
        const int s = row * info->rowskip;
        put(info->m_J1linearAxis + s, axis);
        putNegated(info->m_J2linearAxis + s, axis);
        btVector3 turnA = armA.cross(axis), turnB = armB.cross(axis);
        if (m_hasStaticBody && !turnAllowed) {
            turnA *= m_factA;
            turnB *= m_factB;
        }
        put(info->m_J1angularAxis + s, turnA);
        putNegated(info->m_J2angularAxis + s, turnB);
        info->m_constraintError[s] = info->fps * info->erp * m_linearLimits.m_currentLimitError[i];
        info->m_lowerLimit[s] = -SIMD_INFINITY;
        info->m_upperLimit[s] = SIMD_INFINITY;
        info->cfm[s] = cfm;
    }
}

} // namespace platform::physics_detail
