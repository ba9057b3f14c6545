/*
 * Runs rigid bodies through small scenes written as JSON text and compares where they end up with
 * figures worked out by hand. A test loads its scene first, then fetches references to the
 * components, changes the body through the component or through its object's transform, and
 * advances time with steps(), where one step is 0.02 s. Writes to a transform reach the body
 * later, at the next read or step, so the order of writes, reads and steps is part of what is
 * tested. The last two tests load a fresh scene for each case and fetch their references again
 * after each load.
 */
#include "PhysicsTestSupport.h"

#include <cmath>

using namespace platform;

namespace testing_support {
// Lets scene text name the probe as a component type, as the Zone object in the last test does.
TANKS_REGISTER_COMPONENT(Physics_Probe)
} // namespace testing_support

namespace {

using testing_support::PhysicsFixture;

class RigidbodyTest : public PhysicsFixture {
protected:
    /// A lone body at (0, 10, 0) with a unit box, gravity on or off.
    Rigidbody& loneBody(bool gravity, const char* extra = "") {
        // The extra text is spliced in right after the Use_Gravity value, so it has to begin with
        // a comma, as in `, "Mass": 2`.
        std::string text = R"({"scene": "T", "objects": [{"name": "Body", "position": [0, 10, 0], "components": [
            {"type": "Rigidbody", "Use_Gravity": )" + std::string(gravity ? "true" : "false") + extra + R"(},
            {"type": "BoxCollider"}]}]})";
        // An ASSERT cannot stand here because it returns no value and this method returns a
        // reference; a failed load is recorded and the code goes on to the lookup.
        EXPECT_TRUE(loadSceneText(text));
        return get<Rigidbody>("Body");
    }
};

TEST_F(RigidbodyTest, FallsFreelyForOneSecond) {
    Rigidbody& rb = loneBody(true);
    // Two hundred internal steps add up to 9.81 * 0.005 * 0.005 * 200 * 201 / 2 = 4.930 m, 2.5 cm
    // over the exact fall. Whole steps of 0.02 s would give 5.003 m and miss the tolerance below.
    steps(50);
    EXPECT_NEAR(rb.velocity().y, -9.81f, 1e-3f);
    // Semi-implicit integration in 0.005 s internal steps lands within 3 cm of the exact 4.905 m.
    EXPECT_NEAR(10.0f - object("Body").transform().position().y, 4.905f, 0.03f);
    EXPECT_NEAR(object("Body").transform().position().x, 0.0f, 1e-6f);
}

// A watcher's peek must leave pending changes pending: applying them at another moment changes the run.
TEST_F(RigidbodyTest, APeekReadsTheLastStepAndAppliesNoPendingPoseWrite) {
    Rigidbody& rb = loneBody(false);
    rb.setVelocity({2, 0, 0});
    steps(1);
    Rigidbody::SimulatedState before;
    ASSERT_TRUE(rb.peekSimulated(before));
    EXPECT_NEAR(before.velocity.x, 2.0f, 1e-4f);
    object("Body").transform().setPosition({50, 10, 0});
    Rigidbody::SimulatedState peeked;
    // This peek has to come before rb.position() below, since that read applies the pending write
    // and would move the body to x = 50.
    ASSERT_TRUE(rb.peekSimulated(peeked));
    EXPECT_NEAR(peeked.position.x, before.position.x, 1e-6f);
    EXPECT_NEAR(rb.position().x, 50.0f, 1e-4f); // a read applies it
}

struct DragCase {
    const char* name;
    float drag, angularDrag;
};

class RigidbodyDragTest : public RigidbodyTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(RigidbodyDragTest, ScalesVelocityByOneOverOnePlusDragDtEachStep) {
    const DragCase& c = GetParam();
    Rigidbody& rb = loneBody(false);
    rb.Drag = c.drag;
    rb.Angular_Drag = c.angularDrag;
    // Well above the 5 rad/s spin, so that only the drag slows it.
    rb.Max_Angular_Velocity = 100.0f;
    rb.setVelocity({10, 0, 0});
    rb.setAngularVelocity({0, 5, 0});
    steps(25);
    // With a drag of 1.5 this is 10 / 1.03^25 = 4.776. Dividing in each 0.005 s internal step
    // instead would give 4.737, so the tolerance also pins drag to once per whole step.
    EXPECT_NEAR(rb.velocity().x, 10.0f / std::pow(1.0f + c.drag * 0.02f, 25.0f), 1e-3f);
    EXPECT_NEAR(rb.angularVelocity().y, 5.0f / std::pow(1.0f + c.angularDrag * 0.02f, 25.0f), 1e-3f);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RigidbodyDragTest,
                         ::testing::Values(DragCase{"None", 0, 0}, DragCase{"Linear", 1.5f, 0},
                                           DragCase{"Angular", 0, 3}, DragCase{"Both", 10, 0.05f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigidbodyTest, InfiniteAngularDragLocksASpinningWheel) {
    Rigidbody& rb = loneBody(false);
    rb.setAngularVelocity({6, 0, 0});
    // Shows that the wheel does spin before the lock, or the zeros checked below would prove
    // nothing.
    steps(5);
    EXPECT_GT(std::abs(rb.angularVelocity().x), 5.0f);
    rb.Angular_Drag = kInfinity;
    const Quat before = object("Body").transform().rotation();
    for (int i = 0; i < 20; ++i) {
        // Pushed again before each step, so the lock has to hold against a fresh torque and not
        // just stop the old spin.
        rb.addTorque({50, 0, 0});
        steps(1);
        EXPECT_EQ(rb.angularVelocity().x, 0.0f);
    }
    // The spin is about x, so it would show in the up direction. The angle is in degrees: a single
    // step at 6 rad/s would turn it by about 6.9.
    EXPECT_NEAR(angleBetween(before * vec3::up, object("Body").transform().rotation() * vec3::up), 0.0f, 0.01f);
}

TEST_F(RigidbodyTest, MaxAngularVelocityCapsATorquedWheelInsideTheStep) {
    Rigidbody& rb = loneBody(false);
    rb.Max_Angular_Velocity = 12.0f;
    rb.Angular_Drag = 0.0f;
    Vec3 lastUp = object("Body").transform().up();
    float travelled = 0.0f;
    for (int i = 0; i < 50; ++i) {
        rb.addTorque({0, 0, 500});
        steps(1);
        EXPECT_LE(glm::length(rb.angularVelocity()), 12.0f + 1e-4f);
        const Vec3 up = object("Body").transform().up();
        // Summed step by step because the angle between two directions cannot exceed half a turn.
        // At the cap a step turns 0.24 rad, far below that, so nothing is lost.
        travelled += angleBetween(lastUp, up) * kDegToRad;
        lastUp = up;
    }
    EXPECT_NEAR(glm::length(rb.angularVelocity()), 12.0f, 1e-3f);
    // The turn made inside the steps obeys the cap too.
    EXPECT_LE(travelled, 12.0f * 50 * 0.02f + 1e-3f);
    // Forty of the fifty steps at full speed, 9.6 rad of the possible 12, which leaves room for
    // spinning up.
    EXPECT_GT(travelled, 12.0f * 40 * 0.02f);
}

TEST_F(RigidbodyTest, FrozenAxesHoldUnderAPush) {
    // Four bits are set, 2 + 16 + 32 + 64, one for each axis held; y and z positions stay free.
    Rigidbody& rb = loneBody(true, R"(, "Constraints": 114)"); // position x, y, z rotations
    const Quat start = object("Body").transform().rotation();
    for (int i = 0; i < 30; ++i) {
        // Applied half a metre above the centre, so the push also tries to tip the body and tests
        // the frozen rotations. The point is read afresh each time because the body moves.
        rb.addForceAtPosition({100, 0, 100}, object("Body").transform().position() + Vec3(0, 0.5f, 0));
        steps(1);
    }
    const Vec3 p = object("Body").transform().position();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_GT(p.z, 1.0f);
    // Free fall over 0.6 s is about 1.8 m, so freezing x must not have held y as well.
    EXPECT_LT(p.y, 9.0f);
    EXPECT_NEAR(angleBetween(start * vec3::forward, object("Body").transform().rotation() * vec3::forward), 0.0f, 1e-3f);
    EXPECT_EQ(rb.angularVelocity(), Vec3(0.0f));
}

struct PushCase {
    const char* name;
    ForceMode mode;
    float expected; // velocity after one step of 5 along x on a 2 kg body
};

class RigidbodyPushTest : public RigidbodyTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(RigidbodyPushTest, ForceModesChangeVelocityByTheirRule) {
    Rigidbody& rb = loneBody(false, R"(, "Mass": 2)");
    // The mass of 2 separates the modes that divide by mass from those that ignore it: the four
    // expected speeds are 0.05, 0.1, 2.5 and 5.
    rb.addForce({5, 0, 0}, GetParam().mode);
    steps(1);
    EXPECT_NEAR(rb.velocity().x, GetParam().expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Modes, RigidbodyPushTest,
                         ::testing::Values(PushCase{"Force", ForceMode::Force, 5.0f / 2 * 0.02f},
                                           PushCase{"Acceleration", ForceMode::Acceleration, 5.0f * 0.02f},
                                           PushCase{"Impulse", ForceMode::Impulse, 2.5f},
                                           PushCase{"VelocityChange", ForceMode::VelocityChange, 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigidbodyTest, PoseWriteTeleportsTheBody) {
    Rigidbody& rb = loneBody(false);
    rb.setVelocity({1, 0, 0});
    steps(5);
    object("Body").transform().setPosition({50, 3, -2});
    // Read with no step in between: the write must show at once and exactly.
    EXPECT_EQ(rb.position(), Vec3(50, 3, -2));
    steps(1);
    // One step at the kept 1 m/s adds 0.02 m to the written position.
    EXPECT_NEAR(object("Body").transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-5f); // the velocity is kept
}

TEST_F(RigidbodyTest, NonFiniteValuesAreRefusedWithOneLineNamingTheObject) {
    Rigidbody& rb = loneBody(false);
    // Drops whatever loading logged, so that the counts below cover only the three bad values.
    logs.clear();
    rb.addForce({NAN, 0, 0});
    rb.addTorque({0, kInfinity, 0});
    rb.Mass = kInfinity;
    // Several steps, so that a message repeated in each one would push the counts over.
    steps(3);
    EXPECT_EQ(logs.count(LogLevel::Error, "'Body'"), 3);
    EXPECT_EQ(logs.count(LogLevel::Error, "Mass"), 1);
    EXPECT_EQ(rb.Mass, 1.0f);
    EXPECT_EQ(rb.velocity(), Vec3(0.0f));
    EXPECT_TRUE(isFinite(object("Body").transform().position()));
}

TEST_F(RigidbodyTest, KinematicBodyIsNotPushedButPushesOthers) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Pusher", "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider"}]},
        {"name": "Box", "position": [1.2, 0, 0], "components": [
            {"type": "Rigidbody", "Use_Gravity": false}, {"type": "BoxCollider"}]}]})"));
    // If it took effect, this would carry the pusher 2 m in each step and spoil the exact 1 m
    // checked below.
    get<Rigidbody>("Pusher").addForce({100, 0, 0}, ForceMode::VelocityChange);
    for (int i = 0; i < 20; ++i) {
        object("Pusher").transform().translate({0.05f, 0, 0}, true);
        steps(1);
    }
    EXPECT_NEAR(object("Pusher").transform().position().x, 1.0f, 1e-5f);
    // The pusher's front ends at 1.0 + 0.5 = 1.5, so a box pushed clear has its centre at about
    // 2.0; the limit leaves 10 cm for overlap.
    EXPECT_GT(object("Box").transform().position().x, 1.9f);
}

} // namespace

namespace {

// A box resting on a ground block, asleep; then the case's change.
TEST_F(RigidbodyTest, WhatWakesASleepingBodyAndWhatDoesNot) {
    struct Case {
        const char* name;
        int change; // 0 nudge by a pose write, 1 move by a pose write, 2 ground removed, 3 ground moved away, 4 push
        bool wakes;
    };
    const Case cases[] = {
        {"a pose write of a tenth of a millimetre", 0, false},
        {"a pose write of five centimetres", 1, true},
        {"its ground removed", 2, true},
        {"its ground moved away", 3, true},
        {"a push", 4, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [4, 1, 4]}]},
            {"name": "Box", "position": [0, 0.5, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})"));
        Rigidbody& rb = get<Rigidbody>("Box");
        // Three seconds to settle and fall asleep; the assertion after it stops a case from
        // passing on a box that never slept.
        steps(150);
        ASSERT_TRUE(rb.isSleeping()) << c.name;
        Transform& box = object("Box").transform();
        switch (c.change) {
        case 0: box.setPosition(box.position() + Vec3(0.0001f, 0, 0)); break;
        case 1: box.setPosition(box.position() + Vec3(0.05f, 0, 0)); break;
        case 2: scene().remove(object("Ground")); break;
        // The ground is 4 m wide, so it now spans x from 8 to 12 and leaves nothing under the box.
        case 3: object("Ground").transform().setPosition({10, -0.5f, 0}); break;
        default: rb.addForce({0, 0, 50}, ForceMode::Impulse); break;
        }
        // Taken after the change and before any step, as the height the fall is measured from.
        const float y = box.position().y;
        steps(2);
        EXPECT_EQ(!rb.isSleeping(), c.wakes) << c.name;
        // Being awake does not prove that the support is gone, so these two cases must also drop;
        // 0.44 s of fall is nearly a metre.
        if (c.change == 2 || c.change == 3) {
            steps(20);
            EXPECT_LT(box.position().y, y - 0.1f) << c.name << ": it falls";
        }
    }
}

// The broadphase keeps a moving body's box stretched ahead of it, by half its size (a metre here). What lies in that
// stretch but out of the body's reach meets nothing of it: no trigger call, no ray or overlap hit, and
// a collider put there once the body sleeps does not wake it; one put within reach does.
TEST_F(RigidbodyTest, WhatLiesInTheStretchAheadOfAMovingBodyMeetsItOnlyWithinReach) {
    struct Case {
        const char* name;
        float gap; // from the box's front face to the block put there
        bool wakes;
    };
    const Case cases[] = {{"a block 40 cm ahead", 0.4f, false}, {"a block 5 mm ahead", 0.005f, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
            {"name": "Box", "position": [0, 10, 0], "components": [
                {"type": "Rigidbody", "Use_Gravity": false}, {"type": "BoxCollider", "Size": [2, 1, 1]}]},
            {"name": "Zone", "position": [2, 10, 0], "components": [
                {"type": "BoxCollider", "Is_Trigger": true}, {"type": "Physics_Probe"}]},
            {"name": "Block", "position": [0, -20, 0], "components": [{"type": "BoxCollider"}]}]})"));
        Rigidbody& rb = get<Rigidbody>("Box");
        rb.setVelocity({2, 0, 0});
        steps(2);
        // The box is 2 m long, so its front face is 1 m ahead of its centre: two steps at 2 m/s
        // give 0.08 + 1 = 1.08.
        const float front = object("Box").transform().position().x + 1.0f;
        ASSERT_NEAR(front, 1.08f, 0.01f) << c.name;
        EXPECT_TRUE(get<testing_support::Physics_Probe>("Zone").calls.empty()) << c.name << ": the zone starts 42 cm ahead";
        // Points 20 cm ahead lie inside the stretch but short of the zone, which starts at 1.5, so
        // a hit could only come from the stretched box.
        EXPECT_FALSE(world().raycast({front + 0.2f, 12, 0}, {0, -1, 0}, 4, -1)) << c.name;
        EXPECT_TRUE(world().overlapSphere({front + 0.2f, 10, 0}, 0.05f, -1).empty()) << c.name;
        // Without gravity or drag set to stop it the box would glide on, so it is put to sleep by
        // hand while moving.
        rb.sleep();
        steps(1);
        ASSERT_TRUE(rb.isSleeping()) << c.name;
        // The block is a unit box, so adding half its size puts its near face exactly the gap
        // ahead of the front. It waited 30 m below until now, so its arrival is the only change
        // the sleeping body meets.
        object("Block").transform().setPosition({front + c.gap + 0.5f, 10, 0});
        steps(2);
        EXPECT_EQ(!rb.isSleeping(), c.wakes) << c.name;
    }
}

} // namespace
