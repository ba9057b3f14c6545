// The gun sight: the mode cycle, the right-button short cut, zoom and tilt and their bounds, the
// reticle's size and place in each mode, and a tank without a chase camera or without a reticle.

#include "views/ViewsTestSupport.h"

#include "platform/core/WindowHooks.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class GunCamera : public testing_support::ViewsFixture {
protected:
    // Builds a fresh battlefield, with the sight in mode 0. Without a scene camera the view falls
    // to the chase camera whenever the sight does not fill the screen.
    void field(int inputType) {
        Options o;
        o.inputType = inputType;
        o.sceneCamera = false;
        battlefield(o);
    }
    float fov() { return cameraOf(sight()).Field_Of_View; }
    /// Runs `frames` frames with the keys held.
    void hold(const std::string& keys, int n) {
        // Presses the comma-separated keys at time 0 and releases them half a frame after the n-th
        // frame, so that rounding cannot add or lose a held frame. For n = 3 the release comes at
        // 3.5 / 60 s, between the third and fourth frames; the extra frame run at the end plays
        // it.
        std::string down, up;
        for (size_t a = 0, b; a < keys.size(); a = b + 1) {
            b = keys.find(',', a);
            // The last key has no comma after it. Ending it at the string's size also ends the
            // loop, since the next start lies beyond the end.
            if (b == std::string::npos) b = keys.size();
            const std::string k = keys.substr(a, b - a);
            down += "0 key_down " + k + "\n";
            up += std::to_string((n + 0.5) / 60.0) + " key_up " + k + "\n";
        }
        script(down + up);
        frames(n + 1);
    }
};

TEST_F(GunCamera, ModeButtonCyclesAndTheRightButtonClosesOnlyTheFullScreenSight) {
    field(4);
    EXPECT_FLOAT_EQ(fov(), 12.0f);
    EXPECT_FLOAT_EQ(cameraOf(sight()).Far_Clip, 800.0f);
    // The third press wraps to 0, and the fourth leaves the sight in the inset for the check that
    // follows.
    const int expected[] = {1, 2, 0, 1};
    for (int m : expected) {
        pressScreen("R");
        EXPECT_EQ(sight().mode, m);
    }
    script("0 mouse_down 1\n0.02 mouse_up 1");
    frames(3);
    EXPECT_EQ(sight().mode, 1) << "no short cut in the inset";
    // From the inset this steps to mode 2, the one mode in which the right button closes the
    // sight.
    pressScreen("R");
    script("0 mouse_down 1\n0.02 mouse_up 1");
    frames(3);
    EXPECT_EQ(sight().mode, 0);
    EXPECT_EQ(mainView(), "T1/MainBody/Turret/Look_At_Point/Chase_Camera");
}

TEST_F(GunCamera, ReticleMatchesTheModeAndHidesWhenTheTankIsNoLongerCurrent) {
    field(4);
    RectTransform& rect = get<RectTransform>("Canvas/Reticle");
    EXPECT_FALSE(reticle().enabled());
    pressScreen("R");
    EXPECT_TRUE(reticle().enabled());
    EXPECT_EQ(rect.Scale, Vec2(0.4f, 0.4f));
    // The 400 x 300 reticle, shrunk, sits on the inset's centre: 0.55 of the width, 0.2 of the height.
    EXPECT_NEAR(rect.Anchored_Position.x, 400 * 0.55f - 200, 1e-3f);
    // The two sums give (20, -90), measured from the middle of the screen. The inset starts at
    // 0.35 and 0 and is 0.4 wide and high, which puts its centre at 0.55 and 0.2.
    EXPECT_NEAR(rect.Anchored_Position.y, 300 * 0.2f - 150, 1e-3f);
    pressScreen("R");
    EXPECT_EQ(rect.Scale, Vec2(1, 1));
    EXPECT_EQ(rect.Anchored_Position, Vec2(0, 0));
    // The sight is full screen when its tank loses current, so both its camera and its reticle
    // have to go while the mode stays at 2.
    controller().Cast_Current_ID(2);
    frames(1);
    EXPECT_FALSE(reticle().enabled());
    EXPECT_FALSE(cameraOf(sight()).enabled());
    EXPECT_EQ(sight().mode, 2) << "the mode survives losing current";
}

TEST_F(GunCamera, TheReticleFollowsTheWindowWhenItIsResized) {
    field(4);
    // The Test Field's reticle: stretched over the whole screen.
    RectTransform& rect = get<RectTransform>("Canvas/Reticle");
    // Anchors at opposite corners with a zero size make the rectangle as large as its parent, so
    // its size depends on the window and not on a fixed 400 x 300.
    rect.Anchor_Min = Vec2(0, 0);
    rect.Anchor_Max = Vec2(1, 1);
    rect.Size = Vec2(0, 0);
    const ScreenInfo before = screen();
    // The screen's size is shared beyond this test. The destructor puts it back on every way out,
    // so later tests see the size they expect.
    struct Restore {
        ScreenInfo s;
        ~Restore() { screen() = s; }
    } restore{before};
    // The corners of the reticle on the screen, against the sight's own picture in pixels.
    auto expectOn = [&](float x, float y, float w, float h) {
        // Corners 0 and 2 are diagonally opposite, so these four numbers fix the whole rectangle.
        Vec2 c[4];
        rect.screenCorners(c);
        EXPECT_NEAR(c[0].x, x, 0.01f);
        EXPECT_NEAR(c[0].y, y, 0.01f);
        EXPECT_NEAR(c[2].x, x + w, 0.01f);
        EXPECT_NEAR(c[2].y, y + h, 0.01f);
    };
    pressScreen("R"); // the inset, placed at 1280 x 720
    const struct {
        float width, height;
    } sizes[] = {{1920, 1080}, {800, 600}, {1280, 720}};
    // Grows, shrinks and changes the shape of the window, then returns to the first size, all
    // without touching the mode button: the reticle has to follow by itself.
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        screen().width = size.width;
        screen().height = size.height;
        // The sight places the reticle during a frame, so one must run after the size changes.
        frames(1);
        // The viewport is in fractions of the window. At 1920 x 1080 the inset of 0.35, 0, 0.4,
        // 0.4 becomes x 672, y 0, 768 wide and 432 high.
        const Vec4 v = cameraOf(sight()).Viewport_Rect;
        expectOn(v.x * size.width, v.y * size.height, v.z * size.width, v.w * size.height);
    }
    pressScreen("R"); // full screen
    screen().width = 800;
    screen().height = 600;
    frames(1);
    expectOn(0, 0, 800, 600);
}

TEST_F(GunCamera, ZoomAndTiltStayInTheirBoundsAndDoNothingWhileOff) {
    field(0);
    hold("f,right,down", 5);
    EXPECT_FLOAT_EQ(fov(), 12.0f) << "mode 0 takes no zoom";
    EXPECT_FLOAT_EQ(sight().angleXForTests(), 0.0f);
    pressScreen("R");
    hold("f,right", 3);
    EXPECT_NEAR(fov(), 12.0f * 0.9f * 0.9f * 0.9f, 1e-4f) << "right narrows the view";
    // Another 80 steps of 0.9 would take 8.748 to about 0.002, far below the floor of 0.1, so this
    // shows the bound and not the end of the zoom.
    hold("f,right", 80);
    EXPECT_FLOAT_EQ(fov(), 0.1f);
    hold("f,left", 80);
    EXPECT_FLOAT_EQ(fov(), 50.0f);
    hold("f,down", 10);
    EXPECT_NEAR(sight().angleXForTests(), 0.5f, 1e-4f) << "down tilts the sight 0.05 degrees a frame";
    EXPECT_NEAR(sight().transform().localEulerAngles().x, 0.5f, 1e-3f);
    // Twenty frames of 0.05 would take off 1 degree from an angle of 0.5; it stops at 0 instead of
    // going negative.
    hold("f,up", 20);
    EXPECT_FLOAT_EQ(sight().angleXForTests(), 0.0f);
    // 1900 frames of 0.05 would make 95 degrees, past the bound of 90.
    hold("f,down", 1900);
    EXPECT_FLOAT_EQ(sight().angleXForTests(), 90.0f);
}

TEST_F(GunCamera, TheWheelZoomsTheSightOnlyWithTheRightButtonUp) {
    field(4);
    pressScreen("R");
    // The notch at 0.02 s falls inside the time the right button is held, 0 to 0.1 s. Eight frames
    // last until after the release.
    script("0 mouse_down 1\n0.02 wheel 1\n0.1 mouse_up 1");
    frames(8);
    EXPECT_FLOAT_EQ(fov(), 12.0f) << "that wheel belongs to the chase camera";
    script("0 wheel 1");
    frames(2);
    EXPECT_NEAR(fov(), 12.0f * 0.9f, 1e-4f);
    // The notch comes while F is down, so it goes to the tilt: one notch back adds 0.1 degrees.
    script("0 key_down f\n0 wheel -1\n0.05 key_up f");
    frames(4);
    EXPECT_NEAR(sight().angleXForTests(), 0.1f, 1e-4f) << "with F held the wheel tilts";
}

TEST_F(GunCamera, AMissingChaseCameraOrReticleIsReported) {
    // A scene of its own, with neither a chase camera nor an object named Sight_Mark, so both
    // lookups fail.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Tank", "children": [{"name": "MainBody", "components": [{"type": "MainBody_Setting_CS"}],
          "children": [{"name": "Gun_Camera", "components": [{"type": "Camera"}, {"type": "Gun_Camera_CS", "Reticle_Name": "Sight_Mark"}]}]}]}]})"));
    frames(1);
    EXPECT_EQ(logs.count(LogLevel::Error, "Gun_Camera cannont find the 'Main Camera'."), 1);
    EXPECT_EQ(logs.count(LogLevel::Warning, "Sight_Mark cannot be found in the scene."), 1);
    GameObject* o = scene().find("Tank/MainBody/Gun_Camera");
    ASSERT_NE(o, nullptr);
    // The sight component is gone after the frame, but its object stays and keeps the listener it
    // was given.
    EXPECT_EQ(o->getComponent<Gun_Camera_CS>(), nullptr);
    EXPECT_NE(o->getComponent<AudioListener>(), nullptr) << "a listener is added when there is none";
}

} // namespace

namespace {

TEST_F(GunCamera, ThePadHandlerCyclesZoomsAndTiltsTheSight) {
    // Stick, trigger and stick-and-trigger tanks share the pad handler: Fire2 steps the mode; while
    // Jump is held the left stick zooms (right narrows by 0.9 a frame) and tilts (down raises the
    // angle by 0.05 degrees a frame, up lowers it towards 0).
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE("input type " + std::to_string(type));
        field(type);
        // One press for each entry, ending at 0 again, so the whole cycle is seen for each input
        // type.
        for (int m : {1, 2, 0}) {
            script("0 button_down Fire2\n0.02 button_up Fire2");
            frames(3);
            EXPECT_EQ(sight().mode, m);
        }
    }
    struct Case {
        const char* name;
        int inputType;
        bool sightOn;
        std::string hold, release;
        int frames;
        float fov, angleX;
    };
    const float f = 12.0f;
    // Three frames to the right give 12 x 0.729 = 8.748, three to the left 12 x 1.331 = 15.972. In
    // the down-then-up case the axis flips at 4.5 / 60 s: four frames raise the angle to 0.2 and
    // two lower it to 0.1.
    const Case cases[] = {
        {"Jump and right", 1, true, "0 button_down Jump\n0 axis Horizontal 1", "0 button_up Jump\n0 axis Horizontal 0", 3,
         f * 0.9f * 0.9f * 0.9f, 0},
        {"Jump and left", 2, true, "0 button_down Jump\n0 axis Horizontal -1", "0 button_up Jump\n0 axis Horizontal 0", 3,
         f * 1.1f * 1.1f * 1.1f, 0},
        {"Jump and down, then up", 3, true,
         "0 button_down Jump\n0 axis Vertical -1\n" + std::to_string(4.5 / 60.0) + " axis Vertical 1",
         "0 button_up Jump\n0 axis Vertical 0", 6, f, 0.1f},
        {"Jump and up stays at 0", 1, true, "0 button_down Jump\n0 axis Vertical 1", "0 button_up Jump\n0 axis Vertical 0", 3,
         f, 0},
        {"the stick without Jump", 1, true, "0 axis Horizontal 1\n0 axis Vertical -1", "0 axis Horizontal 0\n0 axis Vertical 0",
         3, f, 0},
        {"Jump and the stick with the sight off", 2, false, "0 button_down Jump\n0 axis Horizontal 1\n0 axis Vertical -1",
         "0 button_up Jump\n0 axis Horizontal 0\n0 axis Vertical 0", 3, f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.inputType);
        // A new battlefield starts with the sight off, so one Fire2 press opens the inset. The
        // case with the sight off skips this to show that the same input then changes nothing.
        if (c.sightOn) {
            script("0 button_down Fire2\n0.02 button_up Fire2");
            frames(3);
            ASSERT_EQ(sight().mode, 1);
        }
        script(c.hold);
        frames(c.frames);
        EXPECT_NEAR(fov(), c.fov, 1e-4f);
        EXPECT_NEAR(sight().angleXForTests(), c.angleX, 1e-4f);
        script(c.release);
        frames(1);
    }
}

} // namespace
