// The game controller hands each idle AI tank the nearest enemy it can see.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "framework/Game_Controller_CS.h"
#include "framework/Tank_ID_Control_CS.h"

#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Battlefields are put together from text: tank() writes one tank, with or without an AI, and
// battlefield() joins the tanks with a controller and the ground and loads them. The tests then
// let time run and compare the target body each AI holds with the body they expect by position,
// sight, range and state. Targets are compared as object pointers, so expected bodies are looked
// up in the scene that is currently loaded.
class TargetAssignment : public testing_support::HeadlessFixture {
protected:
    /// A tank whose main body is a 3 x 4 x 5 m kinematic box; `ai` adds an AI object with an eye.
    static std::string tank(const std::string& name, float x, float z, int relationship, bool ai,
                            const std::string& idExtra = "") {
        // idExtra lands inside the Tank_ID_Control_CS component straight after the Relationship
        // number, so it must be empty or begin with a comma, as in , "No_Attack": true. The AI
        // part is added as children of MainBody before its closing brace.
        std::ostringstream s;
        s << R"({"name": ")" << name << R"(", "position": [)" << x << ", 0, " << z
          << R"(], "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 0, "Marker_Name": "", "Relationship": )"
          << relationship << idExtra << R"(}], "children": [{"name": "MainBody", "layer": 11, "position": [0, 2, 0],
             "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [3, 4, 5]},
                            {"type": "MainBody_Setting_CS"}])";
        if (ai)
            s << R"(, "children": [{"name": "AI", "layer": 2, "components": [{"type": "AI_CS"}],
                     "children": [{"name": "AI_Eye", "position": [0, 2.5, 0]}]}])";
        s << "}]}";
        return s.str();
    }
    void battlefield(const std::vector<std::string>& objects) {
        std::ostringstream s;
        s << R"({"objects": [{"name": "Controller", "components": [{"type": "Game_Controller_CS", "Assign_Frequency": 0.1}]},
                 {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [400, 1, 400]}]})";
        // The controller and the ground come first in the list, so a comma before each further
        // object is right, and an empty list still gives valid JSON.
        for (const auto& o : objects) s << "," << o;
        s << "]}";
        ASSERT_TRUE(loadSceneText(s.str()));
    }
    AI_CS& ai(const std::string& tankName) { return *scene().find(tankName + "/MainBody/AI")->getComponent<AI_CS>(); }
    GameObject* body(const std::string& tankName) { return scene().find(tankName + "/MainBody"); }
};

TEST_F(TargetAssignment, EachAttackerGetsItsOwnNearestVisibleEnemy) {
    // Near is the closest enemy to both attackers: 30 m from A1 and 50 m from A2, against about 89
    // m and 80 m to Far. The wall stands at the midpoint between A2 and Near, turned so that its
    // 20 m width lies across that line of sight. Distance alone would give A2 the wrong answer;
    // only the sight check sends it to Far.
    battlefield({tank("A1", 0, 0, 1, true), tank("A2", 40, 0, 1, true), tank("Near", 0, 30, 0, false),
                 tank("Far", 40, 80, 0, false),
                 // A wall hides Near from A2 but not from A1.
                 R"({"name": "Wall", "position": [20, 3, 15], "rotation": [0, -53.13, 0],
                     "components": [{"type": "BoxCollider", "Size": [20, 6, 1]}]})"});
    step(0.5, 0.02);
    EXPECT_EQ(ai("A1").targetBody(), body("Near"));
    EXPECT_EQ(ai("A2").targetBody(), body("Far")) << "a target that A2 cannot see is never given to it";
    EXPECT_EQ(ai("A1").Target_Root_Transform.get(), scene().find("Near"));
    EXPECT_FLOAT_EQ(ai("A1").AI_Upper_Offset, 1.5f) << "the target's main-body offsets are copied";
    EXPECT_TRUE(ai("A1").Detect_Flag) << "the next search sees the assigned target";
    EXPECT_EQ(ai("A1").Action_Type, 1);
}

TEST_F(TargetAssignment, IdleOnlyAndLivingTargetsWithinSight) {
    struct Case {
        const char* name;
        std::string attackerExtra;
        bool nearDestroyed;
        const char* expected; // tank name, or "" for no target
    };
    // Near is 30 m away and Far 60 m, on opposite sides, so neither hides the other. A radius of
    // 20 reaches neither tank. A radius of 50 reaches only Near, which is destroyed in that case,
    // so no target is left.
    const Case cases[] = {
        {"nearest", "", false, "Near"},
        {"destroyed nearest is skipped", "", true, "Far"},
        {"no attack", R"(, "No_Attack": true)", false, ""},
        {"out of the visibility radius", R"(, "Visibility_Radius": 20)", false, ""},
        {"only the near one in range", R"(, "Visibility_Radius": 50)", true, ""},
    };
    for (const Case& c : cases) {
        battlefield({tank("A", 0, 0, 1, true, c.attackerExtra), tank("Near", 0, 30, 0, false),
                     tank("Far", 0, -60, 0, false)});
        frames(1);
        // The tag is what marks a tank as destroyed here; the tank itself stays in the scene and
        // in sight.
        if (c.nearDestroyed) scene().find("Near")->setTag("Finish");
        step(0.5, 0.02);
        // An empty name stands for no target and is compared as a null pointer.
        GameObject* expected = *c.expected ? body(c.expected) : nullptr;
        EXPECT_EQ(ai("A").targetBody(), expected) << c.name;
    }
}

TEST_F(TargetAssignment, AnAttackerThatSeesItsTargetKeepsIt) {
    std::string later = tank("Near_Later", 0, -20, 0, false);
    // Position 1 is just after the opening brace, so the tank starts inactive: {"active": false,
    // "name": "Near_Later", and so on.
    later.insert(1, R"("active": false, )");
    battlefield({tank("A", 0, 0, 1, true), tank("Far", 0, 60, 0, false), later});
    step(0.5, 0.02);
    ASSERT_EQ(ai("A").targetBody(), body("Far"));
    // Keeping the target depends on the AI seeing it, so this must hold before the nearer enemy
    // appears, or the rest would test another case.
    ASSERT_TRUE(ai("A").Detect_Flag);
    // A nearer enemy comes into sight; an AI that sees its present target is not handed a new one.
    for (GameObject* root : scene().roots())
        if (root->name() == "Near_Later") root->setActive(true); // finding skips inactive objects
    // Finding the tank proves that it was activated; without this, the last check would also pass
    // with no rival on the field.
    ASSERT_NE(scene().find("Near_Later"), nullptr);
    step(0.5, 0.02);
    EXPECT_EQ(ai("A").targetBody(), body("Far"));
}

TEST_F(TargetAssignment, AnAIWithoutAnEyeSaysSoAndTakesNoPart) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "T", "components": [{"type": "Tank_ID_Control_CS", "Marker_Name": ""}],
        "children": [{"name": "MainBody", "components": [{"type": "MainBody_Setting_CS"}],
                      "children": [{"name": "AI", "components": [{"type": "AI_CS"}]}]}]}]})"));
    frames(2);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'AI_Eye' can not be found. T"));
    // The AI component is gone from its object after the error, so code that looks it up later
    // must expect null.
    EXPECT_EQ(scene().find("T/MainBody/AI")->getComponent<AI_CS>(), nullptr);
    EXPECT_EQ(scene().find("T")->getComponent<Tank_ID_Control_CS>()->Input_Type, 10)
        << "a tank with an AI driver is always of input type 10";
}

} // namespace
