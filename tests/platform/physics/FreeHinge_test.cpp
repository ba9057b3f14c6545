// The trimmed hinge's rows against the backend hinge's, bit for bit: random poses, velocities, masses
// (fixed bodies among them) and frames, the joint's own error reduction or the step's, and the
// degenerate poses where the backend picks its fallback axes. Hinges given a limit or a motor, or
// set up the other ways, must still give the backend's rows.

#include "platform/physics/JointRowsSupport.h"
#include "platform/physics/FreeHinge.h"

#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

using platform::physics_detail::FreeHinge;

namespace {

using testing_support::Random;

struct Case {
    const char* name;
    bool fixedA = false, fixedB = false;
    bool ownErp = false;       // the joint's error reduction instead of the step's
    bool pivotsOnAxis = false; // no direction from the axis to the pivots: the fallback across it
    bool opposedAxes = false;  // frames' axes opposite: the fallback axis
    bool limit = false, motor = false, angularOnly = false, noFrameOffset = false;
};

const Case kCases[] = {
    {"two moving bodies"},
    {"joint's own error reduction", false, false, true},
    {"body A fixed", true},
    {"body B fixed", false, true, true},
    {"both fixed", true, true},
    {"pivots on the axis", false, false, false, true},
    {"opposite axes, equal masses", false, false, false, false, true},
    {"opposite axes, pivots on the axis, B fixed", false, true, true, true, true},
    {"limited", false, false, false, false, false, true},
    {"limited, A fixed", true, false, true, false, false, true},
    {"motor", false, false, false, false, false, false, true},
    {"angular only", false, false, false, false, false, false, false, true},
    {"without the frame offset", false, false, true, false, false, false, false, false, true},
};


struct Bodies {
    btSphereShape shape{0.5f};
    std::unique_ptr<btRigidBody> a, b;
    Bodies(Random& r, const Case& c) {
        a = make(r, c.fixedA);
        b = make(r, c.fixedB);
    }
    std::unique_ptr<btRigidBody> make(Random& r, bool fixed) { return testing_support::randomBody(r, shape, fixed, 1, 3000); }
};

using Rows = testing_support::JointRows<6>;

template <typename Hinge> void setUp(Hinge& h, const Case& c, float ownErp, Random& r) {
    if (c.ownErp) h.setParam(BT_CONSTRAINT_ERP, ownErp, -1);
    if (c.limit) h.setLimit(r.uniform(-2, 0), r.uniform(0, 2));
    if (c.motor) h.enableAngularMotor(true, r.uniform(-5, 5), r.uniform(0.1f, 10));
    if (c.angularOnly) h.setAngularOnly(true);
    if (c.noFrameOffset) h.setUseFrameOffset(false);
}

std::string floats(const btSolverConstraint& r) {
    std::string s;
    const btVector3* v[] = {&r.m_contactNormal1, &r.m_relpos1CrossNormal, &r.m_contactNormal2,
                            &r.m_relpos2CrossNormal};
    for (const btVector3* x : v)
        s +=
            "(" + std::to_string(x->x()) + " " + std::to_string(x->y()) + " " + std::to_string(x->z()) + ") ";
    return s + "error " + std::to_string(r.m_rhs) + " cfm " + std::to_string(r.m_cfm) + " limits " +
           std::to_string(r.m_lowerLimit) + " " + std::to_string(r.m_upperLimit);
}

TEST(FreeHinge, GivesTheBackendHingesRowsToTheBit) {
    Random r(20261225);
    // Both the vector rows and the scalar ones that builds without vector registers take.
    for (const bool scalar : {false, true})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? ", scalar rows" : ""));
            int mismatches = 0;
            for (int i = 0; i < 3000 && mismatches < 3; ++i) {
                Bodies bodies(r, c);
                btTransform frameA = r.pose(2), frameB = r.pose(2);
                if (c.pivotsOnAxis) {
                    // Each pivot at its body's centre, or on the axis through it.
                    frameA.setOrigin(frameA.getBasis().getColumn(2) * (r.pick(2) ? r.scaled(2) : 0));
                    frameB.setOrigin(frameB.getBasis().getColumn(2) * (r.pick(2) ? r.scaled(2) : 0));
                }
                if (c.opposedAxes) {
                    // Frame B's z axis in the world opposite frame A's.
                    const btTransform worldA = bodies.a->getCenterOfMassTransform() * frameA;
                    const btMatrix3x3 flip(1, 0, 0, 0, -1, 0, 0, 0, -1);
                    frameB.setBasis(bodies.b->getCenterOfMassTransform().getBasis().inverse() *
                                    worldA.getBasis() * flip);
                }
                const float ownErp = r.uniform(0, 1);
                btHingeConstraint backend(*bodies.a, *bodies.b, frameA, frameB);
                FreeHinge ours(*bodies.a, *bodies.b, frameA, frameB);
                ours.setScalarRows(scalar);
                Random setUpA(i), setUpB(i);
                setUp(backend, c, ownErp, setUpA);
                setUp(ours, c, ownErp, setUpB);

                btTypedConstraint::btConstraintInfo1 expected1, got1;
                backend.getInfo1(&expected1);
                ours.getInfo1(&got1);
                ASSERT_EQ(expected1.m_numConstraintRows, got1.m_numConstraintRows) << "hinge " << i;
                ASSERT_EQ(expected1.nub, got1.nub) << "hinge " << i;

                const float fps = r.pick(2) ? 60.0f : r.uniform(10, 1000);
                const float erp = r.uniform(0, 1), cfm = r.pick(2) ? 0.0f : r.uniform(0, 0.1f);
                Rows expected(fps, erp, cfm), got(fps, erp, cfm);
                backend.getInfo2(&expected.info);
                ours.getInfo2(&got.info);
                if (std::memcmp(expected.rows, got.rows, sizeof expected.rows) != 0) {
                    ++mismatches;
                    for (int row = 0; row < 6; ++row)
                        if (std::memcmp(&expected.rows[row], &got.rows[row], sizeof(btSolverConstraint)) != 0)
                            ADD_FAILURE()
                                << "hinge " << i << ", row " << row << ":\n  backend "
                                << floats(expected.rows[row]) << "\n  ours    " << floats(got.rows[row]);
                }
            }
        }
}

} // namespace
