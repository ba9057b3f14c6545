// Steered wheels: the turn command of each input type, the steering rate and limit, the joint spring
// they write, and when they hold still.

#include "mobility/MobilityTestSupport.h"

#include "mobility/Drive_Control_CS.h"
#include "mobility/Steer_Wheel_CS.h"
#include "platform/physics/HingeJoint.h"

#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Drives a steering component through scripted input and checks the angle it reaches and the
// target it writes to its hinge joint. Each test builds a small scene, picks an input type with
// tell, feeds events or AI orders, then runs frames; the expected angles count 60 frames as one
// second. The turn command sets a goal angle, the steering rate limits how fast the angle moves
// towards it, and the result goes to the joint's Target_Position. The drive control on the body
// matters too, because its Stop_Flag decides whether steering may move at all, so some tests let
// it run and others freeze it.
class SteerWheel : public testing_support::MobilityFixture {
protected:
    /// A held body with a drive control and one steering pivot hinged to it.
    void rig(const std::string& steerFields = "") {
        // steerFields is pasted straight after the component's type, so a non-empty value must
        // begin with a comma to keep the JSON valid.
        build(R"({"name": "Body", "components": [
                    {"type": "Rigidbody", "Mass": 1000, "Is_Kinematic": true}, {"type": "Drive_Control_CS"}],
                  "children": [{"name": "Pivot", "position": [0, 0, 2], "components": [
                    {"type": "Rigidbody", "Mass": 10, "Use_Gravity": false},
                    {"type": "HingeJoint", "Axis": [0, 1, 0], "Connected_Body": "Body", "Use_Spring": true,
                     "Spring": 1000, "Damper": 50},
                    {"type": "Steer_Wheel_CS")" + steerFields + "}]}]}");
    }
    Steer_Wheel_CS& steer() { return get<Steer_Wheel_CS>("Body/Pivot"); }
    HingeJoint& joint() { return get<HingeJoint>("Body/Pivot"); }
    Drive_Control_CS& control() { return get<Drive_Control_CS>("Body"); }
    /// Freezes the drive control's published values so that a test can set Stop_Flag itself.
    void holdControl(bool stop) {
        // Disabling comes first: a running drive control would publish its own Stop_Flag over the
        // value set here.
        control().setEnabled(false);
        control().Stop_Flag = stop;
    }
};

struct SteerCase {
    const char* name;
    int inputType;
    std::vector<std::string> events;
    // Empty means that no orders are handed to either component, which is how AIAbsent differs
    // from orders that ask for no turn.
    std::optional<AI_Orders> ai;
    float angle; // after a second, with the default 35 degrees at 45 degrees per second
};

class SteerInput : public SteerWheel, public ::testing::WithParamInterface<SteerCase> {};

// The drive control runs too, so the tank is driven (not standing) wherever a turn command is given.
TEST_P(SteerInput, TurnCommandOfEachInputType) {
    const SteerCase& c = GetParam();
    rig();
    AI_Orders orders = c.ai.value_or(AI_Orders{});
    if (c.ai) {
        // Both components get the same orders: the drive control needs them to see the tank as
        // driven, the steering to read the turn.
        control().setAIOrdersForTests(&orders);
        steer().setAIOrdersForTests(&orders);
    }
    tell("Body", c.inputType);
    input(c.events);
    // Long enough for any case to settle, since full lock takes 35 / 45, or about 0.78 seconds.
    frames(60);
    EXPECT_NEAR(steer().currentAngleForTests(), c.angle, 0.01f);
    EXPECT_NEAR(joint().Target_Position, c.angle, 0.01f);
    EXPECT_EQ(joint().Spring, 1000.0f) << "the joint keeps its spring";
    EXPECT_EQ(joint().Damper, 50.0f);
    // The components outlive this function's local orders, so the pointers are cleared before it
    // returns.
    control().setAIOrdersForTests(nullptr);
    steer().setAIOrdersForTests(nullptr);
}

// Each angle is the turn command times 35 degrees. TriggerBothAhead gives 0.2 - 0.6 = -0.4, hence
// -14; the E and Q keys give 0.3 of full lock, hence 10.5, and E wins when D is held too.
// AISlowTurn divides its turn of 0.5 by the slow rate 2, giving 0.25 and 8.75.
INSTANTIATE_TEST_SUITE_P(Types, SteerInput, ::testing::Values(
    SteerCase{"KeyHalfRight", 0, {"axis Horizontal 0.5"}, {}, 17.5f},
    SteerCase{"KeyZHeld", 0, {"axis Horizontal 1", "key_down z"}, {}, 0},
    SteerCase{"KeyCHeld", 0, {"axis Horizontal 1", "key_down c"}, {}, 0},
    SteerCase{"StickFullLeft", 1, {"axis Horizontal -1"}, {}, -35},
    SteerCase{"StickJumpHeld", 1, {"axis Horizontal -1", "button_down Jump"}, {}, 0},
    SteerCase{"TriggerLeftAhead", 2, {"axis L_Trigger 1"}, {}, 35},
    SteerCase{"TriggerBothAhead", 2, {"axis L_Trigger 0.2", "axis R_Trigger 0.6"}, {}, -14},
    SteerCase{"TriggerLeftButtonAstern", 2, {"axis L_Button 1"}, {}, 35},
    SteerCase{"TriggerNothing", 2, {}, {}, 0},
    SteerCase{"StickTriggerStick", 3, {"axis Horizontal 0.5"}, {}, 17.5f},
    SteerCase{"StickTriggerJumpHeld", 3, {"axis Horizontal 0.5", "axis R_Trigger 1", "button_down Jump"}, {}, 0},
    SteerCase{"MouseE", 4, {"key_down e"}, {}, 10.5f},
    SteerCase{"MouseD", 4, {"key_down d"}, {}, 35},
    SteerCase{"MouseQ", 4, {"key_down q"}, {}, -10.5f},
    SteerCase{"MouseEBeforeD", 4, {"key_down d", "key_down e"}, {}, 10.5f},
    SteerCase{"EasyMouseA", 5, {"screen_down W", "key_down a"}, {}, -35},
    SteerCase{"AITurn", 10, {}, AI_Orders{1, 0.5f}, 17.5f},
    SteerCase{"AISlowTurn", 10, {}, AI_Orders{1, 0.5f, true, 2}, 8.75f},
    SteerCase{"AIAbsent", 10, {}, {}, 0},
    SteerCase{"UnknownInputType", 7, {"axis Horizontal 1"}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SteerWheel, ASlowTurnRateThatIsNotAboveZeroIsRefusedOnce) {
    // Infinity is above zero, yet it is refused as well; dividing by it would turn the order into
    // no turn at all.
    for (float rate : {0.0f, -2.0f, kInfinity}) {
        rig();
        AI_Orders orders{1, 0.5f, true, rate};
        control().setAIOrdersForTests(&orders);
        steer().setAIOrdersForTests(&orders);
        tell("Body", 10);
        frames(60);
        // A refused rate leaves the turn at 0.5 undivided, so the angle is 0.5 * 35 = 17.5.
        EXPECT_NEAR(steer().currentAngleForTests(), 17.5f, 0.01f) << rate << ": the turn order is not slowed";
        // The bad rate is present for all 60 frames, so a count of one shows that the error is not
        // repeated each frame.
        EXPECT_EQ(logs.count(LogLevel::Error, "'Body/Pivot': AI_CS 'Slow_Turn_Rate' must be a number above 0"), 1)
            << rate;
        // Without this the next rate's count would include this one's error.
        logs.clear();
        control().setAIOrdersForTests(nullptr);
        steer().setAIOrdersForTests(nullptr);
    }
}

TEST_F(SteerWheel, KeyboardKeepsItsAngleButMouseInputReturnsToStraight) {
    // afterHalf and afterWhole are the angles half a second and a whole second after the release.
    struct Case { int inputType; const char* press; const char* release; float afterHalf, afterWhole; };
    const Case cases[] = {
        {0, "axis Horizontal 1", "axis Horizontal 0", 35, 35},
        {4, "key_down d", "key_up d", 12.5f, 0},
    };
    for (const Case& c : cases) {
        rig();
        // With Stop_Flag held at false, an angle that stays put after the release comes from the
        // input type and not from a standing tank.
        holdControl(false);
        tell("Body", c.inputType);
        input({c.press});
        frames(60);
        ASSERT_NEAR(steer().currentAngleForTests(), 35.0f, 0.01f) << "input " << c.inputType;
        input({c.release});
        frames(30);
        // Mouse input runs back at the same 45 degrees per second: 35 - 22.5 = 12.5 after 30
        // frames, then it stops at 0 without overshooting.
        EXPECT_NEAR(steer().currentAngleForTests(), c.afterHalf, 0.01f) << "input " << c.inputType;
        frames(30);
        EXPECT_NEAR(steer().currentAngleForTests(), c.afterWhole, 0.01f) << "input " << c.inputType;
    }
}

TEST_F(SteerWheel, AStandingTankDoesNotSteer) {
    rig();
    holdControl(true);
    tell("Body", 4);
    input({"key_down d"});
    frames(30);
    EXPECT_EQ(steer().currentAngleForTests(), 0.0f);
    EXPECT_EQ(joint().Target_Position, 0.0f);
    // The key is still down, so steering starts from 0 at once and covers 45 * 0.5 = 22.5 degrees.
    control().Stop_Flag = false;
    frames(30);
    EXPECT_NEAR(steer().currentAngleForTests(), 22.5f, 0.01f);
}

TEST_F(SteerWheel, RateLimitAndReverseShapeTheSpringTarget) {
    rig(R"(, "Reverse": -1, "Max_Angle": 20, "Rotation_Speed": 90)");
    holdControl(false);
    tell("Body", 4);
    input({"key_down d"});
    frames(6);
    // Six frames at 90 degrees per second make 9 degrees. Reverse flips only the joint's target,
    // while the component's own angle keeps the sign of the command.
    EXPECT_NEAR(steer().currentAngleForTests(), 9.0f, 0.01f);
    EXPECT_NEAR(joint().Target_Position, -9.0f, 0.01f) << "a rear axle steers the other way";
    frames(30);
    // The rate alone would have carried the angle to 54 degrees by now; Max_Angle stops it at 20.
    EXPECT_NEAR(steer().currentAngleForTests(), 20.0f, 0.01f);
    EXPECT_NEAR(joint().Target_Position, -20.0f, 0.01f);
}

TEST_F(SteerWheel, OnlyTheCurrentTankOrAnAITankSteers) {
    struct Case { int inputType, ownID; bool steers; };
    // The second case has both a pressed key and AI orders, yet must stay at zero because its ID 2
    // differs from the 1 passed last to tell. The third has the same ID but input type 10, which
    // steers regardless.
    const Case cases[] = {{4, 1, true}, {4, 2, false}, {10, 2, true}};
    for (const Case& c : cases) {
        rig();
        holdControl(false);
        AI_Orders orders{0, 1};
        steer().setAIOrdersForTests(&orders);
        tell("Body", c.inputType, 0, c.ownID, 1);
        input({"key_down d"});
        frames(60);
        EXPECT_EQ(steer().currentAngleForTests() != 0.0f, c.steers) << "input " << c.inputType << ", own " << c.ownID;
        steer().setAIOrdersForTests(nullptr);
        // Releases the key so that the next case does not begin with it already held.
        input({"key_up d"});
    }
}

TEST_F(SteerWheel, ABrokenBodyRemovesTheSteering) {
    rig();
    scene().broadcastMessage(*scene().find("Body"), "MainBodyBroken_Linkage");
    // The check comes a frame after the broadcast, so the removal need not be finished inside the
    // message call.
    frames(1);
    EXPECT_EQ(scene().find("Body/Pivot")->getComponent<Steer_Wheel_CS>(), nullptr);
}

TEST_F(SteerWheel, WithoutAHingeJointItSaysSoAndStillRuns) {
    build(R"({"name": "Body", "components": [{"type": "Drive_Control_CS"}],
              "children": [{"name": "Pivot", "components": [{"type": "Steer_Wheel_CS"}]}]})");
    // The error is expected from building the scene alone, before any input type is told.
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Body/Pivot': Steer_Wheel_CS finds no HingeJoint on its object"));
    tell("Body", 0);
    input({"axis Horizontal 1"});
    frames(30);
    // The angle still advances at the default rate, 45 * 0.5 = 22.5, with no joint to receive it.
    EXPECT_NEAR(steer().currentAngleForTests(), 22.5f, 0.01f);
}

} // namespace
