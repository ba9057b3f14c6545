// The light tank of the "Test Field" with its turret parts: assembled at start-up, the keyboard
// traverses the turret and elevates the gun, and a rebuilt tank does it again.

#include "support/HeadlessFixture.h"

#include "gunnery/Cannon_Base_CS.h"
#include "gunnery/Cannon_Vertical_CS.h"
#include "gunnery/Turret_Base_CS.h"
#include "gunnery/Turret_Finishing_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"

#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class TestFieldTurret : public testing_support::HeadlessFixture {
protected:
    GameObject* turretBase() { return scene().find("Tank_1/MainBody/Turret/Turret_Base"); }
    GameObject* cannonBase() { return scene().find("Tank_1/MainBody/Turret/Turret_Base/Cannon_Base"); }
    /// Holds z with right and up for a second: the turret turns right and the gun rises.
    void aimByHand() {
        ASSERT_NE(turretBase(), nullptr) << "the turret is assembled";
        ASSERT_NE(cannonBase(), nullptr);
        ASSERT_NE(scene().find("Tank_1/MainBody/Turret/Turret_Base/Cannon_Base/Barrel_Base/Barrel"), nullptr);
        script("0 key_down z\n0 key_down right\n0 key_down up\n1 key_up right\n1 key_up up\n1 key_up z");
        step(1.2, kDt);
        EXPECT_GT(deltaAngle(0.0f, turretBase()->transform().localEulerAngles().y), 5.0f);
        EXPECT_LT(deltaAngle(0.0f, cannonBase()->transform().localEulerAngles().x), -5.0f);
        EXPECT_EQ(scene().find("Tank_1/MainBody/Turret")->getComponent<Turret_Finishing_CS>(), nullptr);
        EXPECT_EQ(turretBase()->getComponent<Turret_Base_CS>(), nullptr) << "design records leave at creation";
        EXPECT_EQ(cannonBase()->getComponent<Cannon_Base_CS>(), nullptr);
    }
};

TEST_F(TestFieldTurret, KeyboardTraversesAndElevatesBeforeAndAfterARespawn) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    frames(2, kDt);
    aimByHand();
    // The tank behind is not current: its turret stays put.
    EXPECT_EQ(deltaAngle(0.0f, scene().find("Tank_2/MainBody/Turret/Turret_Base")->transform().localEulerAngles().y), 0.0f);

    script("0 key_down return\n0.03 key_up return");
    frames(3, kDt);
    EXPECT_EQ(deltaAngle(0.0f, turretBase()->transform().localEulerAngles().y), 0.0f) << "new parts";
    aimByHand();
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

} // namespace
