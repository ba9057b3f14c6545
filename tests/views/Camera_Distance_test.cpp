// The chase camera's distance: steps along its viewing axis, the switch to first-person view at the
// near limit and back, the fields of view, the Switch_View messages, and the wheel travel.

#include "views/ViewsTestSupport.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// Counts the Switch_View messages that reach the look-at point.
class Switch_View_Probe : public Component {
public:
    // One entry for each message in the order heard: true for third-person view, false for
    // first-person. The tests check the count too, so a repeated message fails them.
    std::vector<bool> heard;
    static void describe(TypeInfo<Switch_View_Probe>& t) { t.handler("Switch_View", &Switch_View_Probe::Switch_View); }
    void Switch_View(bool isTPV) { heard.push_back(isTPV); }
};
TANKS_REGISTER_COMPONENT(Switch_View_Probe)

class CameraDistance : public testing_support::ViewsFixture {
protected:
    // Builds a fresh battlefield without a scene camera, so the chase camera has the view. The
    // pivot's design height of 0.5 plus the offset of 1 gives the 1.5 expected in third-person
    // view.
    void field(int inputType) {
        Options o;
        o.inputType = inputType;
        o.sceneCamera = false;
        o.pivotFields = R"(, "Offset_Y": 1, "Offset_Z": 0)";
        o.chaseFields = R"(, "Max_Distance": 12)";
        battlefield(o);
        // Added after the battlefield is built, because the pivot belongs to it. Each call
        // replaces the pointer, so a case reads its own probe.
        probe = pivot().gameObject().addComponent<Switch_View_Probe>();
    }
    float distance() {
        return glm::distance(chase().transform().position(), pivot().transform().position());
    }
    float fov() { return cameraOf(chase()).Field_Of_View; }
    Switch_View_Probe* probe = nullptr;
};

TEST_F(CameraDistance, KeysStepCloserIntoFirstPersonAndBackOut) {
    field(0);
    EXPECT_FLOAT_EQ(fov(), 30.0f);
    EXPECT_NEAR(distance(), 8.0f, 1e-4f);
    // The camera starts 8 m away, so 14 steps of 0.5 m use up 7 m and leave it 1 m off.
    script("0 key_down e");
    frames(14); // 14 steps of 0.5 m: at the near limit, still in third-person view
    EXPECT_NEAR(distance(), 1.0f, 1e-3f);
    EXPECT_TRUE(chase().isTPV);
    // The 15th step has no room left, so it switches the view and sends the message instead of
    // moving closer.
    frames(1);
    EXPECT_FALSE(chase().isTPV);
    EXPECT_EQ(probe->heard, std::vector<bool>{false});
    EXPECT_FLOAT_EQ(fov(), 50.0f);
    EXPECT_EQ(chase().transform().localPosition(), Vec3(0.0f)) << "the camera sits on the look-at point";
    EXPECT_EQ(pivot().transform().localPosition(), Vec3(0, 0.5f, 0)) << "the pivot on its design position";
    // E is still held here, so these are five more requests to come closer.
    frames(5);
    EXPECT_EQ(probe->heard.size(), 1u) << "closer in first-person view sends nothing";

    // Q is up again at 0.02 s, just after the first frame of 1/60 s, so a single backward step is
    // asked for. It leaves first-person view and puts the camera at 0.5 + 3 = 3.5 m.
    script("0 key_up e\n0 key_down q\n0.02 key_up q");
    frames(1);
    EXPECT_TRUE(chase().isTPV);
    EXPECT_EQ(probe->heard, (std::vector<bool>{false, true}));
    EXPECT_FLOAT_EQ(fov(), 30.0f);
    EXPECT_NEAR(distance(), 3.5f, 1e-3f) << "rate + 3 behind the look-at point";
    EXPECT_EQ(pivot().transform().localPosition(), Vec3(0, 1.5f, 0)) << "the pivot back on its offset";
}

TEST_F(CameraDistance, BackwardAtTheFarLimitDoesNotMoveAndResetsTheTravel) {
    field(4);
    // Eight steps cover the 4 m from 8 to 12; the other twelve push against the limit.
    for (int i = 0; i < 20; ++i) chase().Backward(0.5f);
    EXPECT_NEAR(distance(), 12.0f, 1e-3f);
    // A wheel travel left part done, 1 m of 3. Both values are non-zero so that the zeros below
    // prove the reset.
    chase().targetDistance = 3.0f;
    chase().currentDistance = 1.0f;
    chase().Backward(0.5f);
    EXPECT_NEAR(distance(), 12.0f, 1e-3f);
    EXPECT_EQ(chase().targetDistance, 0.0f);
    EXPECT_EQ(chase().currentDistance, 0.0f);
    EXPECT_TRUE(probe->heard.empty());
}

TEST_F(CameraDistance, AWheelNotchWithTheRightButtonTravelsThreeMetresInSixFrames) {
    struct Case {
        const char* name;
        std::string events;
        float moved; // closer is positive
    };
    // The button counts when the wheel turns, not afterwards: released at 0.04 s, in the third
    // frame, the travel still runs its full 3 m.
    const Case cases[] = {
        {"notch forward", "0 mouse_down 1\n0 wheel 1\n0.2 mouse_up 1", 3.0f},
        {"notch back", "0 mouse_down 1\n0 wheel -1\n0.2 mouse_up 1", -3.0f},
        {"button up", "0 wheel 1", 0.0f},
        {"button released mid-travel", "0 mouse_down 1\n0 wheel 1\n0.04 mouse_up 1", 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(4);
        const float before = distance();
        script(c.events);
        frames(5);
        if (c.moved != 0.0f) {
            EXPECT_NEAR(before - distance(), c.moved * 5.0f / 6.0f, 1e-3f) << "0.5 m a frame";
            EXPECT_NE(chase().targetDistance, 0.0f);
        }
        // The sixth frame ends the travel; the two after it would show an overshoot.
        frames(3);
        EXPECT_NEAR(before - distance(), c.moved, 1e-3f);
        EXPECT_EQ(chase().targetDistance, 0.0f) << "the bookkeeping is reset once the travel is done";
        EXPECT_EQ(chase().currentDistance, 0.0f);
        // The case has now run 18 frames, or 0.3 s, which is past the mouse_up at 0.2 s.
        frames(10);
    }
}

TEST_F(CameraDistance, OnlyTheCurrentTanksCameraTakesInput) {
    field(0);
    const Vec3 other = chase("T2").transform().position();
    script("0 key_down e\n0.1 key_up e");
    frames(5);
    EXPECT_EQ(chase("T2").transform().position(), other);
    EXPECT_LT(distance(), 8.0f);
}

} // namespace

namespace {

TEST_F(CameraDistance, ZoomByHandForEachInputType) {
    // Three frames held: each is a step of 0.5 m, closer (positive here) or farther.
    struct Case {
        const char* name;
        int inputType;
        std::string hold, release;
        float moved;
    };
    // Type 2 needs Fire1 and the stick together, so either one alone expects 0. The wheel case is
    // halfway through its 3 m travel after three frames, hence 1.5.
    const Case cases[] = {
        {"keys: E closer", 0, "0 key_down e", "0 key_up e", 1.5f},
        {"keys: Q farther", 0, "0 key_down q", "0 key_up q", -1.5f},
        {"keys: E wins over Q", 0, "0 key_down e\n0 key_down q", "0 key_up e\n0 key_up q", 1.5f},
        {"stick: Fire3 closer", 1, "0 button_down Fire3", "0 button_up Fire3", 1.5f},
        {"stick and trigger: Fire1 farther", 3, "0 button_down Fire1", "0 button_up Fire1", -1.5f},
        {"trigger: Fire1 and up closer", 2, "0 button_down Fire1\n0 axis Vertical 1", "0 button_up Fire1\n0 axis Vertical 0",
         1.5f},
        {"trigger: Fire1 and down farther", 2, "0 button_down Fire1\n0 axis Vertical -1",
         "0 button_up Fire1\n0 axis Vertical 0", -1.5f},
        {"trigger: up alone", 2, "0 axis Vertical 1", "0 axis Vertical 0", 0.0f},
        {"trigger: Fire1 alone", 2, "0 button_down Fire1", "0 button_up Fire1", 0.0f},
        {"easy mouse: right button and wheel forward", 5, "0 mouse_down 1\n0 wheel 1", "0 mouse_up 1", 1.5f},
        {"no handler for input type 7", 7, "0 key_down e\n0 button_down Fire3", "0 key_up e\n0 button_up Fire3", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.inputType);
        const float before = distance();
        script(c.hold);
        frames(3);
        EXPECT_NEAR(before - distance(), c.moved, 1e-3f);
        // A scripted key or axis stays as set until another event changes it, so each case lets go
        // of what it held.
        script(c.release);
        frames(8); // a wheel travel runs out
    }
}

} // namespace
