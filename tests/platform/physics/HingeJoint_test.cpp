#include "PhysicsTestSupport.h"

using namespace platform;

namespace {

using testing_support::Physics_Probe;
using testing_support::PhysicsFixture;

class HingeJointTest : public PhysicsFixture {};

TEST_F(HingeJointTest, SpringSettlesAtItsTargetAngle) {
    ASSERT_TRUE(
        loadSceneText(R"({"scene": "T", "objects": [{"name": "Arm", "position": [0, 2, 0], "components": [
        {"type": "Rigidbody", "Use_Gravity": false, "Mass": 5},
        {"type": "BoxCollider", "Size": [0.2, 0.2, 1], "Center": [0, 0, 0.5]},
        {"type": "HingeJoint", "Axis": [1, 0, 0], "Use_Spring": true, "Spring": 200, "Damper": 20,
         "Target_Position": 30}]}]})"));
    steps(200);
    EXPECT_NEAR(get<HingeJoint>("Arm").angle(), 30.0f, 0.5f);
    // A positive angle is a right-handed turn about the axis: the arm's tip swings from +Z towards -Y.
    const Vec3 tipDir = object("Arm").transform().forward();
    EXPECT_NEAR(angleBetween(tipDir, angleAxis(30.0f, vec3::right) * vec3::forward), 0.0f, 0.6f);
    // The anchor stays where it was.
    EXPECT_NEAR(glm::length(object("Arm").transform().position() - Vec3(0, 2, 0)), 0.0f, 0.01f);
}

struct LimitCase {
    const char* name;
    const char* connected; // the Connected_Body field, empty: held to the world
    const char* spring;    // spring fields, empty: none
};

class HingeLimitTest : public HingeJointTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    // A door limited to -20..40 degrees, pushed for 100 steps towards its upper limit by a torque, or
    // by its spring where the case has one.
    void pushDoorToItsLimit(const LimitCase& c) {
        ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [
        {"name": "Frame", "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Door", "components": [
        {"type": "Rigidbody", "Use_Gravity": false},
        {"type": "BoxCollider", "Size": [0.1, 2, 1], "Center": [0, 0, 0.5]},
        {"type": "HingeJoint", "Axis": [0, 1, 0], "Use_Limits": true, "Min_Angle": -20, "Max_Angle": 40)") +
                                  c.connected + c.spring + "}]}]}"));
        for (int i = 0; i < 100; ++i) {
            if (!*c.spring) get<Rigidbody>("Door").addTorque({0, 20, 0});
            steps(1);
        }
    }
};

// Pushed hard towards its upper limit, by a torque or by a spring whose target lies beyond it, the door
// stops at the limit, whatever holds it.
TEST_P(HingeLimitTest, LimitsHoldTheAngle) {
    const LimitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(pushDoorToItsLimit(c));
    EXPECT_NEAR(get<HingeJoint>("Door").angle(), 40.0f, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HingeLimitTest,
    ::testing::Values(LimitCase{"HeldToTheWorld", "", ""},
                      LimitCase{"OnABody", R"(, "Connected_Body": "Frame")", ""},
                      LimitCase{"OnABodyAgainstItsSpring", R"(, "Connected_Body": "Frame")",
                                R"(, "Use_Spring": true, "Spring": 50, "Damper": 5, "Target_Position": 90)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pushed past its upper limit's angle and then let go of the limit, the door turns on past it, with or
// without a spring pulling the same way: the limit's row goes with the limit.
TEST_P(HingeLimitTest, ALimitSwitchedOffPastItLetsTheDoorTurnOn) {
    const LimitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(pushDoorToItsLimit(c));
    HingeJoint& h = get<HingeJoint>("Door");
    ASSERT_NEAR(h.angle(), 40.0f, 1.5f);
    h.Use_Limits = false;
    for (int i = 0; i < 10; ++i) {
        if (!*c.spring) get<Rigidbody>("Door").addTorque({0, 20, 0});
        steps(1);
    }
    EXPECT_GT(h.angle(), 55.0f);
    // And back on, the limit stops it again on its way back.
    h.Use_Limits = true;
    h.Use_Spring = false;
    for (int i = 0; i < 100; ++i) {
        get<Rigidbody>("Door").addTorque({0, -20, 0});
        steps(1);
    }
    EXPECT_NEAR(h.angle(), -20.0f, 1.5f);
}

// An arm held level against its weight by a spring: the hinge carries the arm's weight, and
// about the anchor its torque is the spring's, which balances the weight's lever.
TEST_F(HingeJointTest, FeedbackOfASpringArmCarriesItsWeight) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Base", "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Arm", "components": [
        {"type": "Rigidbody", "Mass": 5},
        {"type": "BoxCollider", "Size": [0.2, 0.2, 0.2], "Center": [0, 0, 0.5]},
        {"type": "HingeJoint", "Connected_Body": "Base", "Axis": [1, 0, 0], "Use_Spring": true, "Spring": 2000,
         "Damper": 100, "Target_Position": 0}]}]})"));
    HingeJoint& h = get<HingeJoint>("Arm");
    h.currentForce(); // ask for the feedback from now on
    steps(100);
    const float weight = 5.0f * 9.81f;
    const Vec3 f = h.currentForce();
    EXPECT_NEAR(glm::length(f - Vec3(0, weight, 0)), 0.0f, 0.02f * weight);
    const Vec3 r = -get<Rigidbody>("Arm").worldCenterOfMass(); // from the arm's centre to the anchor at 0
    const Vec3 aboutAnchor = h.currentTorque() - glm::cross(r, f);
    EXPECT_NEAR(aboutAnchor.x, -0.5f * weight, 0.02f * weight);
    EXPECT_GT(h.angle(), 0.0f); // the weight tips the arm down, a turn the positive way
}

// A spring far too stiff for the step on a light arm, with a damper far too strong, must still bring
// the arm to its target and hold it there, not swing up.
TEST_F(HingeJointTest, StiffSpringOnALightArmSettlesAtItsTarget) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Base", "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Arm", "components": [
        {"type": "Rigidbody", "Use_Gravity": false, "Angular_Drag": 0, "Max_Angular_Velocity": 1000, "Mass": 5},
        {"type": "BoxCollider", "Size": [0.2, 0.2, 0.2], "Center": [0, 0, 0.5]},
        {"type": "HingeJoint", "Connected_Body": "Base", "Axis": [1, 0, 0], "Use_Spring": true, "Spring": 1e7,
         "Damper": 1e5, "Target_Position": 20}]}]})"));
    HingeJoint& h = get<HingeJoint>("Arm");
    float widest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        steps(1);
        widest = std::max(widest, std::abs(h.angle()));
    }
    EXPECT_LT(widest, 25.0f);
    EXPECT_NEAR(h.angle(), 20.0f, 0.1f);
    EXPECT_NEAR(h.velocity(), 0.0f, 0.1f);
}

// A hinge without spring and limits is built as a cheaper kind of joint: it must measure the angle
// and speed the same way, and a spring switched on later must count from the same zero.
class HingeKindTest : public HingeJointTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HingeKindTest, AngleAndSpeedFollowTheTurnWhateverTheKind) {
    const bool spring = GetParam();
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [
        {"name": "Base", "position": [0, 2, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Wheel", "position": [0, 2, 0], "rotation": [0, 40, 0], "components": [
        {"type": "Rigidbody", "Use_Gravity": false, "Mass": 5, "Angular_Drag": 0},
        {"type": "BoxCollider", "Size": [0.2, 0.2, 1], "Center": [0, 0, 0.5]},
        {"type": "HingeJoint", "Connected_Body": "Base", "Axis": [1, 0, 0], "Use_Spring": )") +
                              (spring ? "true" : "false") + R"(}]}]})"));
    for (int i = 0; i < 10; ++i) {
        get<Rigidbody>("Wheel").addTorque(object("Wheel").transform().right() * 8.0f);
        steps(1);
    }
    const Transform& t = object("Wheel").transform();
    // The turn about the wheel's own x axis, measured from the poses.
    const Vec3 from = angleAxis(40.0f, vec3::up) * vec3::forward;
    const float turned = signedAngle(from, t.forward(), t.right());
    ASSERT_GT(turned, 5.0f);
    EXPECT_NEAR(get<HingeJoint>("Wheel").angle(), turned, 0.2f);
    const float speed = glm::dot(get<Rigidbody>("Wheel").angularVelocity(), t.right()) * kRadToDeg;
    EXPECT_NEAR(get<HingeJoint>("Wheel").velocity(), speed, 0.5f);

    // A spring switched on now pulls towards its target from the pose the joint was made in.
    HingeJoint& h = get<HingeJoint>("Wheel");
    h.Use_Spring = true;
    h.setSpring(50, 10, -20);
    steps(300);
    EXPECT_NEAR(h.angle(), -20.0f, 0.5f);
    EXPECT_NEAR(signedAngle(from, t.forward(), t.right()), -20.0f, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HingeKindTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Spring" : "Plain"; });

struct BreakCase {
    const char* name;
    float breakForce;
    bool breaks;
    const char* joint = ""; // more joint fields; none: held to the world
};

constexpr const char* kSpringToFrame =
    R"(, "Connected_Body": "Frame", "Use_Spring": true, "Spring": 500, "Damper": 50)";

class HingeBreakTest : public HingeJointTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(HingeBreakTest, BreaksAboveItsForceAndTellsItsObjectOnce) {
    // 10 kg hanging from the world, or from a body on a hinge with a spring, pulls about 98 N on it.
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Frame", "position": [0, 6, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Weight", "position": [0, 5, 0], "components": [
        {"type": "Rigidbody", "Mass": 10}, {"type": "SphereCollider", "Radius": 0.2},
        {"type": "HingeJoint", "Anchor": [0, 1, 0], "Break_Force": )" +
                              std::to_string(GetParam().breakForce) + GetParam().joint + R"(},
        {"type": "Physics_Probe"}]}]})"));
    steps(50);
    auto& probe = get<Physics_Probe>("Weight");
    const bool broke = object("Weight").transform().position().y < 4.0f;
    EXPECT_EQ(broke, GetParam().breaks);
    EXPECT_EQ(probe.breaks, GetParam().breaks ? 1 : 0);
    EXPECT_EQ(object("Weight").getComponent<HingeJoint>() == nullptr, GetParam().breaks);
    EXPECT_EQ(world().jointCount(), GetParam().breaks ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HingeBreakTest,
                         ::testing::Values(BreakCase{"Weak", 50, true}, BreakCase{"Strong", 200, false},
                                           BreakCase{"WeakOnASpringToABody", 50, true, kSpringToFrame},
                                           BreakCase{"StrongOnASpringToABody", 200, false, kSpringToFrame}),
                         [](const auto& info) { return std::string(info.param.name); });

// The joint remakes itself when its connected body changes: it then holds on to the new body, and to
// the world once that body goes.
TEST_F(HingeJointTest, FollowsItsConnectedBodyWhenItChangesOrGoes) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "A", "position": [0, 6, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "B", "position": [3, 6, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
        {"name": "Weight", "position": [0, 5, 0], "components": [
            {"type": "Rigidbody", "Mass": 10}, {"type": "SphereCollider", "Radius": 0.2},
            {"type": "HingeJoint", "Anchor": [0, 1, 0], "Connected_Body": "A"}]}]})"));
    steps(10);
    auto& weight = object("Weight").transform();
    EXPECT_NEAR(weight.position().y, 5.0f, 0.05f);
    get<HingeJoint>("Weight").Connected_Body = &get<Rigidbody>("B");
    steps(1);
    object("B").transform().setPosition({3, 8, 0});
    steps(20);
    EXPECT_NEAR(weight.position().y, 7.0f, 0.1f); // lifted with B, not held by A
    scene().removeImmediate(object("B"));
    steps(20);
    EXPECT_NEAR(weight.position().y, 7.0f, 0.1f); // held where it was
    EXPECT_EQ(world().jointCount(), 1);
}

TEST_F(HingeJointTest, WheelUnderAMovingHullIsSimulatedOnItsOwnAndStaysInTheTree) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Hull", "position": [0, 5, 0], "components": [
            {"type": "Rigidbody", "Mass": 2000, "Use_Gravity": false}, {"type": "BoxCollider", "Size": [2, 1, 4]}],
         "children": [{"name": "Wheel", "position": [1.5, -0.5, 1], "layer": 9, "components": [
            {"type": "Rigidbody", "Mass": 30, "Use_Gravity": false, "Angular_Drag": 0, "Max_Angular_Velocity": 50},
            {"type": "SphereCollider", "Radius": 0.4},
            {"type": "HingeJoint", "Axis": [1, 0, 0], "Connected_Body": "Hull"}]}]}]})"));
    auto& hull = get<Rigidbody>("Hull");
    auto& wheel = get<Rigidbody>("Hull/Wheel");
    hull.setVelocity({0, 0, 3});
    for (int i = 0; i < 50; ++i) {
        wheel.addRelativeTorque({300, 0, 0});
        steps(1);
    }
    GameObject& w = object("Hull/Wheel");
    EXPECT_EQ(w.parent(), &object("Hull"));
    EXPECT_GT(object("Hull").transform().position().z, 2.5f);
    // The wheel rides along at its anchor and spins on its own.
    EXPECT_NEAR(glm::length(w.transform().localPosition() - Vec3(1.5f, -0.5f, 1)), 0.0f, 0.01f);
    EXPECT_GT(std::abs(wheel.angularVelocity().x), 5.0f);
    EXPECT_LT(glm::length(hull.angularVelocity()), 0.1f);
}

struct LockCase {
    const char* name;
    const char* joint; // the wheel's joint; empty: none
    bool turnsWithHull;
};

class LockedWheelTest : public HingeJointTest, public ::testing::WithParamInterface<LockCase> {};

// A locked wheel stops spinning on its axle, whatever pushes it, but still goes round with the body its
// hinge holds it to; held to the world or to nothing it does not turn at all.
TEST_P(LockedWheelTest, TurnsOnlyWithWhatItsHingeHoldsItTo) {
    const LockCase& c = GetParam();
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [
        {"name": "Hull", "position": [0, 5, 0], "components": [
            {"type": "Rigidbody", "Mass": 2000, "Use_Gravity": false, "Angular_Drag": 0},
            {"type": "BoxCollider", "Size": [2, 1, 4]}],
         "children": [{"name": "Wheel", "position": [1.5, -0.5, 1], "layer": 9, "components": [
            {"type": "Rigidbody", "Mass": 30, "Use_Gravity": false, "Angular_Drag": 0, "Max_Angular_Velocity": 50},
            {"type": "SphereCollider", "Radius": 0.4})") +
                              c.joint + "]}]}]}"));
    auto& hull = get<Rigidbody>("Hull");
    auto& wheel = get<Rigidbody>("Hull/Wheel");
    wheel.setAngularVelocity({8, 0, 0});
    steps(2);
    wheel.Angular_Drag = kInfinity;
    wheel.Max_Angular_Velocity = 0.0f; // as a drive leaves a wheel that stood: it caps only the spin
    hull.setAngularVelocity({0, 1, 0});
    GameObject& w = object("Hull/Wheel");
    // The wheel's pose on the hull and in the world.
    auto onHull = [&] {
        return glm::inverse(object("Hull").transform().rotation()) * w.transform().rotation();
    };
    const Quat start = w.transform().rotation();
    const Quat startOnHull = onHull();
    const Quat hullStart = object("Hull").transform().rotation();
    for (int i = 0; i < 50; ++i) {
        wheel.addRelativeTorque({300, 0, 0});
        steps(1);
    }
    const float hullTurn =
        angleBetween(hullStart * vec3::forward, object("Hull").transform().rotation() * vec3::forward);
    if (c.turnsWithHull) {
        // A second at about 1 rad/s (the wheel, and a weak hinge before it breaks, take a little of it),
        // the wheel going round with the hull and keeping its pose on it.
        EXPECT_GT(hullTurn, 40.0f);
        EXPECT_NEAR(glm::length(wheel.angularVelocity() - hull.angularVelocity()), 0.0f, 0.01f);
        EXPECT_LT(angleBetween(startOnHull * vec3::forward, onHull() * vec3::forward), 0.5f);
        EXPECT_LT(angleBetween(startOnHull * vec3::up, onHull() * vec3::up), 0.5f);
        EXPECT_NEAR(glm::length(w.transform().localPosition() - Vec3(1.5f, -0.5f, 1)), 0.0f, 0.01f);
    } else {
        EXPECT_EQ(glm::length(wheel.angularVelocity()), 0.0f);
        EXPECT_LT(angleBetween(start * vec3::forward, w.transform().rotation() * vec3::forward), 0.01f);
        EXPECT_LT(angleBetween(start * vec3::up, w.transform().rotation() * vec3::up), 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedWheelTest,
    ::testing::Values(LockCase{"HingedToTheHull",
                               R"(, {"type": "HingeJoint", "Axis": [1, 0, 0], "Connected_Body": "Hull"})",
                               true},
                      // With two hinges the first leads; a weak one to the world soon breaks, and when it is
                      // the first the other takes over.
                      LockCase{"FirstOfTwoHinges",
                               R"(, {"type": "HingeJoint", "Axis": [1, 0, 0], "Connected_Body": "Hull"},
                      {"type": "HingeJoint", "Axis": [1, 0, 0], "Break_Force": 1e-3})",
                               true},
                      LockCase{"SecondHingeAfterTheFirstBreaks",
                               R"(, {"type": "HingeJoint", "Axis": [1, 0, 0], "Break_Force": 1e-3},
                      {"type": "HingeJoint", "Axis": [1, 0, 0], "Connected_Body": "Hull"})",
                               true},
                      LockCase{"HingedToTheWorld", R"(, {"type": "HingeJoint", "Axis": [1, 0, 0]})", false},
                      LockCase{"NoJoint", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A wheel knocked 30 cm off its axle is pulled back by the free hinge's own error reduction, no faster
// than the scene's correction bound lets it.
TEST_F(HingeJointTest, AFreeHingeClosesAGapAtItsErrorReductionUpToTheBound) {
    struct Case {
        const char* settings;
        float least, most; // closed in the first step [m]
    };
    const Case cases[] = {
        {"", 0.1f, 0.25f},                           // about 1 - 0.8^4 of the gap
        {R"(, "free_hinge_erp": 0.6)", 0.25f, 0.3f}, // nearly all of it
        {R"(, "free_hinge_erp": 0.6, "free_hinge_correction": 0.5)", 0.005f, 0.011f}, // 0.5 m/s for 0.02 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "settings": {"physics": {"substeps": 4)") +
                                  c.settings + R"(}}, "objects": [
            {"name": "Base", "position": [0, 2, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]},
            {"name": "Wheel", "position": [0, 2, 0], "components": [
            {"type": "Rigidbody", "Use_Gravity": false, "Mass": 5},
            {"type": "SphereCollider", "Radius": 0.3},
            {"type": "HingeJoint", "Connected_Body": "Base", "Axis": [1, 0, 0]}]}]})"));
        steps(1);
        object("Wheel").transform().setPosition({0, 2.3f, 0});
        steps(1);
        const float closed = 2.3f - object("Wheel").transform().position().y;
        EXPECT_GE(closed, c.least);
        EXPECT_LE(closed, c.most);
    }
}
