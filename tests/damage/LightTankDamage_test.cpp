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

} // namespace
