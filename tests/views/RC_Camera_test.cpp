// The scene camera: the post nearest the current tank, ties, a post pack without posts, looking at
// the target, input types that read nothing, zoom bounds and a scene without a game controller.

#include "views/ViewsTestSupport.h"

#include "platform/physics/Rigidbody.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class SceneCamera : public testing_support::ViewsFixture {};

TEST_F(SceneCamera, StandsOnTheNearestPostAndTheEarliestWinsATie) {
    struct Case {
        const char* name;
        std::string posts;
        Vec3 expected;
    };
    // Tank 1 stands at x 0, tank 2 at x 20; the main bodies are at the tanks' origins.
    const Case cases[] = {
        {"nearest", R"([{"name": "A", "position": [50, 5, 0]}, {"name": "B", "position": [0, 5, -10]}])", {0, 5, -10}},
        {"tie", R"([{"name": "A", "position": [10, 0, 0]}, {"name": "B", "position": [-10, 0, 0]}])", {10, 0, 0}},
        {"tie, other order", R"([{"name": "A", "position": [-10, 0, 0]}, {"name": "B", "position": [10, 0, 0]}])", {-10, 0, 0}},
        {"no posts", "[]", {0, 5, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.posts = c.posts;
        battlefield(o);
        frames(1);
        EXPECT_EQ(rc().transform().position(), c.expected);
    }
}

TEST_F(SceneCamera, FollowsTheCurrentTankToItsNearestPostAndLooksAtIt) {
    Options o;
    o.posts = R"([{"name": "A", "position": [0, 5, -10]}, {"name": "B", "position": [20, 5, -10]}])";
    for (int inputType : {4, 5, 7}) {
        SCOPED_TRACE("input type " + std::to_string(inputType));
        o.rcFields = R"(, "Input_Type": )" + std::to_string(inputType);
        battlefield(o);
        frames(1);
        EXPECT_EQ(rc().transform().position(), Vec3(0, 5, -10));
        controller().Cast_Current_ID(2);
        frames(2);
        EXPECT_EQ(rc().transform().position(), Vec3(20, 5, -10));
        const Vec3 toTarget = glm::normalize(scene().find("T2/MainBody")->transform().position() - rc().transform().position());
        EXPECT_GT(glm::dot(rc().transform().forward(), toTarget), 0.9999f);
    }
}

TEST_F(SceneCamera, InputTypesFiveAndUpReadNoInput) {
    Options o;
    o.rcFields = R"(, "Input_Type": 5)";
    battlefield(o);
    script("0 mouse_down 1\n0 wheel 1\n0.05 pointer 300 200\n0.2 mouse_up 1");
    frames(5);
    EXPECT_FLOAT_EQ(rc().FOV, 20.0f);
    EXPECT_FALSE(rc().isTurningForTests());
}

TEST_F(SceneCamera, TheWheelZoomsWithinItsBoundsWhileTheRightButtonIsHeld) {
    battlefield();
    // One notch a frame from the frame after the right button went down (that frame only takes
    // the pointer position).
    auto notches = [&](int n, int direction) {
        std::string events = "0 mouse_down 1\n";
        for (int i = 1; i <= n; ++i) events += std::to_string(i / 60.0) + " wheel " + std::to_string(direction) + "\n";
        script(events);
        frames(n + 2);
        script("0 mouse_up 1");
        frames(1);
    };
    script("0 wheel 1");
    frames(2);
    EXPECT_FLOAT_EQ(rc().FOV, 20.0f) << "no zoom without the right button";
    notches(3, 1);
    EXPECT_NEAR(rc().FOV, 17.3f, 1e-4f) << "three steps of 0.3 a notch";
    EXPECT_FLOAT_EQ(cameraOf(rc()).Field_Of_View, rc().FOV);
    notches(30, 1);
    EXPECT_FLOAT_EQ(rc().FOV, 1.0f);
    notches(60, -1);
    EXPECT_FLOAT_EQ(rc().FOV, 50.0f);
}

TEST_F(SceneCamera, WithoutAGameControllerItLogsAndGoes) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Scene_Camera", "components": [
        {"type": "Camera"}, {"type": "RC_Camera_CS"}]}]})"));
    frames(2);
    EXPECT_EQ(logs.count(LogLevel::Error, "There is no 'Game_Controller' in the scene. (Brannoch)"), 1);
    EXPECT_EQ(scene().find("Scene_Camera"), nullptr);
}

TEST_F(SceneCamera, KeepsItsTargetWhenToldAnEmptySlotAndAsksAgainWhileTheTargetIsGone) {
    battlefield();
    GameObject* first = rc().targetForTests();
    ASSERT_EQ(first, scene().find("T1/MainBody"));
    rc().Receive_Current_ID(7);
    EXPECT_EQ(rc().targetForTests(), first);
    EXPECT_EQ(rc().currentID, 7);
    rc().Receive_Current_ID(2);
    // A respawn: the old body goes at once and a new one takes its place.
    scene().removeImmediate(*scene().find("T2/MainBody"));
    frames(2);
    EXPECT_EQ(rc().targetForTests(), nullptr);
    GameObject& body = scene().createObject("MainBody", scene().find("T2"));
    body.addComponent<Rigidbody>();
    frames(1);
    EXPECT_EQ(rc().targetForTests(), &body);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

} // namespace

namespace {

class SceneCameraHand : public testing_support::ViewsFixture {
protected:
    /// The pitch and yaw that look from the camera straight at tank 1's body.
    Vec2 lookAngles() {
        const Vec3 d = glm::normalize(scene().find("T1/MainBody")->transform().position() - rc().transform().position());
        return {-std::asin(d.y) * kRadToDeg, std::atan2(d.x, d.z) * kRadToDeg};
    }
};

TEST_F(SceneCameraHand, ZoomAndTurningByHandForEachInputType) {
    // Held for three frames from the scene camera's post, 5 m up and 20 m behind tank 1. Zoom steps
    // are 0.3 degrees a frame; a stick turns the view from the line of sight by 45 degrees of yaw and
    // 22.5 of pitch at full deflection (up looks up: a smaller pitch); the pointer turns it by a tenth
    // of a degree a pixel, right to the right and up upwards.
    struct Case {
        const char* name;
        int inputType;
        std::string hold, release;
        float fov, yaw, pitch; // changes of the field of view; offsets from the line of sight
        bool turning;
    };
    const Case cases[] = {
        {"keys: E narrows", 0, "0 key_down e", "0 key_up e", -0.9f, 0, 0, false},
        {"keys: R widens", 0, "0 key_down r", "0 key_up r", 0.9f, 0, 0, false},
        {"keys: E wins over R", 0, "0 key_down e\n0 key_down r", "0 key_up e\n0 key_up r", -0.9f, 0, 0, false},
        {"stick: Fire3 narrows", 1, "0 button_down Fire3", "0 button_up Fire3", -0.9f, 0, 0, false},
        {"stick and trigger: Fire1 widens", 3, "0 button_down Fire1", "0 button_up Fire1", 0.9f, 0, 0, false},
        {"stick: left shoulder turns", 1, "0 button_down L_Button\n0 axis Horizontal2 1\n0 axis Vertical2 0.5",
         "0 button_up L_Button\n0 axis Horizontal2 0\n0 axis Vertical2 0", 0, 45.0f, -11.25f, true},
        {"stick: no turn without the shoulder", 1, "0 axis Horizontal2 1\n0 axis Vertical2 0.5",
         "0 axis Horizontal2 0\n0 axis Vertical2 0", 0, 0, 0, false},
        {"trigger: Fire1 and up narrows", 2, "0 button_down Fire1\n0 axis Vertical 1", "0 button_up Fire1\n0 axis Vertical 0",
         -0.9f, 0, 0, false},
        {"trigger: Fire1 and down widens", 2, "0 button_down Fire1\n0 axis Vertical -1",
         "0 button_up Fire1\n0 axis Vertical 0", 0.9f, 0, 0, false},
        {"trigger: up alone does not zoom", 2, "0 axis Vertical 1", "0 axis Vertical 0", 0, 0, 0, false},
        {"trigger: the right stick turns", 2, "0 axis Horizontal2 -1\n0 axis Vertical2 -1",
         "0 axis Horizontal2 0\n0 axis Vertical2 0", 0, -45.0f, 22.5f, true},
        {"pointer: drag with the right button", 4, "0 pointer 200 200\n0 mouse_down 1\n0.02 pointer 300 250",
         "0 mouse_up 1", 0, 10.0f, -5.0f, true},
        {"pointer: a move alone does not turn", 4, "0 pointer 200 200\n0.02 pointer 300 250", "", 0, 0, 0, false},
        {"pointer: the wheel alone does not zoom", 4, "0 wheel 1", "", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.rcFields = R"(, "Input_Type": )" + std::to_string(c.inputType);
        battlefield(o);
        const float fov = rc().FOV;
        script(c.hold);
        frames(3);
        EXPECT_NEAR(rc().FOV - fov, c.fov, 1e-4f);
        EXPECT_FLOAT_EQ(cameraOf(rc()).Field_Of_View, rc().FOV);
        EXPECT_EQ(rc().isTurningForTests(), c.turning);
        const Vec2 look = lookAngles();
        const Vec3 e = rc().transform().eulerAngles();
        EXPECT_NEAR(deltaAngle(look.y, e.y), c.yaw, 1e-2f) << "yaw";
        EXPECT_NEAR(deltaAngle(look.x, e.x), c.pitch, 1e-2f) << "pitch";
        if (!c.release.empty()) script(c.release);
        frames(2);
        EXPECT_FALSE(rc().isTurningForTests()) << "released, it looks at the tank again";
    }
}

} // namespace
