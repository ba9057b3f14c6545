// The look-at point: the orbit in third-person view, the turn in first-person view, the inverted
// vertical input, the frozen pivot while the stick turns the scene camera, and input types that
// read nothing.

#include "views/ViewsTestSupport.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class LookAtPoint : public testing_support::ViewsFixture {
protected:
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
        const float s = invert ? -1.0f : 1.0f;
        field(1, invert);
        const float angZ = pivot().angZForTests();
        EXPECT_NEAR(angZ, 10.0f, 1e-3f) << "taken from the pivot's roll";
        script("0 axis Vertical2 1");
        frames(3);
        EXPECT_NEAR(pivot().angZForTests() - angZ, s * 3 * 2.0f, 1e-3f);
        EXPECT_NEAR(pivot().transform().eulerAngles().z, angZ + s * 6.0f, 1e-3f);
        // First-person view: the pivot's own roll, relative to the turret, the other way round.
        pivot().Switch_View(false);
        frames(2);
        EXPECT_NEAR(deltaAngle(0.0f, pivot().transform().localEulerAngles().z), -s * 4.0f, 1e-3f);
        script("0 axis Vertical2 0");
        frames(1);
    }
}

TEST_F(LookAtPoint, SwitchingBackContinuesTheOrbitFromWhereThePivotStands) {
    field(1);
    pivot().Switch_View(false);
    EXPECT_FALSE(pivot().isThirdPersonViewForTests());
    script("0 axis Horizontal2 1");
    frames(5);
    script("0 axis Horizontal2 0");
    frames(1);
    const float yaw = pivot().transform().eulerAngles().y;
    EXPECT_NEAR(deltaAngle(90.0f, yaw), 15.0f, 1e-2f) << "5 frames of 3 degrees";
    pivot().Switch_View(true);
    EXPECT_NEAR(pivot().angYForTests(), yaw, 1e-3f);
    EXPECT_EQ(pivot().transform().localPosition(), Vec3(0, -0.5f, 0.75f)) << "design position plus the offset";
}

TEST_F(LookAtPoint, TheLeftShoulderAndUnknownInputTypesLeaveThePivotStill) {
    struct Case {
        const char* name;
        int inputType;
        std::string events;
    };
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
        EXPECT_GT(std::fabs(glm::dot(pivot().transform().rotation(), before)), 1.0f - 1e-6f);
        script("0 axis Horizontal2 0\n0 axis Vertical2 0\n0 button_up L_Button\n0 screen_axis Horizontal 0");
        frames(1);
    }
}

TEST_F(LookAtPoint, TheMouseTypesTurnWithTheOnScreenStickAndTheOrbitIgnoresTheHull) {
    field(4);
    const float angY = pivot().angYForTests();
    script("0 screen_axis Horizontal 0.5");
    frames(2);
    EXPECT_NEAR(pivot().angYForTests() - angY, 3.0f, 1e-3f);
    script("0 screen_axis Horizontal 0");
    frames(1);
    const Vec3 world = pivot().transform().eulerAngles();
    scene().find("T1/MainBody")->transform().setEulerAngles(Vec3(0, 40, 0));
    frames(1);
    EXPECT_NEAR(deltaAngle(world.y, pivot().transform().eulerAngles().y), 0.0f, 1e-3f) << "held in world space";
}

} // namespace
