// The trimmed six-axis hinge against the backend's own joint, bit for bit: its rows and every figure
// of the state it leaves behind, for random poses, velocities, masses (fixed bodies among them),
// frames, limits, springs and step settings. Poses come at random, close to the hinge's own (so that
// limits and the backend's threshold for turning a body against a fixed one are crossed both ways),
// and at exact quarter turns (the poles of the Euler angles). Joints set up in ways the game does not
// use, or switched between set-ups, must still give the backend's rows.

#include "platform/physics/JointRowsSupport.h"
#include "platform/physics/SpringHinge.h"

#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>

using platform::physics_detail::SpringHinge;

namespace {

using testing_support::Random;

enum class Pose { Random, NearHinge, QuarterTurns };
enum class Other {
    None,
    Motor,
    LinearMotor,
    LinearSpring,
    LinearLimit,
    FreeTurnY,
    TurnSpringZ,
    AxisErp,
    RotationOrder
};

struct Case {
    const char* name;
    bool world = false;  // the single-body form: A is the backend's fixed body
    bool fixedA = false; // body A without mass (held to a fixed body some other way)
    bool fixedB = false;
    Pose pose = Pose::Random;
    Other other = Other::None; // a set-up the game does not use, switched on now and then
};

const Case kCases[] = {
    {"two moving bodies"},
    {"two moving bodies near the hinge pose", false, false, false, Pose::NearHinge},
    {"held to the world", true},
    {"held to the world near the hinge pose", true, false, false, Pose::NearHinge},
    {"body A fixed near the hinge pose", false, true, false, Pose::NearHinge},
    {"body B fixed near the hinge pose", false, false, true, Pose::NearHinge},
    {"both fixed", false, true, true},
    {"quarter turns", false, false, false, Pose::QuarterTurns},
    {"quarter turns, held to the world", true, false, false, Pose::QuarterTurns},
    {"with a motor now and then", false, false, false, Pose::NearHinge, Other::Motor},
    {"with a linear motor now and then", false, false, false, Pose::NearHinge, Other::LinearMotor},
    {"with a linear spring now and then", false, false, false, Pose::Random, Other::LinearSpring},
    {"with a linear limit now and then", false, false, false, Pose::NearHinge, Other::LinearLimit},
    {"with the turn about y free now and then", true, false, false, Pose::NearHinge, Other::FreeTurnY},
    {"with a spring on the turn about z now and then", false, false, false, Pose::NearHinge,
     Other::TurnSpringZ},
    {"with an axis' own error reduction now and then", false, false, false, Pose::NearHinge, Other::AxisErp},
    {"in another rotation order now and then", false, false, false, Pose::Random, Other::RotationOrder},
};


struct Bodies {
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btRigidBody> a, b;
    Bodies(Random& r, const Case& c) {
        shape.setLocalScaling(btVector3(r.uniform(0.2f, 3), r.uniform(0.2f, 3), r.uniform(0.2f, 3)));
        a = make(r, c.fixedA);
        b = make(r, c.fixedB);
    }
    std::unique_ptr<btRigidBody> make(Random& r, bool fixed) { return testing_support::randomBody(r, shape, fixed, 10, 5000); }
    /// Moves body B so that its frame sits at frame A's turned by `turn`, shifted by `shift`.
    void placeB(const btTransform& frameAInWorld, const btTransform& frameB, const btMatrix3x3& turn,
                const btVector3& shift) {
        const btTransform target(frameAInWorld.getBasis() * turn, frameAInWorld.getOrigin() + shift);
        b->setCenterOfMassTransform(target * frameB.inverse());
    }
};

using Rows = testing_support::JointRows<9>;

struct LastMember : btGeneric6DofSpring2Constraint {
    static constexpr int btGeneric6DofSpring2Constraint::*kFlags = &LastMember::m_flags;
};

/// A joint made in zeroed memory, so that two of them compare byte for byte, padding included.
template <typename Joint> class Made {
public:
    template <typename... Args> explicit Made(Args&&... args) {
        std::memset(storage_, 0, sizeof storage_);
        joint_ = new (storage_) Joint(std::forward<Args>(args)...);
    }
    ~Made() { joint_->~Joint(); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    Joint& operator*() { return *joint_; }
    Joint* operator->() { return joint_; }
    /// The backend joint's own bytes after its table of virtual functions, up to its last member (a
    /// derived class may keep its own in the padding after it).
    const unsigned char* state() const { return storage_ + sizeof(void*); }
    size_t stateSize() const {
        const auto* end = reinterpret_cast<const unsigned char*>(&(joint_->*LastMember::kFlags) + 1);
        return static_cast<size_t>(end - state());
    }

private:
    alignas(16) unsigned char storage_[sizeof(Joint)];
    Joint* joint_;
};

/// The game's set-up (the moves and the turns about y and z locked), with the turn about x free,
/// locked or limited, with or without a spring, in random figures.
struct Settings {
    float lo, hi;
    btVector3 linear{0, 0, 0};
    bool spring;
    float stiffness, damping, rest, bounce;
    bool stiffnessLimited, dampingLimited;
    bool other; // the case's other set-up on

    explicit Settings(Random& r, const Case& c) {
        switch (r.pick(5)) {
        case 0: // free
            lo = 1, hi = -1;
            break;
        case 1: // locked
            lo = hi = r.uniform(-3, 3);
            break;
        case 2: // limited near where it stands
            lo = r.uniform(-0.5f, 0), hi = r.uniform(0, 0.5f);
            break;
        case 3: // limited round the back, where angles wrap
            lo = r.uniform(2.5f, 3.1f), hi = r.uniform(3.1f, 3.14f);
            if (r.pick(2)) {
                const float was = lo;
                lo = -hi, hi = -was;
            }
            break;
        default:
            lo = r.uniform(-3, 0), hi = r.uniform(0, 3);
        }
        if (r.chance(20)) linear = btVector3(r.scaled(1), r.scaled(1), r.scaled(1));
        spring = r.chance(70);
        stiffness = r.chance(10) ? 0 : r.uniform(0, 1) * (r.pick(2) ? 100 : 1e6f);
        damping = r.chance(10) ? 0 : r.uniform(0, 1) * (r.pick(2) ? 10 : 1e5f);
        rest = r.uniform(-1, 1);
        bounce = r.chance(50) ? 0 : r.uniform(0, 1);
        stiffnessLimited = r.chance(80);
        dampingLimited = r.chance(80);
        other = c.other != Other::None && r.chance(40);
    }

    void apply(btGeneric6DofSpring2Constraint& j, const Case& c) const {
        j.setLinearLowerLimit(linear);
        j.setLinearUpperLimit(linear);
        j.setAngularLowerLimit(btVector3(lo, 0, 0));
        j.setAngularUpperLimit(btVector3(hi, 0, 0));
        j.enableSpring(3, spring);
        j.setStiffness(3, stiffness, stiffnessLimited);
        j.setDamping(3, damping, dampingLimited);
        j.setEquilibriumPoint(3, rest);
        j.setBounce(3, bounce);
        // Every other set-up switched off again, then the case's one on where drawn.
        j.enableMotor(3, false);
        j.enableMotor(2, false);
        j.enableSpring(0, false);
        j.enableSpring(5, false);
        j.setRotationOrder(RO_XYZ);
        switch (c.other) {
        case Other::None:
            break;
        case Other::Motor:
            if (other) {
                j.enableMotor(3, true);
                j.setTargetVelocity(3, rest * 5);
                j.setMaxMotorForce(3, stiffness * 0.01f);
            }
            break;
        case Other::LinearMotor:
            if (other) {
                j.enableMotor(2, true);
                j.setTargetVelocity(2, rest);
                j.setMaxMotorForce(2, stiffness * 0.01f);
            }
            break;
        case Other::LinearSpring:
            if (other) {
                j.enableSpring(0, true);
                j.setStiffness(0, stiffness);
                j.setDamping(0, damping);
            }
            break;
        case Other::LinearLimit:
            if (other) j.setLimit(1, -0.1f, 0.1f);
            break;
        case Other::FreeTurnY:
            if (other) {
                j.setAngularLowerLimit(btVector3(lo, 1, 0));
                j.setAngularUpperLimit(btVector3(hi, -1, 0));
            }
            break;
        case Other::TurnSpringZ:
            if (other) {
                j.enableSpring(5, true);
                j.setStiffness(5, stiffness);
                j.setDamping(5, damping);
            }
            break;
        case Other::AxisErp:
            // Once set, the axis keeps its own figure: the flag stays.
            if (other) j.setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, 3);
            break;
        case Other::RotationOrder:
            if (other) j.setRotationOrder(RO_ZYX);
            break;
        }
    }
};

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

/// Whether two rows hold the same bits, taking NaN for NaN: at the poles of the Euler angles the
/// backend's turn axes are not defined (0 / 0), and which NaN a sum of two of them gives is the
/// instruction's choice of operand, not the figures'.
bool sameRow(const btSolverConstraint& a, const btSolverConstraint& b) {
    static_assert(sizeof(btSolverConstraint) % sizeof(float) == 0);
    for (size_t i = 0; i < sizeof(btSolverConstraint) / sizeof(float); ++i) {
        float x, y;
        std::memcpy(&x, reinterpret_cast<const char*>(&a) + i * sizeof(float), sizeof x);
        std::memcpy(&y, reinterpret_cast<const char*>(&b) + i * sizeof(float), sizeof y);
        if (std::memcmp(&x, &y, sizeof x) != 0 && !(std::isnan(x) && std::isnan(y))) return false;
    }
    return true;
}

/// The first byte at which the two joints' states differ, or -1.
long firstDifference(const unsigned char* a, const unsigned char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

TEST(SpringHinge, GivesTheBackendJointsRowsAndStateToTheBit) {
    Random r(20261225);
    // Both the vector arithmetic and the scalar one that builds without vector registers take.
    for (const bool scalar : {false, true})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? ", scalar arithmetic" : ""));
            int mismatches = 0;
            for (int i = 0; i < 3000 && mismatches < 3; ++i) {
                Bodies bodies(r, c);
                btTransform frameA = r.pose(2), frameB = r.pose(2);
                if (c.pose == Pose::QuarterTurns) {
                    frameA.setBasis(r.quarterTurns());
                    frameB.setBasis(r.quarterTurns());
                    bodies.a->setCenterOfMassTransform(btTransform(r.quarterTurns(), r.vector(20)));
                    bodies.b->setCenterOfMassTransform(btTransform(r.quarterTurns(), r.vector(20)));
                }
                using Backend = btGeneric6DofSpring2Constraint;
                std::unique_ptr<Made<Backend>> backend;
                std::unique_ptr<Made<SpringHinge>> ours;
                if (c.world) {
                    backend = std::make_unique<Made<Backend>>(*bodies.b, frameB);
                    ours = std::make_unique<Made<SpringHinge>>(*bodies.b, frameB);
                    // As the game does: frame A where the world frame of the first pose was.
                    const btTransform worldFrame = r.pose(20);
                    (*backend)->setFrames(worldFrame, frameB);
                    (*ours)->setFrames(worldFrame, frameB);
                } else {
                    backend = std::make_unique<Made<Backend>>(*bodies.a, *bodies.b, frameA, frameB);
                    ours = std::make_unique<Made<SpringHinge>>(*bodies.a, *bodies.b, frameA, frameB);
                }
                (*ours)->setScalarRows(scalar);

                // Two steps, the set-up drawn afresh (and maybe switched to another kind) in between.
                for (int step = 0; step < 2; ++step) {
                    const Settings settings(r, c);
                    settings.apply(**backend, c);
                    settings.apply(**ours, c);
                    if (c.pose == Pose::NearHinge) {
                        // Turned about the hinge's axis as the limits may reach, across it by about the
                        // backend's threshold, and its pivots a little apart.
                        const btTransform frameAInWorld =
                            (*backend)->getRigidBodyA().getCenterOfMassTransform() *
                            (*backend)->getFrameOffsetA();
                        btMatrix3x3 turn;
                        turn.setEulerZYX(r.pick(2) ? r.uniform(-0.6f, 0.6f) : r.uniform(-3.14f, 3.14f),
                                         r.uniform(-2e-3f, 2e-3f), r.uniform(-2e-3f, 2e-3f));
                        bodies.placeB(frameAInWorld, (*backend)->getFrameOffsetB(), turn, r.vector(0.01f));
                    }

                    btTypedConstraint::btConstraintInfo1 expected1, got1;
                    (*backend)->getInfo1(&expected1);
                    (*ours)->getInfo1(&got1);
                    ASSERT_EQ(expected1.m_numConstraintRows, got1.m_numConstraintRows) << "joint " << i;
                    ASSERT_LE(got1.m_numConstraintRows, Rows::kRows);
                    ASSERT_EQ(expected1.nub, got1.nub) << "joint " << i;
                    const long stateAfter1 =
                        firstDifference(backend->state(), ours->state(), backend->stateSize());
                    EXPECT_EQ(stateAfter1, -1)
                        << "joint " << i << ", step " << step << ": state after the first call";

                    const float fps = r.pick(2) ? 200.0f : r.uniform(10, 1000);
                    const float erp = r.uniform(0, 1), cfm = r.pick(2) ? 0.0f : r.uniform(0, 0.1f);
                    Rows expected(fps, erp, cfm), got(fps, erp, cfm);
                    (*backend)->getInfo2(&expected.info);
                    (*ours)->getInfo2(&got.info);
                    const long stateAfter2 =
                        firstDifference(backend->state(), ours->state(), backend->stateSize());
                    EXPECT_EQ(stateAfter2, -1)
                        << "joint " << i << ", step " << step << ": state after the second call";
                    bool same = stateAfter1 == -1 && stateAfter2 == -1;
                    for (int row = 0; row < Rows::kRows; ++row)
                        if (!sameRow(expected.rows[row], got.rows[row])) {
                            same = false;
                            ADD_FAILURE()
                                << "joint " << i << ", step " << step << ", row " << row << ":\n  backend "
                                << floats(expected.rows[row]) << "\n  ours    " << floats(got.rows[row]);
                        }
                    if (!same) ++mismatches;
                }
            }
        }
}

} // namespace
