// The solver's vector rows against the backend's own scalar rows: the same bits in every output (the
// applied impulse, both bodies' velocity changes, the returned residual) over many random rows, with
// fixed bodies, limits reached and not, soft rows, zero masses and factors, signed zeros and
// denormals among the numbers.

#include "platform/physics/ConstraintRows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using namespace platform::physics_detail;

namespace {

#if TANKS_VECTOR_ROWS

/// A plain backend solver, to reach the split-impulse row it installs for itself.
struct PlainSolver : btSequentialImpulseConstraintSolver {
    btSingleConstraintRowSolver penetrationRow() const { return m_resolveSplitPenetrationImpulse; }
};

// At: a limit exactly at the impulse the row reaches without limits.
enum class Limits { Free, Lower, Upper, Between, Crossed, LowerAt, UpperAt };
enum class Fixed { Neither, A, B };

struct Case {
    const char* name;
    Limits limits;
    Fixed fixed;
    bool soft;           // cfm not zero
    bool zeroMassOrFactor; // whole vectors of zeros among the inverse masses and factors
};

class Numbers {
public:
    explicit Numbers(uint32_t seed) : rng_(seed) {}

    /// Mostly ordinary values, with exact and negative zeros, denormals and tiny values among them.
    float any() {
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
        return uniform(-4, 4);
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

    void fill(btVector3& v, bool mayBeZero = false) {
        if (mayBeZero && pick(3) == 0) {
            v.setValue(0, 0, 0);
            v.m_floats[3] = 0;
            return;
        }
        for (float& f : v.m_floats) f = any();
    }

private:
    std::mt19937 rng_;
};

int anchor; // stands for a backend body: the rows only ask whether there is one

void makeBody(Numbers& n, btSolverBody& body, bool fixed, bool zeros) {
    std::memset(static_cast<void*>(&body), 0, sizeof body);
    n.fill(body.m_deltaLinearVelocity);
    n.fill(body.m_deltaAngularVelocity);
    n.fill(body.m_pushVelocity);
    n.fill(body.m_turnVelocity);
    n.fill(body.m_invMass, zeros);
    n.fill(body.m_linearFactor, zeros);
    n.fill(body.m_angularFactor, zeros);
    body.m_originalBody = fixed ? nullptr : reinterpret_cast<btRigidBody*>(&anchor);
}

void makeRow(Numbers& n, btSolverConstraint& row, const Case& c) {
    std::memset(static_cast<void*>(&row), 0, sizeof row);
    n.fill(row.m_relpos1CrossNormal);
    n.fill(row.m_contactNormal1);
    n.fill(row.m_relpos2CrossNormal);
    n.fill(row.m_contactNormal2);
    n.fill(row.m_angularComponentA);
    n.fill(row.m_angularComponentB);
    row.m_appliedImpulse = n.any();
    row.m_appliedPushImpulse = n.any();
    row.m_rhs = n.any();
    row.m_rhsPenetration = n.pick(4) == 0 ? 0.0f : n.any();
    row.m_cfm = c.soft ? n.uniform(0, 1) : 0.0f;
    // Far from zero: a denormal here makes the residual infinite, which the solver never sees.
    row.m_jacDiagABInv = n.uniform(0.01f, 4) * (n.pick(8) == 0 ? 1e-20f : 1.0f);
    // The impulses stay far inside 1e6 with these numbers.
    switch (c.limits) {
    case Limits::Free: row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = FLT_MAX; break;
    case Limits::Lower: row.m_lowerLimit = 1e6f + n.uniform(0, 1), row.m_upperLimit = FLT_MAX; break;
    case Limits::Upper: row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = -1e6f - n.uniform(0, 1); break;
    case Limits::Between: row.m_lowerLimit = n.uniform(-8, 0), row.m_upperLimit = n.uniform(0, 8); break;
    case Limits::Crossed: row.m_lowerLimit = n.uniform(0, 8), row.m_upperLimit = n.uniform(-8, 0); break;
    case Limits::LowerAt:
    case Limits::UpperAt: row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = FLT_MAX; break;
    }
}

template <typename T> bool sameBits(const T& x, const T& y) { return std::memcmp(&x, &y, sizeof(T)) == 0; }

const Case kCases[] = {
    {"free", Limits::Free, Fixed::Neither, false, false},
    {"free, soft", Limits::Free, Fixed::Neither, true, false},
    {"at the lower limit", Limits::Lower, Fixed::Neither, false, false},
    {"at the upper limit", Limits::Upper, Fixed::Neither, true, false},
    {"limits around zero", Limits::Between, Fixed::Neither, true, true},
    {"lower limit above the upper", Limits::Crossed, Fixed::Neither, false, false},
    {"body A fixed", Limits::Between, Fixed::A, true, false},
    {"body B fixed", Limits::Free, Fixed::B, false, true},
    {"zero masses and factors", Limits::Between, Fixed::Neither, false, true},
    {"reaching the lower limit exactly", Limits::LowerAt, Fixed::Neither, true, false},
    {"reaching the upper limit exactly", Limits::UpperAt, Fixed::Neither, false, false},
};

TEST(ConstraintRows, GiveTheBackendsBitsOnRandomRows) {
    const btSingleConstraintRowSolver generic = btSequentialImpulseConstraintSolver().getScalarConstraintRowSolverGeneric();
    const btSingleConstraintRowSolver lower =
        btSequentialImpulseConstraintSolver().getScalarConstraintRowSolverLowerLimit();
    const btSingleConstraintRowSolver penetration = PlainSolver().penetrationRow();
    struct Row {
        const char* name;
        btSingleConstraintRowSolver backend, ours;
    };
    const Row rows[] = {{"generic", generic, &solveRowGeneric},
                        {"lower limit", lower, &solveRowLowerLimit},
                        {"penetration", penetration, &solveRowPenetration}};

    // The backend lays its structures out without 16-byte alignment (a solver body is 248 bytes), so
    // every other body in a pool starts 8 bytes off.
    alignas(16) btSolverBody pool[4];
    alignas(16) btSolverConstraint alignedRow;
    alignas(16) struct {
        int64_t pad;
        btSolverConstraint row;
    } offRow;
    Numbers n(20261225);
    for (const Row& r : rows) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(r.name) + " row, " + c.name);
            int mismatches = 0;
            for (int i = 0; i < 4000 && mismatches < 5; ++i) {
                btSolverBody a, b;
                btSolverConstraint row;
                makeBody(n, a, c.fixed == Fixed::A, c.zeroMassOrFactor);
                makeBody(n, b, c.fixed == Fixed::B, c.zeroMassOrFactor);
                makeRow(n, row, c);
                if (c.limits == Limits::LowerAt || c.limits == Limits::UpperAt) {
                    btSolverBody fa = a, fb = b;
                    btSolverConstraint free = row;
                    r.backend(fa, fb, free);
                    const bool push = r.backend == penetration;
                    const btScalar reached = push ? free.m_appliedPushImpulse : free.m_appliedImpulse;
                    (c.limits == Limits::LowerAt ? row.m_lowerLimit : row.m_upperLimit) = reached;
                }
                // Ours work on copies placed as in the solver's pools, on and off 16-byte boundaries.
                btSolverBody& a2 = pool[i & 1];
                btSolverBody& b2 = pool[2 + ((i >> 1) & 1)];
                btSolverConstraint& row2 = (i & 4) ? offRow.row : alignedRow;
                std::memcpy(static_cast<void*>(&a2), &a, sizeof a);
                std::memcpy(static_cast<void*>(&b2), &b, sizeof b);
                std::memcpy(static_cast<void*>(&row2), &row, sizeof row);
                const btScalar expected = r.backend(a, b, row);
                const btScalar got = r.ours(a2, b2, row2);
                const bool same = sameBits(expected, got) && sameBits(a, a2) && sameBits(b, b2) && sameBits(row, row2);
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << i << ": residual " << expected << " against " << got << ", impulse "
                                  << row.m_appliedImpulse << " against " << row2.m_appliedImpulse;
                }
            }
        }
    }
}

#else

TEST(ConstraintRows, GiveTheBackendsBitsOnRandomRows) { GTEST_SKIP() << "the solver keeps the backend's rows here"; }

#endif

} // namespace
