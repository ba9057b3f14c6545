// Drive wheels as units: the angular-speed cap, the brake drag and the direction of the torque in
// both drive modes, broken tracks and bodies, and the parked wheels' fixed rotation. The drive control
// is switched off after it has announced itself, so that each case sets the values it publishes.

#include "mobility/MobilityTestSupport.h"

#include "mobility/Drive_Control_CS.h"
#include "mobility/Drive_Wheel_CS.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Checks how wheels turn the values published by a drive control into a speed cap, a drag and a
// torque on their own rigid bodies. The fixture builds a kinematic body with free-floating wheels
// and switches the control off, after which a test writes the control's fields by hand, steps the
// physics and reads the bodies back. The same fixture covers the messages for a broken track and a
// broken body, which lock wheels through an infinite angular drag. The last test builds its own
// scene, with no control in it.
class DriveWheel : public testing_support::MobilityFixture {
protected:
    // Seconds per frame, so a run of 15 frames covers 0.3 s.
    static constexpr double kStep = 0.02;

    /// A held body with a left wheel L, a right wheel R (turned over about z) and a steered wheel S
    /// below a steering pivot, all under a frame that turns each wheel's y axis into its axle. The
    /// wheels float free, so only their own torque, cap and drag act on them.
    void rig(const std::string& driveFields = "", const std::string& leftExtra = "", const std::string& rightFields = "") {
        // `fields` lands inside the Drive_Wheel_CS object and `extra` after it in the component
        // list, so both must be empty or start with a comma, or the scene text does not parse.
        auto wheel = [](const char* name, float y, int roll, const std::string& extra, const std::string& fields) {
            return std::string(R"({"name": ")") + name + R"(", "position": [0, )" + std::to_string(y) +
                   R"(, 0], "rotation": [0, 0, )" + std::to_string(roll) + R"(], "components": [
                     {"type": "Rigidbody", "Mass": 30, "Use_Gravity": false},
                     {"type": "SphereCollider", "Radius": 0.3},
                     {"type": "Drive_Wheel_CS")" + fields + "}" + extra + "]}";
        };
        build(R"({"name": "Body", "components": [
                    {"type": "Rigidbody", "Mass": 1000, "Is_Kinematic": true},
                    {"type": "Drive_Control_CS")" + driveFields + R"(}],
                  "children": [{"name": "Wheels", "rotation": [0, 0, 90], "children": [)" +
              wheel("L", 2.0f, 0, leftExtra, "") + "," + wheel("R", -2.0f, 180, "", rightFields) + R"(,
                    {"name": "Pivot", "position": [0, 0, 3], "components": [
                       {"type": "Rigidbody", "Mass": 10, "Use_Gravity": false},
                       {"type": "HingeJoint", "Axis": [0, 1, 0], "Connected_Body": "Body"},
                       {"type": "Steer_Wheel_CS"}],
                     "children": [)" + wheel("S", 0.0f, 0, "", "") + "]}]}]}");
        // build() has already run a frame by now, so the components have started. The wheels go on
        // reading the fields of the disabled control, and nothing overwrites what a test puts
        // there.
        control().setEnabled(false);
    }
    Drive_Control_CS& control() { return get<Drive_Control_CS>("Body"); }
    // Reaches the direct children of Wheels by bare name; the steered wheel sits under Pivot and
    // needs "Pivot/S" or its full path.
    Drive_Wheel_CS& wheel(const char* name) { return get<Drive_Wheel_CS>((std::string("Body/Wheels/") + name).c_str()); }
    Rigidbody& body(const char* name) { return get<Rigidbody>((std::string("Body/Wheels/") + name).c_str()); }
    /// The wheel's spin in the world about +x, the axle of both sides: positive rolls forward.
    float spin(const char* name) { return body(name).angularVelocity().x; }
};

// The cap is top speed over radius in rad/s, held between 0 and the limit. 10 / 0.3 gives 33.333,
// 50 / 0.3 gives 166.7 and is cut to 45, and a top speed of -5 gives 0.
TEST_F(DriveWheel, CapIsTheAngularSpeedOfTheRimAtTopSpeedWithinTheLimit) {
    struct Case { float maxSpeed, radius, limit, cap; };
    const Case cases[] = {
        {10, 0.3f, 45, 33.333f}, {50, 0.3f, 45, 45}, {10, 0.5f, 45, 20}, {10, 0.3f, 20, 20}, {-5, 0.3f, 45, 0},
        // A negative limit is refused by the drive control: the top speed alone caps the wheel.
        {10, 0.3f, -1, 33.333f},
    };
    for (const Case& c : cases) {
        // The radius goes to the right wheel's Drive_Wheel_CS alone, which is why the check reads
        // R; the collider keeps its 0.3 in all cases.
        rig(", \"Max_Speed\": " + std::to_string(c.maxSpeed) + ", \"MaxAngVelocity_Limit\": " + std::to_string(c.limit),
            "", ", \"Radius\": " + std::to_string(c.radius));
        EXPECT_NEAR(wheel("R").maxAngVelocityForTests(), c.cap, 0.01f)
            << "speed " << c.maxSpeed << ", radius " << c.radius << ", limit " << c.limit;
    }
}

TEST_F(DriveWheel, SideAndSteeringComeFromTheMounting) {
    rig();
    EXPECT_TRUE(wheel("L").isLeftForTests());
    EXPECT_FALSE(wheel("R").isLeftForTests());
    EXPECT_FALSE(wheel("L").isSteeredWheelForTests());
    EXPECT_TRUE(get<Drive_Wheel_CS>("Body/Wheels/Pivot/S").isSteeredWheelForTests());
}

// In this mode the sign of the input rate gives the direction and its size the cap. The sides are
// mirrored: ahead is negative on the left and positive on the right, so rates of 1 and 1 turn the
// tank on the spot. A rate of -0.5 on the left gives a cap of 16.67 and a forward spin.
TEST_F(DriveWheel, ConstantModeCapsBySideRateAndPushesFullTorque) {
    struct Case { const char* name; float l, r, capL, capR; int spinL, spinR; };
    const float full = 33.333f;
    const Case cases[] = {
        {"standing: caps 0 hold the pushed wheels", 0, 0, 0, 0, 0, 0},
        {"half ahead", -0.5f, 0.5f, full / 2, full / 2, 1, 1},
        {"full astern", 1, -1, full, full, -1, -1},
        {"pivot left", 1, 1, full, full, -1, 1},
    };
    for (const Case& c : cases) {
        rig();
        control().L_Input_Rate = c.l;
        control().R_Input_Rate = c.r;
        // Long enough for a pushed wheel to run up to the full 33.3 rad/s, so the speed reached
        // shows the cap as well as the direction of the torque.
        frames(15, kStep);
        EXPECT_NEAR(body("L").Max_Angular_Velocity, c.capL, 0.01f) << c.name;
        EXPECT_NEAR(body("R").Max_Angular_Velocity, c.capR, 0.01f) << c.name;
        const float spins[2] = {spin("L"), spin("R")};
        const int signs[2] = {c.spinL, c.spinR};
        const float caps[2] = {c.capL, c.capR};
        for (int i = 0; i < 2; ++i) {
            // A standing wheel gets the tighter tolerance, because within 0.5 a slow creep would
            // pass as standing.
            if (signs[i] == 0) EXPECT_NEAR(spins[i], 0.0f, 0.01f) << c.name << (i ? " right" : " left");
            else EXPECT_NEAR(spins[i], signs[i] * caps[i], 0.5f) << c.name << (i ? " right" : " left");
        }
    }
}

// Here the speed rates carry no sign: they scale the cap, and the Is_Forward flags choose the
// direction. The right side at 0.25 and astern must settle at -8.33 rad/s.
TEST_F(DriveWheel, AccelerationModeCapsBySpeedRateAndTurnsByDirection) {
    struct Case { const char* name; float rateL, rateR; bool forwardL, forwardR; int spinL, spinR; };
    const Case cases[] = {
        {"half ahead", 0.5f, 0.5f, true, true, 1, 1},
        {"half astern", 0.5f, 0.5f, false, false, -1, -1},
        {"left ahead, right astern", 1, 0.25f, true, false, 1, -1},
        {"no speed yet", 0, 0, true, true, 0, 0},
    };
    const float full = 33.333f;
    for (const Case& c : cases) {
        rig(R"(, "Acceleration_Flag": true)");
        Drive_Control_CS& d = control();
        d.L_Speed_Rate = c.rateL;
        d.R_Speed_Rate = c.rateR;
        d.Is_Forward_L = c.forwardL;
        d.Is_Forward_R = c.forwardR;
        // In the other mode these values would drive the left wheel astern at the full cap, so a
        // wheel that read them would fail the "half ahead" case.
        d.L_Input_Rate = d.R_Input_Rate = 1.0f; // not read in this mode
        frames(15, kStep);
        EXPECT_NEAR(body("L").Max_Angular_Velocity, full * c.rateL, 0.01f) << c.name;
        EXPECT_NEAR(body("R").Max_Angular_Velocity, full * c.rateR, 0.01f) << c.name;
        EXPECT_NEAR(spin("L"), c.spinL * full * c.rateL, 0.5f) << c.name;
        EXPECT_NEAR(spin("R"), c.spinR * full * c.rateR, 0.5f) << c.name;
    }
}

// The sides get different drags so that a mix-up would show, and the values must arrive unscaled
// after a single frame.
TEST_F(DriveWheel, BrakeDragGoesToEachSideButNeverToASteeredWheel) {
    rig();
    control().L_Brake_Drag = 100.0f;
    control().R_Brake_Drag = 30.0f;
    frames(1, kStep);
    EXPECT_EQ(body("L").Angular_Drag, 100.0f);
    EXPECT_EQ(body("R").Angular_Drag, 30.0f);
    EXPECT_EQ(get<Rigidbody>("Body/Wheels/Pivot/S").Angular_Drag, 0.05f) << "a steered wheel keeps its own drag";
}

TEST_F(DriveWheel, AnIdlerGetsItsCapAndDragButNoTorque) {
    rig("", "", R"(, "Drive_Flag": false)");
    control().L_Input_Rate = -1.0f;
    control().R_Input_Rate = 1.0f;
    control().R_Brake_Drag = 5.0f;
    frames(10, kStep);
    EXPECT_NEAR(body("R").Max_Angular_Velocity, 33.333f, 0.01f);
    EXPECT_EQ(body("R").Angular_Drag, 5.0f);
    EXPECT_NEAR(spin("R"), 0.0f, 0.01f);
    // The driven left wheel is the control sample: it proves that 0.2 s was enough to spin up, so
    // the idler's zero means a missing torque and not a short run.
    EXPECT_GT(spin("L"), 30.0f);
}

// The message carries the side: 0 for left, 1 for right, 2 for both. The wheels hit get an
// infinite drag and lose their Drive_Wheel_CS, while the other side keeps both. The left collider
// grows from 0.3 to 0.4, half the 0.8 of its mesh.
TEST_F(DriveWheel, ABrokenTrackLocksAndStripsOnlyItsSide) {
    struct Case { int direction; bool left, right; };
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    // The left wheel draws a mesh 0.8 m across: without its track it rests on that rim.
    const std::string mesh = R"(, {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.8, 0.2, 0.8]})";
    for (const Case& c : cases) {
        rig("", mesh);
        scene().broadcastMessage(*scene().find("Body"), "TrackBroken_Linkage", c.direction);
        frames(1, kStep);
        const std::string what = "direction " + std::to_string(c.direction);
        EXPECT_EQ(std::isinf(body("L").Angular_Drag), c.left) << what;
        EXPECT_EQ(std::isinf(body("R").Angular_Drag), c.right) << what;
        EXPECT_EQ(scene().find("Body/Wheels/L")->getComponent<Drive_Wheel_CS>() == nullptr, c.left) << what;
        EXPECT_EQ(scene().find("Body/Wheels/R")->getComponent<Drive_Wheel_CS>() == nullptr, c.right) << what;
        EXPECT_FLOAT_EQ(get<SphereCollider>("Body/Wheels/L").Radius, c.left ? 0.4f : 0.3f) << what;
        EXPECT_FLOAT_EQ(get<SphereCollider>("Body/Wheels/R").Radius, 0.3f) << what << ": no mesh, no change";
    }
}

// Unlike a broken track, a broken body leaves the wheel components in place, disabled, while the
// drive control is removed from the body.
TEST_F(DriveWheel, ABrokenBodyLocksTheWheelsAndSwitchesThemOff) {
    rig();
    // Without the lock this rate would turn the left wheel forward, so its zero spin below means
    // something.
    control().L_Input_Rate = -1.0f;
    scene().broadcastMessage(*scene().find("Body"), "MainBodyBroken_Linkage");
    frames(5, kStep);
    for (const char* name : {"L", "R"}) {
        EXPECT_TRUE(std::isinf(body(name).Angular_Drag)) << name;
        EXPECT_FALSE(wheel(name).enabled()) << name;
        EXPECT_NEAR(spin(name), 0.0f, 0.01f) << name;
    }
    EXPECT_EQ(scene().find("Body")->getComponent<Drive_Control_CS>(), nullptr);
}

// Holding takes both flags. Parking_Brake by itself does not stop the wheel here, since the brake
// drag is a separate field that this test leaves alone.
TEST_F(DriveWheel, ParkedWheelsHoldTheirRotationWhenAsked) {
    struct Case { const char* name; bool fix, parked, held; };
    const Case cases[] = {
        {"fixed while parked", true, true, true},
        {"not parked", true, false, false},
        {"parked without the fix", false, true, false},
    };
    for (const Case& c : cases) {
        rig();
        Drive_Control_CS& d = control();
        d.Fix_Useless_Rotaion = c.fix;
        d.Parking_Brake = c.parked;
        d.L_Input_Rate = -1.0f; // something that turns the wheel
        // The reference rotation is read after one frame with the flags set, so that the wheel has
        // had an update in which to see them.
        frames(1, kStep);
        const Quat first = scene().find("Body/Wheels/L")->transform().localRotation();
        frames(10, kStep);
        const Quat later = scene().find("Body/Wheels/L")->transform().localRotation();
        // A wheel spins about its local y axis, so its forward vector sweeps round with it,
        // whereas the y axis would show no turn at all.
        const float turned = angleBetween(first * vec3::forward, later * vec3::forward);
        if (c.held) EXPECT_LT(turned, 0.01f) << c.name;
        else EXPECT_GT(turned, 5.0f) << c.name;
    }
}

// The scene sets neither value, so 7 and 0.05 are what the rigid body starts with; a wheel that
// finds no control must not write a cap or a drag over them.
TEST_F(DriveWheel, AWheelWithoutADriveControlLeavesItsBodyAlone) {
    build(R"({"name": "Loose", "components": [{"type": "Rigidbody", "Use_Gravity": false}, {"type": "Drive_Wheel_CS"}]})");
    frames(5, kStep);
    EXPECT_EQ(get<Rigidbody>("Loose").Max_Angular_Velocity, 7.0f);
    EXPECT_EQ(get<Rigidbody>("Loose").Angular_Drag, 0.05f);
}

} // namespace
