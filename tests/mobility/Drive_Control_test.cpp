// The drive control as a unit: what each input handler publishes, the speed ramps, the evening out
// of straight driving, the torque limiter and the parking brake.

#include "mobility/MobilityTestSupport.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Drives one Drive_Control_CS on a floating body and reads back the fields it publishes: side
// rates, brake drags, speed rates, torque and the parking brake. A test builds the body, tells it
// the input type and IDs, queues input events or AI orders, runs frames and compares. Frames
// without a given step last 1/60 s, which the ramp figures rely on; the parking tests pass 0.02 s
// so that one frame is one physics step. Tables of cases rebuild the body for each row, so no
// speed step, ramp or brake carries over.
class DriveControl : public testing_support::MobilityFixture {
protected:
    /// A floating body with a drive control; `fields` are extra JSON fields of the drive control.
    void body(const std::string& fields = "", const std::string& rotation = "[0, 0, 0]") {
        // `fields` is pasted straight after the type name, so it must be empty or begin with a
        // comma. `rotation` is a whole JSON array in degrees.
        build(R"({"name": "Body", "rotation": )" + rotation + R"(, "components": [
                   {"type": "Rigidbody", "Mass": 1000, "Use_Gravity": false},
                   {"type": "Drive_Control_CS")" + fields + "}]}");
    }
    // Looks the component up on each call, so that after another body() in a loop the new
    // component is read. A reference kept from before the rebuild must not be used.
    Drive_Control_CS& drive() { return get<Drive_Control_CS>("Body"); }
    /// Values that no handler would write by itself, so that "left unchanged" shows.
    void preset() {
        Drive_Control_CS& d = drive();
        d.L_Input_Rate = d.R_Input_Rate = 0.2f;
        d.L_Brake_Drag = d.R_Brake_Drag = 7.0f;
        // Stop_Flag starts out true, so it is cleared here to make a handler that sets it
        // distinguishable from one that does nothing.
        d.Stop_Flag = false;
    }
    // The order is left rate, right rate, left drag, right drag, stop. The checks do not abort, so
    // one failing case reports all its wrong fields, and `what` tells which row of a table they
    // belong to.
    void expectPublished(float l, float r, float ld, float rd, bool stop, const std::string& what) {
        const Drive_Control_CS& d = drive();
        EXPECT_FLOAT_EQ(d.L_Input_Rate, l) << what;
        EXPECT_FLOAT_EQ(d.R_Input_Rate, r) << what;
        EXPECT_FLOAT_EQ(d.L_Brake_Drag, ld) << what;
        EXPECT_FLOAT_EQ(d.R_Brake_Drag, rd) << what;
        EXPECT_EQ(d.Stop_Flag, stop) << what;
    }
};

// One frame of input under each input type -------------------------------------------------------------

struct InputCase {
    // Also becomes the test's name in the suite, so it must be unique and made of letters and
    // digits.
    const char* name;
    int inputType;
    int turnType;
    // Queued together and read in the same frame; an empty list stands for a player who touches
    // nothing.
    std::vector<std::string> events;
    float l, r, ld, rd;
    bool stop;
};

// A separate suite, so that the table runs with the helpers of DriveControl without repeating that
// fixture's own tests for each row.
class DriveInput : public DriveControl, public ::testing::WithParamInterface<InputCase> {};

TEST_P(DriveInput, PublishesRatesDragsAndStop) {
    const InputCase& c = GetParam();
    body();
    tell("Body", c.inputType, c.turnType);
    preset();
    input(c.events);
    // Exactly one frame, because a trigger side without its own command copies the other side. In
    // TriggerRightButtonLeftCopiesOldRight the left side takes the preset 0.2 before the right
    // becomes -1; after a second frame it would have copied the -1.
    frames(1);
    expectPublished(c.l, c.r, c.ld, c.rd, c.stop, c.name);
}

// Preset before the frame: rates 0.2, drags 7, Stop_Flag clear. Left -1 / right +1 is full ahead.
INSTANTIATE_TEST_SUITE_P(Handlers, DriveInput, ::testing::Values(
    // Keyboard, easy turn: turning alone pivots, with drive it brakes the inner side.
    InputCase{"KeyEasyLeftAlonePivots", 0, 0, {"axis Horizontal -1"}, 1, 1, 0, 0, false},
    InputCase{"KeyEasyRightAlonePivots", 0, 0, {"axis Horizontal 0.5"}, -0.5f, -0.5f, 0, 0, false},
    InputCase{"KeyEasyForwardLeftBrakesLeft", 0, 0, {"axis Vertical 1", "axis Horizontal -1"}, -1, 1, 100, 0, false},
    InputCase{"KeyEasyHalfAstern", 0, 0, {"axis Vertical -0.5"}, 0.5f, -0.5f, 0, 0, false},
    // Keyboard, classic turn: turning alone only brakes.
    InputCase{"KeyClassicLeftAloneOnlyBrakes", 0, 1, {"axis Horizontal -1"}, 0, 0, 100, 0, false},
    InputCase{"KeyClassicHalfRightBrakesRight", 0, 1, {"axis Horizontal 0.5"}, 0, 0, 0, 50, false},
    InputCase{"KeyClassicForwardRight", 0, 1, {"axis Vertical 1", "axis Horizontal 1"}, -1, 1, 0, 100, false},
    InputCase{"KeyUnknownTurnTypeOnlyClearsStop", 0, 2, {"axis Vertical 1"}, 0.2f, 0.2f, 7, 7, false},
    // z and f give the arrow keys away: the drive stops, the drags stay.
    InputCase{"KeyZHeldStops", 0, 0, {"axis Vertical 1", "key_down z"}, 0, 0, 7, 7, true},
    InputCase{"KeyFHeldStops", 0, 0, {"axis Horizontal 1", "key_down f"}, 0, 0, 7, 7, true},
    InputCase{"KeyNothingStops", 0, 0, {}, 0, 0, 7, 7, true},
    // Stick: the same with Jump in place of z and f.
    InputCase{"StickRightAlonePivots", 1, 0, {"axis Horizontal 1"}, -1, -1, 0, 0, false},
    InputCase{"StickJumpHeldStops", 1, 0, {"axis Vertical 1", "button_down Jump"}, 0, 0, 7, 7, true},
    // Triggers drive forward, shoulder buttons backward; a side without its own command copies.
    InputCase{"TriggerNothingReleases", 2, 0, {}, 0, 0, 0, 0, true},
    InputCase{"TriggerBothFullAhead", 2, 0, {"axis L_Trigger 1", "axis R_Trigger 1"}, -1, 1, 0, 0, false},
    InputCase{"TriggerHalfPressedHalfDrag", 2, 0, {"axis L_Trigger 0.5", "axis R_Trigger 1"}, -1, 1, 50, 0, false},
    InputCase{"TriggerLeftButtonRightCopiesNewLeft", 2, 0, {"axis L_Button 0.5"}, 0.5f, 0.5f, 50, 100, false},
    InputCase{"TriggerRightButtonLeftCopiesOldRight", 2, 0, {"axis R_Button 1"}, 0.2f, -1, 100, 0, false},
    InputCase{"TriggerAndButtonOnOneSideCopy", 2, 0, {"axis L_Trigger 1", "axis L_Button 1", "axis R_Trigger 1"}, 0.2f, 1, 100, 0, false},
    // Stick and trigger: triggers give the speed, the stick turns; no turn type.
    InputCase{"StickTriggerForwardLeft", 3, 1, {"axis R_Trigger 1", "axis Horizontal -1"}, -1, 1, 100, 0, false},
    InputCase{"StickTriggerLeftTriggerAstern", 3, 0, {"axis L_Trigger 0.5"}, 0.5f, -0.5f, 0, 0, false},
    InputCase{"StickTriggerStickAlonePivots", 3, 1, {"axis Horizontal 0.5"}, -0.5f, -0.5f, 0, 0, false},
    InputCase{"StickTriggerJumpReleases", 3, 0, {"axis R_Trigger 1", "button_down Jump"}, 0, 0, 0, 0, true},
    InputCase{"StickTriggerNothingReleases", 3, 0, {}, 0, 0, 0, 0, true},
    // Easy mouse: on-screen buttons open the gate; keys alone do not drive.
    InputCase{"EasyButtonW", 5, 0, {"screen_down W"}, -1, 1, 0, 0, false},
    InputCase{"EasyButtonWAndKeyA", 5, 0, {"screen_down W", "key_down a"}, -1, 1, 100, 0, false},
    InputCase{"EasyButtonAPivots", 5, 0, {"screen_down A"}, 1, 1, 0, 0, false},
    InputCase{"EasyKeyWWithGateClosedStops", 5, 0, {"key_down w"}, 0, 0, 7, 7, true},
    InputCase{"EasyStickAxesOpenWithoutCommand", 5, 0, {"screen_axis Horizontal 0.5", "screen_axis Vertical 0.5"}, 0, 0, 7, 7, true},
    InputCase{"EasyXWithGateOpenBrakesFully", 5, 0, {"screen_down W", "key_down x"}, 0, 0, 100, 100, false},
    InputCase{"EasyXWithGateClosedOnlyStops", 5, 0, {"key_down x"}, 0, 0, 7, 7, true},
    // Codes outside the table read nothing.
    InputCase{"UnknownInputTypeReadsNothing", 7, 0, {"axis Vertical 1"}, 0.2f, 0.2f, 7, 7, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Mouse input: stepped speed and turn ------------------------------------------------------------------

TEST_F(DriveControl, MouseSpeedStepsAreQuartersOfTopSpeedAndCapped) {
    // Four steps ahead and two astern are the limits. Each step is worth 0.25: two presses of w
    // give 0.5, and three of s stop at -2, which is half speed astern.
    struct Case { const char* key; int presses; int step; float l, r; };
    const Case cases[] = {
        {"w", 5, 4, -1.0f, 1.0f},   // capped at 4
        {"s", 3, -2, 0.5f, -0.5f},  // from 0, capped at -2
        {"w", 2, 2, -0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        body();
        tell("Body", 4);
        press(c.key, c.presses);
        EXPECT_EQ(drive().speedStepForTests(), c.step) << c.key << " x" << c.presses;
        expectPublished(c.l, c.r, 0, 0, false, std::string(c.key) + " x" + std::to_string(c.presses));
    }
}

// Three presses of w leave the step at 3, and a single x takes it to 0 instead of counting down.
// Unlike the keyboard's stop, which leaves the drags alone, this one also sets both drags to the
// full 100.
TEST_F(DriveControl, MouseXStopsAndTheStandingTankIsBraked) {
    body();
    tell("Body", 4);
    press("w", 3);
    press("x");
    EXPECT_EQ(drive().speedStepForTests(), 0);
    expectPublished(0, 0, 100, 100, true, "x");
}

TEST_F(DriveControl, MouseTurnKeysByRow) {
    // Zero forward presses means standing, two mean step 2 and so a rate of 0.5. The keys a and d
    // turn hard, q and e gently with a drag of 15; only the hard ones pivot a standing tank.
    struct Case { const char* name; int forwardPresses; const char* key; float l, r, ld, rd; };
    const Case cases[] = {
        {"a standing pivots left", 0, "a", 0.5f, 0.5f, 0, 0},
        {"d standing pivots right", 0, "d", -0.5f, -0.5f, 0, 0},
        {"q standing only brakes gently", 0, "q", 0, 0, 15, 0},
        {"e standing only brakes gently", 0, "e", 0, 0, 0, 15},
        {"q moving", 2, "q", -0.5f, 0.5f, 15, 0},
        {"e moving", 2, "e", -0.5f, 0.5f, 0, 15},
        // Without acceleration the speed rates stay 0, so a hard turn brakes fully.
        {"a moving", 2, "a", -0.5f, 0.5f, 100, 0},
        {"d moving", 2, "d", -0.5f, 0.5f, 0, 100},
    };
    for (const Case& c : cases) {
        body();
        tell("Body", 4);
        press("w", c.forwardPresses);
        // The key goes down and stays down over both frames, since a turn lasts only as long as
        // its key is held.
        input({std::string("key_down ") + c.key});
        frames(2);
        expectPublished(c.l, c.r, c.ld, c.rd, false, c.name);
        input({std::string("key_up ") + c.key});
        frames(1);
        // With the key up the tank falls back to its speed step: at step 0 it is braked with 100
        // like any standing tank, at step 2 it rolls on without drag.
        const float drag = c.forwardPresses == 0 ? 100.0f : 0.0f;
        EXPECT_FLOAT_EQ(drive().L_Brake_Drag, drag) << c.name << ": the turn ends with the key";
    }
}

TEST_F(DriveControl, MouseHardTurnBleedsSpeedFromBothSides) {
    body(R"(, "Acceleration_Flag": true)");
    tell("Body", 4);
    press("w", 4);
    frames(250); // past the 4 s ramp to full speed
    ASSERT_FLOAT_EQ(drive().L_Speed_Rate, 1.0f);
    input({"key_down a"});
    frames(1);
    // At a speed rate of 1 the inner side gets 100 * (1 - 0.85) = 15 instead of the full 100. The
    // 0.85 and the 0.3 used below are the defaults of Lost_Drag_Rate and Lost_Speed_Rate.
    EXPECT_NEAR(drive().L_Brake_Drag, 100.0f * (1.0f - 0.85f * 1.0f), 1e-3f) << "a hard turn gives up brake drag at speed";
    // Three seconds of turning. Loss and ramp balance where 0.3 * rate = 0.25, at 0.833; by now
    // the rate has come down to about 0.90, and the drag has risen to about 23.
    frames(180);
    const Drive_Control_CS& d = drive();
    // Each second loses 0.3 of the rate while the ramp gives 0.25 back: 1 falls towards 0.83.
    EXPECT_NEAR(d.L_Speed_Rate, 0.833f + 0.167f * std::exp(-0.3f * 3.0f), 0.01f);
    EXPECT_FLOAT_EQ(d.R_Speed_Rate, d.L_Speed_Rate) << "the loss is written into both sides";
    EXPECT_NEAR(d.L_Brake_Drag, 100.0f * (1.0f - 0.85f * d.L_Speed_Rate), 0.5f);
}

// AI input, through the seam that the AI driver will fill -------------------------------------------------

TEST_F(DriveControl, AIOrdersMixIntoClampedSideRates) {
    // Left is -speed - turn and right is speed - turn, each clamped to -1..1. For speed -0.5 and
    // turn 0.25 that gives 0.5 - 0.25 = 0.25 and -0.5 - 0.25 = -0.75. Only when both orders are 0
    // is the stop flag set.
    struct Case { float speed, turn, l, r; bool stop; };
    const Case cases[] = {
        {1, 1, -1, 0, false},    // left clamped from -2
        {1, 0, -1, 1, false},
        {0, -1, 1, 1, false},    // negative turn order pivots left
        {-0.5f, 0.25f, 0.25f, -0.75f, false},
        {0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        body();
        AI_Orders orders{c.speed, c.turn};
        drive().setAIOrdersForTests(&orders);
        tell("Body", 10);
        preset();
        frames(1);
        // The brake drags are not the AI's to set.
        expectPublished(c.l, c.r, 7, 7, c.stop, "speed " + std::to_string(c.speed) + " turn " + std::to_string(c.turn));
        // The drive control holds a pointer to `orders`, which goes out of scope with this pass of
        // the loop, so it is detached while both still exist.
        drive().setAIOrdersForTests(nullptr);
    }
}

// Having no orders is not the same as orders of zero: those would set the rates to 0 and raise
// Stop_Flag, whereas here the preset survives three frames untouched.
TEST_F(DriveControl, AIInputWithoutAnAIDriverReadsNothing) {
    body();
    tell("Body", 10);
    preset();
    frames(3);
    expectPublished(0.2f, 0.2f, 7, 7, false, "no AI driver");
}

// Which tank is current --------------------------------------------------------------------------------

TEST_F(DriveControl, CurrentWhenTheIdMatchesOrAlwaysForAnAITank) {
    struct Case { int inputType, ownID, currentID; bool current; };
    // The last two rows use input type 10, which is current whatever the IDs say. For the other
    // types the tank's own ID must equal the current one.
    const Case cases[] = {{0, 1, 1, true}, {0, 1, 2, false}, {4, 3, 1, false}, {10, 1, 2, true}, {10, 0, 5, true}};
    for (const Case& c : cases) {
        body();
        tell("Body", c.inputType, 0, c.ownID, c.currentID);
        EXPECT_EQ(drive().isCurrentForTests(), c.current)
            << "input " << c.inputType << ", own " << c.ownID << ", current " << c.currentID;
    }
}

TEST_F(DriveControl, ATankThatIsNotCurrentKeepsItsLastValuesAndStillRamps) {
    body(R"(, "Acceleration_Flag": true)");
    tell("Body", 0);
    input({"axis Vertical 1"});
    frames(60);
    // Hands control to another ID. The axis release queued next is therefore not read, and the
    // published rates stay at -1 and 1.
    scene().broadcastMessage(*scene().find("Body"), "Receive_Current_ID", 2);
    input({"axis Vertical 0"});
    const float before = drive().L_Speed_Rate;
    frames(60);
    expectPublished(-1, 1, 0, 0, false, "not current");
    // One more second at the default 4 s ramp adds about 0.25. Had the release been read, the rate
    // would have fallen instead.
    EXPECT_GT(drive().L_Speed_Rate, before + 0.2f) << "the ramp goes on towards the last command";
}

// Acceleration mode ------------------------------------------------------------------------------------

TEST_F(DriveControl, RampsUpOverAccelerationTimeAndReversesThroughZero) {
    // Uses the default times of 4 s up and 2 s down. The speed rates are sizes without a sign; the
    // direction is told by Is_Forward_L and Is_Forward_R alone.
    body(R"(, "Acceleration_Flag": true)");
    tell("Body", 0);
    input({"axis Vertical 1"});
    // The published rate lags the ramp by one frame, hence the extra frame.
    frames(121);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.5f, 0.01f);
    EXPECT_NEAR(drive().R_Speed_Rate, 0.5f, 0.01f);
    EXPECT_TRUE(drive().Is_Forward_L && drive().Is_Forward_R);
    frames(120);
    EXPECT_NEAR(drive().L_Speed_Rate, 1.0f, 1e-5f);

    input({"axis Vertical -1"});
    // One second of the 2 s fall, again with one frame of lag: 1 - 60 / 120 = 0.5.
    frames(61);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.5f, 0.01f) << "full speed falls to 0 over the deceleration time";
    EXPECT_TRUE(drive().Is_Forward_L) << "still going forward until the forward rate is 0";
    frames(60);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.0f, 0.01f);
    // The reverse build-up uses the acceleration time, not the deceleration time: 1 s of 4 s gives
    // 0.25.
    frames(60);
    EXPECT_FALSE(drive().Is_Forward_L);
    EXPECT_FALSE(drive().Is_Forward_R);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.25f, 0.02f) << "the backward rate builds only after reaching 0";
    EXPECT_NEAR(drive().R_Speed_Rate, 0.25f, 0.02f);
}

TEST_F(DriveControl, ReleasedInputRampsDownAtTheDecelerationRate) {
    // The two times are far apart and the other way round from the defaults, so that using the
    // wrong one shows: 2 s of release leave 0.5 with the 4 s time, but would leave 0 with the 1 s
    // time.
    body(R"(, "Acceleration_Flag": true, "Acceleration_Time": 1, "Deceleration_Time": 4)");
    tell("Body", 0);
    input({"axis Vertical 1"});
    frames(70);
    ASSERT_FLOAT_EQ(drive().L_Speed_Rate, 1.0f);
    input({"axis Vertical 0"});
    frames(120);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.5f, 0.01f);
    // The flag follows the command and not the speed, so it is set while the rate is still 0.5.
    EXPECT_TRUE(drive().Stop_Flag);
}

TEST_F(DriveControl, StraightDrivingEvensOutTheSidesButTurningDoesNot) {
    body(R"(, "Acceleration_Flag": true, "Acceleration_Time": 2)");
    AI_Orders orders{1.0f, 0.5f}; // left -1 (clamped), right +0.5: a right-hand curve
    drive().setAIOrdersForTests(&orders);
    tell("Body", 10);
    // 1.5 s of a 2 s ramp brings the left side to 0.75. The right side has long reached its own
    // command of 0.5 and waits there.
    frames(90);
    EXPECT_NEAR(drive().L_Speed_Rate, 0.75f, 0.02f);
    EXPECT_NEAR(drive().R_Speed_Rate, 0.5f, 0.01f) << "a curve keeps its unequal sides";
    // Changed in place: the drive control reads the orders through the pointer it was given, so no
    // second call is needed.
    orders.Turn_Order = 0.0f;
    frames(2);
    EXPECT_FLOAT_EQ(drive().L_Speed_Rate, drive().R_Speed_Rate) << "straight driving evens the sides out";
    // The mean of 0.75 and 0.5 is 0.625, and up to two frames of ramp at 1/120 each bring it to
    // about 0.64.
    EXPECT_NEAR(drive().L_Speed_Rate, 0.64f, 0.03f) << "at their mean";
    drive().setAIOrdersForTests(nullptr);
}

TEST_F(DriveControl, NegativeRampTimesAreRefusedWithTheFieldName) {
    body(R"(, "Acceleration_Flag": true, "Deceleration_Time": -1)");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Body': Drive_Control_CS 'Deceleration_Time' must be 0 or more."));
    tell("Body", 0);
    input({"axis Vertical 1"});
    frames(10);
    input({"axis Vertical 0"});
    frames(2);
    // Ten frames of the 4 s ramp give a rate of about 0.04. Two frames of a normal 2 s fall would
    // take off less than 0.02, so an exact 0 shows that there was no ramp.
    EXPECT_EQ(drive().L_Speed_Rate, 0.0f) << "a refused time ramps at once";
}

// Torque limiter ---------------------------------------------------------------------------------------

TEST_F(DriveControl, TorqueLimiterByPitchAndDirection) {
    // The torque falls in proportion to the climb: 400 * (1 - 17.5 / 35) = 200, and nothing is
    // left from 35 degrees on. Going downhill never raises it above 400.
    struct Case { float pitch; bool forward; float torque; };
    // Negative pitch is nose up.
    const Case cases[] = {
        {-17.5f, true, 200}, {-35.5f, true, 0}, {-50, true, 0}, {20, true, 400}, {0, true, 400},
        // Without both forward flags the slope counts the other way round.
        {-17.5f, false, 400}, {17.5f, false, 200}, {40, false, 0},
    };
    for (const Case& c : cases) {
        body(R"(, "Torque_Limitter": true)", "[" + std::to_string(c.pitch) + ", 0, 0]");
        Drive_Control_CS& d = drive();
        d.Is_Forward_L = d.Is_Forward_R = c.forward;
        tell("Body", 99); // no input handler, so the preset rates stay unless the limiter zeroes them
        d.L_Input_Rate = -1.0f;
        d.R_Input_Rate = 1.0f;
        frames(1);
        const std::string what = "pitch " + std::to_string(c.pitch) + (c.forward ? " forward" : " not forward");
        EXPECT_NEAR(d.Torque, c.torque, 0.05f) << what;
        // At a torque of 0 the limiter also clears the commands; a merely reduced torque leaves
        // them as they were.
        EXPECT_EQ(d.L_Input_Rate, c.torque == 0 ? 0.0f : -1.0f) << what;
        EXPECT_EQ(d.R_Input_Rate, c.torque == 0 ? 0.0f : 1.0f) << what;
    }
}

TEST_F(DriveControl, TorqueLimiterRefusesANonPositiveSlopeAngle) {
    body(R"(, "Torque_Limitter": true, "Max_Slope_Angle": 0)", "[-10, 0, 0]");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Body': Drive_Control_CS 'Max_Slope_Angle' must be above 0"));
    frames(2);
    // Ten degrees nose up with the default limit of 35 would give about 286, so the full 400 shows
    // that the limiter does not act with a refused angle.
    EXPECT_EQ(drive().Torque, 400.0f);
}

// Parking brake ----------------------------------------------------------------------------------------

TEST_F(DriveControl, ParksAfterTheLagAndFreezesTheGroundPlane) {
    // No tell() is needed, because Stop_Flag is true by default and the body counts as standing
    // from the start.
    body();
    Rigidbody& rb = get<Rigidbody>("Body");
    frames(23, 0.02); // 23 physics steps standing: 0.46 s
    EXPECT_FALSE(drive().Parking_Brake);
    EXPECT_EQ(rb.Constraints, 0);
    // 26 steps are 0.52 s, just past the default lag of 0.5 s. The checks stay a step or more
    // clear of the limit on both sides.
    frames(3, 0.02);
    EXPECT_TRUE(drive().Parking_Brake);
    // Height, pitch and roll stay free, so a parked body can still settle vertically and tilt.
    EXPECT_EQ(rb.Constraints, constraints::FreezePositionX | constraints::FreezePositionZ | constraints::FreezeRotationY);
}

TEST_F(DriveControl, AMovingBodyDoesNotPark) {
    body();
    Rigidbody& rb = get<Rigidbody>("Body");
    for (int i = 0; i < 50; ++i) {
        // Set before each frame to stay above the 0.5 threshold. The loop lasts 1 s, twice the
        // lag, so the speed alone prevents parking.
        rb.setVelocity({0.0f, 0.0f, 0.6f});
        frames(1, 0.02);
    }
    EXPECT_FALSE(drive().Parking_Brake);
}

TEST_F(DriveControl, ParkingBrakeReleases) {
    struct Case { const char* name; bool command; Vec3 velocity; bool released; };
    // The pushes are vertical because the brake has frozen x and z. They lie on either side of the
    // default threshold of 0.5.
    const Case cases[] = {
        {"a drive command", true, {0, 0, 0}, true},
        {"a push above the threshold", false, {0, 0.8f, 0}, true},
        {"a push below the threshold", false, {0, 0.3f, 0}, false},
    };
    for (const Case& c : cases) {
        body();
        tell("Body", 0);
        frames(30, 0.02);
        ASSERT_TRUE(drive().Parking_Brake) << c.name;
        if (c.command) input({"axis Vertical 1"});
        get<Rigidbody>("Body").setVelocity(c.velocity);
        frames(1, 0.02); // the frame's physics step ran before its input was read
        if (c.command) {
            // The command has been read by now, but only the next physics step can act on it.
            EXPECT_TRUE(drive().Parking_Brake) << c.name;
        }
        frames(1, 0.02);
        EXPECT_EQ(drive().Parking_Brake, !c.released) << c.name;
        EXPECT_EQ(get<Rigidbody>("Body").Constraints == 0, c.released) << c.name;
        // Lets go of the axis so that the next case starts without a command.
        if (c.command) input({"axis Vertical 0"});
    }
}

TEST_F(DriveControl, ReleaseRestartsTheLag) {
    body();
    tell("Body", 0);
    frames(30, 0.02);
    ASSERT_TRUE(drive().Parking_Brake);
    input({"axis Vertical 1"});
    frames(2, 0.02);
    // The first 30 frames of standing must not count again. If the old time were kept, the brake
    // would return at once instead of after another full 0.5 s.
    input({"axis Vertical 0"});
    get<Rigidbody>("Body").setVelocity({0, 0, 0});
    frames(20, 0.02);
    EXPECT_FALSE(drive().Parking_Brake) << "0.4 s of standing after a release is not yet enough";
    frames(10, 0.02);
    EXPECT_TRUE(drive().Parking_Brake);
}

TEST_F(DriveControl, TheBrakeLiftsOnlyTheAxesItFroze) {
    // The whole freeze of the parking brake, used to build the expected masks. It shares the y
    // rotation with FreezeRotation, the freeze of the landing, so neither may lift that axis while
    // the other still needs it.
    constexpr int brake = constraints::FreezePositionX | constraints::FreezePositionZ | constraints::FreezeRotationY;
    struct Case {
        const char* name;
        int designed;        // the body's own constraints
        bool landing;        // a 2 s soft landing runs from the start
        int standFrames;     // standing steps before the drive command (0.02 s each)
        int whileDriving;    // the constraints a few steps into driving
        int afterLanding;    // standing again until the landing is over: parked
    };
    // Ten standing steps are 0.2 s, too short to park; thirty are 0.6 s, enough to park well
    // inside the 2 s landing.
    const Case cases[] = {
        {"a frozen height stays", constraints::FreezePositionY, false, 30,
         constraints::FreezePositionY, constraints::FreezePositionY | brake},
        {"driving during the landing keeps its freeze", 0, true, 10, constraints::FreezeRotation, brake},
        {"parked during the landing, then driving", 0, true, 30, constraints::FreezeRotation, brake},
    };
    for (const Case& c : cases) {
        build(R"({"name": "Body", "components": [
                   {"type": "Rigidbody", "Mass": 1000, "Use_Gravity": false, "Constraints": )" +
              std::to_string(c.designed) + R"(},
                   {"type": "MainBody_Setting_CS", "Soft_Landing_Flag": )" + (c.landing ? "true" : "false") +
              R"(, "Landing_Time": 2},
                   {"type": "Drive_Control_CS"}]})");
        tell("Body", 0);
        Rigidbody& rb = get<Rigidbody>("Body");
        frames(c.standFrames, 0.02);
        // 26 is the step count by which ParksAfterTheLagAndFreezesTheGroundPlane expects the brake
        // to be on.
        ASSERT_EQ(drive().Parking_Brake, c.standFrames > 26) << c.name;
        input({"axis Vertical 1"});
        frames(5, 0.02);
        EXPECT_FALSE(drive().Parking_Brake) << c.name;
        EXPECT_EQ(rb.Constraints, c.whileDriving) << c.name;
        input({"axis Vertical 0"});
        // Another 2 s, so even the shortest landing case has run for 2.3 s. The landing's freeze
        // has ended by then, but the y rotation must remain, because the brake now holds it.
        frames(100, 0.02); // past the landing's end, parked again
        EXPECT_TRUE(drive().Parking_Brake) << c.name;
        EXPECT_EQ(rb.Constraints, c.afterLanding) << c.name << ": a parked tank keeps its whole freeze";
    }
}

TEST_F(DriveControl, ANegativeAngularSpeedLimitIsRefusedWithTheFieldName) {
    // JSON has no number for infinity, so that limit is passed as a quoted string.
    for (const char* limit : {"-1", "\"-inf\""}) {
        body(std::string(R"(, "MaxAngVelocity_Limit": )") + limit);
        EXPECT_TRUE(logs.contains(LogLevel::Error, "'Body': Drive_Control_CS 'MaxAngVelocity_Limit' must be 0 or more"))
            << limit;
    }
}

// Set-up and removal -----------------------------------------------------------------------------------

TEST_F(DriveControl, WithoutARigidbodyItSaysSoAndStillRuns) {
    // The error comes at loading and is not fatal: the input handler still publishes its rates,
    // and physics steps run without a body to brake.
    build(R"({"name": "Body", "components": [{"type": "Drive_Control_CS"}]})");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Body': Drive_Control_CS finds no Rigidbody on its object"));
    tell("Body", 0);
    input({"axis Vertical 1"});
    frames(30, 0.02);
    expectPublished(-1, 1, 0, 0, false, "no body");
}

TEST_F(DriveControl, MainBodyBreakRemovesItAtTheEndOfTheFrame) {
    body();
    scene().broadcastMessage(*scene().find("Body"), "MainBodyBroken_Linkage");
    // The broadcast only marks the component for removal; it can still be found until the frame
    // has ended.
    EXPECT_NE(scene().find("Body")->getComponent<Drive_Control_CS>(), nullptr);
    frames(1);
    EXPECT_EQ(scene().find("Body")->getComponent<Drive_Control_CS>(), nullptr);
}

// Needs no scene, since it reads the registry directly. Other tests count on these defaults, such
// as the 4 s and 2 s ramp times, the torque of 400 and the slope of 35 degrees, so changing one
// here means working out their figures again.
TEST(DriveControlRegistry, RegisteredUnderItsFieldNamesWithItsDefaults) {
    const TypeInfoBase* type = ComponentRegistry::instance().find("Drive_Control_CS");
    ASSERT_NE(type, nullptr);
    // The cast is unchecked and relies on the lookup by name above having returned this very type.
    const auto& d = static_cast<const Drive_Control_CS&>(type->defaults());
    EXPECT_EQ(d.Torque, 400.0f);
    EXPECT_EQ(d.Max_Speed, 10.0f);
    EXPECT_EQ(d.Turn_Brake_Drag, 100.0f);
    EXPECT_EQ(d.MaxAngVelocity_Limit, 45.0f);
    EXPECT_FALSE(d.Acceleration_Flag);
    EXPECT_EQ(d.Acceleration_Time, 4.0f);
    EXPECT_EQ(d.Deceleration_Time, 2.0f);
    EXPECT_EQ(d.Lost_Drag_Rate, 0.85f);
    EXPECT_EQ(d.Lost_Speed_Rate, 0.3f);
    EXPECT_FALSE(d.Torque_Limitter);
    EXPECT_EQ(d.Max_Slope_Angle, 35.0f);
    EXPECT_EQ(d.ParkingBrake_Velocity, 0.5f);
    EXPECT_EQ(d.ParkingBrake_Lag, 0.5f);
    EXPECT_FALSE(d.Fix_Useless_Rotaion);
    EXPECT_TRUE(d.Stop_Flag);
    EXPECT_FALSE(d.Parking_Brake);
    // Scene text addresses the fields by these exact strings, so the spellings Torque_Limitter and
    // Fix_Useless_Rotaion are part of the format.
    for (const char* name : {"Torque", "Max_Speed", "Turn_Brake_Drag", "MaxAngVelocity_Limit", "Acceleration_Flag",
                             "Acceleration_Time", "Deceleration_Time", "Lost_Drag_Rate", "Lost_Speed_Rate",
                             "Torque_Limitter", "Max_Slope_Angle", "ParkingBrake_Velocity", "ParkingBrake_Lag",
                             "Fix_Useless_Rotaion", "Parking_Brake", "L_Input_Rate", "R_Input_Rate", "L_Brake_Drag",
                             "R_Brake_Drag", "L_Speed_Rate", "R_Speed_Rate", "Is_Forward_L", "Is_Forward_R", "Stop_Flag"})
        EXPECT_NE(type->field(name), nullptr) << name;
}

} // namespace
