// The look-at point: the orbit in third-person view, the turn in first-person view, the inverted
// vertical input, the frozen pivot while the stick turns the scene camera, and input types that
// read nothing.

#include "views/ViewsTestSupport.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class LookAtPoint : public testing_support::ViewsFixture {
protected:
    // Without a scene camera the chase camera has the view, and the stick is free to turn the
    // pivot.
    void field(int inputType, bool invert = false) {
        Options o;
        o.inputType = inputType;
        o.sceneCamera = false;
        o.pivotFields = invert ? R"(, "Invert_Flag": true)" : "";
        battlefield(o);
    }
};

TEST_F(LookAtPoint, VerticalInputTurnsTheOrbitAndInvertTurnsItTheOtherWayInBothViews) {
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        // The sign expected of each change: inverting the input must mirror the turn in both
        // views.
        const float s = invert ? -1.0f : 1.0f;
        field(1, invert);
        const float angZ = pivot().angZForTests();
        EXPECT_NEAR(angZ, 10.0f, 1e-3f) << "taken from the pivot's roll";
        script("0 axis Vertical2 1");
        // Three frames of 2 degrees: the roll goes from 10 to 16, or to 4 when inverted.
        frames(3);
        EXPECT_NEAR(pivot().angZForTests() - angZ, s * 3 * 2.0f, 1e-3f);
        EXPECT_NEAR(pivot().transform().eulerAngles().z, angZ + s * 6.0f, 1e-3f);
        // First-person view: the pivot's own roll, relative to the turret, the other way round.
        pivot().Switch_View(false);
        // The stick is still held, so two frames turn the pivot by 4 degrees, against the
        // direction of the orbit.
        frames(2);
        // A roll of -4 may be read back as 356, so the angles are compared through deltaAngle.
        EXPECT_NEAR(deltaAngle(0.0f, pivot().transform().localEulerAngles().z), -s * 4.0f, 1e-3f);
        script("0 axis Vertical2 0");
        frames(1);
    }
}

TEST_F(LookAtPoint, SwitchingBackContinuesTheOrbitFromWhereThePivotStands) {
    field(1);
    // Called directly, without the chase camera stepping in, so only the pivot's side of the
    // switch is tested.
    pivot().Switch_View(false);
    EXPECT_FALSE(pivot().isThirdPersonViewForTests());
    script("0 axis Horizontal2 1");
    frames(5);
    script("0 axis Horizontal2 0");
    frames(1);
    const float yaw = pivot().transform().eulerAngles().y;
    EXPECT_NEAR(deltaAngle(90.0f, yaw), 15.0f, 1e-2f) << "5 frames of 3 degrees";
    pivot().Switch_View(true);
    // The orbit takes up the yaw reached in first-person view, about 105 degrees. If it kept its
    // old 90, the view would jump on switching back.
    EXPECT_NEAR(pivot().angYForTests(), yaw, 1e-3f);
    EXPECT_EQ(pivot().transform().localPosition(), Vec3(0, -0.5f, 0.75f)) << "design position plus the offset";
}

TEST_F(LookAtPoint, TheLeftShoulderAndUnknownInputTypesLeaveThePivotStill) {
    struct Case {
        const char* name;
        int inputType;
        std::string events;
    };
    // Each case pushes the stick fully on both axes, so a pivot that read it would turn by degrees
    // in four frames.
    const Case cases[] = {
        {"stick with L_Button", 1, "0 axis Horizontal2 1\n0 axis Vertical2 1\n0 button_down L_Button"},
        {"input type 7", 7, "0 axis Horizontal2 1\n0 axis Vertical2 1\n0 screen_axis Horizontal 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.inputType);
        const Quat before = pivot().transform().rotation();
        script(c.events);
        frames(4);
        // A quaternion and its negative are the same rotation, hence the absolute value. The limit
        // allows about 0.16 degrees, while a single frame of 3 degrees would give a dot product
        // near 0.9997 and fail.
        EXPECT_GT(std::fabs(glm::dot(pivot().transform().rotation(), before)), 1.0f - 1e-6f);
        // Lets go of everything either case may have held, whichever of them ran.
        script("0 axis Horizontal2 0\n0 axis Vertical2 0\n0 button_up L_Button\n0 screen_axis Horizontal 0");
        frames(1);
    }
}

TEST_F(LookAtPoint, TheMouseTypesTurnWithTheOnScreenStickAndTheOrbitIgnoresTheHull) {
    field(4);
    const float angY = pivot().angYForTests();
    // Half a push turns at half the rate: 0.5 x 3 degrees x 2 frames = 3.
    script("0 screen_axis Horizontal 0.5");
    frames(2);
    EXPECT_NEAR(pivot().angYForTests() - angY, 3.0f, 1e-3f);
    script("0 screen_axis Horizontal 0");
    frames(1);
    // Taken after the stick is let go, so that the hull's turn is the only thing left that could
    // move the pivot.
    const Vec3 world = pivot().transform().eulerAngles();
    // The pivot hangs below the hull, so this turn carries it along; the next frame has to set it
    // back to its angle in the world.
    scene().find("T1/MainBody")->transform().setEulerAngles(Vec3(0, 40, 0));
    frames(1);
    EXPECT_NEAR(deltaAngle(world.y, pivot().transform().eulerAngles().y), 0.0f, 1e-3f) << "held in world space";
}

} // namespace

namespace {

TEST_F(LookAtPoint, TheChaseCameraOrbitsByHandForEachInputType) {
    // The signs of the orbit in third-person view: right turns the orbit's yaw up, up its pitch.
    struct Case {
        const char* name;
        int inputType;
        std::string hold, release;
        // Only directions are compared here, since the rates differ between the axes and are
        // checked in the tests above.
        int yaw, pitch; // signs of the changes
    };
    const Case cases[] = {
        {"keys: l", 0, "0 key_down l", "0 key_up l", 1, 0},
        {"keys: j", 0, "0 key_down j", "0 key_up j", -1, 0},
        {"keys: i", 0, "0 key_down i", "0 key_up i", 0, 1},
        {"keys: k", 0, "0 key_down k", "0 key_up k", 0, -1},
        {"trigger: right stick right and down", 2, "0 axis Horizontal2 1\n0 axis Vertical2 -1",
         "0 axis Horizontal2 0\n0 axis Vertical2 0", 1, -1},
        {"stick: right stick left and up", 1, "0 axis Horizontal2 -1\n0 axis Vertical2 1",
         "0 axis Horizontal2 0\n0 axis Vertical2 0", -1, 1},
        {"stick and trigger: right stick right", 3, "0 axis Horizontal2 1", "0 axis Horizontal2 0", 1, 0},
        {"mouse: on-screen stick right and up", 4, "0 screen_axis Horizontal 1\n0 screen_axis Vertical 1",
         "0 screen_axis Horizontal 0\n0 screen_axis Vertical 0", 1, 1},
        {"easy mouse: on-screen stick left and down", 5, "0 screen_axis Horizontal -1\n0 screen_axis Vertical -1",
         "0 screen_axis Horizontal 0\n0 screen_axis Vertical 0", -1, -1},
        {"mouse: the pad's stick does nothing", 4, "0 axis Horizontal2 1\n0 axis Vertical2 1",
         "0 axis Horizontal2 0\n0 axis Vertical2 0", 0, 0},
    };
    // Changes under 0.0001 degrees count as none, so that rounding does not pass for a turn on an
    // axis expected to stay still.
    auto sign = [](float v) { return std::fabs(v) < 1e-4f ? 0 : (v > 0 ? 1 : -1); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.inputType);
        // Read again for each case, because field() has just built a new pivot.
        const float angY = pivot().angYForTests(), angZ = pivot().angZForTests();
        script(c.hold);
        frames(3);
        EXPECT_EQ(sign(pivot().angYForTests() - angY), c.yaw);
        EXPECT_EQ(sign(pivot().angZForTests() - angZ), c.pitch);
        // Runs after the checks, with a frame to play it, so that a held key or axis does not go
        // on into the next case.
        script(c.release);
        frames(1);
    }
}

} // namespace
