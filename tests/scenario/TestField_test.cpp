// The "Test Field" battle scene and the vehicle templates, driven headless by scripted keys: straight
// running, pivoting, parking, switching tanks, respawning, slope climbing, and each vehicle under the
// keyboard and the mouse input types.

#include "support/HeadlessFixture.h"
#include "support/IdleAI.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "mobility/Drive_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Loads the battle scene or a small purpose-built course, feeds timed key scripts to the engine
// and checks where the vehicles end up, how they are heading and what state their controls are in.
// TestField works on the full scene with several tanks, while VehicleInput inherits its helpers
// and puts a single vehicle named V on flat ground with a ramp ahead. Script times are in seconds
// from the moment the script is set, so each test sets its script and then steps the same span of
// simulated time. Positions and headings are recorded after a settling run and compared
// afterwards.
constexpr double kDt = 0.02;

// Leaves out the vertical part, so bobbing on the springs does not count as driving.
float horizontalSpeed(const Rigidbody& body) {
    const Vec3 v = body.velocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
}

/// Signed change of heading from a to b in degrees, wrapped into (-180, 180]; positive turns right.
float deltaYaw(float a, float b) {
    // fmod keeps the sign of the difference, so one correction is enough. From 350 to 10 the
    // difference is -340, which becomes 20; from 10 to 350 it is 340, which becomes -20. Exactly
    // -180 becomes 180.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

class TestField : public testing_support::HeadlessFixture {
protected:
    void openTestField() {
        ASSERT_TRUE(engine.loadSceneNow("Test Field"));
        // The scene runs one frame before a test reads it or scripts any keys.
        frames(1, kDt);
    }
    void press(const std::string& key) {
        script("0 key_down " + key + "\n0.03 key_up " + key);
        // Three frames cover 0.06 s, enough for the release at 0.03 s to be delivered before a
        // later script takes over.
        frames(3, kDt);
    }
    // Looks the body up afresh on each call, so after a respawn it returns the rebuilt one.
    // References kept from before a respawn must not be used.
    GameObject& body(const std::string& tank) {
        GameObject* o = scene().find(tank + "/MainBody");
        EXPECT_NE(o, nullptr) << tank;
        return *o;
    }
    Rigidbody& rigidbody(const std::string& tank) { return *body(tank).getComponent<Rigidbody>(); }
    Drive_Control_CS& drive(const std::string& tank) { return *body(tank).getComponent<Drive_Control_CS>(); }
    Tank_ID_Control_CS& id(const std::string& tank) { return *scene().find(tank)->getComponent<Tank_ID_Control_CS>(); }
    void run(double seconds) { step(seconds, kDt); }
};

TEST_F(TestField, ForwardForFiveSecondsReachesSpeedAndKeepsHeading) {
    openTestField();
    run(1.0); // settle on the springs
    const Vec3 start = body("Tank_1").transform().position();
    const float yaw = body("Tank_1").transform().eulerAngles().y;
    script("0 key_down w\n5 key_up w");
    double timeTo7 = -1, t = 0;
    float top = 0;
    // The small margin stops rounding in the summed time from adding a 251st frame. timeTo7 holds
    // the end of the first frame at 7 m/s or more and stays -1 if that never happens, which the
    // check for a positive time catches.
    for (; t < 5.0 - 1e-9; t += kDt) {
        frames(1, kDt);
        const float v = horizontalSpeed(rigidbody("Tank_1"));
        top = std::max(top, v);
        if (timeTo7 < 0 && v >= 7.0f) timeTo7 = t + kDt;
    }
    const Vec3 end = body("Tank_1").transform().position();
    EXPECT_GT(end.z - start.z, 35.0f) << "5 s at full throttle";
    EXPECT_LT(std::abs(end.x - start.x), 0.5f) << "runs straight";
    EXPECT_LT(std::abs(deltaYaw(yaw, body("Tank_1").transform().eulerAngles().y)), 2.0f);
    EXPECT_GT(timeTo7, 0.0);
    EXPECT_LT(timeTo7, 5.0) << "7 m/s within 5 s";
    EXPECT_LE(top, drive("Tank_1").Max_Speed * 1.05f) << "the wheels' cap holds the top speed";
    // Puts the measured values in the test report, so a drift in performance can be seen while the
    // limits still pass.
    RecordProperty("time_to_7_mps", std::to_string(timeTo7));
    RecordProperty("top_speed", std::to_string(top));
}

TEST_F(TestField, LeftPivotTurnsCounterClockwiseOnTheSpot) {
    openTestField();
    run(1.0);
    const Vec3 start = body("Tank_1").transform().position();
    const float yaw = body("Tank_1").transform().eulerAngles().y;
    script("0 key_down a\n2 key_up a");
    run(2.0);
    // The result is wrapped, so its sign can be trusted only while the pivot stays under half a
    // turn; a longer key press could make a left turn read as a right one.
    const float turned = deltaYaw(yaw, body("Tank_1").transform().eulerAngles().y);
    EXPECT_LT(turned, -45.0f) << "negative yaw is counter-clockwise seen from above";
    const Vec3 end = body("Tank_1").transform().position();
    EXPECT_LT(glm::length(Vec3(end.x - start.x, 0, end.z - start.z)), 0.5f) << "on the spot";
}

TEST_F(TestField, ParkingBrakeEngagesAfterStandingAndReleasesOnTheNextCommand) {
    openTestField();
    script("0 key_down w\n1.5 key_up w");
    run(1.5);
    EXPECT_FALSE(drive("Tank_1").Parking_Brake);
    run(3.0); // rolls out and stands
    EXPECT_TRUE(drive("Tank_1").Parking_Brake);
    // The brake holds the hull through the rigid body's constraints, so flag and constraints must
    // be set and cleared together.
    EXPECT_NE(rigidbody("Tank_1").Constraints, 0);
    EXPECT_LT(horizontalSpeed(rigidbody("Tank_1")), 0.1f);
    const Vec3 parked = body("Tank_1").transform().position();
    run(2.0);
    EXPECT_LT(glm::length(body("Tank_1").transform().position() - parked), 0.05f) << "a parked tank stays put";
    script("0 key_down w\n0.5 key_up w");
    // Checked while the key is still down, as it is held until 0.5 s.
    run(0.2);
    EXPECT_FALSE(drive("Tank_1").Parking_Brake);
    EXPECT_EQ(rigidbody("Tank_1").Constraints, 0);
}

TEST_F(TestField, NumberKeyHandsTheInputToAnotherTank) {
    openTestField();
    run(1.0);
    EXPECT_TRUE(id("Tank_1").Is_Current);
    press("2");
    EXPECT_FALSE(id("Tank_1").Is_Current);
    EXPECT_TRUE(id("Tank_2").Is_Current);
    const float z1 = body("Tank_1").transform().position().z, z2 = body("Tank_2").transform().position().z;
    // Tank 2 takes mouse input: two presses of w give half speed ahead; tank 1 no longer listens.
    script("0 key_down w\n0.05 key_up w\n0.1 key_down w\n0.15 key_up w");
    // The last key is released at 0.15 s, so nearly all of this run shows that the mouse input
    // type keeps its throttle step without a held key.
    run(3.0);
    EXPECT_GT(body("Tank_2").transform().position().z - z2, 5.0f);
    EXPECT_LT(std::abs(body("Tank_1").transform().position().z - z1), 0.1f);
}

TEST_F(TestField, ReturnRebuildsTheCurrentTankAndUsesUpARespawn) {
    openTestField();
    const int respawns = id("Tank_1").ReSpawn_Times;
    ASSERT_GT(respawns, 0);
    script("0 key_down w\n2 key_up w");
    run(2.0);
    GameObject* oldBody = &body("Tank_1");
    // The tank must first be well away from its start, or the check for being back at the root
    // would prove nothing. oldBody is not used after the respawn.
    ASSERT_GT(oldBody->transform().position().z, 5.0f);
    press("return");
    EXPECT_EQ(id("Tank_1").ReSpawn_Times, respawns - 1);
    GameObject& fresh = body("Tank_1");
    EXPECT_NE(fresh.handle(), Handle{}) << "a body under the root again";
    EXPECT_LT(std::abs(fresh.transform().position().z), 0.5f) << "back where the root stands";
    // One child means the old body has gone rather than staying beside the new one.
    EXPECT_EQ(scene().find("Tank_1")->transform().childCount(), 1);
    // The new parts heard the settings: the rebuilt tank drives.
    script("0 key_down w\n1.5 key_up w");
    run(1.5);
    EXPECT_GT(body("Tank_1").transform().position().z, 5.0f);
}

TEST_F(TestField, TheWheeledVehicleDrivesAndSteers) {
    openTestField();
    press("3");
    ASSERT_TRUE(id("Tank_3").Is_Current);
    run(0.5);
    const Vec3 start = body("Tank_3").transform().position();
    const float yaw = body("Tank_3").transform().eulerAngles().y;
    // The throttle is held for all four seconds and the turn key only for the last two, so the
    // first run checks straight driving and the second steering, both against the same starting
    // heading.
    script("0 key_down w\n2 key_down d\n4 key_up d\n4 key_up w");
    run(2.0);
    EXPECT_GT(body("Tank_3").transform().position().z - start.z, 6.0f) << "drives ahead";
    EXPECT_LT(std::abs(deltaYaw(yaw, body("Tank_3").transform().eulerAngles().y)), 3.0f) << "straight with no turn input";
    run(2.0);
    EXPECT_GT(deltaYaw(yaw, body("Tank_3").transform().eulerAngles().y), 20.0f) << "d steers right";
}

/// Each vehicle, alone on flat ground, under the keyboard and the mouse input types.
class VehicleInput : public TestField {
protected:
    // Builds the course for one vehicle and sets its input type through an override on the
    // template's root, where Tank_ID_Control_CS sits, then lets it settle for a second.
    void place(const std::string& templ, int inputType) {
        std::ostringstream s;
        // The ramp's numbers depend on one another. A 14 m box tilted by 20 degrees rises 14 x sin
        // 20 = 4.788 m, the height of the Top box, and its centre is placed so that the upper face
        // starts at ground level at z 10 and ends at z 23.156, where Top begins. Changing the
        // angle or length means working out both positions again, or a step appears in the path.
        s << R"({"settings": {"physics": {"substeps": 4, "solver_iterations": 8}}, "objects": [
              {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
              {"name": "Ground", "components": [{"type": "BoxCollider", "Size": [200, 1, 200], "Center": [0, -0.5, 0]}]},
              {"name": "Slope", "position": [0, 1.9243, 16.7489], "rotation": [-20, 0, 0],
               "components": [{"type": "BoxCollider", "Size": [8, 1, 14]}]},
              {"name": "Top", "position": [0, 2.3941, 28.1557], "components": [{"type": "BoxCollider", "Size": [8, 4.7883, 10]}]},
              {"name": "V", "template": "templates/tanks/)"
          << templ << R"(", "overrides": {"": {"Tank_ID_Control_CS": {"Input_Type": )" << inputType << "}}}}]}";
        ASSERT_TRUE(loadSceneText(s.str()));
        run(1.0);
    }
};

TEST_F(VehicleInput, EachVehicleDrivesUnderKeyboardAndMouseInput) {
    struct Case { const char* templ; int inputType; const char* keys; float minDistance; };
    // Input type 0 drives while the key is held; type 4 counts presses, so two taps give only part
    // throttle and a shorter distance is asked for.
    const Case cases[] = {
        {"Light_Tank", 0, "0 key_down w\n2 key_up w", 10.0f},
        {"Light_Tank", 4, "0 key_down w\n0.05 key_up w\n0.1 key_down w\n0.15 key_up w", 5.0f},
        {"Armoured_Car", 0, "0 key_down w\n2 key_up w", 8.0f},
        {"Armoured_Car", 4, "0 key_down w\n0.05 key_up w\n0.1 key_down w\n0.15 key_up w", 5.0f},
    };
    for (const Case& c : cases) {
        place(c.templ, c.inputType);
        const float z = body("V").transform().position().z;
        script(c.keys);
        run(2.0);
        EXPECT_GT(body("V").transform().position().z - z, c.minDistance) << c.templ << " input " << c.inputType;
    }
}

TEST_F(VehicleInput, TheTankClimbsATwentyDegreeSlope) {
    place("Light_Tank", 0);
    // The slope rises from z 10 to 23.2, 4.79 m high; the plateau behind it is level.
    script("0 key_down w\n4.5 key_up w");
    run(4.5);
    const Vec3 p = body("V").transform().position();
    EXPECT_GT(p.z, 24.0f) << "over the crest";
    // The height check also needs the tank to be still on the plateau, which ends near z 33.2; a
    // much longer run could carry it off the far edge.
    EXPECT_GT(p.y, 4.79f + 0.5f) << "standing on the plateau";
}

} // namespace

namespace {

TEST_F(VehicleInput, AnAIDriversOrdersReachTheTracksAndTheSteering) {
    struct Case { const char* templ; float turn; };
    for (const Case& c : {Case{"Light_Tank", 0.0f}, Case{"Armoured_Car", 0.5f}}) {
        place(c.templ, 0);
        // An AI object below the main body makes the tank an AI tank at its next settings broadcast.
        GameObject& aiObject = scene().createObject("AI", &body("V"));
        scene().createObject("AI_Eye", &aiObject).transform().setLocalPosition({0, 2, 0});
        // Idle, so that it drives by the orders set here rather than its own.
        auto* ai = &testing_support::idleAI(aiObject);
        // The AI has to be announced before Send_Settings, since that broadcast is what changes
        // the input type from the 0 given to place() to 10.
        scene().broadcastMessage(body("V"), "Get_AI", static_cast<Component*>(ai));
        id("V").Send_Settings();
        EXPECT_EQ(id("V").Input_Type, 10) << c.templ;
        run(0.1);
        // Orders are given only after the new settings have had 0.1 s to reach the drive parts.
        ai->Speed_Order = 1.0f;
        ai->Turn_Order = c.turn;
        const Vec3 start = body("V").transform().position();
        const float yaw = body("V").transform().eulerAngles().y;
        run(3.0);
        // Measured as a straight line in any direction, because the car turns away from the z
        // axis.
        EXPECT_GT(glm::distance(body("V").transform().position(), start), 8.0f) << c.templ << " drives on the AI's orders";
        if (c.turn > 0) {
            EXPECT_GT(deltaYaw(yaw, body("V").transform().eulerAngles().y), 10.0f) << "and turns right";
        }
    }
}

} // namespace
