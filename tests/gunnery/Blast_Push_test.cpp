// The push of a turret fire: an impulse that throws the wreck's loose pieces up and off, never the hull
// it burns on, the running gear jointed to the hull, or anything that is not part of the wreck.

#include "support/HeadlessFixture.h"

#include "gunnery/Blast_Push.h"
#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class BlastPush : public testing_support::HeadlessFixture {
protected:
    // The path must name an object with a Rigidbody, as neither lookup is checked.
    Vec3 velocity(const char* path) { return scene().find(path)->getComponent<Rigidbody>()->velocity(); }
};

TEST_F(BlastPush, ThrowsOnlyTheWrecksLoosePiecesAndHeavierOnesLess) {
    // Gravity is off, so a speed seen afterwards comes from the push and not from falling. The arm
    // is jointed to the hull and the wheel only to the arm, so sparing the wheel means following
    // the joints through more than one link.
    ASSERT_TRUE(loadSceneText(R"({"settings": {"physics": {"gravity": [0, 0, 0]}}, "objects": [
        {"name": "Tank", "children": [
          {"name": "Hull", "components": [{"type": "Rigidbody", "Mass": 2000}, {"type": "BoxCollider", "Size": [3, 1, 5]}],
           "children": [
             {"name": "Fire", "position": [0, 1, 0],
              "components": [{"type": "Blast_Push", "Radius": 2.5, "Lift": 1000, "Spread": 600, "Spin": 150}]},
             {"name": "Arm", "position": [1.7, 0.2, 0], "components": [{"type": "Rigidbody", "Mass": 30},
                {"type": "BoxCollider", "Size": [0.2, 0.2, 0.2]}, {"type": "HingeJoint", "Connected_Body": ".."}],
              "children": [{"name": "Wheel", "position": [0, 0, 0.5], "components": [{"type": "Rigidbody", "Mass": 50},
                {"type": "SphereCollider", "Radius": 0.2}, {"type": "HingeJoint", "Connected_Body": ".."}]}]}]},
          {"name": "Turret", "position": [0, 1.3, 0],
           "components": [{"type": "Rigidbody", "Mass": 200}, {"type": "BoxCollider", "Size": [1.6, 0.5, 2]}]},
          {"name": "Hatch", "position": [-1.2, 1.3, 0],
           "components": [{"type": "Rigidbody", "Mass": 400}, {"type": "BoxCollider", "Size": [0.4, 0.4, 0.4]}]},
          {"name": "Post", "position": [0, 1, 1.6],
           "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [0.2, 0.2, 0.2]}]}]},
        {"name": "Neighbour", "position": [2.3, 1, 0],
         "components": [{"type": "Rigidbody", "Mass": 2000}, {"type": "BoxCollider", "Size": [1, 1, 1]}]},
        {"name": "Crate", "position": [0, 2.5, 0],
         "components": [{"type": "Rigidbody", "Mass": 20}, {"type": "BoxCollider", "Size": [0.4, 0.4, 0.4]}]},
        {"name": "Far", "position": [10, 1, 0],
         "components": [{"type": "Rigidbody", "Mass": 50}, {"type": "BoxCollider", "Size": [1, 1, 1]}]}]})"));
    frames(1, 0.02);
    // 1000 N·s up and 300 to 600 N·s sideways: a fifth of that in m/s on the 200 kg turret.
    const Vec3 turret = velocity("Tank/Turret");
    // 1000 N·s on 200 kg gives 5 m/s.
    EXPECT_NEAR(turret.y, 5.0f, 0.3f);
    // The sideways share of 300 to 600 N·s gives 1.5 to 3 m/s; the limits leave 0.1 on either
    // side. Only the length is checked, so the direction may be any.
    EXPECT_GE(std::hypot(turret.x, turret.z), 1.4f);
    EXPECT_LE(std::hypot(turret.x, turret.z), 3.1f);
    // The same 1000 N·s on 400 kg gives 2.5 m/s, so the push is an impulse shared out by mass and
    // not a set speed.
    EXPECT_NEAR(velocity("Tank/Hatch").y, 2.5f, 0.2f) << "twice the mass, half the speed";
    EXPECT_GT(glm::length(scene().find("Tank/Turret")->getComponent<Rigidbody>()->angularVelocity()), 0.1f)
        << "a tumble";
    struct Still { const char* path; const char* why; };
    // The fire is at (0, 1, 0) with a radius of 2.5. The arm and the wheel are under 2 from it,
    // the neighbour's near face is at 1.8 and the crate's centre at 1.5, so distance does not
    // spare them; what they belong to or are jointed to does. Only the last one is still because
    // of its distance.
    const Still still[] = {
        {"Tank/Hull", "the hull it burns on"},
        {"Tank/Hull/Arm", "an arm jointed to the hull"},
        {"Tank/Hull/Arm/Wheel", "a wheel jointed to the arm"},
        {"Neighbour", "another vehicle standing by"},
        {"Crate", "a body that is not part of the wreck"},
        {"Far", "out of reach"},
    };
    // Leaves a little room for the solver's small corrections at contacts and joints; a real push
    // on the 20 kg crate would give it 50 m/s.
    for (const Still& s : still) EXPECT_LT(glm::length(velocity(s.path)), 0.05f) << s.why;
    // The component is looked for one frame after the push; the object that carried it must still
    // be there, as the lookup goes through it.
    frames(1, 0.02);
    EXPECT_EQ(scene().find("Tank/Hull/Fire")->getComponent<Blast_Push>(), nullptr) << "one push, then gone";
}

} // namespace
