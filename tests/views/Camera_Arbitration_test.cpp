// Which of chase, scene and gun camera has the main view: exactly one camera is on with the tag
// "MainCamera" and exactly one listener is on, whatever the sight's mode and the Tab choice, also
// when the current tank changes and when the turret breaks.

#include "views/ViewsTestSupport.h"

#include "framework/Tank_ID_Control_CS.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

const std::string kChase = "T1/MainBody/Turret/Look_At_Point/Chase_Camera";
const std::string kSight = "T1/MainBody/Turret/Gun_Camera";
const std::string kScene = "Scene_Camera";

class CameraArbitration : public testing_support::ViewsFixture {};

TEST_F(CameraArbitration, OneCameraHasTheViewInEveryCaseOfTheTable) {
    struct Case {
        int presses; // of the sight's mode button
        bool sceneChosen;
        std::string owner;
        bool inset;
    };
    const Case cases[] = {
        {0, false, kChase, false}, {0, true, kScene, false}, {1, false, kChase, true},
        {1, true, kScene, true},   {2, false, kSight, false}, {2, true, kSight, false},
        // Three presses come back to mode 0 and leave the view as it was.
        {3, false, kChase, false}, {3, true, kScene, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("presses " + std::to_string(c.presses) + (c.sceneChosen ? ", scene camera" : ", chase camera"));
        battlefield();
        EXPECT_EQ(mainView(), kScene) << "the battle opens in the scene camera";
        if (!c.sceneChosen) pressTab();
        pressScreen("R", c.presses);
        EXPECT_EQ(sight().mode, c.presses % 3);
        EXPECT_EQ(mainView(), c.owner);
        EXPECT_EQ(listener(), c.owner);
        const Camera& gun = cameraOf(sight());
        EXPECT_EQ(gun.enabled(), c.inset || c.owner == kSight);
        if (c.inset) {
            EXPECT_EQ(gun.Viewport_Rect, Vec4(0.35f, 0.0f, 0.4f, 0.4f));
            EXPECT_TRUE(reticle().enabled());
        }
        if (c.owner == kSight) {
            EXPECT_EQ(gun.Viewport_Rect, Vec4(0, 0, 1, 1));
        }
        EXPECT_FALSE(cameraOf(chase("T2")).enabled()) << "the other tank's chase camera stays off";
    }
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(CameraArbitration, TabInTheFullScreenSightFlipsTheChoiceButBothStayOffUntilTheSightCloses) {
    battlefield();
    pressScreen("R", 2);
    pressTab();
    EXPECT_FALSE(rc().isRcCamEnabled);
    EXPECT_FALSE(chase().isRcCamEnabled) << "the chase camera was told";
    EXPECT_EQ(mainView(), kSight);
    pressScreen("R");
    EXPECT_EQ(mainView(), kChase);
    EXPECT_EQ(listener(), kChase);
}

TEST_F(CameraArbitration, WithoutASceneCameraTheCurrentTanksChaseCameraHasTheView) {
    Options o;
    o.sceneCamera = false;
    battlefield(o);
    EXPECT_EQ(mainView(), kChase);
    EXPECT_EQ(listener(), kChase);
    controller().Cast_Current_ID(2);
    EXPECT_EQ(mainView(), "T2/MainBody/Turret/Look_At_Point/Chase_Camera");
    EXPECT_EQ(listener(), "T2/MainBody/Turret/Look_At_Point/Chase_Camera");
}

TEST_F(CameraArbitration, ATankThatBecomesCurrentWithItsSightFullScreenComesUpInTheSight) {
    for (bool sceneChosen : {true, false}) {
        SCOPED_TRACE(sceneChosen ? "scene camera chosen" : "chase camera chosen");
        battlefield();
        if (!sceneChosen) pressTab();
        sight("T2").mode = 2; // set while T2 was not current
        controller().Cast_Current_ID(2);
        EXPECT_EQ(mainView(), "T2/MainBody/Turret/Gun_Camera");
        EXPECT_EQ(listener(), "T2/MainBody/Turret/Gun_Camera");
        EXPECT_EQ(rc().targetForTests(), scene().find("T2/MainBody"));
        frames(1);
        EXPECT_EQ(mainView(), "T2/MainBody/Turret/Gun_Camera");
        // Back to tank 1: its own choice of view returns.
        controller().Cast_Current_ID(1);
        EXPECT_EQ(mainView(), sceneChosen ? kScene : kChase);
        EXPECT_EQ(listener(), sceneChosen ? kScene : kChase);
    }
}

TEST_F(CameraArbitration, ABrokenTurretHandsTheViewBackInTheSameFrameAndTheSightGoes) {
    for (bool sceneChosen : {true, false}) {
        SCOPED_TRACE(sceneChosen ? "scene camera chosen" : "chase camera chosen");
        battlefield();
        if (!sceneChosen) pressTab();
        pressScreen("R", 2);
        ASSERT_EQ(mainView(), kSight);
        ASSERT_TRUE(reticle().enabled());
        scene().broadcastMessage(*scene().find("T1"), "TurretBroken_Linkage");
        // Still in the frame of the break: the sight is on its way out and no longer draws, and the
        // pivot has moved to the hull with the chase camera.
        const std::string hullChase = "T1/MainBody/Look_At_Point/Chase_Camera";
        EXPECT_EQ(mainView(), sceneChosen ? kScene : hullChase);
        EXPECT_EQ(listener(), sceneChosen ? kScene : hullChase);
        EXPECT_FALSE(reticle().enabled());
        frames(1);
        EXPECT_EQ(scene().find(kSight), nullptr);
        EXPECT_EQ(mainView(), sceneChosen ? kScene : hullChase);
    }
}

TEST_F(CameraArbitration, ARespawnedTanksCamerasTakeTheChosenViewAtOnce) {
    // The respawn runs after the scene camera's frame, as the Return key does for a tank that comes
    // after it in the scene: what stands when it returns is what the frame draws.
    struct Case {
        const char* name;
        bool sceneChosen;
        int sightPresses; // the old tank's sight, which goes with it
    };
    const Case cases[] = {
        {"scene camera", true, 0}, {"chase camera", false, 0},
        {"scene camera, full-screen sight", true, 2}, {"chase camera, inset sight", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battlefield();
        if (!c.sceneChosen) pressTab();
        pressScreen("R", c.sightPresses);
        Tank_ID_Control_CS& identity = get<Tank_ID_Control_CS>("T1");
        identity.ReSpawn_Flag = true;
        identity.ReSpawn_Times = 1;
        identity.Prefab_Path = "templates/tanks/Light_Tank";
        identity.ReSpawn();
        ASSERT_EQ(identity.ReSpawn_Times, 0);
        const std::string newChase = "T1/MainBody/Turret/Turret_Base/Look_At_Point/Chase_Camera";
        ASSERT_NE(scene().find(newChase), nullptr);
        const std::string expected = c.sceneChosen ? kScene : newChase;
        EXPECT_EQ(mainView(), expected);
        EXPECT_EQ(listener(), expected);
        frames(1);
        EXPECT_EQ(mainView(), expected);
        EXPECT_EQ(listener(), expected);
        EXPECT_EQ(rc().targetForTests(), scene().find("T1/MainBody"));
    }
}

} // namespace
