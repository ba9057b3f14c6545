// The solver's set-up of joint rows against the backend's own, byte for byte: every row of every joint
// after the solver has set up a group. The joints hand over one to eight rows of random figures (whole
// zero axes as the hinges' turn rows have, rows along the axes of the row before or all but a bit of
// them, signed zeros, denormals, huge and infinite figures, limits at the breaking impulse exactly),
// between bodies of random poses, masses, inertia, factors, velocities and forces, fixed ones among
// them.

#include "platform/physics/ConstraintRows.h"

#include "platform/physics/JointRowsSupport.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using platform::physics_detail::GameConstraintSolver;

namespace {

#if TANKS_VECTOR_ROWS

class Figures : public testing_support::EdgeFigures {
public:
    explicit Figures(uint32_t seed) : EdgeFigures(seed) { large = true; }

    btVector3 vector() { return btVector3(any(), any(), any()); }
    /// A whole zero vector now and then (of either sign in each figure).
    btVector3 axis() {
        if (pick(4) == 0) return btVector3(pick(2) ? 0.0f : -0.0f, pick(2) ? 0.0f : -0.0f, 0.0f);
        return vector();
    }
};

/// What a joint writes into one row.
struct RowFigures {
    btVector3 linA, angA, linB, angB;
    float error;
    bool writesCfm, writesLimits;
    float cfm, lower, upper;
};

/// A joint that hands the solver the same random rows every time it is asked.
class RandomRowsJoint : public btTypedConstraint {
public:
    RandomRowsJoint(btRigidBody& a, btRigidBody& b, std::vector<RowFigures> rows)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), rows_(std::move(rows)) {}
    RandomRowsJoint(btRigidBody& a, std::vector<RowFigures> rows)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a), rows_(std::move(rows)) {}

    void getInfo1(btConstraintInfo1* info) override {
        info->m_numConstraintRows = static_cast<int>(rows_.size());
        info->nub = 0;
    }
    void getInfo2(btConstraintInfo2* info) override {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const RowFigures& r = rows_[i];
            const size_t s = i * static_cast<size_t>(info->rowskip);
            for (int k = 0; k < 3; ++k) {
                info->m_J1linearAxis[s + k] = r.linA[k];
                info->m_J1angularAxis[s + k] = r.angA[k];
                info->m_J2linearAxis[s + k] = r.linB[k];
                info->m_J2angularAxis[s + k] = r.angB[k];
            }
            info->m_constraintError[s] = r.error;
            if (r.writesCfm) info->cfm[s] = r.cfm;
            if (r.writesLimits) {
                info->m_lowerLimit[s] = r.lower;
                info->m_upperLimit[s] = r.upper;
            }
        }
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    std::vector<RowFigures> rows_;
};

/// A solver whose group set-up the test can call, and whose joint rows it can read.
template <typename Solver> struct Exposed : Solver {
    const btConstraintArray& setUp(std::vector<btRigidBody*>& bodies, std::vector<btTypedConstraint*>& joints,
                                   const btContactSolverInfo& info) {
        std::vector<btCollisionObject*> objects(bodies.begin(), bodies.end());
        Solver::solveGroupCacheFriendlySetup(objects.data(), static_cast<int>(objects.size()), nullptr, 0,
                                             joints.data(), static_cast<int>(joints.size()), info, nullptr);
        return this->m_tmpSolverNonContactConstraintPool;
    }
};

struct Case {
    const char* name;
    bool huge;       // huge and infinite figures among the others
    bool fixed;      // bodies without mass among the joints' bodies, and joints held to the world
    bool breaking;   // joints that break at a finite impulse, limits at it exactly among the rows
    bool softDamped; // soft rows and damping other than one
};

const Case kCases[] = {
    {"ordinary figures", false, false, false, false},
    {"fixed bodies and the world", false, true, false, false},
    {"breaking joints", false, false, true, false},
    {"soft, damped rows", false, false, false, true},
    {"all of them", false, true, true, true},
    {"huge figures", true, false, false, false},
    {"huge figures, fixed bodies, breaking, soft and damped", true, true, true, true},
};

struct Group {
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<RandomRowsJoint>> joints;
    btContactSolverInfo info;

    Group(Figures& f, const Case& c) {
        const int count = 2 + f.pick(3);
        for (int i = 0; i < count; ++i) {
            const bool fixed = c.fixed && f.pick(3) == 0;
            const btScalar mass = fixed ? 0 : f.uniform(0.01f, 1) * (f.pick(2) ? 10 : 5000);
            btVector3 inertia(0, 0, 0);
            if (!fixed) {
                shape.calculateLocalInertia(mass, inertia);
                // Without inertia about some axes now and then: no turning about them.
                for (int k = 0; k < 3; ++k)
                    if (f.pick(6) == 0) inertia[k] = 0;
            }
            btRigidBody::btRigidBodyConstructionInfo bodyInfo(mass, nullptr, &shape, inertia);
            auto body = std::make_unique<btRigidBody>(bodyInfo);
            const btQuaternion turn(f.uniform(-1, 1), f.uniform(-1, 1), f.uniform(-1, 1), f.uniform(0.1f, 1));
            body->setCenterOfMassTransform(btTransform(turn.normalized(), btVector3(f.uniform(-9, 9), 0, 0)));
            // A fixed body's own velocity is read too (the solver's fixed body adds nothing to it).
            body->setLinearVelocity(f.vector());
            body->setAngularVelocity(f.vector());
            if (!fixed) {
                body->applyCentralForce(f.vector());
                body->applyTorque(f.vector());
            }
            switch (f.pick(4)) {
            case 0:
                body->setAngularFactor(btVector3(0, 1, 0));
                break;
            case 1:
                body->setAngularFactor(btVector3(f.uniform(0, 2), f.uniform(0, 2), f.uniform(0, 2)));
                break;
            default:
                break;
            }
            body->setActivationState(DISABLE_DEACTIVATION);
            bodies.push_back(std::move(body));
        }

        const int jointCount = 1 + f.pick(4);
        for (int i = 0; i < jointCount; ++i) {
            const btScalar breaking = c.breaking && f.pick(2) ? f.uniform(0, 4) : SIMD_INFINITY;
            std::vector<RowFigures> rows(static_cast<size_t>(1 + f.pick(8)));
            for (size_t k = 0; k < rows.size(); ++k) {
                RowFigures& r = rows[k];
                r.linA = f.axis();
                r.angA = f.axis();
                // Mostly the linear axes against each other, as the joints write them.
                r.linB = f.pick(4) == 0 ? f.axis() : -r.linA;
                r.angB = f.axis();
                if (k > 0 && f.pick(3) == 0) {
                    // The axes of the row before (a turn's limit and spring rows), now and then with
                    // one figure apart by as little as the sign of a zero.
                    r.linA = rows[k - 1].linA, r.angA = rows[k - 1].angA;
                    r.linB = rows[k - 1].linB, r.angB = rows[k - 1].angB;
                    if (f.pick(3) == 0) {
                        btVector3* axes[] = {&r.linA, &r.angA, &r.linB, &r.angB};
                        btScalar& x = (*axes[f.pick(4)])[f.pick(3)];
                        x = x == 0 ? -x : std::nextafter(x, 0.0f);
                    }
                }
                r.error = f.any();
                r.writesCfm = c.softDamped && f.pick(2);
                r.cfm = f.pick(3) == 0 ? 0.0f : f.uniform(0, 0.2f);
                r.writesLimits = f.pick(3) != 0;
                switch (f.pick(5)) {
                case 0: // at the breaking impulse exactly
                    r.lower = -breaking, r.upper = breaking;
                    break;
                case 1:
                    r.lower = 0, r.upper = SIMD_INFINITY;
                    break;
                case 2:
                    r.lower = -SIMD_INFINITY, r.upper = f.pick(2) ? 0.0f : -0.0f;
                    break;
                default:
                    r.lower = f.any(), r.upper = f.any();
                }
            }
            btRigidBody& a = *bodies[static_cast<size_t>(f.pick(count))];
            btRigidBody& b = *bodies[static_cast<size_t>(f.pick(count))];
            auto joint = c.fixed && f.pick(4) == 0 ? std::make_unique<RandomRowsJoint>(a, std::move(rows))
                                                   : std::make_unique<RandomRowsJoint>(a, b, std::move(rows));
            joint->setBreakingImpulseThreshold(breaking);
            if (f.pick(4) == 0) joint->setOverrideNumSolverIterations(f.pick(2) ? 3 : 30);
            joints.push_back(std::move(joint));
        }

        info.m_timeStep = f.pick(2) ? 1 / 60.0f : f.uniform(1e-3f, 0.1f);
        info.m_erp = f.uniform(0, 1);
        info.m_numIterations = 10;
        info.m_globalCfm = c.softDamped && f.pick(2) ? f.uniform(0, 0.1f) : 0.0f;
        info.m_damping = c.softDamped ? (f.pick(2) ? f.uniform(0, 1) : f.any()) : 1.0f;
    }

    std::vector<btRigidBody*> bodyList() {
        std::vector<btRigidBody*> list;
        for (auto& b : bodies)
            list.push_back(b.get());
        return list;
    }
    std::vector<btTypedConstraint*> jointList() {
        std::vector<btTypedConstraint*> list;
        for (auto& j : joints)
            list.push_back(j.get());
        return list;
    }
};

std::string floats(const btSolverConstraint& r) {
    std::string s;
    for (const btVector3* v : {&r.m_contactNormal1, &r.m_relpos1CrossNormal, &r.m_contactNormal2,
                               &r.m_relpos2CrossNormal, &r.m_angularComponentA, &r.m_angularComponentB})
        s +=
            "(" + std::to_string(v->x()) + " " + std::to_string(v->y()) + " " + std::to_string(v->z()) + ") ";
    return s + "mass " + std::to_string(r.m_jacDiagABInv) + " target " + std::to_string(r.m_rhs) + " cfm " +
           std::to_string(r.m_cfm) + " limits " + std::to_string(r.m_lowerLimit) + " " +
           std::to_string(r.m_upperLimit);
}

TEST(JointRowSetUp, GivesTheBackendsRowsToTheByte) {
    Figures f(20261225);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        f.huge = c.huge;
        int mismatches = 0;
        for (int g = 0; g < 1500 && mismatches < 3; ++g) {
            Group group(f, c);
            std::vector<btRigidBody*> bodies = group.bodyList();
            std::vector<btTypedConstraint*> joints = group.jointList();
            Exposed<btSequentialImpulseConstraintSolver> backend;
            Exposed<GameConstraintSolver> ours;
            // The backend's rows copied out byte for byte, padding included, before ours are set up.
            const btConstraintArray& backendRows = backend.setUp(bodies, joints, group.info);
            std::vector<btSolverConstraint> expected(static_cast<size_t>(backendRows.size()));
            if (!expected.empty())
                std::memcpy(static_cast<void*>(expected.data()), &backendRows[0],
                            expected.size() * sizeof(btSolverConstraint));
            const btConstraintArray& got = ours.setUp(bodies, joints, group.info);
            ASSERT_EQ(expected.size(), static_cast<size_t>(got.size()));
            for (int i = 0; i < got.size(); ++i)
                if (testing_support::firstDifference(&expected[static_cast<size_t>(i)], &got[i],
                                                     sizeof(btSolverConstraint)) >= 0) {
                    ++mismatches;
                    ADD_FAILURE() << "group " << g << ", row " << i << ":\n  backend "
                                  << floats(expected[static_cast<size_t>(i)]) << "\n  ours    "
                                  << floats(got[i]);
                    break;
                }
        }
    }
}

#else

TEST(JointRowSetUp, GivesTheBackendsRowsToTheByte) {
    GTEST_SKIP() << "the solver keeps the backend's set-up here";
}

#endif

} // namespace
