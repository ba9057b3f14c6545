// Turret traverse: the automatic traverse towards a locked target (sector limits, the rear bound, the
// shorter way), its rate ramps, troubles, the return to centre, the hand traverse of each input type,
// and the pointer aiming with its marker.

#include "gunnery/GunneryTestSupport.h"
#include "support/IdleAI.h"

#include "platform/core/WindowHooks.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Drives the turret of the shared tank fixture through simulated frames and compares its yaw,
// rate, flags and aim point with worked-out values. A test builds the tank together with any extra
// objects, then either locks on to an object by path or selects an input type and feeds input
// events, and reads the turret only after stepping. Objects to be locked must therefore be in the
// scene text from the start. The tables run one test body over many cases, and the pointer tests
// add a camera, colliders and a marker to the same tank.
std::string target(const Vec3& p) {
    return R"({"name": "Target", "position": [)" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
           std::to_string(p.z) + "]}";
}

struct SectorCase {
    const char* name;
    // Extra turret fields, spliced in after others, so they start with a comma when there are any.
    std::string fields;
    const char* rotation; // initial turret rotation
    Vec3 target;          // world position; the turret stands at (0, 1, 0) facing +Z
    float yaw;            // where it comes to rest, as the commanded yaw
    bool onBound;         // the rest is a bound, where the rate is forced to 0
};

class TraverseSector : public testing_support::GunneryFixture, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(TraverseSector, ComesToRestTowardsTheTarget) {
    const SectorCase& c = GetParam();
    // The high speed lets the turret come to rest within the 300 frames below.
    tank(R"(, "Speed_Mag": 90)" + c.fields, "", target(c.target), c.rotation);
    lockOn("Target");
    // Watch the whole swing: a turret that swings through the rear passes close to yaw 0 from behind.
    float farthestFromStart = 0.0f;
    for (int i = 0; i < 300; ++i) {
        frames(1);
        // Measures how far the commanded yaw ever gets from its resting place. Going the short way
        // it starts at its greatest distance and shrinks; going the long way round, it would grow
        // towards 360 degrees.
        farthestFromStart = std::max(farthestFromStart, std::fabs(turret().angYForTests() - c.yaw));
    }
    EXPECT_NEAR(turret().angYForTests(), c.yaw, 0.05f);
    // The transform gives angles from 0 to 360, so a commanded -170 is compared as 190.
    EXPECT_NEAR(turret().gameObject().transform().localEulerAngles().y, wrap360(c.yaw), 0.05f);
    if (c.onBound) {
        EXPECT_EQ(turret().Current_Rate, 0.0f);
    }
    // The 10 degrees leave room for the start that is already turned by -10 and rests at 10, which
    // is 20 away.
    EXPECT_LE(farthestFromStart, std::fabs(c.yaw) + 10.0f) << "it never turns the long way round";
}

// The yaw follows from the target's offset: 1 right and 10 back is 174.29 degrees. With limits,
// 0.01 right and 10 back is about 179.94 and is cut to 170, and a target at -90 is cut to a left
// bound of -30. Limits count from the initial rotation, so a start at -10 with 20 to the right
// ends at 10.
INSTANTIATE_TEST_SUITE_P(Targets, TraverseSector, ::testing::Values(
    SectorCase{"FreeRightBehind", "", "[0, 0, 0]", {1, 1, -10}, 174.29f, false},
    SectorCase{"FreeLeftBehind", "", "[0, 0, 0]", {-1, 1, -10}, -174.29f, false},
    SectorCase{"FreeRightAhead", "", "[0, 0, 0]", {10, 1, 10}, 45.0f, false},
    SectorCase{"LimitedBehindRightTakesRightBound", R"(, "Limit_Flag": true)", "[0, 0, 0]", {0.01f, 1, -10}, 170.0f, true},
    SectorCase{"LimitedBehindLeftTakesLeftBound", R"(, "Limit_Flag": true)", "[0, 0, 0]", {-0.01f, 1, -10}, -170.0f, true},
    SectorCase{"NarrowLeftBound", R"(, "Limit_Flag": true, "Max_Left": 30, "Max_Right": 90)", "[0, 0, 0]", {-10, 1, 0},
               -30.0f, true},
    SectorCase{"InsideSector", R"(, "Limit_Flag": true, "Max_Left": 30, "Max_Right": 90)", "[0, 0, 0]", {10, 1, 10},
               45.0f, false},
    SectorCase{"SectorAroundTurnedStart", R"(, "Limit_Flag": true, "Max_Left": 20, "Max_Right": 20)", "[0, -10, 0]",
               {10, 1, 0}, 10.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RampCase {
    const char* name;
    float adjust;    // yaw error, target straight ahead
    float openFire;  // OpenFire_Angle
    float rate;      // Current_Rate after one physics step from rest
    bool fire;
};

class TraverseRamp : public testing_support::GunneryFixture, public ::testing::WithParamInterface<RampCase> {};

// Speed_Mag 10 and a step of 0.02 s: the target rate is |e| / 5.2, reached by 0.02 / 0.5 per step while
// speeding up and 0.02 / 0.1 while slowing down.
TEST_P(TraverseRamp, RateStepAndOpenFireFlag) {
    const RampCase& c = GetParam();
    tank(R"(, "OpenFire_Angle": )" + std::to_string(c.openFire), "", target({0, 1, 50}));
    lockOn("Target");
    // The target is straight ahead, so this correction alone makes up the yaw error.
    turret().Adjust_Ang = Vec3(c.adjust, 0, 0);
    // Exactly one step, because the expected rates are those after the first change from rest.
    frames(1, 0.02);
    EXPECT_NEAR(turret().Current_Rate, c.rate, 1e-5f);
    EXPECT_EQ(turret().OpenFire_Flag, c.fire);
}

// Errors above 5 degrees speed up by 0.02 / 0.5 = 0.04 a step, and from 5 down the larger step of
// 0.02 / 0.1 = 0.2 applies. An error of 0.26 asks for 0.26 / 5.2 = 0.05, less than one step, so
// the rate lands on it directly. The open-fire angle is inclusive: an error of 5 passes a limit of
// 5 but not one of 4.99.
INSTANTIATE_TEST_SUITE_P(Errors, TraverseRamp, ::testing::Values(
    RampCase{"FarRightAccelerates", 30.0f, 180.0f, 0.04f, true},
    RampCase{"JustOutsideBufferAccelerates", 5.01f, 180.0f, 0.04f, true},
    RampCase{"OnBufferDecelerationStep", 5.0f, 180.0f, 0.2f, true},
    RampCase{"SmallErrorReachesTargetRate", 0.26f, 180.0f, 0.05f, true},
    RampCase{"LeftErrorTurnsLeft", -30.0f, 180.0f, -0.04f, true},
    RampCase{"BeyondOpenFireAngle", 5.0f, 4.99f, 0.2f, false},
    RampCase{"AtOpenFireAngle", 5.0f, 5.0f, 0.2f, true}),
    [](const auto& info) { return std::string(info.param.name); });

class Traverse : public testing_support::GunneryFixture {};

TEST_F(Traverse, TroubleHoldsTheYawForItsOwnTime) {
    // The target is 90 degrees to the right, far outside the open-fire angle of 10.
    tank(R"(, "Speed_Mag": 90, "OpenFire_Angle": 10)", "", target({10, 1, 0}));
    lockOn("Target");
    EXPECT_TRUE(turret().Trouble(1.0f));
    EXPECT_FALSE(turret().Trouble(0.2f)) << "a second trouble is refused";
    // Chosen between the two durations: had the refused 0.2 s replaced the first trouble, the
    // turret would be turning by now.
    step(0.75);
    EXPECT_EQ(turret().angYForTests(), 0.0f) << "the first trouble runs its full second";
    EXPECT_GT(turret().Current_Rate, 0.0f) << "the rate is still worked out";
    EXPECT_FALSE(turret().OpenFire_Flag) << "and so is the open-fire flag";
    // Brings the time to 1.25 s, past the end of the first trouble.
    step(0.5);
    EXPECT_GT(turret().angYForTests(), 0.0f);
    EXPECT_TRUE(turret().Trouble(0.2f)) << "after the trouble a new one takes";
}

TEST_F(Traverse, LosingTheTargetReturnsToCentreAndStops) {
    tank(R"(, "Speed_Mag": 90)", "", target({10, 1, 10}));
    lockOn("Target");
    step(3);
    ASSERT_NEAR(turret().angYForTests(), 45.0f, 0.05f);
    scene().broadcastMessage(*scene().find("Tank"), "AI_Reset_Lock_On");
    EXPECT_EQ(turret().modeForTests(), 0);
    EXPECT_FALSE(turret().isTrackingForTests());
    // Tracking and moving are separate states: dropping the target ends the first at once, while
    // the second lasts until the turret is back at its centre.
    EXPECT_TRUE(turret().isMovingForTests()) << "the traverse goes on, back to the centre";
    step(4);
    EXPECT_FALSE(turret().isMovingForTests());
    // The signed difference treats a rest slightly left of centre, such as 359.995, as near 0.
    EXPECT_LT(std::fabs(deltaAngle(turret().gameObject().transform().localEulerAngles().y, 0.0f)), 0.01f);
}

TEST_F(Traverse, NothingBeforeTheTurretIsComplete) {
    // A turret part outside any assembly never hears Complete_Turret and stays inert.
    build(R"({"name": "Loose", "components": [{"type": "Turret_Horizontal_CS", "Aim_Marker_Name": ""}]},
             {"name": "Target", "position": [10, 0, 0]})");
    auto& loose = get<Turret_Horizontal_CS>("Loose");
    // The target is to the side, so a turret that obeyed this message would have turned visibly
    // after a second.
    scene().broadcastMessage(*scene().find("Loose"), "AI_Set_Lock_On", scene().find("Target"));
    step(1);
    EXPECT_EQ(loose.gameObject().transform().localEulerAngles().y, 0.0f);
}

struct HandCase {
    const char* name;
    int inputType;
    // Applied together at the start and never released, so the inputs are held for the whole
    // second.
    std::vector<std::string> events;
    int yawSign;   // -1, 0, 1 after a second
    int pitchSign; // -1 raised, 0, 1 lowered
};

class HandAim : public testing_support::GunneryFixture, public ::testing::WithParamInterface<HandCase> {};

TEST_P(HandAim, TraverseAndElevationOfEachInputType) {
    const HandCase& c = GetParam();
    tank();
    tell("Tank", c.inputType);
    input(c.events);
    step(1);
    // The signed difference turns a transform angle of 350 into -10, so left and right can be told
    // apart by sign.
    const float yaw = deltaAngle(0.0f, turret().gameObject().transform().localEulerAngles().y);
    const float pitch = cannon().angXForTests();
    // Movements within 0.1 degrees count as none.
    EXPECT_EQ(yaw > 0.1f ? 1 : (yaw < -0.1f ? -1 : 0), c.yawSign) << yaw;
    EXPECT_EQ(pitch > 0.1f ? 1 : (pitch < -0.1f ? -1 : 0), c.pitchSign) << pitch;
    EXPECT_NEAR(deltaAngle(0.0f, cannon().gameObject().transform().localEulerAngles().x), pitch, 1e-3f);
}

// Type 0 needs a held modifier: z frees both axes, Fire1 only the traverse, so "up" has no effect
// there. The stick types need the shoulder button. Type 2 aims with the plain axes unless Jump is
// held, and type 4 ignores the aiming keys altogether.
INSTANTIATE_TEST_SUITE_P(Types, HandAim, ::testing::Values(
    HandCase{"KeyZRightUp", 0, {"key_down z", "key_down right", "key_down up"}, 1, -1},
    HandCase{"KeyFire1LeftTraverseOnly", 0, {"button_down Fire1", "key_down left", "key_down up"}, -1, 0},
    HandCase{"KeyNoModifier", 0, {"key_down right", "key_down down"}, 0, 0},
    HandCase{"StickShoulderHeld", 1, {"button_down L_Button", "axis Horizontal2 -1", "axis Vertical2 -1"}, -1, 1},
    HandCase{"StickNoShoulder", 3, {"axis Horizontal2 1", "axis Vertical2 1"}, 0, 0},
    HandCase{"TriggerAxes", 2, {"axis Horizontal 1", "axis Vertical 1"}, 1, -1},
    HandCase{"TriggerJumpHeld", 2, {"button_down Jump", "axis Horizontal 1", "axis Vertical 1"}, 0, 0},
    HandCase{"MouseTypeNoHandAim", 4, {"key_down z", "key_down right", "key_down up"}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Traverse, HandTraverseKeepsToTheSector) {
    // Both speeds are raised so that the turret and the gun reach their stops within the 2 s.
    tank(R"(, "Limit_Flag": true, "Max_Right": 20, "Speed_Mag": 90)", R"(, "Speed_Mag": 90)");
    tell("Tank", 0);
    input({"key_down z", "key_down right", "key_down up"});
    step(2);
    EXPECT_NEAR(turret().angYForTests(), 20.0f, 1e-4f);
    EXPECT_NEAR(cannon().angXForTests(), -13.0f, 1e-4f) << "the gun stops at full elevation";
}

// Pointer aiming: a camera behind the tank looking ahead along +Z, level with the body.
class PointerAim : public testing_support::GunneryFixture {
protected:
    // The screen size is shared state that the pixel positions depend on, so it is fixed before a
    // test and put back to its default afterwards.
    void SetUp() override { screen() = ScreenInfo{1280, 720, 1}; }
    void TearDown() override { screen() = ScreenInfo{}; }
    void field(const std::string& turretFields = "") {
        // Wall has only a collider while Enemy and Scaled also have a rigid body; that is what
        // decides whether a click locks on to the object or just aims at the point hit.
        tank(turretFields, "", R"({"name": "Eye", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
              {"name": "Wall", "position": [8, 0, 20], "components": [{"type": "BoxCollider", "Size": [2, 2, 2]}]},
              {"name": "Enemy", "position": [-8, 0, 20], "components": [
                {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [2, 2, 2]}]},
              {"name": "Scaled", "position": [-8, 6, 20], "scale": [2, 2, 2], "components": [
                {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [1, 1, 1]}]},
              {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Aim_Marker", "components": [{"type": "RectTransform", "Size": [20, 20]}, {"type": "Image"}]}]})");
        // Type 4 aims with the mouse.
        tell("Tank", 4);
    }
    Camera& eye() { return get<Camera>("Eye"); }
    // The conversion to two components drops the depth.
    Vec2 pixelOf(const Vec3& world) { return Vec2(eye().worldToScreenPoint(world)); }
    // The pointer moves before the button goes down, so the press is read at the new place. The
    // button is not released here.
    void click(const Vec2& p) {
        input({"pointer " + std::to_string(p.x) + " " + std::to_string(p.y), "mouse_down 2"});
        frames(2);
    }
};

struct ClickCase {
    const char* name;
    Vec3 aimAt;             // world point under the pointer
    std::optional<float> depth; // the aim lies at this depth under the pointer; else at the hit
    // Read only when `depth` is empty.
    float hitZ;
    const char* locked;     // the locked object, or none
};

class LockOnClick : public PointerAim, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(LockOnClick, WhereTheAimGoes) {
    const ClickCase& c = GetParam();
    field();
    const Vec2 p = pixelOf(c.aimAt);
    click(p);
    EXPECT_EQ(turret().modeForTests(), 2);
    if (c.depth) {
        // Without a usable hit the aim lies on the ray under the pointer, so the expected point is
        // found by projecting the same pixel to the fixed depth.
        const Vec3 expected = eye().screenToWorldPoint(Vec3(p, *c.depth));
        EXPECT_NEAR(glm::length(turret().Target_Pos - expected), 0.0f, 1e-2f);
    } else {
        // The near face of each box is at 20 - 1 = 19; the scaled one gets there with half of its
        // size 1 times its scale 2.
        EXPECT_NEAR(turret().Target_Pos.z, c.hitZ, 1e-3f);
    }
    GameObject* locked = turret().targetForTests();
    if (c.locked) {
        ASSERT_NE(locked, nullptr);
        EXPECT_EQ(locked->name(), c.locked);
        const Vec3 before = turret().Target_Pos;
        // Moving the locked body by 5 must move the aim by the same 5, which shows that the aim
        // keeps to the point that was hit and does not jump to the body's centre.
        locked->transform().setPosition(locked->transform().position() + Vec3(5, 0, 0));
        frames(2);
        EXPECT_NEAR(glm::length(turret().Target_Pos - before - Vec3(5, 0, 0)), 0.0f, 1e-3f) << "the aim follows";
    } else {
        EXPECT_EQ(locked, nullptr);
        const Vec3 before = turret().Target_Pos;
        step(0.5);
        EXPECT_EQ(turret().Target_Pos, before) << "the aim stays put";
    }
}

// A point on the tank's own body gives a depth of 50 rather than a hit on itself, and an empty sky
// gives 500.
INSTANTIATE_TEST_SUITE_P(Targets, LockOnClick, ::testing::Values(
    ClickCase{"OwnTankAt50", {0, 0, 0}, 50.0f, 0, nullptr},
    ClickCase{"SkyAt500", {0, 40, 10}, 500.0f, 0, nullptr},
    ClickCase{"StaticWallAtHit", {8, 0, 20}, std::nullopt, 19.0f, nullptr},
    ClickCase{"BodyIsLocked", {-8, 0, 20}, std::nullopt, 19.0f, "Enemy"},
    ClickCase{"ScaledBodyKeepsItsHitPoint", {-8, 6, 20}, std::nullopt, 19.0f, "Scaled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerAim, RemovedTargetLeavesTheAimWhereItWas) {
    field();
    click(pixelOf({-8, 0, 20}));
    // Makes sure there was a lock, as otherwise an aim that stays put would prove nothing.
    ASSERT_NE(turret().targetForTests(), nullptr);
    const Vec3 before = turret().Target_Pos;
    scene().remove(*scene().find("Enemy"));
    step(0.5);
    EXPECT_EQ(turret().Target_Pos, before);
}

TEST_F(PointerAim, ModesAndMarker) {
    // Naming the marker replaces the empty name that the fixture gives a turret by default.
    field(R"(, "Aim_Marker_Name": "Aim_Marker")");
    Image& marker = get<Image>("Canvas/Aim_Marker");
    const Vec2 p(900, 500);
    input({"pointer 900 500", "screen_down LeftShift"});
    frames(2);
    EXPECT_EQ(turret().modeForTests(), 1) << "free aim";
    // Free aim puts the target point 1500 deep under the pointer; the tolerance is wide because
    // pixel rounding grows with that depth.
    EXPECT_NEAR(glm::length(turret().Target_Pos - eye().screenToWorldPoint(Vec3(p, 1500.0f))), 0.0f, 0.1f);
    EXPECT_TRUE(marker.enabled());
    EXPECT_EQ(marker.Color, (Color{1, 1, 1, 1}));
    EXPECT_NEAR(glm::length(get<RectTransform>("Canvas/Aim_Marker").screenPivot() - p), 0.0f, 0.5f);

    // The key has to go up before it can count as pressed again; the second press switches the
    // aiming off.
    input({"screen_up LeftShift"});
    frames(2);
    input({"screen_down LeftShift"});
    frames(2);
    EXPECT_EQ(turret().modeForTests(), 0);
    EXPECT_FALSE(marker.enabled());

    click(pixelOf({-8, 0, 20}));
    EXPECT_EQ(turret().modeForTests(), 2);
    EXPECT_TRUE(marker.enabled());
    // Red shows a lock, where free aim was white.
    EXPECT_EQ(marker.Color, (Color{1, 0, 0, 1}));

    // Space drags correct the aim by 0.02 degrees a pixel; letting go clears the correction.
    const Vec2 q = pixelOf({-8, 0, 20});
    // The key is held for two frames before the pointer moves, so the drag is measured from the
    // pixel of the last click.
    input({"key_down space"});
    frames(2);
    input({"pointer " + std::to_string(q.x + 100) + " " + std::to_string(q.y + 50)});
    frames(2);
    // 100 pixels across give 100 * 0.02 = 2 degrees, and 50 upwards give 1.
    EXPECT_NEAR(turret().Adjust_Ang.x, 2.0f, 1e-3f);
    EXPECT_NEAR(turret().Adjust_Ang.y, 1.0f, 1e-3f);
    input({"key_up space"});
    frames(2);
    EXPECT_EQ(turret().Adjust_Ang, Vec3(0.0f));

    // Another tank becomes current: the marker goes.
    scene().broadcastMessage(*scene().find("Tank"), "Receive_Current_ID", 2);
    EXPECT_FALSE(marker.enabled());
}

struct LeadCase {
    const char* name;
    // Empty leaves the turret without any shell speed, and then no lead is expected.
    std::optional<Shell_Speed> shell;
    float lead; // metres ahead along the target's forward axis: speed 10 m/s times the flight time
};

class AILead : public testing_support::GunneryFixture, public ::testing::WithParamInterface<LeadCase> {};

// The target drives at 10 m/s along its own forward axis, which points along world +X; the AI sees
// it 100 m away.
TEST_P(AILead, ScatterAroundTheLeadPoint) {
    const LeadCase& c = GetParam();
    tank("", "", R"({"name": "Enemy", "position": [0, 0, 100], "rotation": [0, 90, 0], "components": [
                     {"type": "Rigidbody", "Use_Gravity": false}]})");
    AI_CS& ai = testing_support::idleAI(*scene().find("Tank"));
    ai.Fire_Angle = 180.0f;
    ai.AI_Upper_Offset = 1.5f;
    ai.AI_Lower_Offset = 0.3f;
    // The distance the lead is worked out from is set by hand, matching where the enemy stands.
    ai.Target_Distance = 100.0f;
    // The cast makes the argument a plain Component pointer, the type this message is sent with
    // here.
    scene().broadcastMessage(*scene().find("Tank"), "Get_AI", static_cast<Component*>(&ai));
    if (c.shell) turret().setShellSpeed(&*c.shell);
    lockOn("Enemy");
    // The enemy is turned by 90 degrees, so this world +X velocity is straight ahead in its own
    // frame, and the lead appears in z of the offset.
    get<Rigidbody>("Enemy").setVelocity(Vec3(10, 0, 0));
    // Reversed extremes, so the first sample replaces both.
    Vec3 low(1e9f), high(-1e9f);
    for (int i = 0; i < 200; ++i) {
        turret().AI_Random_Offset();
        low = glm::min(low, turret().targetOffsetForTests());
        high = glm::max(high, turret().targetOffsetForTests());
    }
    // The bounds are the scatter around the lead: 1 m to each side and along the course, and in
    // height from the lower offset of 0.3 below to the upper offset of 1.5 above.
    EXPECT_GE(low.x, -1.0f);
    EXPECT_LE(high.x, 1.0f);
    EXPECT_GE(low.y, -0.3f);
    EXPECT_LE(high.y, 1.5f);
    EXPECT_GE(low.z, c.lead - 1.0f);
    EXPECT_LE(high.z, c.lead + 1.0f);
    // A fixed offset would also stay within the bounds, so the samples must spread over more than
    // half of the 2 m range.
    EXPECT_GT(high.z - low.z, 1.0f) << "the shots scatter";
    // The turret was given a pointer into the test's parameter, so it is taken back at the end.
    turret().setShellSpeed(nullptr);
}

// The type selects the speed: type 0 flies 100 m at 100 m/s in 1 s, a lead of 10 m, and type 1 at
// 50 m/s takes 2 s, a lead of 20 m.
INSTANTIATE_TEST_SUITE_P(Shells, AILead, ::testing::Values(
    LeadCase{"ArmourPiercingAt100", Shell_Speed{0, 100, 50}, 10.0f},
    LeadCase{"HighExplosiveAt50", Shell_Speed{1, 100, 50}, 20.0f},
    LeadCase{"NoGeneratorNoLead", std::nullopt, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Traverse, MissingMarkerIsReported) {
    // No object of this name is in the scene, and the warning must come once, not on every frame.
    tank(R"(, "Aim_Marker_Name": "Aim_Marker")");
    EXPECT_EQ(logs.count(LogLevel::Warning, "Aim_Marker cannot be found in the scene."), 1);
}

} // namespace
