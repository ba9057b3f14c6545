// A light tank of the Test Field at rest: its bodies fall asleep once it stands, wake at once when it
// gets a command, is hit, pushed or loses its ground, a wreck falls asleep too, and a tank parked on
// a slope neither creeps nor is kept awake by its wheels.

#include "support/HeadlessFixture.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class TankRest : public testing_support::HeadlessFixture {
protected:
    /// The light tank on a ground block, under the keyboard; `slope` tilts the block (degrees,
    /// nose up), `extra` adds objects.
    void place(float slope = 0.0f, const std::string& extra = "") {
        ASSERT_TRUE(loadSceneText(R"({"objects": [
              {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
              {"name": "Ground", "rotation": [)" + std::to_string(-slope) + R"(, 0, 0],
               "components": [{"type": "BoxCollider", "Size": [60, 1, 60], "Center": [0, -0.5, 0]}]},
              {"name": "V", "template": "templates/tanks/Light_Tank"})" + extra + "]}"));
        bodies.clear();
        scene().findObjectsOfType(bodies);
        std::erase_if(bodies, [](Rigidbody* b) { return b->gameObject().topmost().name() != "V"; });
        ASSERT_GT(bodies.size(), 20u);
    }
    int awake() const {
        int n = 0;
        for (const Rigidbody* b : bodies) n += b->isSleeping() ? 0 : 1;
        return n;
    }
    GameObject& hull() { return *scene().find("V/MainBody"); }
    void run(double seconds) { step(seconds, kDt); }
    std::vector<Rigidbody*> bodies;
};

TEST_F(TankRest, AStandingTankFallsAsleepAndWakesAtOnceOnACommand) {
    place();
    run(4.0);
    ASSERT_EQ(awake(), 0) << "parked, with no input and nothing touching it that moves";
    const Vec3 parked = hull().transform().position();
    script("0 key_down w\n1 key_up w");
    frames(2, kDt); // the command is read in the first frame's update, the wheels push in the next step
    EXPECT_EQ(awake(), static_cast<int>(bodies.size())) << "the whole tank wakes";
    run(1.0);
    EXPECT_GT(hull().transform().position().z - parked.z, 1.0f) << "and drives";
    run(4.0);
    EXPECT_EQ(awake(), 0) << "asleep again once it stands";
}

TEST_F(TankRest, AHitAPushOrALostGroundWakesTheTank) {
    struct Case { const char* name; int what; };
    const Case cases[] = {{"a hit", 0}, {"a block sliding into it", 1}, {"its ground gone", 2}};
    for (const Case& c : cases) {
        place(0.0f, R"(, {"name": "Block", "position": [5, 0.5, 0], "components": [
                         {"type": "Rigidbody", "Mass": 500}, {"type": "BoxCollider"}]})");
        run(4.0);
        ASSERT_EQ(awake(), 0) << c.name;
        const float y = hull().transform().position().y;
        if (c.what == 0) hull().getComponent<Rigidbody>()->addForce({3000, 0, 0}, ForceMode::Impulse);
        if (c.what == 1) scene().find("Block")->getComponent<Rigidbody>()->setVelocity({-10, 0, 0});
        if (c.what == 2) scene().remove(*scene().find("Ground"));
        run(1.0);
        EXPECT_EQ(awake(), static_cast<int>(bodies.size())) << c.name;
        if (c.what == 2) {
            EXPECT_LT(hull().transform().position().y, y - 1.0f) << c.name << ": it falls";
        }
    }
}

TEST_F(TankRest, AWreckFallsAsleep) {
    place();
    run(1.0);
    scene().broadcastMessage(*scene().find("V"), "MainBodyBroken_Linkage");
    run(5.0);
    EXPECT_EQ(awake(), 0);
}

TEST_F(TankRest, AParkedTankOnASlopeNeitherCreepsNorStaysAwake) {
    place(15.0f);
    run(3.0);
    ASSERT_TRUE(hull().getComponent<Drive_Control_CS>()->Parking_Brake);
    const Vec3 parked = hull().transform().position();
    run(6.0);
    EXPECT_LT(glm::length(hull().transform().position() - parked), 0.01f);
    EXPECT_EQ(awake(), 0);
}

} // namespace
