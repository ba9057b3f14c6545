// The light tank on the Test Field carries its damage pieces: a hull hit at its durability wrecks
// the tank, a wheel hit knocks the wheel loose.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "mobility/Drive_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavObstacle.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class LightTankDamage : public testing_support::HeadlessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.loadSceneNow("Test Field"));
        frames(5, 0.02);
    }
};

TEST_F(LightTankDamage, AHullHitAtItsDurabilityWrecksTheTank) {
    GameObject* hull = scene().find("Tank_2/MainBody");
    ASSERT_NE(hull, nullptr);
    Damage_Control_CS* piece = hull->getComponent<Damage_Control_CS>();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->Type, 5);
    EXPECT_FALSE(piece->Breaker(std::nextafter(piece->Durability, 0.0f)));
    EXPECT_FALSE(scene().find("Tank_2")->compareTag("Finish"));
    EXPECT_TRUE(piece->Breaker(piece->Durability));
    EXPECT_TRUE(scene().find("Tank_2")->compareTag("Finish"));
    frames(2, 0.02);
    EXPECT_EQ(hull->getComponent<Drive_Control_CS>(), nullptr);
    EXPECT_NE(hull->getComponent<NavObstacle>(), nullptr);
    EXPECT_EQ(hull->getComponent<Damage_Control_CS>(), nullptr);
    GameObject* wheel = scene().find("Tank_2/MainBody/RunningGear/Sprocket_L");
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(std::isinf(wheel->getComponent<Rigidbody>()->Angular_Drag));
    // The other light tank is untouched.
    EXPECT_FALSE(scene().find("Tank_1")->compareTag("Finish"));
}

TEST_F(LightTankDamage, AWheelHitKnocksTheWheelLoose) {
    GameObject* wheel = scene().find("Tank_2/MainBody/RunningGear/RoadWheel_R_2");
    ASSERT_NE(wheel, nullptr);
    Damage_Control_CS* piece = wheel->getComponent<Damage_Control_CS>();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->Type, 8);
    EXPECT_TRUE(piece->Breaker(piece->Durability));
    frames(1, 0.02);
    EXPECT_EQ(scene().find("Tank_2/MainBody/RunningGear/RoadWheel_R_2"), nullptr);
    EXPECT_EQ(wheel->parent(), nullptr);
    EXPECT_FALSE(scene().find("Tank_2")->compareTag("Finish"));
    const Ref<GameObject> loose(wheel);
    step(19.0, 0.02);
    EXPECT_TRUE(loose);
    step(2.0, 0.02);
    EXPECT_FALSE(loose);
}

TEST_F(LightTankDamage, TheGunAndTurretPiecesTroubleAndBreakTheTurret) {
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
    const std::string base = "Tank_2/MainBody/Turret/Turret_Base";
    Damage_Control_CS* turret = scene().find(base + "/Turret_Armour")->getComponent<Damage_Control_CS>();
    Damage_Control_CS* cannon = scene().find(base + "/Cannon_Base/Mantlet")->getComponent<Damage_Control_CS>();
    Damage_Control_CS* barrel = scene().find(base + "/Cannon_Base/Barrel_Base/Barrel")->getComponent<Damage_Control_CS>();
    ASSERT_TRUE(turret && cannon && barrel);
    EXPECT_EQ(turret->Type, 2);
    EXPECT_EQ(cannon->Type, 3);
    EXPECT_EQ(barrel->Type, 4);
    EXPECT_TRUE(std::isinf(barrel->Durability));

    // A turret trouble: smoke on the turret base that ends with the trouble.
    EXPECT_FALSE(turret->Breaker(turret->Sub_Durability));
    EXPECT_NE(scene().find(base + "/Trouble_Smoke"), nullptr);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);

    // The cannon penetrated: the turret breaks, falls off and, being the only one, wrecks the tank.
    GameObject* turretBase = scene().find(base);
    EXPECT_TRUE(cannon->Breaker(cannon->Durability));
    EXPECT_TRUE(scene().find("Tank_2")->compareTag("Finish"));
    EXPECT_EQ(turretBase->parent(), scene().find("Tank_2"));
    EXPECT_NE(scene().find("Tank_2/MainBody/Turret_Fire"), nullptr);
    frames(2, 0.02);
    EXPECT_NE(turretBase->getComponent<Rigidbody>(), nullptr);
    EXPECT_FALSE(scene().find("Tank_1")->compareTag("Finish"));

    // The fire throws the turret off: it comes to rest on the ground beside the hull, while the hull
    // and its running gear stay where they stood.
    GameObject* hull = scene().find("Tank_2/MainBody");
    const Vec3 hullBefore = hull->transform().position();
    const Transform& wheel = scene().find("Tank_2/MainBody/RunningGear/RoadWheel_L_2")->transform();
    const Vec3 wheelBefore = wheel.position();
    step(3.0, 0.02);
    const Vec3 turretAt = turretBase->transform().position();
    const Vec3 offset = turretAt - hull->transform().position();
    EXPECT_LT(turretAt.y, 0.6f) << "on the ground";
    EXPECT_GT(std::hypot(offset.x, offset.z), 2.0f) << "off the hull";
    EXPECT_LT(std::hypot(offset.x, offset.z), 8.0f) << "beside the wreck, not thrown across the field";
    EXPECT_LT(glm::length(turretBase->getComponent<Rigidbody>()->velocity()), 0.1f) << "at rest";
    EXPECT_LT(glm::distance(hull->transform().position(), hullBefore), 0.1f);
    EXPECT_LT(glm::distance(wheel.position(), wheelBefore), 0.1f);
}

} // namespace
