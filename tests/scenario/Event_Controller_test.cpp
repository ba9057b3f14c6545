// Level events: the timer, destruction and volume triggers with AND and OR, the readiness rules, the
// chaining, each action, and the mission manager's part of message events in both game modes.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "scenario/Event_Controller_CS.h"
#include "scenario/Trigger_Collider_CS.h"
#include "scenario/UI_Text_Control_CS.h"
#include "shell/GameManager.h"

#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// A hostile tank root with an identity and a 2 m kinematic main body on the main-body layer.
std::string tank(const std::string& name, float x, int respawns = 0, int relationship = 1) {
    // The name goes into the JSON unescaped, so it must hold no quotes or backslashes. The body
    // centre at y 1 with a 2 m box spans heights 0 to 2. With the default respawns of 0, one
    // destroy() counts as final; a relationship of 0 makes the tank a friend.
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "position": [)" << x << R"(, 0, 0], "components": [
          {"type": "Tank_ID_Control_CS", "Tank_ID": 0, "Marker_Name": "", "Relationship": )" << relationship
      << R"(, "ReSpawn_Times": )" << respawns << R"(}],
        "children": [{"name": "MainBody", "layer": 11, "position": [0, 1, 0], "components": [
          {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider", "Size": [2, 2, 2]}]}]})";
    return s.str();
}

// Drives events in a scene built from JSON text. The helpers look objects up by name on every
// call, because events and tanks are removed while a test runs; a pointer held across frames() may
// no longer be valid. Apart from event(), the lookups expect the named object to exist. For
// message events, queued() is the sign that an event has fired.
class Events : public testing_support::HeadlessFixture {
protected:
    /// A battlefield with a game controller, a message text "Msg" and the given objects.
    bool field(const std::vector<std::string>& objects) {
        // Each extra object brings its own leading comma. This works because the two fixed objects
        // always come first, so an empty list still gives valid JSON.
        std::ostringstream s;
        s << R"({"objects": [{"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
                 {"name": "Msg", "components": [{"type": "Text"}]})";
        for (const auto& o : objects) s << ",\n" << o;
        s << "]}";
        return loadSceneText(s.str());
    }
    // Null means either that the object is gone or that it has lost its event component. A test
    // that must tell the two apart looks the object up with scene().find() as well.
    Event_Controller_CS* event(const char* name) {
        GameObject* o = scene().find(name);
        return o ? o->getComponent<Event_Controller_CS>() : nullptr;
    }
    // The scene text gives "Msg" a Text alone, so the text control may be absent. queued() reads
    // that as zero messages instead of dereferencing null.
    UI_Text_Control_CS* messages() { return scene().find("Msg")->getComponent<UI_Text_Control_CS>(); }
    size_t queued() { return messages() ? messages()->queuedForTests() : 0; }
    // Destruction is imitated by the tag alone: no damage is dealt and ReSpawn_Times stays as it
    // was. The tag goes on the topmost object because events reduce their listed tanks to that
    // object. Run at least one frame afterwards so that the event can notice.
    void destroy(const char* tankName) { scene().find(tankName)->topmost().setTag("Finish"); }
    GameObject* root(const char* name) { return &scene().find(name)->topmost(); }
    // The search includes children, so it finds the identity from any object at or above the one
    // that carries it.
    Tank_ID_Control_CS* id(const char* name) { return scene().find(name)->getComponentInChildren<Tank_ID_Control_CS>(); }
};

/// A message event on "Msg" with the given trigger fields.
std::string messageEvent(const std::string& name, const std::string& trigger, const std::string& extra = "") {
    // Both arguments are raw JSON members. The text before them ends in a comma, so trigger must
    // not be empty, and extra must start with its own comma.
    return R"({"name": ")" + name + R"(", "components": [{"type": "Event_Controller_CS", "Event_Type": 1,
        "Event_Text": "Msg", "Event_Message": ")" + name + "\", " + trigger + extra + "}]}";
}

// At 0.02 s a frame, 249 frames make 4.98 s and the 250th makes 5.00 s, so the two checks enclose
// the exact firing frame.
TEST_F(Events, TimerOfFiveSecondsFiresOnceOnTheFrameThatReachesIt) {
    ASSERT_TRUE(field({messageEvent("Hello", R"("Trigger_Type": 0, "Trigger_Time": 5)")}));
    frames(249, 0.02);
    EXPECT_NE(event("Hello"), nullptr);
    EXPECT_EQ(queued(), 0u) << "4.98 s";
    frames(1, 0.02);
    EXPECT_EQ(queued(), 1u) << "fires at 5.00 s";
    EXPECT_EQ(scene().find("Hello"), nullptr) << "a message event deletes itself";
    // Another 6 s run after the deletion, to show that nothing logs an error once the event's
    // object is gone.
    frames(300, 0.02);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

// The group stands at x 5 and the event at local x 1, so its world x must still be 6 once it has
// no parent. The 100 s timer keeps the event, whose type deletes itself on firing, from going
// before the checks.
TEST_F(Events, EventsLeaveTheirParentKeepingTheirPlace) {
    ASSERT_TRUE(field({R"({"name": "Group", "position": [5, 0, 0], "children": [{"name": "E", "position": [1, 0, 0],
        "components": [{"type": "Event_Controller_CS", "Trigger_Time": 100, "Event_Type": 10}]}]})"}));
    GameObject* e = scene().find("E");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent(), nullptr);
    EXPECT_FLOAT_EQ(e->transform().position().x, 6.0f);
}

// The AND rule needs every listed tank tagged "Finish" with no respawn left. A and B satisfy it at
// once. C starts with one respawn, so its first destruction does not count.
TEST_F(Events, DestructionAndWaitsForTheLastLifeOfARespawningTank) {
    ASSERT_TRUE(field({tank("A", 0), tank("B", 10), tank("C", 20, 1),
                       messageEvent("All", R"("Trigger_Type": 1, "Trigger_Num": 3, "Trigger_Tanks": ["A/MainBody", "B", "C"])")}));
    frames(1);
    EXPECT_EQ(event("All")->Trigger_Tanks[0].get(), root("A")) << "entries become topmost objects";
    destroy("A");
    destroy("B");
    frames(2);
    EXPECT_EQ(queued(), 0u) << "C still lives";
    destroy("C");
    frames(2);
    EXPECT_EQ(queued(), 0u) << "C has a respawn left";
    // The respawn is played by hand: the tag is cleared and the remaining count drops from 1 to 0.
    // The two frames that follow let the event see C alive before its last destruction.
    scene().find("C")->setTag("Untagged"); // C comes back ...
    id("C")->ReSpawn_Times = 0;
    frames(2);
    destroy("C"); // ... and is destroyed for good
    frames(1);
    EXPECT_EQ(queued(), 1u);
}

// With All_Trigger_Flag off, the AND rule asks only for Necessary_Num wrecks. B alone makes one of
// the two needed; C makes the second, and the event fires although A is still alive. The first
// frame has to come before any destroy(), or the start-up tagging would replace the "Finish" tag.
TEST_F(Events, DestructionAndWithNecessaryNumCountsWrecks) {
    ASSERT_TRUE(field({tank("A", 0), tank("B", 10), tank("C", 20),
                       messageEvent("Two", R"("Trigger_Type": 1, "Trigger_Num": 3, "Trigger_Tanks": ["A", "B", "C"],
                                             "All_Trigger_Flag": false, "Necessary_Num": 2)")}));
    frames(1); // the identities tag their tanks at start-up
    destroy("B");
    frames(2);
    EXPECT_EQ(queued(), 0u);
    destroy("C");
    frames(1);
    EXPECT_EQ(queued(), 1u);
}

// Operator_Type 1 is the OR rule, where a single tank is enough, but only one with no respawn
// left. A still has one, so its tag is passed over for three frames; B has none and fires the
// event on the next frame.
TEST_F(Events, DestructionOrFiresOnTheFirstTankDestroyedForGood) {
    ASSERT_TRUE(field({tank("A", 0, 1), tank("B", 10),
                       messageEvent("Any", R"("Trigger_Type": 1, "Operator_Type": 1, "Trigger_Num": 2, "Trigger_Tanks": ["A", "B"])")}));
    frames(1);
    destroy("A");
    frames(3);
    EXPECT_EQ(queued(), 0u) << "A will respawn";
    destroy("B");
    frames(1);
    EXPECT_EQ(queued(), 1u);
}

// An event that lacks something its trigger or action needs must neither fire nor delete itself.
// It keeps its object and stays unprepared. Event type 10 suits the trigger cases because it needs
// no target of its own, so only the trigger can be what is incomplete.
TEST_F(Events, IncompleteEventsStayUnarmed) {
    struct Case {
        const char* what;
        std::string fields;
    };
    const std::vector<Case> cases = {
        {"destruction without a trigger tank", R"("Trigger_Type": 1, "Event_Type": 10)"},
        {"volume without a trigger volume", R"("Trigger_Type": 2, "Trigger_Setting_Type": 1, "Event_Type": 10)"},
        {"unknown trigger type", R"("Trigger_Type": 7, "Event_Type": 10)"},
        {"spawn without a template", R"("Event_Type": 0)"},
        {"message without a text", R"("Event_Type": 1)"},
        {"AI change over an empty fixed list", R"("Event_Type": 2, "Trigger_Itself_Flag": false)"},
        {"artillery without a battery", R"("Event_Type": 4, "Artillery_Target": "Controller")"},
    };
    for (const Case& c : cases) {
        // Every case loads a fresh scene, which is why they can all use the name "E". The ASSERT
        // on event("E") guards the dereference below it and ends the whole test on failure, so
        // later cases would not run.
        ASSERT_TRUE(field({R"({"name": "E", "components": [{"type": "Event_Controller_CS", )" + c.fields + "}]}"}));
        frames(3);
        ASSERT_NE(event("E"), nullptr) << c.what;
        EXPECT_FALSE(event("E")->isPreparedForTests()) << c.what;
    }
}

// The null slot counts as one arrival from the start. Two of three are needed, so the first listed
// tank to enter completes the count: A plus the empty slot makes 2. Detect_Collider() is called
// directly with topmost objects, so no tank has to drive into the zone.
TEST_F(Events, VolumeAndWithNecessaryNumTwoCountsAnUnassignedSlotAsArrived) {
    ASSERT_TRUE(field({tank("A", 0), tank("B", 10), tank("C", 20),
                       R"({"name": "Zone", "components": [{"type": "BoxCollider", "Size": [1, 1, 1]}, {"type": "Trigger_Collider_CS"}]})",
                       messageEvent("In", R"("Trigger_Type": 2, "Trigger_Collider_Script": "Zone", "Trigger_Num": 3,
                                           "Trigger_Tanks": ["A", "B", null], "All_Trigger_Flag": false, "Necessary_Num": 2)")}));
    frames(1);
    // This reference is read again after the event has fired. Keep that read ahead of any further
    // frames() call, since a message event deletes itself after firing.
    Event_Controller_CS& e = *event("In");
    e.Detect_Collider(root("C"));
    EXPECT_EQ(queued(), 0u) << "C is not listed";
    e.Detect_Collider(root("A"));
    EXPECT_FALSE(e.isPreparedForTests()) << "A and the unassigned slot make two";
    EXPECT_EQ(messages()->queuedForTests(), 1u);
}

// Under OR, event type 3 acts on the tank that has just entered and stays armed for the rest of
// the list. The tanks enter as B, A, C, not in their listed order, to show that the order does not
// matter. The frame after each entry lets the removal take effect before the lookup.
TEST_F(Events, VolumeOrRemovesEachListedTankAsItEntersAndGoesAfterTheThird) {
    ASSERT_TRUE(field({tank("A", 0), tank("B", 10), tank("C", 20),
                       R"({"name": "Zone", "components": [{"type": "BoxCollider"}, {"type": "Trigger_Collider_CS"}]})",
                       R"({"name": "Cull", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 2, "Operator_Type": 1,
                           "Trigger_Collider_Script": "Zone", "Trigger_Num": 3, "Trigger_Tanks": ["A", "B", "C"], "Event_Type": 3}]})"}));
    frames(1);
    for (const char* name : {"B", "A", "C"}) {
        // The event is looked up anew on each pass and must still be there before the second and
        // third entries; only the third one ends it.
        ASSERT_NE(event("Cull"), nullptr) << name;
        event("Cull")->Detect_Collider(root(name));
        frames(1);
        EXPECT_EQ(scene().find(name), nullptr) << name << " removed as it enters";
    }
    EXPECT_EQ(scene().find("Cull"), nullptr) << "the event goes after the last listed tank";
}

// Trigger_Setting_Type 1 needs no tank list: whatever enters is judged by whether it is friendly.
// Event type 2 then writes the New_ values to that tank's identity, and ReSpawn_Times too because
// Renew_ReSpawn_Times_Flag is set. tank() gives no Visibility_Radius, so 512 is the value of an
// identity nobody has changed.
TEST_F(Events, AnyHostileChangesTheSettingsOfEveryHostileEnteringAgainAndAgain) {
    ASSERT_TRUE(field({tank("Foe", 0), tank("Wreck", 10), tank("Friend", 20, 0, 0),
                       R"({"name": "Zone", "components": [{"type": "BoxCollider"}, {"type": "Trigger_Collider_CS"}]})",
                       R"({"name": "Alert", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 2, "Trigger_Setting_Type": 1,
                           "Trigger_Collider_Script": "Zone", "Event_Type": 2, "New_Visibility_Radius": 77,
                           "Renew_ReSpawn_Times_Flag": true, "New_ReSpawn_Times": 2}]})"}));
    frames(1);
    destroy("Wreck");
    Event_Controller_CS& e = *event("Alert");
    e.Detect_Collider(root("Friend"));
    EXPECT_EQ(id("Friend")->Visibility_Radius, 512.0f) << "friends are not hostile";
    e.Detect_Collider(root("Foe"));
    e.Detect_Collider(root("Wreck"));
    EXPECT_EQ(id("Foe")->Visibility_Radius, 77.0f);
    EXPECT_EQ(id("Wreck")->Visibility_Radius, 77.0f) << "a hulk tagged Finish is not friendly either";
    EXPECT_EQ(id("Wreck")->ReSpawn_Times, 2);
    // The radius is spoiled on purpose. Without this, the 77 left by the first entry would hide
    // whether the second entry did anything.
    id("Foe")->Visibility_Radius = 1.0f;
    e.Detect_Collider(root("Foe"));
    EXPECT_EQ(id("Foe")->Visibility_Radius, 77.0f) << "again on the next entry";
    frames(2);
    EXPECT_NE(scene().find("Alert"), nullptr) << "an armed event keeps its object";
}

// Here the arrivals come from physics and not from direct calls to Detect_Collider(). The zone is
// 6 m wide around the origin, covering x from -3 to 3, and both the wheel and the tank start at x
// 30, well outside it.
TEST_F(Events, TriggerVolumeCountsOnlyMainBodiesDrivingIn) {
    ASSERT_TRUE(field({tank("A", 30),
                       R"({"name": "Wheel", "layer": 9, "position": [30, 1, 5], "components": [
                            {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "SphereCollider"}]})",
                       R"({"name": "Zone", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "Size": [6, 4, 6]},
                            {"type": "MeshRenderer", "Mesh": "box"}, {"type": "Trigger_Collider_CS"}]})",
                       messageEvent("In", R"("Trigger_Type": 2, "Trigger_Collider_Script": "Zone", "Trigger_Tanks": ["A"])")}));
    frames(2, 0.02);
    // At start-up the trigger script turns an ordinary visible box into a volume: it moves it to
    // layer 2, makes its collider a trigger and hides its renderer. The scene text sets none of
    // these.
    GameObject* zone = scene().find("Zone");
    EXPECT_EQ(zone->layer(), 2);
    EXPECT_TRUE(zone->getComponent<BoxCollider>()->Is_Trigger);
    EXPECT_FALSE(zone->getComponent<MeshRenderer>()->enabled());
    scene().find("Wheel")->transform().setPosition(Vec3(0, 1, 0));
    frames(3, 0.02);
    EXPECT_EQ(queued(), 0u) << "a wheel is not a main body";
    // Only the main body moves and the root of A stays at x 30. The event lists the root, so the
    // arrival has to be matched through the body's topmost object. The wheel is still inside, and
    // the count of one shows that it added nothing.
    scene().find("A/MainBody")->transform().setPosition(Vec3(0, 1, 0));
    frames(3, 0.02);
    EXPECT_EQ(queued(), 1u);
}

// "Go" names no trigger time and fires within the first two frames. Its firing removes "Old",
// whose own timer of 100 s is nowhere near done, and enables "Next". Disabled_Event_Num is 2 while
// only one name is listed, and the firing must still reach "Next".
TEST_F(Events, FiringDeletesUselessEventsAndEnablesDisabledOnes) {
    ASSERT_TRUE(field({R"({"name": "Go", "components": [{"type": "Event_Controller_CS", "Event_Type": 10,
                           "Useless_Event_Num": 1, "Useless_Events": ["Old"], "Disabled_Event_Num": 2, "Disabled_Events": ["Next"]}]})",
                       R"({"name": "Old", "components": [{"type": "Event_Controller_CS", "Trigger_Time": 100, "Event_Type": 10}]})",
                       messageEvent("Next", R"("enabled": false, "Trigger_Time": 1)")}));
    frames(2);
    EXPECT_EQ(scene().find("Go"), nullptr) << "type 10 deletes itself";
    EXPECT_EQ(scene().find("Old"), nullptr);
    ASSERT_NE(event("Next"), nullptr);
    EXPECT_TRUE(event("Next")->enabled());
    // This makes 60 frames since loading, yet the 1 s timer of "Next" has not run out, because it
    // stood still until "Go" enabled the event. Two more frames cover that late start.
    frames(58);
    EXPECT_EQ(queued(), 0u) << "its timer counts from when it was enabled";
    frames(2);
    EXPECT_EQ(queued(), 1u);
}

// The event's fields override what the template brings, and they reach several components: the
// identity, the AI and the gun. Input_Type is the exception, since 0 is asked for and the AI tank
// ends up with 10.
TEST_F(Events, SpawnedTankLivesUnderItsEventAndTakesItsSettings) {
    ASSERT_TRUE(field({R"({"name": "Reinforcement", "position": [0, 0, 40], "rotation": [0, 90, 0], "components": [
                           {"type": "Event_Controller_CS", "Event_Type": 0, "Prefab_Object": "templates/tanks/Light_Tank_AI",
                            "Tank_ID": 0, "Relationship": 1, "ReSpawn_Times": 2, "Attack_Multiplier": 3, "Input_Type": 0,
                            "Visibility_Radius": 123, "Tank_Name": "Raider", "Remove_Time": 9}]})"}));
    frames(2);
    GameObject* spawner = scene().find("Reinforcement");
    ASSERT_NE(spawner, nullptr) << "the object stays as the tank's parent";
    EXPECT_EQ(spawner->getComponent<Event_Controller_CS>(), nullptr) << "the event component goes";
    // The tank must be the only child, and it must take its heading from the event: the last check
    // expects the spawner's 90 degrees on that child.
    ASSERT_EQ(spawner->children().size(), 1u);
    const auto* identity = spawner->getComponentInChildren<Tank_ID_Control_CS>();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->Relationship, 1);
    EXPECT_EQ(identity->ReSpawn_Times, 2);
    EXPECT_EQ(identity->Attack_Multiplier, 3.0f);
    const auto* gun = spawner->getComponentInChildren<Bullet_Generator_CS>();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->attackMultiplierForTests(), 3.0f) << "its shells take the event's multiplier";
    EXPECT_EQ(identity->Input_Type, 10) << "an AI tank is always type 10";
    EXPECT_EQ(identity->Remove_Time, 9.0f);
    EXPECT_EQ(spawner->tag(), "Untagged") << "the tag goes on the event hierarchy's top";
    const auto* ai = spawner->getComponentInChildren<AI_CS>();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->Visibility_Radius, 123.0f);
    EXPECT_NEAR(spawner->children()[0]->transform().eulerAngles().y, 90.0f, 0.01f);
}

// "Home" is both the parent of the tank and the event that holds its settings. Its 1000 s timer
// keeps it from firing during the test. "Orders" fires at 0.5 s and must write the new values in
// two places: on the event, for later lives, and on the living tank's identity.
TEST_F(Events, ChangeAISettingsWritesTheTanksOwnEventForItsRespawns) {
    ASSERT_TRUE(field({R"({"name": "Home", "components": [{"type": "Event_Controller_CS", "Trigger_Time": 1000, "Event_Type": 10,
                           "Relationship": 1, "Tank_ID": 0}], "children": [)" + tank("Placed", 0) + R"(]})",
                       R"({"name": "Orders", "components": [{"type": "Event_Controller_CS", "Trigger_Time": 0.5, "Event_Type": 2,
                           "Trigger_Itself_Flag": false, "Target_Tanks": ["Home/Placed"], "New_Patrol_Type": 0,
                           "New_Approach_Distance": 33}]})"}));
    frames(2);
    EXPECT_EQ(id("Placed")->Relationship, 1) << "a tank placed under an event takes its settings";
    // "Home/Placed" is reduced to its topmost object, which is the event "Home" and not the tank.
    // The action therefore has to find both the event and the identity from there.
    EXPECT_EQ(event("Orders")->Target_Tanks[0].get(), scene().find("Home")) << "the target is the topmost object";
    frames(40);
    EXPECT_EQ(event("Home")->Approach_Distance, 33.0f);
    EXPECT_EQ(event("Home")->Patrol_Type, 0);
    EXPECT_EQ(id("Placed")->Approach_Distance, 33.0f);
    EXPECT_EQ(scene().find("Orders"), nullptr) << "disarmed after its one firing";
}

// Message events and the mission manager ------------------------------------------------------------

class MissionEvents : public Events {
protected:
    /// A battle with the mission manager, its success and failure panels, five wave groups of which the
    /// first is shown, and one message event tagged `messageTag`.
    bool battle(const std::string& messageTag) {
        // The groups stream collects the quoted names for endlessParents, and the waves stream
        // collects the objects themselves. Each wave object ends in a comma because the panels
        // follow it in the same string. "Outcome" names no trigger time, so it fires within the
        // first frames after loading.
        std::ostringstream groups, waves;
        for (int i = 0; i < 5; ++i) {
            groups << (i ? ", " : "") << "\"Wave_" << i << "\"";
            waves << R"({"name": "Wave_)" << i << R"(", "active": )" << (i == 0 ? "true" : "false") << "},";
        }
        return field({waves.str() + R"({"name": "Won", "active": false}, {"name": "Lost", "active": false},
                          {"name": "Manager", "components": [{"type": "GameManager", "successPanel": "Won", "failPanel": "Lost",
                           "endlessParents": [)" + groups.str() + "]}]}",
                      R"({"name": "Outcome", "tag": ")" + messageTag + R"(", "components": [{"type": "Event_Controller_CS",
                          "Event_Type": 1, "Event_Text": "Msg", "Event_Message": "Done"}]})"});
    }
    GameManager& manager() { return *scene().find("Manager")->getComponent<GameManager>(); }
    /// Whether the panel became shown within the mission manager's 3 s, once the battle runs.
    bool panelShown(const char* panel) {
        // The call moves the battle on by 3.2 s, just past the manager's 3 s delay. Read anything
        // that depends on the early frames, such as the queue or the wave count, before calling
        // it.
        engine.setTimeScale(1.0f); // the manager holds the battle still behind its opening panels
        step(3.2);
        GameObject* o = nullptr;
        // Every object is visited because find() passes over inactive ones, and a panel that was
        // not shown is inactive. A panel that does not exist counts as not shown.
        scene().forEachObject([&](GameObject& g) { if (g.name() == panel) o = &g; });
        return o && o->activeSelf();
    }
    // find() returns active objects only, so finding the group means that it is shown.
    bool shown(int group) { return scene().find(("Wave_" + std::to_string(group)).c_str()) != nullptr; }
};

// Mode 0 turns the tag into a panel, "fail" into "Lost" and "success" into "Won", while an
// untagged event shows neither. In mode 1 a success raises the wave count instead, and in mode 2
// neither tag has any effect on panels or count.
TEST_F(MissionEvents, OutcomeByTagAndMode) {
    struct Case {
        int endless;
        const char* tag;
        bool fails, wins;
        int waves;
    };
    const Case cases[] = {
        {0, "fail", true, false, 0}, {0, "success", false, true, 0}, {0, "Untagged", false, false, 0},
        {1, "fail", false, false, 0}, {1, "success", false, false, 1}, {2, "success", false, false, 0},
        {2, "fail", false, false, 0},
    };
    for (const Case& c : cases) {
        // The mode is stored before the scene loads, so it is in place whenever the new manager
        // reads it.
        engine.store().setInt("endless", c.endless);
        ASSERT_TRUE(battle(c.tag));
        frames(2);
        const std::string what = std::string(c.tag) + " in mode " + std::to_string(c.endless);
        EXPECT_EQ(manager().count, c.waves) << what;
        EXPECT_EQ(queued(), 1u) << what << ": the message shows in every case";
        EXPECT_EQ(panelShown("Lost"), c.fails) << what;
        EXPECT_EQ(panelShown("Won"), c.wins) << what;
    }
}

// The payments are 100, 150, 200 and 250 coins, which add up to 100, 250, 450 and 700. The fifth
// success still raises the count but pays nothing, so the total stays at 700.
TEST_F(MissionEvents, EndlessSuccessesAdvanceTheWavesAndPay) {
    engine.store().setInt("endless", 1);
    engine.store().setInt("Coins", 0);
    const int coinsAfter[] = {100, 250, 450, 700, 700};
    for (int wave = 1; wave <= 5; ++wave) {
        ASSERT_TRUE(battle("success"));
        // Each battle creates a new manager, so the waves already won are set by hand before the
        // event can fire. The coins need no such step, as they live in the store and carry over
        // from battle to battle.
        manager().count = wave - 1;
        frames(2);
        EXPECT_EQ(manager().count, wave);
        EXPECT_EQ(engine.store().getInt("Coins"), coinsAfter[wave - 1]) << "wave " << wave;
        // The groups run from Wave_0 to Wave_4. The fourth success shows Wave_4, the last one, so
        // after the fifth there is no next group to check.
        if (wave <= 4) {
            EXPECT_FALSE(shown(wave - 1)) << "wave " << wave;
            EXPECT_TRUE(shown(wave)) << "wave " << wave;
        }
    }
}

// The object's name is what links the event to the manager. The manager must receive the spawned
// tank and not the event's object, which is why the tank's parent is compared with "Player".
TEST_F(MissionEvents, AnEventNamedPlayerHandsItsTankToTheMissionManager) {
    ASSERT_TRUE(field({R"({"name": "Manager", "components": [{"type": "GameManager"}]})",
                       R"({"name": "Player", "components": [{"type": "Event_Controller_CS", "Event_Type": 0,
                           "Prefab_Object": "templates/tanks/Light_Tank", "Tank_ID": 1}]})"}));
    frames(2);
    ASSERT_NE(manager().player.get(), nullptr);
    EXPECT_EQ(manager().player->parent(), scene().find("Player"));
}

} // namespace

namespace {

// The check happens while the text is parsed, so neither a scene nor the fixture is needed.
// "Crate" exists but carries no event component, and that refuses the whole content. The message
// must name both the source label passed in and the offending field, so that a level's author can
// find the entry.
TEST(EventData, AChainEntryThatIsNoEventIsRefusedWithItsField) {
    platform::ContentError error;
    const auto parsed = ContentLibrary::parseText(R"({"objects": [{"name": "Crate"},
        {"name": "Go", "components": [{"type": "Event_Controller_CS", "Useless_Events": ["Crate"]}]}]})",
                                                  "level.json", false, error);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_NE(error.message().find("level.json"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find("Useless_Events"), std::string::npos) << error.message();
}

} // namespace
