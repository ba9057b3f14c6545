// The AI driver's rules one by one: the steering's branches, the waypoint choice, following, the
// lost countdown, the approach test, the stuck escape and the dead state.

#include "support/HeadlessFixture.h"
#include "support/IdleAI.h"

#include "ai/AI_CS.h"
#include "ai/AI_Hand_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Particle_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavObstacle.h"
#include "platform/nav/NavPathFinder.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Minimap.h"
#include "scenario/Event_Controller_CS.h"

#include <cmath>
#include <set>
#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// Counts the messages that an AI sends to its state text.
class State_Text_Probe : public Component {
public:
    int dead = 0;
    // Registers the handler under the message name, so that a "Dead" message sent to the object
    // raises the counter.
    static void describe(TypeInfo<State_Text_Probe>& t) { t.handler("Dead", &State_Text_Probe::Dead); }
    void Dead() { ++dead; }
};
// Lets the scene text below create the probe by its type name.
TANKS_REGISTER_COMPONENT(State_Text_Probe)

constexpr const char* kGround =
    R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [300, 1, 300]}]})";

// Builds small battles as scene text and gives the tests short ways to reach a tank's AI and body.
class AIDriver : public testing_support::HeadlessFixture {
protected:
    /// A tank whose main body is a kinematic 3 x 4 x 5 m box at (x, 2, z), with an AI object, its eye
    /// above the box and a path finder. `idExtra` adds fields to the identity; `objects` more scene objects.
    static std::string tank(const std::string& name, float x, float z, int relationship, bool ai,
                            const std::string& idExtra = "", float yaw = 0.0f) {
        std::ostringstream s;
        s << R"({"name": ")" << name << R"(", "position": [)" << x << ", 0, " << z << R"(], "rotation": [0, )" << yaw
          << R"(, 0], "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 0, "Marker_Name": "", "Relationship": )"
          << relationship << idExtra << R"(}], "children": [{"name": "MainBody", "layer": 11, "position": [0, 2, 0],
             "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [3, 4, 5]},
                            {"type": "MainBody_Setting_CS"}])";
        // The AI object sits at the body's origin, 2 m up. Its eye is therefore at 4.5 m, half a
        // metre above the top of the box at 4 m, and the tank's own box does not enclose it.
        if (ai)
            s << R"(, "children": [{"name": "AI", "components": [{"type": "AI_CS"}, {"type": "NavPathFinder"}],
                     "children": [{"name": "AI_Eye", "position": [0, 2.5, 0]}]}])";
        s << "}]}";
        return s.str();
    }
    // Each call loads a whole new scene, so references into an earlier one must not be used
    // afterwards. The assertion ends this helper alone; the calling test carries on after a failed
    // load.
    void battlefield(const std::vector<std::string>& objects) {
        std::ostringstream s;
        s << R"({"objects": [{"name": "Controller", "components": [{"type": "Game_Controller_CS", "Assign_Frequency": 0.1}]}, )"
          << kGround;
        for (const auto& o : objects) s << "," << o;
        s << "]}";
        ASSERT_TRUE(loadSceneText(s.str()));
    }
    // Dereferences the lookup directly, so the tank must have been built with an AI and still be
    // at that path.
    AI_CS& ai(const std::string& tankName) { return *scene().find(tankName + "/MainBody/AI")->getComponent<AI_CS>(); }
    GameObject& body(const std::string& tankName) { return *scene().find(tankName + "/MainBody"); }
    /// Moves a kinematic main body (and the tank's root with it).
    void place(const std::string& tankName, const Vec3& p) {
        // The root goes first: moved last, it would carry its child, the body, away from the place
        // just set.
        scene().find(tankName)->transform().setPosition(p);
        body(tankName).transform().setPosition(p + Vec3(0, 2, 0));
    }
};

// ---- Steering -------------------------------------------------------------------------------------

struct DriveCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores but
    // no spaces.
    const char* name;
    float heading; // degrees, positive right (15 is written 14.995: its sine and cosine round to just over 15)
    float distance;
    // Inputs: the two states in which the tank may turn but must not drive.
    bool staying, approach;
    // Expected orders; a negative turn is to the left.
    float speed, turn;
    bool slow;
};

class AutoDrive : public AIDriver, public ::testing::WithParamInterface<DriveCase> {};

// An AI object standing on open ground drives at the second corner of a straight path.
TEST_P(AutoDrive, TurnsAGoalIntoSpeedAndTurnOrders) {
    const DriveCase& c = GetParam();
    ASSERT_TRUE(loadSceneText(std::string(R"({"objects": [)") + kGround +
                              R"(, {"name": "AI", "components": [{"type": "NavPathFinder"}]}]})"));
    GameObject& object = *scene().find("AI");
    AI_CS& driver = testing_support::idleAI(object);
    driver.thisAgent.reset(object.getComponent<NavPathFinder>());
    const float a = c.heading * kDegToRad;
    // Heading 0 is +z and positive angles lead towards +x: 90 degrees at 20 m puts the goal at
    // (20, 0, 0).
    const Vec3 goal(std::sin(a) * c.distance, 0.0f, std::cos(a) * c.distance);
    ASSERT_TRUE(driver.thisAgent->setDestination(goal));
    driver.isStaying = c.staying;
    // The look point is the goal itself, so the heading error is the same whether the steering
    // aims at the path or at the look point.
    driver.lookPos = goal;
    driver.Approach_Flag = c.approach;
    // No case expects a 9, so an order that the steering fails to write shows up as a mismatch.
    driver.Speed_Order = driver.Turn_Order = 9.0f;
    driver.Auto_Drive();
    EXPECT_NEAR(driver.Speed_Order, c.speed, 0.004f);
    EXPECT_NEAR(driver.Turn_Order, c.turn, 0.004f);
    EXPECT_EQ(driver.Slow_Turn_Flag, c.slow);
}

// The expected turns follow the ramp 0.1 + 0.9 * angle / 60: 10 degrees give 0.25. Up to 15
// degrees the turn is the ramp itself, and the speed, where the distance does not lower it, is 1
// minus the ramp. Beyond that the turn is 0.4 times the ramp and the speed 0.3 times the
// remainder: 30 degrees give a ramp of 0.55, so turn 0.22 and speed 0.135. At 90 the ramp is
// capped at 1, which leaves 0.4 and 0. Half a degree counts as straight.
INSTANTIATE_TEST_SUITE_P(WorkedValues, AutoDrive, ::testing::Values(
    DriveCase{"StraightAt25", 0.5f, 25, false, false, 0.65f, 0, false},
    DriveCase{"StraightAt100", 0.5f, 100, false, false, 1.0f, 0, false},
    DriveCase{"GentleRightAt50", 10, 50, false, false, 0.75f, 0.25f, false},
    DriveCase{"GentleRightNearTheGoal", 10, 5, false, false, 0.4875f, 0.25f, false},
    DriveCase{"LastNormalTurn", 14.995f, 20, false, false, 0.675f, 0.325f, false},
    DriveCase{"FirstSlowTurn", 16, 20, false, false, 0.198f, 0.136f, true},
    DriveCase{"SlowRight", 30, 20, false, false, 0.135f, 0.22f, true},
    DriveCase{"SlowLeft", -30, 20, false, false, 0.135f, -0.22f, true},
    DriveCase{"Square", 90, 20, false, false, 0, 0.4f, true},
    DriveCase{"BehindPivotsOnTheSpot", 179, 20, false, false, 0, 0.4f, true},
    DriveCase{"StayingFacingStops", 0.5f, 20, true, false, 0, 0, false},
    DriveCase{"StayingTurnsWithoutSpeed", 10, 20, true, false, 0, 0.25f, false},
    DriveCase{"ApproachedTurnsWithoutSpeed", 30, 20, false, true, 0, 0.22f, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AIDriver, WithoutACornerBeyondTheStartTheOrdersStay) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"objects": [)") + kGround +
                              R"(, {"name": "AI", "components": [{"type": "NavPathFinder"}]}]})"));
    AI_CS& driver = testing_support::idleAI(*scene().find("AI"));
    driver.thisAgent.reset(scene().find("AI")->getComponent<NavPathFinder>());
    // Two different non-zero values, compared exactly afterwards, show that neither order was
    // reset or recomputed.
    driver.Speed_Order = 0.7f;
    driver.Turn_Order = -0.3f;
    driver.Auto_Drive(); // no destination yet
    EXPECT_EQ(driver.Speed_Order, 0.7f);
    EXPECT_EQ(driver.Turn_Order, -0.3f);
}

// The hull is meant to stand at an angle to the enemy, so the steering settles when the enemy is
// 30 degrees off the nose.
TEST_F(AIDriver, FacingTheEnemySettlesTheOffsetOffTheNoseOnTheTargetsSide) {
    battlefield({tank("A", 0, 0, 1, true, R"(, "Face_Enemy": true, "Face_Offest_Angle": 30)"), tank("E", 20, 20, 0, false)});
    frames(1);
    AI_CS& a = ai("A");
    a.targetTransform.reset(&body("E"));
    // Takes the speed out of the test: an approached tank turns on the spot.
    a.Approach_Flag = true;
    a.Auto_Drive(); // the enemy lies 45 degrees to the right: 15 degrees of error remain
    EXPECT_NEAR(a.Turn_Order, 0.1f + 0.9f * 15.0f / 60.0f, 0.01f);
    EXPECT_EQ(a.Speed_Order, 0.0f);
    // The offset must change sides with the enemy. At 45 degrees to the left, 15 degrees of left
    // turn remain; an offset still meant for the right would leave 75.
    place("E", {-20, 0, 20}); // now on the left
    a.Auto_Drive();
    EXPECT_NEAR(a.Turn_Order, -(0.1f + 0.9f * 15.0f / 60.0f), 0.01f);
}

// ---- Waypoints ------------------------------------------------------------------------------------

TEST_F(AIDriver, WaypointChoiceByPatrolType) {
    struct Case {
        const char* name;
        int patrolType, step, start;
        std::vector<int> expected; // -1: any index
    };
    // Leaving the range goes to the nearest end of the order named, not to a remainder: from 2
    // with step 3 the index 5 becomes 0, where 5 modulo 4 would give 1. Going backwards, 0 - 1
    // becomes the last index, 3. A start of -1 makes the first step land on 0.
    const Case cases[] = {
        {"in order from the start", 0, 1, -1, {0, 1, 2, 3, 0, 1}},
        {"backwards wraps to the last", 0, -1, 0, {3, 2, 1, 0, 3}},
        {"past the end wraps to the first", 0, 3, 2, {0, 3, 0}},
        {"other types keep the waypoint", 2, 1, 2, {2, 2}},
    };
    for (const Case& c : cases) {
        battlefield({R"({"name": "Pack", "children": [{"name": "W0", "position": [0, 0, 30]}, {"name": "W1", "position": [30, 0, 30]},
                        {"name": "W2", "position": [30, 0, 0]}, {"name": "W3", "position": [0, 0, -30]}]})",
                     tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Pack", "Patrol_Type": )" + std::to_string(c.patrolType))});
        // One frame lets the AI gather its waypoints; the index and step are overwritten only
        // after that.
        frames(1);
        AI_CS& a = ai("A");
        ASSERT_EQ(a.wayPoints.size(), 4u);
        EXPECT_EQ(a.wayPoints[1], Vec3(30, 0, 30));
        a.nextWayPoint = c.start;
        a.wayPointStep = c.step;
        std::vector<int> got;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            a.Update_Next_WayPoint();
            got.push_back(a.nextWayPoint);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // The path finder must be given the chosen waypoint too, even when the index stays the
        // same.
        EXPECT_EQ(a.thisAgent->destination(), a.wayPoints[static_cast<size_t>(a.nextWayPoint)]) << c.name;
    }
}

TEST_F(AIDriver, RandomPatrolDrawsEveryWaypointIncludingTheCurrentOne) {
    battlefield({R"({"name": "Pack", "children": [{"name": "W0", "position": [0, 0, 30]}, {"name": "W1", "position": [30, 0, 30]},
                    {"name": "W2", "position": [30, 0, 0]}]})",
                 tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Pack", "Patrol_Type": 1)")});
    frames(1);
    AI_CS& a = ai("A");
    std::set<int> seen;
    int repeats = 0;
    // With three equally likely waypoints, about 100 of the 300 draws repeat the current one, with
    // a standard deviation near 8. The bounds of 60 and 140 lie almost five deviations out, so a
    // chance failure is very unlikely.
    for (int i = 0; i < 300; ++i) {
        const int before = a.nextWayPoint;
        a.Update_Next_WayPoint();
        // Asserted, not just expected: an index outside the pack makes the remaining draws
        // meaningless.
        ASSERT_GE(a.nextWayPoint, 0);
        ASSERT_LT(a.nextWayPoint, 3);
        seen.insert(a.nextWayPoint);
        repeats += a.nextWayPoint == before;
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_GT(repeats, 60) << "about one draw in three repeats the waypoint";
    EXPECT_LT(repeats, 140);
}

// A tank with nowhere to go gets its own position as its single waypoint. With a yaw of 90 degrees
// it faces +x, so from (10, 2, 5) the look point is (110, 2, 5).
TEST_F(AIDriver, WithoutWaypointsTheTankGuardsItsPlaceFacingItsStartHeading) {
    struct Case { const char* name; std::string pack; bool warned; };
    const Case cases[] = {
        {"no pack", "", false},
        {"empty pack", R"(, "WayPoint_Pack": "Pack")", true},
    };
    for (const Case& c : cases) {
        // Clears the messages of the previous case, so that the check for the warning sees this
        // case alone.
        logs.clear();
        battlefield({R"({"name": "Pack"})", tank("A", 10, 5, 1, true, c.pack, 90)});
        frames(2);
        AI_CS& a = ai("A");
        ASSERT_EQ(a.wayPoints.size(), 1u) << c.name;
        EXPECT_LT(glm::distance(a.wayPoints[0], Vec3(10, 2, 5)), 0.01f) << c.name;
        EXPECT_LT(glm::distance(a.lookPos, Vec3(110, 2, 5)), 0.01f) << c.name << ": 100 m along its start heading";
        EXPECT_TRUE(a.isStaying) << c.name;
        EXPECT_EQ(logs.contains(LogLevel::Warning, "has no waypoints; the tank guards its place"), c.warned) << c.name;
    }
}

TEST_F(AIDriver, BadDesignDataIsNamedOnceAndTheGameGoesOn) {
    // A waypoint far off the mesh, and an AI object without a path finder.
    battlefield({R"({"name": "Pack", "children": [{"name": "W0", "position": [0, 0, 30]}, {"name": "W1", "position": [0, 50, 900]}]})",
                 tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Pack", "Patrol_Type": 0)"), tank("B", 40, 0, 1, true)});
    // The path finder is taken away before the first frame, so the AI of B already starts without
    // one.
    scene().find("B/MainBody/AI")->getComponent<NavPathFinder>()->setEnabled(false);
    scene().removeImmediate(*scene().find("B/MainBody/AI")->getComponent<NavPathFinder>());
    frames(1);
    AI_CS& a = ai("A");
    // Advancing from 0 selects waypoint 1 at z = 900, while the ground ends at z = 150.
    a.nextWayPoint = 0;
    a.Update_Next_WayPoint();
    frames(30);
    // Thirty frames with the same unreachable goal must still leave a single warning.
    EXPECT_EQ(logs.count(LogLevel::Warning, "finds no path to waypoint 1"), 1);
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "'B/MainBody/AI': AI_CS finds no NavPathFinder"));
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

// ---- Following ------------------------------------------------------------------------------------

TEST_F(AIDriver, FollowerHoldsWithinTheBandAndClosesInSlowly) {
    // The follower stands at z = -16, and the loop below moves the leader alone, to -16 plus the
    // wanted distance.
    battlefield({tank("Leader", 0, 0, 0, false), tank("F", 0, -16, 0, true, R"(, "Follow_Target": "Leader")")});
    // Without a path the steering leaves the speed alone, so that the band's cap shows by itself.
    scene().removeImmediate(*scene().find("F/MainBody/AI")->getComponent<NavPathFinder>());
    frames(1);
    AI_CS& f = ai("F");
    EXPECT_EQ(f.followTransform.get(), &body("Leader"));
    EXPECT_EQ(f.nextWayPoint, -1) << "a follower never chose a waypoint";
    // The rows depend on their order, because staying carries over: 19 m means driving in a fresh
    // approach but staying after 14.9 m. The caps rise evenly from 0.1 at 15 m to 0.6 at 20 m, so
    // 19.99 m gives 0.1 + 0.5 * 4.99 / 5 = 0.599. A speed of -1 marks a row whose speed is not
    // compared.
    struct Step { float distance; float speedBefore; bool staying; float speed; };
    // Distances between the follower's AI object and the leader's body, both 2 m above their roots.
    const Step steps[] = {
        {15.0f, 1.0f, false, 0.1f},    // inside the band: capped at 0.1 x Max_Speed_Rate
        {19.99f, 1.0f, false, 0.599f}, // just short of 20 m: 0.6
        {19.99f, 0.3f, false, 0.3f},   // the cap never raises the speed
        {14.9f, 1.0f, true, 0.0f},     // closer than 15 m: stays and stops
        {19.0f, 1.0f, true, 0.0f},     // staying holds up to 20 m
        {20.0f, 1.0f, false, -1.0f},   // 20 m starts it again (this frame's steering still stood)
        {20.0f, 1.0f, false, 1.0f},    // and it drives uncapped
    };
    for (const Step& s : steps) {
        place("Leader", {0, 0, -16 + s.distance});
        // Stands in for the order that the steering would have given before the band's cap is
        // applied.
        f.Speed_Order = s.speedBefore;
        frames(1);
        EXPECT_EQ(f.isStaying, s.staying) << "at " << s.distance;
        if (!s.staying && s.speed >= 0.0f) {
            EXPECT_NEAR(f.Speed_Order, s.speed, 0.002f) << "at " << s.distance;
        }
    }
    // Staying, it turns to the leader's heading.
    place("Leader", {0, 0, -5});
    // The leader now faces +x and the follower still +z. The look point 250 m ahead of the leader
    // lies almost 90 degrees to the follower's right, hence the positive turn order.
    body("Leader").transform().setRotation(fromEuler(0, 90, 0));
    frames(2); // the look point is taken after the frame's steering
    EXPECT_TRUE(f.isStaying);
    EXPECT_LT(glm::distance(f.lookPos, Vec3(250, 2, -5)), 0.1f);
    EXPECT_GT(f.Turn_Order, 0.0f);
}

// The named object exists but has no rigid body. The error must come once, not once per frame, and
// leave the follower without anything to follow.
TEST_F(AIDriver, AFollowTargetWithoutABodyIsNamed) {
    battlefield({R"({"name": "Post"})", tank("F", 0, 0, 0, true, R"(, "Follow_Target": "Post")")});
    frames(5);
    EXPECT_EQ(logs.count(LogLevel::Error, "'Follow Target' has no rigidbody. AI cannot follow the target tank. F"), 1);
    EXPECT_EQ(ai("F").followTransform.get(), nullptr);
}

// ---- Targets --------------------------------------------------------------------------------------

TEST_F(AIDriver, HiddenTargetIsCountedDownAndDroppedAndThePatrolResumesAtItsWaypoint) {
    // The wall stands halfway between the tanks and is 6 m high, above the eye at 4.5 m. It starts
    // inactive, so that the enemy is seen and taken as a target first.
    battlefield({R"({"name": "Pack", "children": [{"name": "W0", "position": [0, 0, -40]}, {"name": "W1", "position": [-40, 0, -40]}]})",
                 tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Pack", "Patrol_Type": 0)"), tank("E", 0, 60, 0, false),
                 R"({"name": "Wall", "active": false, "position": [0, 3, 30], "components": [{"type": "BoxCollider", "Size": [30, 6, 1]}]})"});
    step(0.5, 0.02);
    AI_CS& a = ai("A");
    ASSERT_EQ(a.Action_Type, 1);
    ASSERT_TRUE(a.Detect_Flag);
    EXPECT_EQ(a.Losing_Count, 20.0f);
    // Set by hand, so that the last checks can tell a resumed patrol from one that advanced or
    // started again.
    a.nextWayPoint = 1;
    for (GameObject* root : scene().roots())
        if (root->name() == "Wall") root->setActive(true);
    double lostAt = -1, droppedAt = -1;
    // Allows 25 s for a countdown of 20, so the loop also ends when the target is not dropped.
    for (double t = 0; t < 25 && droppedAt < 0; t += 0.02) {
        frames(1, 0.02);
        // Taken at the first frame without sight, when the first unseen search has already brought
        // the count from 20 to 19.
        if (lostAt < 0 && !a.Detect_Flag) {
            lostAt = t;
            EXPECT_EQ(std::ceil(a.Losing_Count), 19.0f) << "the state text shows 19 right after sight is lost";
            EXPECT_EQ(a.Action_Type, 1);
        }
        if (a.Action_Type == 0) droppedAt = t;
    }
    ASSERT_GE(lostAt, 0);
    ASSERT_GE(droppedAt, 0) << "dropped after the countdown";
    // The first of the twenty searches falls on the moment of loss itself, which leaves nineteen
    // intervals of one second.
    EXPECT_NEAR(droppedAt - lostAt, 19.0, 0.6) << "twenty unseen searches, one a second";
    EXPECT_EQ(a.targetBody(), nullptr);
    EXPECT_EQ(a.nextWayPoint, 1) << "the waypoint does not advance";
    EXPECT_EQ(a.thisAgent->destination(), a.wayPoints[1]);
}

TEST_F(AIDriver, SeeingTheTargetAgainRestartsTheCountdownAndADestroyedOneIsDroppedAtOnce) {
    battlefield({tank("A", 0, 0, 1, true), tank("E", 0, 60, 0, false),
                 R"({"name": "Wall", "active": false, "position": [0, 3, 30], "components": [{"type": "BoxCollider", "Size": [30, 6, 1]}]})"});
    step(0.5, 0.02);
    AI_CS& a = ai("A");
    ASSERT_EQ(a.Action_Type, 1);
    GameObject* wall = nullptr;
    for (GameObject* root : scene().roots())
        if (root->name() == "Wall") wall = root;
    wall->setActive(true);
    // Long enough for several unseen searches, yet far from the end of the countdown, so the
    // target is still held.
    step(3.0, 0.02);
    EXPECT_FALSE(a.Detect_Flag);
    EXPECT_LT(a.Losing_Count, 18.0f);
    wall->setActive(false);
    // Slightly more than the one second between searches, so at least one search falls within it.
    step(1.1, 0.02);
    EXPECT_TRUE(a.Detect_Flag);
    EXPECT_EQ(a.Losing_Count, 20.0f);
    // The tag that marks a wreck; the enemy is in plain sight here, so the tag alone must end the
    // attack.
    scene().find("E")->setTag("Finish");
    step(1.1, 0.02);
    EXPECT_EQ(a.Action_Type, 0) << "a wreck is dropped without a countdown";
    EXPECT_EQ(a.targetBody(), nullptr);
}

TEST_F(AIDriver, ApproachNeedsTheAimUnlessTheDistanceIsInfinite) {
    struct Case { const char* name; const char* approach; bool canAim; bool expected; };
    // The enemy stands 50 m away: 100 puts it in reach and 30 does not. The last case can aim, so
    // that the distance alone decides it.
    const Case cases[] = {
        {"infinite, cannot aim", R"("inf")", false, true},
        {"infinite, can aim", R"("inf")", true, true},
        {"in reach, cannot aim", "100", false, false},
        {"in reach, can aim", "100", true, true},
        {"out of reach", "30", true, false},
    };
    for (const Case& c : cases) {
        battlefield({tank("A", 0, 0, 1, true, std::string(R"(, "Approach_Distance": )") + c.approach), tank("E", 0, 50, 0, false)});
        step(0.5, 0.02);
        AI_CS& a = ai("A");
        ASSERT_EQ(a.Action_Type, 1) << c.name;
        // Overrides the aim by hand; the short frame after it works out the approach again from
        // this value.
        a.Can_Aim = c.canAim;
        frames(1, 0.02);
        EXPECT_EQ(a.Approach_Flag, c.expected) << c.name;
    }
}

TEST_F(AIDriver, ASettingsChangeReplacesTheBehaviourAndStartsThePatrolAgain) {
    battlefield({R"({"name": "Old", "children": [{"name": "W0", "position": [0, 0, 30]}, {"name": "W1", "position": [30, 0, 30]}]})",
                 R"({"name": "New", "children": [{"name": "W0", "position": [-50, 0, 0]}, {"name": "W1", "position": [-50, 0, 50]},
                     {"name": "W2", "position": [0, 0, 80]}]})",
                 // An event that is never armed, only read.
                 R"({"name": "Event", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 7, "Event_Type": 2,
                     "New_WayPoint_Pack": "New", "New_Patrol_Type": 0, "New_No_Attack": true, "New_Visibility_Radius": 77,
                     "New_Approach_Distance": 33, "New_OpenFire_Distance": 55, "New_Lost_Count": 9, "New_Face_Enemy": true,
                     "New_Face_Offest_Angle": 12}]})",
                 tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Old", "Patrol_Type": 0, "Tank_Name": "Alpha")"),
                 tank("E", 0, 60, 0, false)});
    step(0.5, 0.02);
    AI_CS& a = ai("A");
    ASSERT_EQ(a.Action_Type, 1) << "it holds a target";
    // Moves the patrol off its first waypoint, so that the restart at 0 can be seen.
    a.nextWayPoint = 1;
    // The unchanged count of two shows that the old pack survives a call without an event; the new
    // pack has three.
    a.Change_AI_Settings(nullptr); // no event: nothing happens
    EXPECT_EQ(a.wayPoints.size(), 2u);
    a.Change_AI_Settings(scene().find("Event")->getComponent<Event_Controller_CS>());
    EXPECT_EQ(a.wayPoints.size(), 3u);
    EXPECT_EQ(a.nextWayPoint, 0) << "the new patrol starts at its first waypoint";
    EXPECT_EQ(a.thisAgent->destination(), Vec3(-50, 0, 0));
    EXPECT_TRUE(a.No_Attack);
    EXPECT_EQ(a.Visibility_Radius, 77.0f);
    EXPECT_EQ(a.approachDistance, 33.0f);
    EXPECT_EQ(a.OpenFire_Distance, 55.0f);
    EXPECT_EQ(a.lostCount, 9.0f);
    EXPECT_TRUE(a.faceEnemy);
    EXPECT_EQ(a.faceOffestAngle, 12.0f);
    EXPECT_EQ(a.Tank_Name, "Alpha") << "the name is not among the settings an event changes";
    EXPECT_EQ(a.Action_Type, 0) << "and the target is dropped";
    EXPECT_EQ(a.targetBody(), nullptr);
    // The countdown takes the new length as well, so the next lost target is counted from 9.
    EXPECT_EQ(a.Losing_Count, 9.0f);
}

// ---- Stuck escape ---------------------------------------------------------------------------------

TEST_F(AIDriver, EscapeDrawsAnObstacleOneTimeInThreeAtMostOnceIn20Seconds) {
    battlefield({R"({"name": "Pack", "children": [{"name": "W0", "position": [0, 0, 30]}, {"name": "W1", "position": [30, 0, 30]}]})",
                 tank("A", 0, 0, 1, true, R"(, "WayPoint_Pack": "Pack", "Patrol_Type": 0)")});
    frames(1);
    AI_CS& a = ai("A");
    int obstacles = 0, advances = 0;
    for (int i = 0; i < 300; ++i) {
        // Lifts the lock by hand, so that each of the 300 calls makes a fresh draw.
        a.obstacleFlag = false;
        const int before = a.nextWayPoint;
        a.Escape_Stuck();
        if (a.obstacleFlag) ++obstacles;
        else advances += a.nextWayPoint != before;
    }
    // A chance of one in three gives about 100 obstacles with a standard deviation near 8, so the
    // bounds lie more than three and a half deviations out.
    EXPECT_GT(obstacles, 70);
    EXPECT_LT(obstacles, 130);
    EXPECT_EQ(advances, 300 - obstacles) << "a patrol that draws no obstacle gives up its waypoint";
    frames(1);
    int found = 0;
    for (GameObject* root : scene().roots())
        if (root->name() == "Obstacle_Object") {
            ++found;
            EXPECT_NE(root->getComponent<NavObstacle>(), nullptr);
            ASSERT_NE(root->getComponent<Delete_Timer_CS>(), nullptr);
            EXPECT_EQ(root->getComponent<Delete_Timer_CS>()->Count, 2.0f);
        }
    EXPECT_EQ(found, obstacles);
    // Just past the 2 s that each obstacle's timer was given.
    step(2.5, 0.02);
    for (GameObject* root : scene().roots()) EXPECT_NE(root->name(), "Obstacle_Object") << "gone after 2 s";
    // Together with the 2.5 s above this exceeds 20 s. A lock timer still running from the first
    // loop would clear the flag early and spoil the next check.
    step(18.0, 0.02); // every lock of the draws above has run out

    // The lock: no second obstacle within 20 s; it lifts afterwards.
    a.obstacleFlag = false;
    while (!a.obstacleFlag) a.Escape_Stuck();
    // Without the lock, thirty more draws would all miss with a chance of roughly one in 190,000,
    // so a count of one shows that it holds.
    for (int i = 0; i < 30; ++i) a.Escape_Stuck();
    frames(1);
    int placed = 0;
    for (GameObject* root : scene().roots()) placed += root->name() == "Obstacle_Object";
    EXPECT_EQ(placed, 1);
    // Checked on both sides of the limit: after about 19 s the lock still stands, after about 20.5
    // s it is gone.
    step(19.0, 0.02);
    EXPECT_TRUE(a.obstacleFlag);
    step(1.5, 0.02);
    EXPECT_FALSE(a.obstacleFlag);

    // In Attack state a failed draw waits; a follower never escapes.
    a.obstacleFlag = true;
    a.Action_Type = 1;
    const int waypoint = a.nextWayPoint;
    a.Escape_Stuck();
    EXPECT_EQ(a.nextWayPoint, waypoint);
    a.Action_Type = 0;
    // Having a follow target is what matters here, so the tank's own body will do.
    a.followTarget.reset(&body("A"));
    a.obstacleFlag = false;
    // Twenty unlocked draws would almost surely place an obstacle if followers were allowed to
    // escape.
    for (int i = 0; i < 20; ++i) a.Escape_Stuck();
    EXPECT_FALSE(a.obstacleFlag);
    EXPECT_EQ(a.nextWayPoint, waypoint);
}

// ---- Death ----------------------------------------------------------------------------------------

TEST_F(AIDriver, DeadTellsTheStateTextDropsTheMinimapMarkerByModeAndRemovesTheAI) {
    struct Case { int endless; bool markerKept; };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        // Written before the scene is loaded, so that the battle runs in the wanted mode from its
        // first frame.
        engine.store().setInt("endless", c.endless);
        // A tank under a holder object that carries its minimap marker, as a level event would.
        const std::string t = tank("A", 0, 0, 1, true, R"(, "AI_State_Text": "Text")");
        battlefield({R"({"name": "Text", "components": [{"type": "State_Text_Probe"}]})",
                     R"({"name": "Map", "components": [{"type": "RectTransform"}, {"type": "Minimap"}]})",
                     R"({"name": "Holder", "components": [{"type": "MinimapMarker"}]})", t});
        frames(2);
        GameObject* holderObject = scene().find("Holder");
        auto* map = scene().find("Map")->getComponent<Minimap>();
        // Makes sure the marker is there before the death; a count of 0 afterwards can then only
        // mean that it was dropped.
        ASSERT_EQ(map->markerCount(), 1);
        // The identity would make the tank top-level; hang it under the holder by hand.
        scene().find("A")->transform().setParent(&holderObject->transform(), true);
        // The path now begins with the holder, because the tank has just been moved under it.
        AI_CS& a = ai("Holder/A");
        EXPECT_EQ(a.Tank_Name, "A") << "the state text names the tank";
        // Sent to the tank's root and passed down from there to the AI below the main body.
        scene().broadcastMessage(*scene().find("Holder/A"), "MainBodyBroken_Linkage");
        EXPECT_EQ(scene().find("Text")->getComponent<State_Text_Probe>()->dead, 1);
        EXPECT_EQ(map->markerCount(), c.markerKept ? 1 : 0) << "endless " << c.endless;
        // The message and marker are checked straight after the broadcast, the removal of the AI
        // object a frame later.
        frames(1);
        EXPECT_EQ(scene().find("Holder/A/MainBody/AI"), nullptr) << "the AI object goes";
        // The tank is no longer a root here, so the wreck tag has to reach the holder above it.
        EXPECT_TRUE(scene().find("Holder")->compareTag("Finish")) << "the topmost object is the wreck";
    }
    // Takes the last case's value out of the store, so that it does not outlast this test.
    engine.store().deleteKey("endless");
}

} // namespace
