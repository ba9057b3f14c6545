// Autoplay on a small battle: the hand-over of the player's tank to the AI driver, the opening panels
// closed by their buttons, and the outcome read as the mission manager decides it.

#include "shell/Autoplay.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "shell/GameManager.h"
#include "support/HeadlessFixture.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

using platform::GameObject;
using Morvane::Drokka::Tank_ID_Control_CS;

// Runs a one-level battle, or an endless one with two waves, under the Autoplay service and checks
// what the service does and records. The fixture's constructor registers the service with the
// engine, then load() stores the mode, builds the scene and runs two frames. After that the tests
// change tags, call the mission manager or push shot reports by hand, run frames and read
// autoplay->outcome(). One engine, store and service are shared by the loads within a test, so
// load() must come before the helpers that look into the scene or the manager.
class AutoplayTest : public testing_support::HeadlessFixture {
public:
    using HeadlessFixture::step;

    // A campaign level with a route for the player, an endless set-up with two waves, the player's
    // light tank, one hostile tank, and the panels with the buttons a player presses.
    AutoplayTest() {
        // The service gets a limit of 60 game seconds, which the "out of time" case runs past.
        // Ownership goes to the engine, so the raw pointer is taken before the move and is good
        // for as long as the engine keeps the service.
        auto service = std::make_unique<Autoplay>(60.0);
        autoplay = service.get();
        engine.addService(std::move(service));
    }
    // Both keys are stored before the scene loads, so its components find the mode and level when
    // they start. The handler prefix g is spliced into the text twice; the std::string around the
    // first piece is what makes the + operators join text.
    void load(int endless) {
        engine.store().setInt("level", 1);
        engine.store().setInt("endless", endless);
        const char* g = "Mission:GameManager.";
        ASSERT_TRUE(loadSceneText(std::string(R"json({"objects": [
          {"name": "Game_Controller", "tag": "GameController", "components": [{"type": "Game_Controller_CS"}]},
          {"name": "Ground", "components": [{"type": "BoxCollider", "Size": [400, 1, 400], "Center": [0, -0.5, 0]}]},
          {"name": "Levels", "children": [{"name": "L1", "active": false, "children": [
            {"name": "Start", "position": [0, 0, 0]},
            {"name": "Player_Route", "children": [{"name": "P0", "position": [0, 0, 40]}]}]}]},
          {"name": "EndLess", "active": false, "children": [{"name": "Start"}, {"name": "Wave_1"}, {"name": "Wave_2"}]},
          {"name": "Player", "template": "templates/tanks/Player_Light_Tank",
           "overrides": {"": {"Tank_ID_Control_CS": {"Tank_ID": 1, "Input_Type": 0, "ReSpawn_Times": 0}}}},
          {"name": "Enemy", "template": "templates/tanks/Light_Tank", "position": [0, 0, 300], "rotation": [0, 180, 0],
           "overrides": {"": {"Tank_ID_Control_CS": {"Tank_ID": 0, "Relationship": 1, "ReSpawn_Times": 0}}}},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Health", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"name": "Objective_Panel", "children": [
              {"name": "Objective", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
              {"name": "Ready", "components": [{"type": "RectTransform"}, {"type": "Button",
                "On_Click": [")json") + g + R"json(SetActiveFalse(Canvas/Objective_Panel)"]}]}]},
            {"name": "Controls_Panel", "children": [
              {"name": "Got_It", "components": [{"type": "RectTransform"}, {"type": "Button",
                "On_Click": [")json" + g + R"json(SetActiveFalse(Canvas/Controls_Panel)"]}]}]},
            {"name": "Success", "active": false}, {"name": "Fail", "active": false}]},
          {"name": "Mission", "components": [{"type": "GameManager",
            "levels": ["Levels/L1"], "HealthBar": "Canvas/Health", "PlayerHealth": 150,
            "successPanel": "Canvas/Success", "failPanel": "Canvas/Fail", "player": "Player",
            "envirenment": "Levels", "endLessLevel": "EndLess", "endlessParents": ["EndLess/Wave_1", "EndLess/Wave_2"],
            "objectiveText": "Canvas/Objective_Panel/Objective", "controllDetail": "Canvas/Controls_Panel"}]}]})json"));
        // These two frames let the scene start and the service take over: by the end of them the
        // tank has its driver and both opening panels are closed, as the first test checks.
        frames(2);
    }
    // Dereferences the static instance unchecked, so a scene with a GameManager must be loaded
    // first.
    GameManager& manager() { return *GameManager::instance; }
    GameObject* object(const char* path) { return scene().find(path); }
    Autoplay* autoplay = nullptr;
};

TEST_F(AutoplayTest, ThePlayersTankIsDrivenByTheAIAndThePanelsAreClosedByTheirButtons) {
    load(0);
    auto* ai = object("Player")->getComponentInChildren<Morvane::Drokka::AI_CS>();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->gameObject().parent(), object("Player/MainBody"));
    auto* identity = object("Player")->getComponent<Tank_ID_Control_CS>();
    // The scene gives the tank Input_Type 0, so reading 10 here shows that the hand-over changed
    // it. The tag and the side must stay the player's, or the tank would count as something else
    // in the battle.
    EXPECT_EQ(identity->Input_Type, 10);
    EXPECT_EQ(identity->Relationship, 0) << "on the player's side";
    EXPECT_EQ(object("Player")->tag(), "Player");
    EXPECT_EQ(identity->WayPoint_Pack.get(), object("Levels/L1/Player_Route")) << "the level's route for the player";
    EXPECT_EQ(object("Canvas/Objective_Panel"), nullptr);
    EXPECT_EQ(object("Canvas/Controls_Panel"), nullptr);
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_EQ(autoplay->outcome().result, "unfinished");
    EXPECT_FALSE(autoplay->finished());
}

// Each destruction of a hostile counts, a respawned one again; a success panel 3 s after the
// mission manager's success is the win, and the time counts from the battle's start.
TEST_F(AutoplayTest, HostileDestructionsAreCountedAndASuccessWins) {
    load(0);
    GameObject* enemy = object("Enemy");
    enemy->setTag("Finish");
    // Destruction is played by the tag "Finish" alone, with no shell fired. A frame runs after
    // each change so that the service meets every state; Finish, Untagged, Finish then makes two
    // destructions of the same tank.
    frames(1);
    enemy->setTag("Untagged"); // respawned
    frames(1);
    enemy->setTag("Finish");
    frames(1);
    EXPECT_EQ(autoplay->outcome().hostilesDestroyed, 2);
    manager().SuccessMethod();
    // The success screen is due 3 s after SuccessMethod. The two steps sit on either side of it:
    // at 2.9 s the battle is still open, at 3.1 s it is decided.
    step(2.9);
    EXPECT_FALSE(autoplay->finished());
    step(0.2);
    ASSERT_TRUE(autoplay->finished());
    const AutoplayOutcome& o = autoplay->outcome();
    EXPECT_EQ(o.result, "won");
    // load() ran two frames and the tag changes three. The panels close in the first, which leaves
    // four frames of 1/60 s, about 0.067 s, before the 3 s delay: about 3.07 s in all. The
    // tolerance of 0.02 s is a little more than one frame.
    EXPECT_NEAR(o.gameTime, 4 / 60.0 + 3.0, 0.02) << "from the frame the panels closed to the success screen";
    // Health is reported as a fraction: the scene sets PlayerHealth to 150, yet an untouched
    // player reads 1.
    EXPECT_FLOAT_EQ(o.playerHealth, 1.0f);
    const auto j = nlohmann::json::parse(o.json());
    EXPECT_EQ(j["result"], "won");
    EXPECT_EQ(j["hostiles_destroyed"], 2);
    EXPECT_NE(o.line().find("autoplay: won after 3."), std::string::npos) << o.line();
}

TEST_F(AutoplayTest, TheFirstEndScreenDecidesAndADestroyedPlayerHasLost) {
    struct Case {
        const char* name;
        int endless;
        void (*act)(AutoplayTest&);
        const char* result;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and reach the
    // fixture through their parameter; this needs its helpers to be public. In the first two rows
    // the calls are one second apart, and the later screen still falls due within the run, so a
    // result that followed the last screen would show up here. The endless set-up has two waves,
    // so a count of 1 leaves one standing and 2 is a win.
    const Case cases[] = {
        {"failure screen first", 0, [](AutoplayTest& t) { t.manager().FailMethod(); t.step(1.0); t.manager().SuccessMethod(); }, "lost"},
        {"success screen first", 0, [](AutoplayTest& t) { t.manager().SuccessMethod(); t.step(1.0); t.manager().FailMethod(); }, "won"},
        {"player destroyed", 0, [](AutoplayTest& t) { t.object("Player")->setTag("Finish"); }, "lost"},
        {"endless: a wave still stands", 1, [](AutoplayTest& t) { t.manager().count = 1; }, "unfinished"},
        {"endless: every wave beaten", 1, [](AutoplayTest& t) { t.manager().count = 2; }, "won"},
        {"out of time", 0, [](AutoplayTest&) {}, "unfinished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same service lives through all the rows, so this also checks that a new scene starts
        // a new outcome: a "lost" carried over from the first row would fail the second.
        load(c.endless);
        c.act(*this);
        const bool outOfTime = std::string(c.name) == "out of time";
        // 61 s passes the 60 s limit, while 4 s is enough for a screen that comes 3 s after its
        // call.
        step(outOfTime ? 61.0 : 4.0);
        // Finished and decided are separate things. Running out of time finishes the run with the
        // result still "unfinished"; a standing wave leaves it unfinished and running.
        EXPECT_EQ(autoplay->finished(), c.result != std::string("unfinished") || outOfTime);
        EXPECT_EQ(autoplay->outcome().result, c.result);
        EXPECT_EQ(battleResult(scene()), c.result);
        EXPECT_EQ(autoplay->outcome().playerDestroyed, std::string(c.name) == "player destroyed");
    }
}

// Shells of the player's tank count as fired once each; a shell that struck a hostile counts one hit,
// however many of its pieces it struck, and a hit on anything else counts none.
TEST_F(AutoplayTest, TheShotsFiredAndHitAreCounted) {
    load(0);
    using Morvane::Drokka::Bullet_Control_CS;
    using Morvane::Drokka::Shot_Report;
    // Makes a bare object with the bullet component and its shooter, which is all the count of
    // fired shells needs here. The returned pointer later serves as the shell's identity in the
    // reports.
    auto shell = [&](const char* name, GameObject* shooter) {
        GameObject& o = scene().createObject(name);
        o.addComponent<Bullet_Control_CS>()->shooter.reset(shooter);
        return &o;
    };
    GameObject* first = shell("Shell_1", object("Player"));
    GameObject* second = shell("Shell_2", object("Player"));
    shell("Enemy_Shell", object("Enemy"));
    frames(1);
    frames(1); // still in flight: counted once
    EXPECT_EQ(autoplay->outcome().shotsFired, 2);
    // Adds a report straight to the scene's tally, as a stand-alone record of who shot, what was
    // struck and by which shell. The service takes it into account in the next frame, so a frame
    // must run before the count is read.
    auto report = [&](GameObject* shooter, GameObject* struck, GameObject* by) {
        Shot_Report r;
        r.shooter.reset(shooter);
        r.struck.reset(struck);
        r.shell = by;
        Morvane::Drokka::Shot_Reports::of(scene()).tally.push_back(r);
    };
    // Both reports name the same shell, which is how two struck pieces come to one hit. Of the
    // four reports in this batch, just this pair adds to the count.
    report(object("Player"), object("Enemy"), first); // a direct hit and a piece its blast broke
    report(object("Player"), object("Enemy"), first);
    report(object("Player"), object("Player"), second); // its own tank is no hostile
    report(object("Enemy"), object("Player"), nullptr);
    frames(1);
    EXPECT_EQ(autoplay->outcome().shotsFired, 2);
    EXPECT_EQ(autoplay->outcome().shotsHit, 1);
    // The second shell has already been reported against the player's own tank. That report must
    // not use the shell up: its strike on the hostile still counts and brings the hits to two.
    report(object("Player"), object("Enemy"), second);
    frames(1);
    EXPECT_EQ(autoplay->outcome().shotsHit, 2);
    const auto j = nlohmann::json::parse(autoplay->outcome().json());
    EXPECT_EQ(j["shots_fired"], 2);
    EXPECT_EQ(j["shots_hit"], 2);
}

// The name is worked out from the path alone, so no scene or fixture is needed: the tanks folder
// becomes ai, a .json ending is dropped and _Driver is added.
TEST(AutoplayDriver, TheDriverTemplateIsNamedAfterTheTanksOwn) {
    EXPECT_EQ(Autoplay::driverTemplateOf("templates/tanks/Light_Tank"), "templates/ai/Light_Tank_Driver");
    EXPECT_EQ(Autoplay::driverTemplateOf("templates/tanks/Twin_Gun_Tank.json"), "templates/ai/Twin_Gun_Tank_Driver");
}

} // namespace
