// The AI's hand: a trigger box ahead of the nose that holds the tank while a body touches it and
// calls the escape when the contact lasts.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "ai/AI_Hand_CS.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Each test builds a small scene from JSON text through scene_: a tank on a kinematic body, its
// hand box ahead of the nose, and one more object called Intruder. It then runs time in fixed
// steps and reads the hand's flag, its touch count and the AI's state. The accessors look their
// objects up by path on every call, so a test can load a second scene and go on using them, but
// they need scene_ to have succeeded first.
class Hand : public testing_support::HeadlessFixture {
protected:
    /// An AI tank on a kinematic body with its hand 4 m ahead, and `intruder` somewhere in the scene.
    void scene_(const std::string& intruder, float stuckCount = 3.0f) {
        // The intruder text goes in after a comma, so it must be one complete JSON object. The
        // hand box spans z 3 to 5 and the body ends at z 2.5, so the hand starts half a metre
        // ahead of the nose. Its underside is at y 1, clear of the ground's top at y 0, so the
        // ground never counts as a contact.
        ASSERT_TRUE(loadSceneText(R"({"objects": [
            {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
            {"name": "Pack", "children": [{"name": "W0", "position": [0, 0, 60]}, {"name": "W1", "position": [60, 0, 60]}]},
            {"name": "A", "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 0, "Marker_Name": "", "Relationship": 1,
                                          "WayPoint_Pack": "Pack", "Patrol_Type": 0}],
             "children": [{"name": "MainBody", "layer": 11, "position": [0, 2, 0],
               "components": [{"type": "Rigidbody", "Is_Kinematic": true, "Mass": 2000}, {"type": "BoxCollider", "Size": [3, 2, 5]}],
               "children": [{"name": "AI", "components": [{"type": "AI_CS", "Stuck_Count": )" +
                                 std::to_string(stuckCount) + R"(}, {"type": "NavPathFinder"}],
                 "children": [{"name": "AI_Eye", "position": [0, 2, 0]},
                              {"name": "AI_Hand", "position": [0, 0, 4],
                               "components": [{"type": "BoxCollider", "Size": [3, 2, 2]}, {"type": "MeshRenderer", "Mesh": "box"},
                                              {"type": "AI_Hand_CS"}]}]}]}]},
            )" + intruder + "]}"));
    }
    AI_Hand_CS& hand() { return *scene().find("A/MainBody/AI/AI_Hand")->getComponent<AI_Hand_CS>(); }
    AI_CS& ai() { return *scene().find("A/MainBody/AI")->getComponent<AI_CS>(); }
    GameObject& intruder() {
        for (GameObject* root : scene().roots())
            if (root->name() == "Intruder") return *root;
        return *scene().find("Intruder");
    }
};

// Sits exactly at the hand's centre. Gravity is off so that it stays there instead of falling out
// of the box during the run.
constexpr const char* kBox = R"({"name": "Intruder", "position": [0, 2, 4],
    "components": [{"type": "Rigidbody", "Use_Gravity": false, "Mass": 500}, {"type": "BoxCollider"}]})";

TEST_F(Hand, OnlyLivingBodiesHoldTheTank) {
    struct Case { const char* name; std::string intruder; bool holds; };
    // Each refused case differs from kBox in one property: no Rigidbody, the Finish tag, a trigger
    // collider, or a mass of 5 instead of 500. A failure therefore points at a single rule of the
    // hand.
    const Case cases[] = {
        {"a body", kBox, true},
        {"static scenery", R"({"name": "Intruder", "position": [0, 2, 4], "components": [{"type": "BoxCollider"}]})", false},
        {"a wreck", R"({"name": "Intruder", "tag": "Finish", "position": [0, 2, 4],
                        "components": [{"type": "Rigidbody", "Use_Gravity": false, "Mass": 500}, {"type": "BoxCollider"}]})", false},
        {"another trigger volume", R"({"name": "Intruder", "position": [0, 2, 4],
                        "components": [{"type": "Rigidbody", "Use_Gravity": false, "Mass": 500}, {"type": "BoxCollider", "Is_Trigger": true}]})", false},
        {"a spent shell, much lighter than the tank", R"({"name": "Intruder", "position": [0, 2, 4],
                        "components": [{"type": "Rigidbody", "Use_Gravity": false, "Mass": 5}, {"type": "BoxCollider"}]})", false},
    };
    for (const Case& c : cases) {
        scene_(c.intruder);
        step(0.3, 0.02);
        EXPECT_EQ(hand().Is_Working, c.holds) << c.name;
        if (c.holds) {
            EXPECT_EQ(ai().Speed_Order, 0.0f) << "a held tank gets no speed";
        }
    }
}

TEST_F(Hand, SetsUpAsAnInvisibleTriggerOutOfTheRays) {
    // The scene text gives the hand no layer, no Is_Trigger and no disabled renderer, so the
    // values read below were set by code within the first frame.
    scene_(R"({"name": "Intruder"})");
    frames(1);
    GameObject& o = *scene().find("A/MainBody/AI/AI_Hand");
    EXPECT_EQ(o.layer(), 2);
    EXPECT_TRUE(o.getComponent<BoxCollider>()->Is_Trigger);
    EXPECT_FALSE(o.getComponent<MeshRenderer>()->enabled());
}

TEST_F(Hand, HoldsAsLongAgainAsTheContactLastedAndEscapesWhenItLasts) {
    // With the default Stuck_Count of 3, the one second of contact below stays short of an escape,
    // so only hold and release are at work in this half.
    scene_(kBox);
    step(1.0, 0.02);
    ASSERT_TRUE(hand().Is_Working);
    EXPECT_TRUE(hand().isTouchingForTests());
    EXPECT_NEAR(hand().touchCountForTests(), 1.0f, 0.1f);
    intruder().transform().setPosition({30, 2, 30});
    step(0.5, 0.02);
    EXPECT_FALSE(hand().isTouchingForTests());
    EXPECT_TRUE(hand().Is_Working) << "released only after as long again";
    // That makes 1.2 s since the contact ended, past the roughly 1.0 s it had lasted, where the
    // 0.5 s before was not.
    step(0.7, 0.02);
    EXPECT_FALSE(hand().Is_Working);
    EXPECT_EQ(hand().touchCountForTests(), 0.0f);

    // A contact of more than Stuck_Count: the escape runs, and again every Stuck_Count seconds.
    scene_(kBox, 1.0f);
    // One frame lets the AI choose its waypoint, so that a later change can be told from the first
    // choice.
    frames(1);
    const int first = ai().nextWayPoint;
    // The contact passes the limit of 1 s by about 0.1 s. A count that had not been reset would
    // read about 1.1, while a restarted one stays below 0.2.
    step(1.1, 0.02);
    EXPECT_LT(hand().touchCountForTests(), 0.2f) << "the count starts again after an escape";
    // Either sign is accepted, since an escape may show as the obstacle flag or as another
    // waypoint.
    EXPECT_TRUE(ai().obstacleFlag || ai().nextWayPoint != first) << "the escape ran";

    // A collider removed while inside ends the contact at the next frame.
    scene().removeImmediate(intruder());
    frames(1);
    EXPECT_FALSE(hand().isTouchingForTests());
}

} // namespace
