// The push of a turret fire: it throws the loose bodies in reach up and off, never the body it sits on.

#include "support/HeadlessFixture.h"

#include "gunnery/Blast_Push.h"
#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class BlastPush : public testing_support::HeadlessFixture {};

TEST_F(BlastPush, ThrowsLooseBodiesInReachButNotItsCarrier) {
    ASSERT_TRUE(loadSceneText(R"({"settings": {"physics": {"gravity": [0, 0, 0]}}, "objects": [
        {"name": "Hull", "components": [{"type": "Rigidbody", "Mass": 2000}, {"type": "BoxCollider", "Size": [3, 1, 5]}],
         "children": [{"name": "Fire", "position": [0, 1, 0],
                       "components": [{"type": "Blast_Push", "Radius": 1.5, "Lift": 5, "Spread": 3, "Spin": 2}]}]},
        {"name": "Turret", "position": [0, 1.3, 0],
         "components": [{"type": "Rigidbody", "Mass": 200}, {"type": "BoxCollider", "Size": [1.6, 0.5, 2]}]},
        {"name": "Post", "position": [0.8, 1, 0],
         "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [0.2, 0.2, 0.2]}]},
        {"name": "Far", "position": [10, 1, 0],
         "components": [{"type": "Rigidbody", "Mass": 50}, {"type": "BoxCollider", "Size": [1, 1, 1]}]}]})"));
    frames(1, 0.02);
    const Vec3 turret = scene().find("Turret")->getComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(turret.y, 5.0f, 0.3f);
    const float side = std::hypot(turret.x, turret.z);
    EXPECT_GE(side, 1.4f);
    EXPECT_LE(side, 3.1f);
    EXPECT_LT(glm::length(scene().find("Hull")->getComponent<Rigidbody>()->velocity()), 0.05f) << "the carrier stays";
    EXPECT_EQ(glm::length(scene().find("Far")->getComponent<Rigidbody>()->velocity()), 0.0f) << "out of reach";
    frames(1, 0.02);
    EXPECT_EQ(scene().find("Hull/Fire")->getComponent<Blast_Push>(), nullptr) << "one push, then gone";
}

} // namespace
