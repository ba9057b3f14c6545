#pragma once
// Shared by the joint row tests: random figures (edge values among them), poses and bodies, and the rows the solver hands a
// joint's getInfo2, to fill in.

#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <btBulletDynamicsCommon.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace testing_support {

/// Random figures for the joint tests, from a seed.
class Random {
public:
    explicit Random(uint32_t seed) : rng_(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    /// Small, ordinary and large figures.
    float scaled(float range) { return uniform(-range, range) * scales_[pick(4)]; }
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    btVector3 vector(float range) { return btVector3(scaled(range), scaled(range), scaled(range)); }
    btQuaternion rotation() {
        btQuaternion r(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        if (r.length2() < 1e-4f) r = btQuaternion::getIdentity();
        return r.normalized();
    }
    /// A rotation by whole quarter turns: a signed permutation, exact in floats.
    btMatrix3x3 quarterTurns() {
        static const int kPermutations[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                                {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        const int p = pick(6);
        btMatrix3x3 m(0, 0, 0, 0, 0, 0, 0, 0, 0);
        float sign[3] = {pick(2) ? 1.0f : -1.0f, pick(2) ? 1.0f : -1.0f, 1.0f};
        for (int r = 0; r < 3; ++r)
            m[r][kPermutations[p][r]] = sign[r];
        if (m.determinant() < 0) m[2][kPermutations[p][2]] = -1.0f;
        return m;
    }
    btTransform pose(float range) { return btTransform(rotation(), vector(range)); }

private:
    std::mt19937 rng_;
    const float scales_[4] = {1e-3f, 1, 1, 40};
};

/// The first of the four-byte words where two records differ, or -1. Two not-a-numbers are the same
/// here: which of two such inputs a product or sum keeps (and so its sign) is the order the compiler
/// gives the operands, not the arithmetic, and an unoptimised build orders them otherwise.
inline int firstDifference(const void* a, const void* b, size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t k = 0; k + 4 <= size; k += 4) {
        if (std::memcmp(x + k, y + k, 4) == 0) continue;
        float fx, fy;
        std::memcpy(&fx, x + k, 4);
        std::memcpy(&fy, y + k, 4);
        if (fx != fx && fy != fy) continue;
        return static_cast<int>(k);
    }
    return -1;
}

/// Figures for comparing rows bit for bit: mostly ordinary, with exact and negative zeros, denormals
/// and tiny ones among them; with `huge`, also figures near the largest float and infinities, whose
/// sums and products overflow or are not numbers. (Not-a-number inputs are left out: which of two a
/// product keeps is the compiler's choice of operand order, not the arithmetic's.) With `large`, a
/// quarter of the ordinary figures are a thousand times larger.
class EdgeFigures {
public:
    explicit EdgeFigures(uint32_t seed) : rng_(seed) {}
    float any() {
        if (huge && pick(5) == 0) {
            const int kind = pick(4);
            const float sign = pick(2) ? 1.0f : -1.0f;
            if (kind == 0) return sign * std::numeric_limits<float>::infinity();
            if (kind == 1) return sign * FLT_MAX;
            return uniform(-1, 1) * (kind == 2 ? 1e38f : 1e20f);
        }
        const int kind = pick(100);
        if (kind < 8) return 0.0f;
        if (kind < 16) return -0.0f;
        if (kind < 23) {
            float f;
            const uint32_t bits = (rng_() & 0x007fffffu) | (rng_() & 0x80000000u);
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        if (kind < 28) return uniform(-1, 1) * 1e-36f;
        return uniform(-4, 4) * (large && pick(4) == 0 ? 1000.0f : 1.0f);
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool huge = false;
    bool large = false;

private:
    std::mt19937 rng_;
};

/// A body of `shape` at a random pose, fixed or with a random mass (`light` or `heavy` times up to
/// one) and velocities.
inline std::unique_ptr<btRigidBody> randomBody(Random& r, btCollisionShape& shape, bool fixed, float light, float heavy) {
    const btScalar mass = fixed ? 0 : r.uniform(0.01f, 1) * (r.pick(2) ? light : heavy);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    auto body = std::make_unique<btRigidBody>(info);
    body->setCenterOfMassTransform(r.pose(20));
    if (!fixed) {
        body->setLinearVelocity(r.vector(10));
        body->setAngularVelocity(r.vector(10));
    }
    return body;
}

/// The rows the solver hands a joint: zeroed, unbounded, with the step's softness on the first.
template <int N> struct JointRows {
    static constexpr int kRows = N;
    btSolverConstraint rows[N];
    btTypedConstraint::btConstraintInfo2 info;
    JointRows(float fps, float erp, float cfm) {
        std::memset(static_cast<void*>(rows), 0, sizeof rows);
        for (btSolverConstraint& r : rows) {
            r.m_lowerLimit = -SIMD_INFINITY;
            r.m_upperLimit = SIMD_INFINITY;
        }
        rows[0].m_cfm = cfm;
        info.fps = fps;
        info.erp = erp;
        info.m_J1linearAxis = rows->m_contactNormal1.m_floats;
        info.m_J1angularAxis = rows->m_relpos1CrossNormal.m_floats;
        info.m_J2linearAxis = rows->m_contactNormal2.m_floats;
        info.m_J2angularAxis = rows->m_relpos2CrossNormal.m_floats;
        info.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
        info.m_constraintError = &rows->m_rhs;
        info.cfm = &rows->m_cfm;
        info.m_lowerLimit = &rows->m_lowerLimit;
        info.m_upperLimit = &rows->m_upperLimit;
        info.m_numIterations = 10;
        info.m_damping = 1;
    }
};

} // namespace testing_support
