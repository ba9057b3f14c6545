// Gun elevation: the ballistic solution for the current shell's muzzle speed with the tilt
// correction, the automatic elevation that follows it within the bounds, the line of sight, the
// return to rest and the broken turret.

#include "gunnery/GunneryTestSupport.h"
#include "support/IdleAI.h"

#include "gunnery/Bullet_Generator_CS.h"

#include <cmath>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

struct SolutionCase {
    const char* name;
    float distance, height; // of the aim position from the gun base
    Shell_Speed shell;
    bool upperCourse;
    float turretPitch;      // local pitch of the turret; negative noses up
    float elevation;        // Auto_Angle(), degrees
};

class BallisticSolution : public testing_support::GunneryFixture, public ::testing::WithParamInterface<SolutionCase> {};

TEST_P(BallisticSolution, ElevationForTheCurrentShell) {
    const SolutionCase& c = GetParam();
    tank("", std::string(R"(, "Upper_Course": )") + (c.upperCourse ? "true" : "false"), "",
         "[" + std::to_string(c.turretPitch) + ", 0, 0]");
    cannon().setShellSpeed(&c.shell);
    const Vec3 gun = cannon().gameObject().transform().position();
    turret().Target_Pos = gun + Vec3(0.6f * c.distance, c.height, 0.8f * c.distance);
    EXPECT_NEAR(cannon().Auto_Angle(), c.elevation, 0.01f);
    cannon().setShellSpeed(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shots, BallisticSolution, ::testing::Values(
    SolutionCase{"Flat100mAt100", 100, 0, {0, 100, 250}, false, 0, 2.81f},
    SolutionCase{"Steep100mAt100", 100, 0, {0, 100, 250}, true, 0, 87.19f},
    SolutionCase{"FlatUphill", 100, 10, {0, 100, 250}, false, 0, 8.54f},
    SolutionCase{"SteepUphill", 100, 10, {0, 100, 250}, true, 0, 87.17f},
    SolutionCase{"HighExplosiveSpeed", 100, 0, {1, 30, 100}, false, 0, 2.81f},
    SolutionCase{"DownhillAt250", 300, -20, {0, 250, 250}, false, 0, -2.47f},
    SolutionCase{"NearMaximumRange", 1000, 0, {0, 100, 250}, false, 0, 39.41f},
    SolutionCase{"OutOfRange", 2000, 0, {0, 100, 250}, false, 0, 45.0f},
    SolutionCase{"UnknownShellType", 100, 0, {2, 100, 100}, false, 0, 45.0f},
    SolutionCase{"StraightAbove", 0, 10, {0, 100, 250}, false, 0, 45.0f},
    SolutionCase{"StraightBelow", 0, -10, {0, 100, 250}, false, 0, 45.0f},
    SolutionCase{"TurretNosedUp5", 100, 0, {0, 100, 250}, false, -5, -2.19f},
    SolutionCase{"TurretNosedDown5Steep", 100, 0, {0, 100, 250}, true, 5, 92.19f},
    SolutionCase{"OutOfRangeNosedUp5", 2000, 0, {0, 100, 250}, false, -5, 40.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BallisticSolution, WithoutAGeneratorTheGunHoldsFortyFive) {
    // No shell generator publishes a speed: the solution is undefined and the 45-degree shot stands.
    tank();
    turret().Target_Pos = cannon().gameObject().transform().position() + Vec3(0, 0, 100);
    EXPECT_NEAR(cannon().Auto_Angle(), 45.0f, 1e-4f);
}

TEST_F(BallisticSolution, TheGunSolvesForItsGeneratorsCurrentShell) {
    // The generator on the barrel publishes the muzzle speeds; "v" would switch the type.
    tank("", "", "", "[0, 0, 0]", R"({"type": "Bullet_Generator_CS", "Bullet_Force": 100, "Bullet_Force_HE": 50})");
    turret().Target_Pos = cannon().gameObject().transform().position() + Vec3(0, 0, 100);
    EXPECT_NEAR(cannon().Auto_Angle(), 2.81f, 0.01f) << "100 m at 100 m/s";
    get<Morvane::Drokka::Bullet_Generator_CS>("Tank/MainBody/Turret/Turret_Base/Cannon_Base/Barrel_Base").Bullet_Type = 1;
    EXPECT_NEAR(cannon().Auto_Angle(), 11.55f, 0.01f) << "the high-explosive shell's 50 m/s";
}

struct FollowCase {
    const char* name;
    bool autoAngle;     // lock-on (ballistic) or free aim (line of sight)
    Vec3 aim;           // from the gun base
    float adjustY;      // the turret's elevation correction
    float pitch;        // where the gun comes to rest
};

class ElevationFollow : public testing_support::GunneryFixture, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(ElevationFollow, ComesToRestOnTheAim) {
    const FollowCase& c = GetParam();
    tank();
    const Shell_Speed shell{0, 100, 100};
    cannon().setShellSpeed(&shell);
    turret().Target_Pos = cannon().gameObject().transform().position() + c.aim;
    turret().Adjust_Ang = Vec3(0, c.adjustY, 0);
    scene().broadcastMessage(*scene().find("Tank"), "Start_Tracking", c.autoAngle);
    EXPECT_EQ(cannon().Auto_Angle_Flag, c.autoAngle);
    step(8);
    EXPECT_NEAR(cannon().angXForTests(), c.pitch, 0.01f);
    EXPECT_NEAR(deltaAngle(0.0f, cannon().gameObject().transform().localEulerAngles().x), c.pitch, 0.01f);
    EXPECT_TRUE(cannon().OpenFire_Flag);
    cannon().setShellSpeed(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Aims, ElevationFollow, ::testing::Values(
    FollowCase{"Ballistic100m", true, {0, 0, 100}, 0, -2.81f},
    FollowCase{"AimLoweredByCorrection", true, {0, 0, 100}, -1, -1.81f},
    FollowCase{"OutOfRangeStopsAtElevationBound", true, {0, 0, 3000}, 0, -13.0f},
    FollowCase{"LineOfSightUp8", false, {0, 14.054083f, 100}, 0, -8.0f},
    FollowCase{"LineOfSightDownStopsAtDepression", false, {0, -30, 100}, 0, 7.0f}),
    [](const auto& info) { return std::string(info.param.name); });

class Elevation : public testing_support::GunneryFixture {};

TEST_F(Elevation, StopTrackingReturnsToRestAtItsSpeed) {
    tank();
    turret().Target_Pos = cannon().gameObject().transform().position() + Vec3(0, 14.054083f, 100);
    scene().broadcastMessage(*scene().find("Tank"), "Start_Tracking", false);
    step(8);
    ASSERT_NEAR(cannon().angXForTests(), -8.0f, 0.01f);
    scene().broadcastMessage(*scene().find("Tank"), "Stop_Tracking");
    step(1);
    EXPECT_GE(cannon().angXForTests(), -8.0f + 5.0f * 0.5f) << "it heads back at up to 5 degrees a second";
    EXPECT_LE(cannon().angXForTests(), -8.0f + 5.0f * 1.05f);
    EXPECT_GT(cannon().Current_Rate, 0.0f) << "lowering the muzzle";
    step(6);
    EXPECT_FALSE(cannon().isMovingForTests());
    EXPECT_LT(std::fabs(cannon().angXForTests()), 0.01f);
}

TEST_F(Elevation, BrokenTurretDroopsTheGunAndStopsBothForTheRestOfTheFrame) {
    // The turret swings towards a target on its right and the gun rises towards it; the break comes
    // while both move, and a frame of 0.1 s has five physics steps before the removals take effect.
    tank("", "", R"({"name": "Target", "position": [50, 1, 10]})");
    lockOn("Target");
    frames(15, 0.02);
    const Transform& turretPose = turret().gameObject().transform();
    const Transform& gunPose = cannon().gameObject().transform();
    const float yaw = turretPose.localEulerAngles().y;
    ASSERT_GT(yaw, 0.1f) << "the turret is turning";
    ASSERT_LT(cannon().angXForTests(), -0.1f) << "the gun is rising";
    GameObject* base = scene().find("Tank/MainBody/Turret/Turret_Base");
    scene().broadcastMessage(*base, "TurretBroken_Linkage");
    EXPECT_NEAR(deltaAngle(0.0f, gunPose.localEulerAngles().x), 7.0f, 1e-4f) << "full depression at once";
    frames(1, 0.1);
    EXPECT_NEAR(deltaAngle(0.0f, gunPose.localEulerAngles().x), 7.0f, 1e-4f) << "no later step lifts it again";
    EXPECT_NEAR(turretPose.localEulerAngles().y, yaw, 1e-4f) << "the broken turret keeps its yaw";
    EXPECT_EQ(base->getComponent<Turret_Horizontal_CS>(), nullptr);
    EXPECT_EQ(base->transform().find("Cannon_Base")->gameObject().getComponent<Cannon_Vertical_CS>(), nullptr);
}

TEST_F(Elevation, AIDriverTakesTheBallisticShotAndItsFireAngle) {
    tank();
    AI_CS& ai = testing_support::idleAI(*scene().find("Tank"));
    ai.Fire_Angle = 3.0f;
    cannon().Auto_Angle_Flag = false;
    scene().broadcastMessage(*scene().find("Tank"), "Get_AI", static_cast<Component*>(&ai));
    EXPECT_TRUE(cannon().Auto_Angle_Flag);
    EXPECT_EQ(cannon().OpenFire_Angle, 3.0f);
    EXPECT_EQ(turret().OpenFire_Angle, 3.0f);
}

} // namespace
