// The solver's vector rows against the backend's own scalar rows: the same bits in every output (the
// applied impulse, both bodies' velocity changes, the returned residual) over many random rows, with
// fixed bodies, limits reached and not, soft rows, zero masses and factors, signed zeros, denormals,
// huge and infinite numbers among the numbers. And whole random worlds stepped with the game's
// solver and with the backend's, which must not part by a bit, joint rows as set up included.

#include "platform/physics/ConstraintRows.h"

#include "platform/physics/JointRowsSupport.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace platform::physics_detail;

namespace {

#if TANKS_VECTOR_ROWS

/// A plain backend solver, to reach the split-impulse row it installs for itself.
struct PlainSolver : btSequentialImpulseConstraintSolver {
    btSingleConstraintRowSolver penetrationRow() const { return m_resolveSplitPenetrationImpulse; }
};

// At: a limit exactly at the impulse the row reaches without limits.
enum class Limits { Free, Lower, Upper, Between, Crossed, LowerAt, UpperAt, Random };
enum class Fixed { Neither, A, B };

struct Case {
    const char* name;
    Limits limits;
    Fixed fixed;
    bool soft;             // cfm not zero
    bool zeroMassOrFactor; // whole vectors of zeros among the inverse masses and factors
    bool huge = false;     // huge and infinite numbers among the others, a row's mass may be zero
    bool unitFactors = false; // both bodies' factors one on every axis (a fixed one's left as they are)
};

class Numbers : public testing_support::EdgeFigures {
public:
    using EdgeFigures::EdgeFigures;

    void fill(btVector3& v, bool mayBeZero = false) {
        if (mayBeZero && pick(3) == 0) {
            v.setValue(0, 0, 0);
            v.m_floats[3] = 0;
            return;
        }
        for (float& f : v.m_floats)
            f = any();
    }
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

/// Factors of one on x, y and z; the fourth floats are left as they are.
void unitFactors(btSolverBody& body) {
    for (int i = 0; i < 3; ++i)
        body.m_linearFactor.m_floats[i] = body.m_angularFactor.m_floats[i] = 1.0f;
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
    // A row between two bodies without mass has none either: its residual is not a number.
    if (c.huge && n.pick(4) == 0) row.m_jacDiagABInv = n.pick(2) ? 0.0f : n.any();
    // The impulses stay far inside 1e6 with these numbers.
    switch (c.limits) {
    case Limits::Free:
        row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = FLT_MAX;
        break;
    case Limits::Lower:
        row.m_lowerLimit = 1e6f + n.uniform(0, 1), row.m_upperLimit = FLT_MAX;
        break;
    case Limits::Upper:
        row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = -1e6f - n.uniform(0, 1);
        break;
    case Limits::Between:
        row.m_lowerLimit = n.uniform(-8, 0), row.m_upperLimit = n.uniform(0, 8);
        break;
    case Limits::Crossed:
        row.m_lowerLimit = n.uniform(0, 8), row.m_upperLimit = n.uniform(-8, 0);
        break;
    case Limits::Random:
        row.m_lowerLimit = n.any(), row.m_upperLimit = n.any();
        break;
    case Limits::LowerAt:
    case Limits::UpperAt:
        row.m_lowerLimit = -FLT_MAX, row.m_upperLimit = FLT_MAX;
        break;
    }
}

template <typename T> bool sameBits(const T& x, const T& y) {
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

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
    {"huge numbers, free", Limits::Free, Fixed::Neither, true, false, true},
    {"huge numbers, limits around zero", Limits::Between, Fixed::Neither, true, true, true},
    {"huge numbers, limits of any size", Limits::Random, Fixed::A, false, false, true},
    {"huge numbers, reaching the lower limit exactly", Limits::LowerAt, Fixed::B, true, false, true},
    {"unit factors", Limits::Between, Fixed::Neither, true, false, false, true},
    {"unit factors, zero masses", Limits::Free, Fixed::Neither, false, true, false, true},
    {"unit factors, body A fixed", Limits::Between, Fixed::A, true, false, false, true},
    {"unit factors, body B fixed", Limits::Random, Fixed::B, false, false, false, true},
    {"unit factors, huge numbers", Limits::Random, Fixed::Neither, true, false, true, true},
    {"unit factors, huge numbers, reaching the upper limit exactly", Limits::UpperAt, Fixed::Neither, false,
     true, true, true},
};

// The rows of an island whose bodies all push without their factors.
btScalar genericWithoutFactors(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row) {
    return solveRowWithoutFactors(a, b, row, true);
}
btScalar lowerLimitWithoutFactors(btSolverBody& a, btSolverBody& b, const btSolverConstraint& row) {
    return solveRowWithoutFactors(a, b, row, false);
}

TEST(ConstraintRows, TellBodiesThatPushWithoutFactors) {
    struct KindCase {
        const char* name;
        bool fixed;
        btVector3 linear, angular;
        bool without;
    };
    const KindCase cases[] = {
        {"the fixed body, whatever its factors", true, btVector3(0, 2, 1), btVector3(1, 1, 0), true},
        {"factors of one", false, btVector3(1, 1, 1), btVector3(1, 1, 1), true},
        {"a locked linear axis", false, btVector3(1, 0, 1), btVector3(1, 1, 1), false},
        {"a locked angular axis", false, btVector3(1, 1, 1), btVector3(1, 1, 0), false},
        {"a factor of minus one", false, btVector3(-1, 1, 1), btVector3(1, 1, 1), false},
        {"a factor just below one", false, btVector3(1, 1, 1), btVector3(0.99999994f, 1, 1), false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        btSolverBody body;
        std::memset(static_cast<void*>(&body), 0, sizeof body);
        body.m_originalBody = c.fixed ? nullptr : reinterpret_cast<btRigidBody*>(&anchor);
        body.m_linearFactor = c.linear;
        body.m_angularFactor = c.angular;
        // The fourth floats do not count.
        body.m_linearFactor.m_floats[3] = 7;
        body.m_angularFactor.m_floats[3] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(pushesWithoutFactors(body), c.without);
    }
}

TEST(ConstraintRows, GiveTheBackendsBitsOnRandomRows) {
    const btSingleConstraintRowSolver generic =
        btSequentialImpulseConstraintSolver().getScalarConstraintRowSolverGeneric();
    const btSingleConstraintRowSolver lower =
        btSequentialImpulseConstraintSolver().getScalarConstraintRowSolverLowerLimit();
    const btSingleConstraintRowSolver penetration = PlainSolver().penetrationRow();
    struct Row {
        const char* name;
        btSingleConstraintRowSolver backend, ours;
        bool unitFactorsOnly = false;
    };
    const Row rows[] = {{"generic", generic, &solveRowGeneric},
                        {"lower limit", lower, &solveRowLowerLimit},
                        {"penetration", penetration, &solveRowPenetration},
                        {"generic without factors", generic, &genericWithoutFactors, true},
                        {"lower limit without factors", lower, &lowerLimitWithoutFactors, true}};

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
            if (r.unitFactorsOnly && !c.unitFactors) continue;
            SCOPED_TRACE(std::string(r.name) + " row, " + c.name);
            int mismatches = 0;
            n.huge = c.huge;
            for (int i = 0; i < 4000 && mismatches < 5; ++i) {
                btSolverBody a, b;
                btSolverConstraint row;
                makeBody(n, a, c.fixed == Fixed::A, c.zeroMassOrFactor);
                makeBody(n, b, c.fixed == Fixed::B, c.zeroMassOrFactor);
                if (c.unitFactors) {
                    if (c.fixed != Fixed::A) unitFactors(a);
                    if (c.fixed != Fixed::B) unitFactors(b);
                }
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
                const bool same =
                    sameBits(expected, got) && sameBits(a, a2) && sameBits(b, b2) && sameBits(row, row2);
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << i << ": residual " << expected << " against " << got
                                  << ", impulse " << row.m_appliedImpulse << " against "
                                  << row2.m_appliedImpulse;
                }
            }
        }
    }
}

/// Records what every solver iteration returns (its largest squared residual), and the joint rows
/// every set-up leaves (the joint each names left out: the two worlds' joints are not the same objects).
template <typename Solver> struct Recording : Solver {
    std::vector<btScalar> residuals;
    std::vector<btSolverConstraint> jointRows;
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* draw) override {
        const btScalar r = Solver::solveGroupCacheFriendlySetup(bodies, numBodies, manifolds, numManifolds,
                                                                constraints, numConstraints, info, draw);
        for (int i = 0; i < this->m_tmpSolverNonContactConstraintPool.size(); ++i) {
            jointRows.push_back(this->m_tmpSolverNonContactConstraintPool[i]);
            jointRows.back().m_originalContactPoint = nullptr;
        }
        return r;
    }
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* draw) override {
        const btScalar r = Solver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                        constraints, numConstraints, info, draw);
        residuals.push_back(r);
        return r;
    }
};

struct WorldCase {
    const char* name;
    int solverMode;
    btScalar residualThreshold; // above zero: iterations stop early on the residuals
    bool splitImpulse;
    btScalar globalCfm = 0; // softness of every joint row
    btScalar damping = 1;   // of the joints' velocities along their rows
    bool lockedAxes = true; // some bodies move in a plane only (else every body's factors are one)
};

/// Boxes and balls dropped in a heap on the ground, some hinged in chains (limits, motors, joints
/// asking for more or fewer iterations than the world, a disabled one, one to the world, one that
/// breaks, one reporting its forces), one spring joint, one ball joint, rolling friction on the
/// balls.
struct RandomWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    btJointFeedback feedback;

    RandomWorld(std::unique_ptr<btSequentialImpulseConstraintSolver> s, const WorldCase& c, uint32_t seed)
        : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        btContactSolverInfo& info = world->getSolverInfo();
        info.m_numIterations = 8;
        info.m_solverMode = c.solverMode;
        info.m_leastSquaresResidualThreshold = c.residualThreshold;
        info.m_splitImpulse = c.splitImpulse;
        info.m_globalCfm = c.globalCfm;
        info.m_damping = c.damping;

        Numbers n(seed);
        add(std::make_unique<btBoxShape>(btVector3(20, 1, 20)), 0, btVector3(0, -1, 0));
        for (int i = 0; i < 24; ++i) {
            const bool ball = n.pick(3) == 0;
            std::unique_ptr<btCollisionShape> shape;
            if (ball)
                shape = std::make_unique<btSphereShape>(n.uniform(0.2f, 0.6f));
            else
                shape = std::make_unique<btBoxShape>(
                    btVector3(n.uniform(0.2f, 0.8f), n.uniform(0.2f, 0.5f), n.uniform(0.2f, 0.8f)));
            btRigidBody& b = add(std::move(shape), n.uniform(0.5f, 20),
                                 btVector3(n.uniform(-2, 2), n.uniform(0.5f, 6), n.uniform(-2, 2)));
            b.setLinearVelocity(btVector3(n.uniform(-2, 2), n.uniform(-2, 2), n.uniform(-2, 2)));
            b.setAngularVelocity(btVector3(n.uniform(-3, 3), n.uniform(-3, 3), n.uniform(-3, 3)));
            b.setFriction(n.uniform(0.2f, 1.2f));
            if (ball)
                b.setRollingFriction(n.uniform(0.01f, 0.2f)), b.setSpinningFriction(n.uniform(0.01f, 0.1f));
            if (n.pick(4) == 0 && c.lockedAxes) b.setLinearFactor(btVector3(1, 0, 1));
        }
        // Hinges between neighbours in the list.
        for (size_t i = 2; i + 1 < bodies.size(); i += 2) {
            btRigidBody& a = *bodies[i];
            btRigidBody& b = *bodies[i + 1];
            const btVector3 pivot = (a.getCenterOfMassPosition() + b.getCenterOfMassPosition()) * 0.5f;
            auto h = std::make_unique<btHingeConstraint>(a, b, a.getCenterOfMassTransform().inverse() * pivot,
                                                         b.getCenterOfMassTransform().inverse() * pivot,
                                                         btVector3(0, 0, 1), btVector3(0, 0, 1));
            if (n.pick(2) == 0) h->setLimit(-0.5f, 0.5f);
            if (n.pick(3) == 0) h->enableAngularMotor(true, n.uniform(-3, 3), n.uniform(1, 20));
            joints.push_back(std::move(h));
        }
        joints[0]->setOverrideNumSolverIterations(20);
        joints[1]->setOverrideNumSolverIterations(3);
        joints[2]->setEnabled(false);
        joints[3]->setBreakingImpulseThreshold(2);
        joints[4]->setJointFeedback(&feedback);
        joints.push_back(std::make_unique<btPoint2PointConstraint>(
            *bodies[5], *bodies[9], btVector3(0.5f, 0, 0), btVector3(-0.5f, 0, 0)));
        joints.push_back(
            std::make_unique<btHingeConstraint>(*bodies[1], btVector3(0.5f, 0.5f, 0), btVector3(1, 0, 0)));
        auto spring = std::make_unique<btGeneric6DofSpring2Constraint>(
            *bodies[3], *bodies[6], btTransform::getIdentity(), btTransform::getIdentity());
        spring->setLinearLowerLimit(btVector3(-1, -1, -1));
        spring->setLinearUpperLimit(btVector3(1, 1, 1));
        spring->enableSpring(0, true);
        spring->setStiffness(0, 50);
        joints.push_back(std::move(spring));
        for (auto& j : joints)
            world->addConstraint(j.get(), true);
    }

    ~RandomWorld() {
        for (auto& j : joints)
            world->removeConstraint(j.get());
        for (auto& b : bodies)
            world->removeRigidBody(b.get());
    }

    btRigidBody& add(std::unique_ptr<btCollisionShape> shape, btScalar mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        shapes.push_back(std::move(shape));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }
};

TEST(GameConstraintSolver, StepsRandomWorldsToTheBackendsBits) {
    const WorldCase cases[] = {
        {"default mode", SOLVER_USE_WARMSTARTING | SOLVER_SIMD, 0, true},
        {"two friction directions, no split impulse",
         SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS, 0, false},
        {"iterations ending early on the residual", SOLVER_USE_WARMSTARTING | SOLVER_SIMD, 1e-3f, true},
        {"shuffled rows", SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_RANDMIZE_ORDER, 0, true},
        {"soft, damped joints", SOLVER_USE_WARMSTARTING | SOLVER_SIMD, 0, true, 0.05f, 0.7f},
        {"factors of one everywhere", SOLVER_USE_WARMSTARTING | SOLVER_SIMD, 0, true, 0, 1, false},
        {"factors of one everywhere, two friction directions, no split impulse",
         SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS, 0, false, 0, 1, false},
    };
    for (const WorldCase& c : cases) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            RandomWorld backend(std::make_unique<Recording<btSequentialImpulseConstraintSolver>>(), c, seed);
            RandomWorld ours(std::make_unique<Recording<GameConstraintSolver>>(), c, seed);
            for (int step = 0; step < 200; ++step) {
                backend.world->stepSimulation(1 / 60.0f, 1, 1 / 60.0f);
                ours.world->stepSimulation(1 / 60.0f, 1, 1 / 60.0f);
                for (size_t i = 0; i < backend.bodies.size(); ++i) {
                    const btRigidBody& x = *backend.bodies[i];
                    const btRigidBody& y = *ours.bodies[i];
                    ASSERT_TRUE(sameBits(x.getWorldTransform(), y.getWorldTransform()))
                        << "body " << i << ", step " << step;
                    ASSERT_TRUE(sameBits(x.getLinearVelocity(), y.getLinearVelocity()))
                        << "body " << i << ", step " << step;
                    ASSERT_TRUE(sameBits(x.getAngularVelocity(), y.getAngularVelocity()))
                        << "body " << i << ", step " << step;
                }
            }
            // The breaking joint breaks in every one of these worlds.
            EXPECT_EQ(backend.joints[3]->isEnabled(), ours.joints[3]->isEnabled());
            EXPECT_TRUE(sameBits(backend.feedback, ours.feedback));
            const auto& expected =
                static_cast<Recording<btSequentialImpulseConstraintSolver>&>(*backend.solver).residuals;
            const auto& got = static_cast<Recording<GameConstraintSolver>&>(*ours.solver).residuals;
            ASSERT_EQ(expected.size(), got.size());
            EXPECT_EQ(std::memcmp(expected.data(), got.data(), expected.size() * sizeof(btScalar)), 0);
            const auto& expectedRows =
                static_cast<Recording<btSequentialImpulseConstraintSolver>&>(*backend.solver).jointRows;
            const auto& gotRows = static_cast<Recording<GameConstraintSolver>&>(*ours.solver).jointRows;
            ASSERT_EQ(expectedRows.size(), gotRows.size());
            for (size_t i = 0; i < expectedRows.size(); ++i)
                ASSERT_TRUE(sameBits(expectedRows[i], gotRows[i])) << "joint row " << i;
        }
    }
}

#else

TEST(ConstraintRows, GiveTheBackendsBitsOnRandomRows) {
    GTEST_SKIP() << "the solver keeps the backend's rows here";
}

#endif

// The gyroscopic impulse against the backend's, bit for bit, for bodies of random shape and inertia
// (turns about an axis locked by a zero inertia among them) in random poses (quarter turns, where the
// rotation's quaternion takes its other branches, too), spinning at random, not at all (signed zeros)
// or hardly, over random steps.
TEST(GyroscopicImpulse, GivesTheBackendsBits) {
    std::mt19937 rng(20261225);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    auto spin = [&]() -> float {
        switch (pick(6)) {
        case 0:
            return pick(2) ? 0.0f : -0.0f;
        case 1:
            return uniform(-1e-6f, 1e-6f);
        case 2:
            return uniform(-300, 300);
        default:
            return uniform(-10, 10);
        }
    };
    int mismatches = 0;
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
        btVector3 inertia(uniform(0.01f, 1), uniform(0.01f, 1), uniform(0.01f, 1));
        inertia *= pick(2) ? 1.0f : 3000.0f;
        if (pick(2)) inertia = btVector3(inertia.x(), inertia.x(), pick(2) ? inertia.x() : inertia.z());
        if (pick(8) == 0) inertia[pick(3)] = 0;
        btRigidBody::btRigidBodyConstructionInfo info(uniform(0.1f, 100), nullptr, nullptr, inertia);
        btRigidBody body(info);
        btMatrix3x3 basis;
        if (pick(4) == 0) {
            // A quarter turn about one axis, then maybe a half turn about another.
            const btVector3 axes[] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
            basis.setRotation(btQuaternion(axes[pick(3)], SIMD_HALF_PI * static_cast<float>(pick(4))));
            if (pick(2)) basis = basis * btMatrix3x3(btQuaternion(axes[pick(3)], SIMD_PI));
        } else {
            btQuaternion q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            basis.setRotation(q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized());
        }
        body.setCenterOfMassTransform(btTransform(basis, btVector3(uniform(-50, 50), 0, uniform(-50, 50))));
        body.setAngularVelocity(btVector3(spin(), spin(), spin()));
        const float step = pick(2) ? 0.005f : uniform(1e-4f, 0.1f);
        const btVector3 expected = body.computeGyroscopicImpulseImplicit_Body(step);
        // Both the vector arithmetic and the scalar one that builds without vector registers take.
        for (const bool scalar : {false, true}) {
            const btVector3 got = gyroscopicImpulse(body, step, scalar);
            for (int k = 0; k < 3; ++k)
                if (std::memcmp(&expected[k], &got[k], sizeof(float)) != 0) {
                    ++mismatches;
                    ADD_FAILURE() << "body " << i << (scalar ? ", scalar" : "") << ", axis " << k
                                  << ": backend " << expected[k] << ", ours " << got[k];
                    break;
                }
        }
    }
}

} // namespace
