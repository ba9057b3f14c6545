// The light tank of the "Test Field" with its turret parts: assembled at start-up, the keyboard
// traverses the turret and elevates the gun, and a rebuilt tank does it again.

#include "support/HeadlessFixture.h"

#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Cannon_Base_CS.h"
#include "gunnery/Cannon_Vertical_CS.h"
#include "gunnery/Turret_Base_CS.h"
#include "gunnery/Turret_Finishing_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

/// The x, in the tank's frame, of every live shell within 60 m ahead of it, from the left.
std::vector<float> shellsAcross(const Scene& scene, const Transform& tank) {
    std::vector<Bullet_Control_CS*> shells;
    scene.findObjectsOfType(shells);
    std::vector<float> xs;
    for (const auto* s : shells) {
        const Vec3 local = tank.inverseTransformPoint(s->transform().position());
        if (local.z < 60.0f) xs.push_back(local.x);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST_F(TestFieldTurret, TwinGunBarrelsFireInTurnFromTheirOwnMuzzles) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    frames(2, kDt);
    const char* turret = "Tank_4/MainBody/Turret/Turret_Base";
    for (const char* gun : {"/Cannon_Base_1/Barrel_Base_1/Barrel/Muzzle", "/Cannon_Base_2/Barrel_Base_2/Barrel/Muzzle"})
        ASSERT_NE(scene().find(std::string(turret) + gun), nullptr) << "each barrel below its own gun: " << gun;
    EXPECT_EQ(logs.count(LogLevel::Error), 0);

    script("0 key_down 4\n0.03 key_up 4"); // the twin-gun tank takes the mouse
    step(1.0, kDt);
    Transform& hull = scene().find("Tank_4/MainBody")->transform();
    // "y" fires on the mouse types; the reload of 1 s gives one shot a second, barrels in turn.
    script("0 key_down y\n0.05 key_up y");
    step(0.1, kDt);
    auto first = shellsAcross(scene(), hull);
    ASSERT_EQ(first.size(), 1u) << "one barrel a shot";
    EXPECT_LT(first[0], 0.0f) << "barrel 1 is the left one";
    step(1.0, kDt);
    script("0 key_down y\n0.05 key_up y");
    step(0.1, kDt);
    auto second = shellsAcross(scene(), hull); // the first shell is far ahead by now
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GT(second[0], 0.0f) << "the second shot leaves the right barrel";
}

TEST_F(TestFieldTurret, CupolaIsMountedOnTheMainTurretAndTurnsWithIt) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    frames(3, kDt);
    GameObject* cupola = scene().find("Tank_5/MainBody/Turret/Turret_Base/Child_Turret/Turret_Base");
    ASSERT_NE(cupola, nullptr) << "mounted on the main turret";
    EXPECT_EQ(cupola->parent()->getComponent<Turret_Finishing_CS>(), nullptr) << "done and gone";
    EXPECT_EQ(logs.count(LogLevel::Error), 0);

    // Turning the main turret carries the cupola round with it.
    Transform& main = scene().find("Tank_5/MainBody/Turret/Turret_Base")->transform();
    const Vec3 before = cupola->transform().position();
    main.setLocalRotation(glm::angleAxis(glm::radians(90.0f), vec3::up));
    const Vec3 after = cupola->transform().position();
    EXPECT_GT(glm::length(after - before), 0.3f);
    EXPECT_NEAR(glm::length(after - main.position()), glm::length(before - main.position()), 1e-3f);
}

} // namespace
