// The content check of the battle scene's level set-ups, as the level tool writes them: every level
// starts with its player start, its hostile tanks are AI tanks that make its objective, and every
// start and waypoint can be reached over the navigation mesh baked from the level's own ground.

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavMeshSystem.h"
#include "platform/store/KeyValueStore.h"
#include "scenario/Event_Controller_CS.h"
#include "shell/GameManager.h"
#include "support/HeadlessFixture.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::GameObject;
using Morvane::Drokka::Event_Controller_CS;
using Morvane::Drokka::Tank_ID_Control_CS;

// Loads the battle scene for a level picked through the store and compares what is placed there
// with the objective text and the navigation mesh; further down, it runs the level tool on good
// and spoiled descriptions. The scene tests share one path: open() picks and loads a set-up,
// hostiles() and events() gather what is active in it, and expectReachable() asks the mesh about
// the points collected. The gathering helpers describe the set-up opened last, so open() has to
// come first, and their pointers belong to that scene.
class GamePlayLevels : public testing_support::HeadlessFixture {
protected:
    // Both keys are written before the load, so the scene comes up with the wanted choice, and
    // both are written each time, so no value from an earlier open() lingers. The frame at the end
    // is required: before it there is no active set-up to search and no baked mesh to query.
    void open(int level, int endless) {
        engine.store().setInt("level", level);
        engine.store().setInt("endless", endless);
        ASSERT_TRUE(engine.loadSceneNow("Game Play"));
        frames(1); // the mission manager activates the set-up and bakes its ground
    }
    /// The hostile tanks placed in a set-up (they leave it for the scene's top level when they wake).
    std::vector<Tank_ID_Control_CS*> hostiles() {
        std::vector<Tank_ID_Control_CS*> all, out;
        // The whole scene is searched rather than the set-up's children, because woken tanks have
        // already moved to the top level. The activeInHierarchy() filter then drops the tanks of
        // set-ups that were not switched on.
        scene().findObjectsOfType(all, true);
        for (Tank_ID_Control_CS* t : all)
            if (t->Relationship == 1 && t->gameObject().activeInHierarchy()) out.push_back(t);
        return out;
    }
    /// The events of the open set-up (they leave it for the scene's top level when they wake).
    std::vector<Event_Controller_CS*> events() {
        std::vector<Event_Controller_CS*> all, out;
        scene().findObjectsOfType(all, true);
        for (Event_Controller_CS* e : all)
            if (e->gameObject().activeInHierarchy()) out.push_back(e);
        return out;
    }
    /// Every point can be reached from the start over the navigation mesh.
    void expectReachable(const platform::Vec3& from, const std::vector<GameObject*>& points, const std::string& what) {
        // The assertion ends this helper before the loop when the mesh is absent or not baked, so
        // findPath() is not called through a null pointer.
        auto* nav = scene().system<platform::NavMeshSystem>();
        ASSERT_TRUE(nav && nav->baked()) << what;
        for (GameObject* p : points) {
            std::vector<platform::Vec3> corners;
            // Only a Complete path passes; any other status fails, even if some corners were
            // returned. The expectation is not fatal, so one run lists every unreachable point by
            // its scene path.
            EXPECT_EQ(nav->findPath(from, p->transform().position(), {2, 4, 2}, corners), platform::NavPathStatus::Complete)
                << what << ": " << p->path();
        }
    }
};

TEST_F(GamePlayLevels, EveryLevelStartsAtItsStartAndItsHostilesMakeItsObjective) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        open(level, 0);
        GameObject* setup = scene().find("Levels/Level_" + std::to_string(level));
        ASSERT_NE(setup, nullptr);
        ASSERT_FALSE(setup->children().empty());
        // The start must be the first child and not merely exist: the reachability check at the
        // end of this loop takes the position of children().front() as its origin.
        EXPECT_EQ(setup->children().front()->name(), "Start");
        const auto tanks = hostiles();
        // The start has been checked by now; the objective, AI and path checks are left out for a
        // level without active hostile tanks.
        if (tanks.empty()) continue; // a level still waiting for its description
        // Reinforcements count as they will arrive: at their spawn points, which must be reachable.
        std::vector<GameObject*> points;
        // Counts hostile spawns only. A spawn event of another side still adds its spawn point and
        // waypoints to the points to reach, but does not raise the number to kill.
        size_t reinforcements = 0;
        for (Event_Controller_CS* e : events())
            if (e->Event_Type == 0) {
                if (e->Relationship == 1) ++reinforcements;
                EXPECT_FALSE(e->Prefab_Object.empty()) << e->gameObject().path();
                // The event's own object marks where the tank will appear, so its position is what
                // has to be reachable.
                points.push_back(&e->gameObject());
                // A waypoint pack is optional; without one the spawned tank adds just its spawn
                // point.
                if (GameObject* pack = e->WayPoint_Pack.get())
                    for (GameObject* w : pack->children()) points.push_back(w);
            }
        const std::string objective = GameManager::objectiveOf(level);
        // The text is compared whole, with "tank." in the singular whatever the number: two placed
        // hostiles and one hostile spawn must give "Kill 3 tank."
        EXPECT_EQ("Kill " + std::to_string(tanks.size() + reinforcements) + " tank.", objective);
        for (Tank_ID_Control_CS* t : tanks) {
            // The AI is looked for in the tank's children, and a hostile tank without one fails
            // under its own path.
            EXPECT_NE(t->gameObject().getComponentInChildren<Morvane::Drokka::AI_CS>(), nullptr) << t->gameObject().path();
            if (GameObject* pack = t->WayPoint_Pack.get())
                for (GameObject* w : pack->children()) points.push_back(w);
        }
        // The player's route is optional too; where a level has one, its points must be reachable
        // like the others.
        if (GameObject* route = scene().find("Levels/Level_" + std::to_string(level) + "/Player_Route"))
            for (GameObject* w : route->children()) points.push_back(w);
        expectReachable(setup->children().front()->transform().position(), points, "level " + std::to_string(level));
    }
}

// Between them the campaign's levels script every kind of trigger and action the events know.
TEST_F(GamePlayLevels, TheCampaignUsesEveryTriggerAndActionKind) {
    // One set gathers the labels of all ten levels, so a kind needs to appear in just one of them.
    std::set<std::string> used;
    for (int level = 1; level <= 10; ++level) {
        open(level, 0);
        for (const Event_Controller_CS* e : events()) {
            used.insert("action " + std::to_string(e->Event_Type));
            // The operator is part of the label only where a trigger works on a list of tanks:
            // type 1, and type 2 with setting 0. For the rest it is left out, so they don't split
            // into "and" and "or" forms.
            const bool listed = e->Trigger_Type == 1 || (e->Trigger_Type == 2 && e->Trigger_Setting_Type == 0);
            // Type 2 with setting 0 and operator 1 becomes "trigger 2.0 or"; type 2 with setting 1
            // becomes "trigger 2.1". For the other types the setting is written as 0 whatever the
            // field holds, so type 0 is "trigger 0.0".
            used.insert("trigger " + std::to_string(e->Trigger_Type) + "." +
                        std::to_string(e->Trigger_Type == 2 ? e->Trigger_Setting_Type : 0) +
                        (listed ? (e->Operator_Type == 0 ? " and" : " or") : ""));
        }
    }
    // Each missing label is reported by itself. A label outside this list does not fail the test,
    // so a new kind has to be added here to be covered.
    for (const char* kind : {"action 0", "action 1", "action 2", "action 3", "action 4", "trigger 0.0",
                             "trigger 1.0 and", "trigger 1.0 or", "trigger 2.0 and", "trigger 2.0 or", "trigger 2.1",
                             "trigger 2.2"})
        EXPECT_TRUE(used.count(kind)) << "no level uses " << kind;
}

TEST_F(GamePlayLevels, TheEndlessSetUpHasFiveWavesOfAITanks) {
    open(1, 1);
    auto* manager = GameManager::instance;
    ASSERT_NE(manager, nullptr);
    // The exact count is asserted before the loop below indexes the list.
    ASSERT_EQ(manager->endlessParents.size(), 5u);
    // The first wave's tanks have woken and left their group for the top level; the others wait in theirs.
    for (size_t w = 1; w < manager->endlessParents.size(); ++w) {
        // Index w holds wave w + 1, so a group with too few tanks at index 1 is reported as wave
        // 2.
        std::vector<Tank_ID_Control_CS*> tanks;
        manager->endlessParents[w]->getComponentsInChildren(tanks, true);
        EXPECT_GE(tanks.size(), 2u) << "wave " << w + 1;
    }
    // hostiles() counts active tanks only, so a second wave switched on too early would push the
    // count above two.
    const auto first = hostiles();
    EXPECT_EQ(first.size(), 2u) << "only the first wave is out";
    std::vector<GameObject*> points;
    for (Tank_ID_Control_CS* t : first)
        if (GameObject* pack = t->WayPoint_Pack.get())
            for (GameObject* w : pack->children()) points.push_back(w);
    expectReachable(scene().find("EndLess/Start")->transform().position(), points, "endless");
}

// The level tool refuses a description that cannot be played, naming the file and the field.

namespace fs = std::filesystem;
using nlohmann::json;

// The tool's exit code, or -1 if the command did not exit normally, with its standard output and
// error text in one string.
struct ToolRun {
    int code;
    std::string output;
};

// Writes the description to a file, runs the level tool on it with --check, and reads back the
// exit code and the printed text. The folder is deleted before returning, so nothing carries over
// from one call to the next.
ToolRun checkLevel(const json& desc) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("tanks-levels-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The file name is part of what is tested: the refusal cases look for "level_under_test.json:
    // " in the output.
    const fs::path file = dir / "level_under_test.json", out = dir / "out.txt";
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the tool starts.
    std::ofstream(file) << desc.dump(1);
    // TANKS_SOURCE_DIR is a string literal joined to its neighbours at compile time. The error
    // stream is redirected after the output, which sends both to the same file.
    const std::string cmd = "python3 " TANKS_SOURCE_DIR "/tools/make_levels.py --check " + file.string() + " > " +
                            out.string() + " 2>&1";
    // system() waits for the command and returns a wait status, not the exit code; the macros in
    // the return line unpack it, turning a normal exit with 1 into 1.
    const int status = std::system(cmd.c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    fs::remove_all(dir);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

/// A level 4 with a tank of each side, placed and spawned, and an event of every action kind.
json everyKindOfEvent() {
    // The objective of 4 is made of Guard, Convoy, Reserve and Ambusher, the four names in
    // Victory's list; Escort is friendly and does not count. The order of events matters, as the
    // refusal cases name them by index from 0: Reserve is events/2 and Send_Home is events/11. An
    // event added in the middle shifts the ones after it.
    return json::parse(R"json({
      "level": 4, "setting": "woodland", "objective": {"kill": 4}, "start": [0, -150],
      "hostiles": [{"name": "Guard", "tank": "Light_Tank", "at": [0, 100]},
                   {"name": "Convoy", "tank": "Armoured_Car", "at": [50, 100], "behaviour": "patrol",
                    "route": [[50, 100], [50, -100]], "no_attack": true}],
      "allies": [{"name": "Ally", "tank": "Light_Tank", "at": [10, -160], "behaviour": "follow"}],
      "events": [
        {"name": "Victory", "tag": "success", "trigger": {"destroyed": ["Guard", "Convoy", "Reserve", "Ambusher"]},
         "action": {"message": "Won."}},
        {"name": "Defeat", "tag": "fail", "trigger": {"destroyed": ["Player"]}, "action": {"message": "Lost."}},
        {"name": "Reserve", "trigger": {"timer": 5},
         "action": {"spawn": {"tank": "Twin_Gun_Tank", "at": [0, 200], "behaviour": "follow"}}},
        {"name": "Ambusher", "disabled": true, "trigger": {"timer": 0},
         "action": {"spawn": {"side": "hostile", "tank": "Light_Tank", "at": [-50, 60]}}},
        {"name": "Ridge", "trigger": {"volume": {"at": [0, 0], "size": [80, 10, 20]}, "who": "friendly"},
         "action": {"delete_self": true}, "enables": ["Ambusher"]},
        {"name": "Escort", "trigger": {"timer": 1},
         "action": {"spawn": {"side": "friendly", "tank": "Light_Tank", "at": [-10, -160], "behaviour": "follow"}}},
        {"name": "Barrage", "trigger": {"timer": 20}, "action": {"artillery": {"target": "Player", "shells": 6}}},
        {"name": "Shelling", "trigger": {"timer": 40}, "action": {"artillery": {"target": [0, 50], "shells": 3}}},
        {"name": "Close_In", "trigger": {"volume": {"at": [0, -100], "size": [60, 10, 60]}, "who": "hostile"},
         "action": {"ai_settings": {"approach": 30, "follow": "Player"}}},
        {"name": "Reroute", "trigger": {"destroyed": ["Guard"]},
         "action": {"ai_settings": {"route": [[50, 0], [0, -140]], "patrol": "random"}, "targets": ["Convoy"]}},
        {"name": "Through", "tag": "fail", "trigger": {"volume": {"at": [50, -100]}, "tanks": ["Convoy"], "operator": "or"},
         "action": {"message": "The convoy got through."}},
        {"name": "Send_Home", "trigger": {"timer": 60}, "action": {"remove": ["Ally"]}}]})json");
}

TEST(LevelTool, WritesEveryActionKindAndRefusesWhatCannotBePlayed) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 to run the level tool";
    const ToolRun good = checkLevel(everyKindOfEvent());
    // The unspoiled description must pass first; otherwise a refusal below could not be put down
    // to the one change its case makes.
    ASSERT_EQ(good.code, 0) << good.output;

    // The spoil function makes one change to a fresh description, and field is the text the
    // refusal must contain: a path into the description, at times with the start of the message.
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* field;
    };
    // Returns a reference into the description, so a case edits the document itself and not a
    // copy. An unknown name throws, so a misspelt case cannot pass by changing nothing.
    auto event = [](json& d, const char* name) -> json& {
        for (json& e : d["events"])
            if (e["name"] == name) return e;
        throw std::runtime_error(name);
    };
    // A fault in a pair of events is reported at one of them: if Ambusher is no longer disabled,
    // the complaint is at Ridge's enables (events/4), and if Ridge no longer enables it, at
    // Ambusher's disabled (events/3). Removing entry 3 from Victory's list leaves three names
    // against an objective of 4.
    const std::vector<Case> cases = {
        {"a spawn of a missing tank kind", [&](json& d) { event(d, "Reserve")["action"]["spawn"]["tank"] = "Heavy_Tank"; },
         "events/2/action/spawn/tank: unknown tank 'Heavy_Tank'"},
        {"a spawn on neither side", [&](json& d) { event(d, "Escort")["action"]["spawn"]["side"] = "neutral"; },
         "events/5/action/spawn/side"},
        {"a spawn named twice", [&](json& d) { event(d, "Escort")["name"] = "Guard"; }, "events/5/name"},
        {"artillery without a target", [&](json& d) { event(d, "Barrage")["action"]["artillery"].erase("target"); },
         "events/6/action/artillery/target: a barrage needs a target"},
        {"artillery on a missing tank", [&](json& d) { event(d, "Barrage")["action"]["artillery"]["target"] = "Ghost"; },
         "events/6/action/artillery/target: names the tank 'Ghost'"},
        {"artillery without shells", [&](json& d) { event(d, "Shelling")["action"]["artillery"]["shells"] = 0; },
         "events/7/action/artillery/shells"},
        {"an AI change for nobody", [&](json& d) { event(d, "Reroute")["action"].erase("targets"); },
         "events/9/action/targets: without targets"},
        {"an unknown AI setting", [&](json& d) { event(d, "Close_In")["action"]["ai_settings"]["speed"] = 2; },
         "events/8/action/ai_settings/speed"},
        {"a follower of a missing tank", [&](json& d) { d["allies"][0]["follow"] = "Ghost"; }, "allies/0/follow"},
        {"a volume of any hostile that lists tanks",
         [&](json& d) { event(d, "Close_In")["trigger"]["tanks"] = json::array({"Guard"}); }, "events/8/trigger/tanks"},
        {"an ally counted for the objective",
         [&](json& d) { event(d, "Victory")["trigger"]["destroyed"][3] = "Ally"; },
         "events/0/trigger/destroyed: 'Ally' is not a hostile tank"},
        {"an objective the hostiles cannot make",
         [&](json& d) { event(d, "Victory")["trigger"]["destroyed"].erase(3); },
         "events/0/trigger: wins after 3 destructions, but the objective asks for 4"},
        {"enabling an event that is not waiting", [&](json& d) { event(d, "Ambusher").erase("disabled"); },
         "events/4/enables"},
        {"a waiting event nobody enables", [&](json& d) { event(d, "Ridge").erase("enables"); }, "events/3/disabled"},
        {"a removal of a missing tank", [&](json& d) { event(d, "Send_Home")["action"]["remove"][0] = "Ghost"; },
         "events/11/action/remove: names the tank 'Ghost'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so the changes do not add up.
        json desc = everyKindOfEvent();
        c.spoil(desc);
        const ToolRun run = checkLevel(desc);
        EXPECT_EQ(run.code, 1) << run.output;
        // Python also exits with 1 on an uncaught exception, so the code alone does not prove a
        // refusal; the file name and the field text do.
        EXPECT_NE(run.output.find("level_under_test.json: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.field), std::string::npos) << run.output;
    }
}

} // namespace
