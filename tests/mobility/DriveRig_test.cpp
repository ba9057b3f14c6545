// A small four-wheeled rig under a real identity and game controller: the keys a player presses move
// it the way the player expects, and a standing rig parks.

#include "support/HeadlessFixture.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"

#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class DriveRig : public testing_support::HeadlessFixture {
protected:
    static constexpr double kStep = 0.02;

    /// One wheel at (x, z) in the body's frame. The wheels hang under a frame rolled by 90 degrees, so
    /// that a wheel's y axis is its axle; a right wheel is turned over about z.
    static std::string wheel(const std::string& name, float x, float z) {
        std::ostringstream s;
        s << R"({"name": ")" << name << R"(", "layer": 9, "position": [-0.4, )" << -x << ", " << z
          << R"(], "rotation": [0, 0, )" << (x < 0 ? 0 : 180) << R"(], "components": [
              {"type": "Rigidbody", "Mass": 30},
              {"type": "SphereCollider", "Radius": 0.35},
              {"type": "HingeJoint", "Axis": [0, 1, 0], "Connected_Body": "Tank/MainBody"},
              {"type": "Drive_Wheel_CS", "Radius": 0.35}]})";
        return s.str();
    }

    /// The rig on ground pitched by `slope` degrees, left to settle for a second.
    void build(int turnType = 0, float slope = 0.0f) {
        std::ostringstream s;
        s << R"({"scene": "Rig", "settings": {"physics": {"substeps": 4, "solver_iterations": 8,
                 "split_impulse": true, "ignore_layer_collisions": [[9, 9], [9, 11]]}},
            "objects": [
              {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
              {"name": "Ground", "position": [0, -0.5, 0], "rotation": [)"
          << slope << R"(, 0, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
              {"name": "Tank", "components": [{"type": "Tank_ID_Control_CS", "Input_Type": 0, "Turn_Type": )"
          << turnType << R"(, "Marker_Name": ""}], "children": [
                {"name": "MainBody", "position": [0, 0.8, 0], "layer": 11, "components": [
                   {"type": "Rigidbody", "Mass": 1000}, {"type": "BoxCollider", "Size": [2, 0.6, 3.5]},
                   {"type": "Drive_Control_CS"}],
                 "children": [{"name": "Wheels", "rotation": [0, 0, 90], "children": [)"
          << wheel("L_Front", -1.25f, 1.2f) << "," << wheel("R_Front", 1.25f, 1.2f) << ","
          << wheel("L_Rear", -1.25f, -1.2f) << "," << wheel("R_Rear", 1.25f, -1.2f) << "]}]}]}]}";
        ASSERT_TRUE(loadSceneText(s.str()));
        frames(50, kStep);
    }
    /// Input events from now on: "OFFSET EVENT" lines, offsets in seconds.
    void script(std::initializer_list<std::pair<double, const char*>> events) {
        std::ostringstream s;
        for (const auto& [offset, event] : events) s << engine.time().unscaledTime + offset << " " << event << "\n";
        ASSERT_TRUE(engine.service<Input>()->loadScriptText(s.str(), "rig.txt"));
    }
    Transform& body() { return scene().find("Tank/MainBody")->transform(); }
    Drive_Control_CS& drive() { return *scene().find("Tank/MainBody")->getComponent<Drive_Control_CS>(); }
    /// Yaw in (-180, 180]; negative is counter-clockwise seen from above.
    float yaw() { return deltaAngle(0.0f, body().eulerAngles().y); }
};

TEST_F(DriveRig, ForwardKeyDrivesStraightAhead) {
    build();
    const Vec3 start = body().position();
    script({{0.001, "axis Vertical 1"}});
    frames(100, kStep);
    const Vec3 moved = body().position() - start;
    EXPECT_GT(moved.z, 3.0f);
    EXPECT_LT(std::abs(moved.x), 0.3f);
    EXPECT_LT(std::abs(yaw()), 2.0f);
}

TEST_F(DriveRig, LeftKeyAlonePivotsCounterClockwiseOnTheSpot) {
    build();
    const Vec3 start = body().position();
    script({{0.001, "axis Horizontal -1"}});
    frames(50, kStep);
    EXPECT_LT(yaw(), -10.0f);
    EXPECT_LT(glm::length(body().position() - start), 0.5f);
}

TEST_F(DriveRig, ClassicLeftTurnWhileDrivingBrakesTheLeftSide) {
    build(1);
    const Vec3 start = body().position();
    script({{0.001, "axis Vertical 1"}, {0.001, "axis Horizontal -0.5"}});
    frames(100, kStep);
    EXPECT_LT(yaw(), -5.0f);
    EXPECT_GT(body().position().z - start.z, 1.0f);
}

TEST_F(DriveRig, StandingRigParksOnASlopeAndDrivesOffAgain) {
    build(0, 15.0f);
    frames(50, kStep);
    ASSERT_TRUE(drive().Parking_Brake);
    const Vec3 parked = body().position();
    frames(150, kStep);
    EXPECT_LT(glm::length(body().position() - parked), 0.01f) << "a parked rig must not creep down the slope";

    // Uphill is -z on this slope: back up.
    script({{0.001, "axis Vertical -1"}});
    frames(100, kStep);
    EXPECT_FALSE(drive().Parking_Brake);
    EXPECT_LT(body().position().z - parked.z, -1.0f);
}

} // namespace
