// Tank identity and game controller: registration, settings broadcast, the current tank, the
// debugging keys, respawn and removal.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "framework/Game_Controller_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Component.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"

#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// Records the settings a tank's components hear over the bus.
class Settings_Probe : public Component {
public:
    // Holds each setting as a word and its value in order of arrival, so one vector comparison
    // checks the content, the order and the absence of extra messages.
    std::vector<std::string> heard;
    bool isCurrent = false;
    // Starts at -1, which no tank in these tests has, so the probe cannot take itself for the
    // current tank before it is told its ID.
    int tankID = -1;
    static void describe(TypeInfo<Settings_Probe>& t) {
        t.handler("Set_Input_Type", &Settings_Probe::Set_Input_Type);
        t.handler("Set_Turn_Type", &Settings_Probe::Set_Turn_Type);
        t.handler("Set_Tank_ID", &Settings_Probe::Set_Tank_ID);
        t.handler("Receive_Current_ID", &Settings_Probe::Receive_Current_ID);
    }
    void Set_Input_Type(int v) { heard.push_back("input " + std::to_string(v)); }
    void Set_Turn_Type(int v) { heard.push_back("turn " + std::to_string(v)); }
    void Set_Tank_ID(int v) {
        // Stored as well as logged, because Receive_Current_ID compares against it.
        tankID = v;
        heard.push_back("id " + std::to_string(v));
    }
    // Depends on Set_Tank_ID having come first; a current ID heard earlier is compared with -1 and
    // leaves the flag false. A later message for another tank clears it again.
    void Receive_Current_ID(int v) { isCurrent = v == tankID; }
};
TANKS_REGISTER_COMPONENT(Settings_Probe)

class TankFramework : public testing_support::HeadlessFixture {
protected:
    // Points the content root at the test data, where the respawn tests find templates such as
    // templates/probe_tank.
    TankFramework() : HeadlessFixture(TANKS_SOURCE_DIR "/tests/data/content") {}

    /// A battlefield with a controller and tanks given as (name, id, relationship, input type) JSON.
    void battlefield(const std::vector<std::string>& tanks, bool controller = true) {
        std::ostringstream s;
        s << R"({"objects": [)";
        // The comma is written with the controller, so the list must hold at least one tank for
        // the JSON to stay valid.
        if (controller) s << R"({"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},)";
        for (size_t i = 0; i < tanks.size(); ++i) s << (i ? "," : "") << tanks[i];
        s << "]}";
        // ASSERT_TRUE leaves the function with a plain return, so helpers that use it have to
        // return void.
        ASSERT_TRUE(loadSceneText(s.str()));
        // The tanks register and the settings go out by the end of this frame; the tests read the
        // results straight after.
        frames(1);
    }
    static std::string tank(const std::string& name, int id, int relationship = 0, int inputType = 4,
                            const std::string& extra = "") {
        std::ostringstream s;
        // The extra text lands inside the component's braces after the last field, so it must
        // begin with a comma. The only child is a MainBody with the probe; anything more found
        // below it later came from a template.
        s << R"({"name": ")" << name << R"(", "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": )" << id
          << R"(, "Relationship": )" << relationship << R"(, "Input_Type": )" << inputType << R"(, "Marker_Name": "")"
          << extra << R"(}], "children": [{"name": "MainBody", "components": [{"type": "Settings_Probe"}]}]})";
        return s.str();
    }
    /// A hostile AI tank of ID 2 built from the AI probe template, beside the player's tank 1 (so
    /// that removing it never leaves the battle without an operable tank).
    void aiBattlefield(const std::string& extra) {
        // The extra text follows the same rule as in tank(). Input_Type is not set, so the value a
        // test reads is the one the tank chose itself.
        battlefield({tank("Player", 1), R"({"name": "AI_Tank", "template": "templates/probe_ai_tank", "position": [20, 0, 5],
            "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 2, "Relationship": 1, "Marker_Name": "",
                            "Prefab_Path": "templates/probe_ai_tank")" + extra + "}]}"});
    }
    // Follows the lookup without a check, so the named tank must exist. The reference is good only
    // while that tank lives; look it up again after a removal.
    Tank_ID_Control_CS& id(const std::string& name) { return *scene().find(name)->getComponent<Tank_ID_Control_CS>(); }
    Settings_Probe& probe(const std::string& name) {
        return *scene().find(name + "/MainBody")->getComponent<Settings_Probe>();
    }
    Game_Controller_CS& controller() { return *scene().find("Controller")->getComponent<Game_Controller_CS>(); }
    /// Presses and releases keys in the coming frames.
    void press(const std::string& key) {
        // Script times use the unscaled clock, as the scaled one stands still once a test has
        // brought the time scale to 0.
        const double t = engine.time().unscaledTime;
        std::ostringstream s;
        // Down comes 1 ms from now and up 20 ms from now, so the key is released again and the
        // same key can be pressed anew by the next call.
        s << t + 0.001 << " key_down " << key << "\n" << t + 0.02 << " key_up " << key << "\n";
        ASSERT_TRUE(engine.service<Input>()->loadScriptText(s.str(), "keys.txt"));
        frames(3);
    }
};

TEST_F(TankFramework, RegistrationHandsOutFreeIdsAndKeepsSideLists) {
    std::vector<std::string> tanks = {tank("A", 3), tank("B", 3), tank("H", 2, 1)};
    // With 3, 1 and 2 taken, seven slots are left for nine tanks that all ask for 5, so the last
    // two get none.
    for (int i = 0; i < 9; ++i) tanks.push_back(tank("Extra" + std::to_string(i), 5));
    battlefield(tanks);
    EXPECT_EQ(id("A").Tank_ID, 3);
    EXPECT_EQ(id("B").Tank_ID, 1) << "a taken ID moves to the first free slot";
    EXPECT_EQ(id("H").Tank_ID, 2);
    EXPECT_EQ(id("Extra8").Tank_ID, 0) << "with all ten slots taken the tank gets ID 0";
    // One list entry per friendly tank, A, B and the nine extras, so tanks with ID 0 are listed as
    // well.
    EXPECT_EQ(controller().friendly().size(), 11u);
    EXPECT_EQ(controller().hostile().size(), 1u);
    // The list keeps the order of registration: B is second although its ID is 1 and A's is 3.
    EXPECT_EQ(controller().friendly()[1]->topScript.get(), &id("B"));
    // Tank and controller hold the same record, so a change made through one is seen by the other.
    EXPECT_EQ(id("B").Stored_TankProp, controller().friendly()[1]);
    EXPECT_EQ(scene().find("A")->tag(), "Player");
    EXPECT_EQ(scene().find("H")->tag(), "Untagged");
    EXPECT_EQ(scene().find("Controller")->tag(), "GameController");
    EXPECT_EQ(scene().system<PhysicsWorld>()->gravity(), Vec3(0, -9.81f, 0));
    EXPECT_EQ(scene().system<PhysicsWorld>()->settings().sleepThreshold, 0.5f);
    EXPECT_EQ(engine.time().fixedDeltaTime, 0.02f);
}

TEST_F(TankFramework, SettingsBroadcastCorrectsInputTypeAndSendsTurnTypeOnlyWhereItCounts) {
    struct Case { int inputType; std::vector<std::string> heard; };
    // The turn type goes out for input types 0, 1 and 5 only, between the input type and the ID.
    const Case cases[] = {
        {0, {"input 0", "turn 0", "id 1"}}, {1, {"input 1", "turn 0", "id 1"}}, {2, {"input 2", "id 1"}},
        {3, {"input 3", "id 1"}},           {4, {"input 4", "id 1"}},           {5, {"input 5", "turn 0", "id 1"}},
        {10, {"input 4", "id 1"}}, // no AI driver in the tree: never type 10
    };
    for (const Case& c : cases) {
        // Each case loads a new scene and with it a new probe, so its record starts empty.
        battlefield({tank("T", 1, 0, c.inputType)});
        EXPECT_EQ(probe("T").heard, c.heard) << "input type " << c.inputType;
    }
}

TEST_F(TankFramework, TankOneStartsCurrentAndNumberKeysSwitch) {
    std::vector<std::string> tanks;
    // Fills all ten slots, giving every number key a tank to select.
    for (int i = 1; i <= 10; ++i) tanks.push_back(tank("T" + std::to_string(i), i));
    battlefield(tanks);
    EXPECT_TRUE(id("T1").Is_Current);
    EXPECT_TRUE(probe("T1").isCurrent);
    EXPECT_FALSE(id("T2").Is_Current);
    press("2");
    // Both ends of the switch are checked: the old tank must give up the flag when the new one
    // takes it.
    EXPECT_FALSE(id("T1").Is_Current);
    EXPECT_TRUE(id("T2").Is_Current);
    EXPECT_TRUE(probe("T2").isCurrent);
    press("0");
    EXPECT_TRUE(id("T10").Is_Current) << "the 0 key selects tank 10";
    press("keypad 9");
    EXPECT_TRUE(id("T9").Is_Current);
    // The controller's own number must agree with the flag on the tank.
    EXPECT_EQ(controller().current(), 9);
    controller().Cast_Current_ID(11); // outside the table: ignored
    EXPECT_EQ(controller().current(), 9);
}

TEST_F(TankFramework, KeypadKeysChangeTheTimeScale) {
    battlefield({tank("T", 1)});
    // From 1.0, 18 presses of 0.5 reach 10; the other seven show that the scale stays there.
    for (int i = 0; i < 25; ++i) press("keypad +");
    EXPECT_FLOAT_EQ(engine.time().timeScale, 10.0f) << "raised in steps of 0.5 up to 10";
    press("keypad enter");
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    // Two presses bring 1.0 down to 0 and the third must not take it below.
    press("keypad -");
    press("keypad -");
    press("keypad -");
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.0f);
}

TEST_F(TankFramework, RemovalKeepsTheLastOperableTankAndMovesTheCurrentOne) {
    battlefield({tank("T1", 1), tank("T2", 2), tank("Zero", 0)});
    Game_Controller_CS& gc = controller();
    // The tank without a slot can always be let go; its removal must not touch the entries of
    // tanks 1 and 2, which the next line reads by ID.
    EXPECT_TRUE(gc.Remove_Tank(id("Zero").Stored_TankProp));
    EXPECT_TRUE(gc.Operable_Tanks[1] && gc.Operable_Tanks[2]) << "an ID 0 tank leaves the table as it is";
    // Tank 1 is the current one, so its removal also has to hand control to tank 2.
    EXPECT_TRUE(gc.Remove_Tank(id("T1").Stored_TankProp));
    EXPECT_EQ(gc.current(), 2);
    EXPECT_TRUE(id("T2").Is_Current);
    // A false result means that the removal was refused, because no other operable tank is left to
    // take over.
    EXPECT_FALSE(gc.Remove_Tank(id("T2").Stored_TankProp)) << "the last operable tank stays as a wreck";
}

TEST_F(TankFramework, ReturnRespawnsTheCurrentTankFromItsTemplate) {
    battlefield({tank("T", 1, 0, 4, R"(, "ReSpawn_Flag": true, "ReSpawn_Times": 1, "Prefab_Path": "templates/probe_tank")")});
    GameObject* oldBody = scene().find("T/MainBody");
    // A Ref turns false when its object is destroyed. The raw pointer could not show that, and a
    // new object might even get the same address.
    Ref<GameObject> oldRef(oldBody);
    // Moves the root away from where it was loaded, so the check on x = 5 shows that the rebuilt
    // body appears at the tank's present place.
    scene().find("T")->transform().setPosition({5, 0, 0});
    press("return");
    EXPECT_FALSE(oldRef) << "the old parts are gone";
    GameObject* body = scene().find("T/MainBody");
    ASSERT_NE(body, nullptr);
    // The turret is not among the parts tank() builds, so finding it proves that the template was
    // used.
    EXPECT_NE(scene().find("T/MainBody/Turret"), nullptr);
    EXPECT_NEAR(body->transform().position().x, 5.0f, 1e-5);
    EXPECT_EQ(id("T").ReSpawn_Times, 0);
    // The new probe starts with ID -1 and not current, so it must have been sent both its ID and
    // the current ID again, in that order.
    EXPECT_TRUE(probe("T").isCurrent) << "the new parts learn the settings";
    press("return");
    // The same address means that the body was left alone; a second respawn would have replaced
    // it.
    EXPECT_EQ(scene().find("T/MainBody"), body) << "no respawns left: nothing happens";
}

TEST_F(TankFramework, AMissingTemplateClearsTheRespawnFlag) {
    battlefield({tank("T", 1, 0, 4, R"(, "ReSpawn_Flag": true, "ReSpawn_Times": 2, "Prefab_Path": "templates/none")")});
    GameObject* body = scene().find("T/MainBody");
    press("return");
    EXPECT_FALSE(id("T").ReSpawn_Flag);
    // A failed attempt costs nothing: the count stays at 2 and only the flag is cleared, while the
    // old body stays in place.
    EXPECT_EQ(id("T").ReSpawn_Times, 2);
    EXPECT_EQ(scene().find("T/MainBody"), body);
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "cannot respawn"));
}

TEST_F(TankFramework, ADestroyedPlayerTankIsTaggedFinishAndStays) {
    battlefield({tank("T", 1)});
    scene().broadcastMessage(*scene().find("T"), "MainBodyBroken_Linkage");
    EXPECT_EQ(scene().find("T")->tag(), "Finish");
    // Twenty seconds is longer than any finite wait in the AI cases below, so a timed removal
    // would have room to show.
    step(20.0);
    EXPECT_NE(scene().find("T"), nullptr);
}

TEST_F(TankFramework, ADestroyedAITankRespawnsOrGoesAfterItsTimes) {
    struct Case {
        const char* name;
        std::string settings;
        float wait;        // seconds from the destruction to the respawn or removal; 0: never
        bool respawns;
    };
    // The third case has respawns left but the flag off, and the second the reverse; both end in
    // removal, so both conditions are needed for a respawn.
    const Case cases[] = {
        {"respawns after the interval", R"(, "ReSpawn_Flag": true, "ReSpawn_Times": 1, "ReSpawn_Interval": 3, "Remove_Time": 1)", 3.0f, true},
        {"no respawns left: removed", R"(, "ReSpawn_Flag": true, "ReSpawn_Times": 0, "Remove_Time": 2)", 2.0f, false},
        {"respawning not allowed: removed", R"(, "ReSpawn_Flag": false, "ReSpawn_Times": 2, "Remove_Time": 2)", 2.0f, false},
        {"an infinite removal time keeps the wreck", R"(, "ReSpawn_Times": 0, "Remove_Time": "inf")", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiBattlefield(c.settings);
        Tank_ID_Control_CS& ai = id("AI_Tank");
        ASSERT_EQ(ai.Input_Type, 10) << "a tank with an AI driver is always driven by it";
        const Ref<GameObject> wreck(scene().find("AI_Tank/MainBody"));
        scene().broadcastMessage(*scene().find("AI_Tank"), "MainBodyBroken_Linkage");
        EXPECT_EQ(scene().find("AI_Tank")->tag(), "Finish");
        // Stops 0.2 s short of the event to show that it does not come early; the step of 0.4 s
        // below then passes it by 0.2 s. For a wait of 3 s the checks fall at 2.8 and 3.2 s. A
        // wreck that stays is watched for 30 s.
        step(c.wait > 0.0f ? c.wait - 0.2f : 30.0);
        ASSERT_NE(scene().find("AI_Tank"), nullptr);
        EXPECT_EQ(scene().find("AI_Tank/MainBody"), wreck.get()) << "the wreck is still there";
        EXPECT_EQ(scene().find("AI_Tank")->tag(), "Finish");
        // Nothing more is due for a wreck that is kept, so the checks on respawn and removal do
        // not apply.
        if (c.wait == 0.0f) continue;
        step(0.4);
        if (c.respawns) {
            EXPECT_FALSE(wreck) << "the wreck made way for the new tank";
            ASSERT_NE(scene().find("AI_Tank/MainBody"), nullptr);
            EXPECT_EQ(scene().find("AI_Tank")->tag(), "Untagged");
            EXPECT_EQ(id("AI_Tank").ReSpawn_Times, 0);
        } else {
            // The whole tank is gone here, root included, so the reference taken above must not be
            // used any more.
            EXPECT_EQ(scene().find("AI_Tank"), nullptr);
            EXPECT_TRUE(controller().hostile().empty()) << "the controller forgot the tank";
        }
    }
}

TEST_F(TankFramework, ARespawnPointsTheSameRecordAtTheNewBodyAndDriver) {
    aiBattlefield(R"(, "ReSpawn_Flag": true, "ReSpawn_Times": 1, "ReSpawn_Interval": 1)");
    // Keeps its own hold on the record, so the lines after the respawn can compare identity and
    // not just content.
    const TankPropPtr prop = id("AI_Tank").Stored_TankProp;
    ASSERT_NE(prop, nullptr);
    // Watches the first body; once this turns false, whatever the record points at must be the
    // replacement.
    const Ref<GameObject> oldBody(prop->bodyTransform.get());
    ASSERT_TRUE(oldBody);
    EXPECT_EQ(prop->aiScript.get(), scene().find("AI_Tank/MainBody/AI")->getComponent<AI_CS>());
    scene().broadcastMessage(*scene().find("AI_Tank"), "MainBodyBroken_Linkage");
    step(1.2);
    ASSERT_FALSE(oldBody);
    GameObject* body = scene().find("AI_Tank/MainBody");
    ASSERT_NE(body, nullptr);
    // Other holders of the record stay up to date only if the respawn rewrites its pointers and
    // does not make a new one.
    EXPECT_EQ(id("AI_Tank").Stored_TankProp, prop) << "the same record";
    ASSERT_EQ(controller().hostile().size(), 1u);
    EXPECT_EQ(controller().hostile().front(), prop) << "the controller's list holds that same record";
    EXPECT_EQ(prop->topScript.get(), &id("AI_Tank"));
    EXPECT_EQ(prop->bodyTransform.get(), body);
    EXPECT_EQ(prop->bodyScript.get(), body->getComponent<MainBody_Setting_CS>());
    ASSERT_NE(scene().find("AI_Tank/MainBody/AI"), nullptr);
    EXPECT_EQ(prop->aiScript.get(), scene().find("AI_Tank/MainBody/AI")->getComponent<AI_CS>());
    // The root stands at (20, 0, 5) and the body one unit above it.
    EXPECT_NEAR(glm::distance(body->transform().position(), Vec3(20, 1, 5)), 0.0f, 1e-4f)
        << "rebuilt at the root's place";
}

TEST_F(TankFramework, WithoutAControllerTheTankSaysSoAndRunsUnregistered) {
    battlefield({tank("T", 1)}, false);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "There is no 'Game_Controller' in the scene."));
    EXPECT_EQ(id("T").Stored_TankProp, nullptr);
    // With no controller to choose a current tank, the tank counts as current by itself.
    EXPECT_TRUE(id("T").Is_Current);
}

TEST_F(TankFramework, AMissingMarkerObjectIsAWarning) {
    // Marker_Name is left out, so the component looks for its default marker, which this scene
    // does not have.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "T", "components": [{"type": "Tank_ID_Control_CS"}]}]})"));
    frames(1);
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "Pos_Marker cannot be found in the scene."));
}

} // namespace
