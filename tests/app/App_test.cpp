// The tanks executable as a player or a test script runs it.

#include "app/App.h"
#include "platform/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests run the built executable as a child process and judge it from outside: by this exit
// code and text, and by the files it leaves in the data folder, namely the state dump, the
// analytics lines, the log and the progress store. Scripted input drives the menus in the longer
// walks, with times that leave room for each screen to appear. One test calls the command line
// parser directly instead. Every run has to finish before its files are read.
struct RunResult {
    int code;
    std::string output;
};

// Runs the program through the shell and waits for it. Both output streams go to one temporary
// file, which is read back and removed, so messages are found whichever stream they were written
// to. The arguments reach the shell as they are, so a value with a space needs its own quotes, as
// in --scene "Game Play".
RunResult tanks(const std::string& args) {
    const fs::path out = fs::temp_directory_path() / ("tanks-app-" + std::to_string(::getpid()) + ".log");
    std::ostringstream cmd;
    cmd << TANKS_EXE << ' ' << args << " > " << out.string() << " 2>&1";
    const int status = std::system(cmd.str().c_str());
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove(out);
    // A process that did not exit by itself, for example one ended by a signal, has no exit code
    // and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

// A file that cannot be opened gives an empty string, which makes a JSON parse of the result throw
// and so fails the test.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test an empty data folder, so the game starts without stored progress unless the test
// writes some or runs the program more than once. The process id in the name keeps test processes
// that run side by side apart.
class App : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tanks-app-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    /// Runs the game with `args`, its data folder this test's and its state dumped to `dump` there.
    RunResult runDumping(const std::string& args, const std::string& dump) const {
        return tanks(args + " --data-dir " + dir.string() + " --dump-state " + (dir / dump).string());
    }
    fs::path dir;
};

TEST_F(App, HeadlessRunsWithTheSameSceneDtAndSeedRepeatExactly) {
    auto runTo = [&](const char* dump) {
        return runDumping("--headless --scene Sample --seconds 5 --dt 0.0125 --seed 7", dump).code;
    };
    ASSERT_EQ(runTo("a.json"), 0);
    ASSERT_EQ(runTo("b.json"), 0);
    const std::string a = slurp(dir / "a.json");
    // 5 s at 0.0125 s a frame is 400 frames. These finds also make sure that the dump has content,
    // since two missing files would compare equal below.
    EXPECT_NE(a.find("\"Radar_Post/Dish\""), std::string::npos);
    EXPECT_NE(a.find("\"Speed\": 36.0"), std::string::npos);
    EXPECT_NE(a.find("\"frame\": 400"), std::string::npos);
    EXPECT_EQ(a, slurp(dir / "b.json"));
}

TEST_F(App, ABrokenSceneIsRefusedNamingTheFileAndTheField) {
    const fs::path bad = dir / "broken.json";
    // The field name is misspelt on purpose. The temporary stream closes at the end of the
    // statement, so the file is complete before the program reads it.
    std::ofstream(bad) << R"({"objects": [{"name": "A", "components": [{"type": "Spinner", "Sped": 3}]}]})";
    std::ostringstream args;
    args << "--headless --frames 1 --data-dir " << dir.string() << " --scene " << bad.string() << " --log-file "
         << (dir / "run.log").string();
    const RunResult r = tanks(args.str());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("broken.json"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("field 'Sped'"), std::string::npos) << r.output;
    // The same complaint must reach both the console and the log file, so that a player who kept
    // only the log can still find the cause.
    const std::string logFile = slurp(dir / "run.log");
    EXPECT_NE(logFile.find("[error]"), std::string::npos) << logFile;
    EXPECT_NE(logFile.find("field 'Sped'"), std::string::npos) << logFile;
}

TEST_F(App, BadCommandLineValuesExitWith1AndSayWhy) {
    struct Case {
        const char* args;
        const char* says;
    };
    // The numeric cases sit just outside what is allowed or are not numbers at all:
    // 18446744073709551616 is one more than the largest 64-bit unsigned value. The last case shows
    // that a very long value is cut short in the message. Each text needs to be only a part of the
    // output.
    const Case cases[] = {
        {"--frames abc", "--frames: 'abc' is not a number"},
        {"--frames -3", "'-3' is not a frame count: a whole number from 0 to 9223372036854775807"},
        {"--frames 1.5", "'1.5' is not a frame count"},
        {"--frames 99999999999999999999", "is not a frame count"},
        {"--seconds nan", "--seconds: 'nan' is not a run time: a number from 0 to 1e+09"},
        {"--seconds inf", "'inf' is not a run time"},
        {"--seconds -1", "'-1' is not a run time"},
        {"--seconds 1e300", "'1e300' is not a run time"},
        {"--dt nan", "--dt: 'nan' is not a frame time: a number from 1e-06 to 1"},
        {"--dt 0", "'0' is not a frame time"},
        {"--dt 2", "'2' is not a frame time"},
        {"--dt fast", "'fast' is not a number"},
        {"--screenshot-at nan", "'nan' is not a run time"},
        {"--seed -1", "--seed: '-1' is not a seed: a whole number from 0 to 18446744073709551615"},
        {"--seed 18446744073709551616", "is not a seed"},
        {"--seed abc", "'abc' is not a number"},
        {"--window 10x10", "'10x10' is not WIDTHxHEIGHT"},
        {"--frames 1 --seconds 1", "excludes"},
        {"--no-such-option", "--no-such-option"},
        {"--frames", "--frames"},
        {"--frames xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A run that got past the checks would end at once: the scene does not exist.
        const RunResult r = tanks(std::string("--headless --scene Nowhere --data-dir ") + dir.string() + " " + c.args);
        // Exit code 1 stands for a refused command line. The missing scene would give 2, as
        // CommandLineErrorsAndHelp checks, so a bad value that slipped through cannot pass here.
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST_F(App, GoodCommandLineValuesAreTaken) {
    // Calls the parser in this process, where the parsed numbers can be compared exactly. The
    // program name is inserted before the pointers are taken, because growing the vector
    // afterwards would leave them dangling. An empty result means that the options were accepted
    // and the program should go on.
    auto parse = [](std::vector<std::string> args, app::AppOptions& o) {
        args.insert(args.begin(), "tanks");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
    };
    app::AppOptions o;
    // These are the ends of the allowed ranges, which belong to them: the largest frame count, the
    // shortest frame time and the largest seed.
    EXPECT_EQ(parse({"--frames", "9223372036854775807", "--dt", "1e-6", "--seed", "18446744073709551615"}, o),
              std::nullopt);
    EXPECT_EQ(o.frames, INT64_MAX);
    EXPECT_EQ(o.dt, 1e-6);
    EXPECT_EQ(o.seed, UINT64_MAX);
    // A fresh set of options, so that nothing from the first parse carries over into this one.
    app::AppOptions q;
    EXPECT_EQ(parse({"--seconds", "1e9", "--screenshot-at", "+0.5"}, q), std::nullopt);
    EXPECT_EQ(q.seconds, 1e9);
    EXPECT_EQ(q.screenshotAt, 0.5);
}

TEST_F(App, CommandLineErrorsAndHelp) {
    EXPECT_EQ(tanks("--help").code, 0);
    std::ostringstream args;
    args << "--headless --frames 1 --data-dir " << dir.string() << " --scene Nowhere";
    const RunResult missing = tanks(args.str());
    // A scene that cannot be found has a code of its own, apart from the 1 of a bad command line.
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.output.find("Nowhere"), std::string::npos);
}

// ---- The game shell, walked with scripted clicks as a player would ---------------------------------

// Runs the game headless from the start-up screen with a script of timed events; the analytics lines
// of the run (the player agrees to them first) trace the way it went.
RunResult walk(const fs::path& dir, const std::string& events, double seconds, const std::string& extra = "") {
    // The script and the dump have fixed names in the data folder, so a second walk in the same
    // folder replaces them. The script's stream closes at the end of its statement, before the
    // program starts.
    const fs::path script = dir / "walk.txt";
    std::ofstream(script) << events;
    std::ostringstream args;
    args << "--headless --data-dir " << dir.string() << " --input-script " << script.string() << " --seconds " << seconds
         << " --dump-state " << (dir / "dump.json").string() << ' ' << extra;
    return tanks(args.str());
}

// Turns each analytics line into name=value, in file order. Lines without both fields are skipped,
// and a missing file gives an empty list.
std::vector<std::string> eventsOf(const fs::path& dir) {
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        const auto name = line.find("\"name\":\"");
        const auto value = line.find("\",\"value\":\"");
        if (name == std::string::npos || value == std::string::npos) continue;
        // The markers are 8 and 11 characters long. The 13 is the second marker plus the closing
        // quote and brace, so the value must be the last field. From
        // {"name":"Level_No","value":"1"} the name is found at 1 and the value at 17, which gives
        // Level_No=1.
        out.push_back(line.substr(name + 8, value - name - 8) + "=" + line.substr(value + 11, line.size() - value - 13));
    }
    return out;
}

TEST_F(App, AWalkFromStartUpIntoTheBattleStoresTheChoices) {
    const RunResult r = walk(dir,
                             "0.5 click Canvas/Consent_Panel/Accept\n"
                             "8.0 click Canvas/Menu_Column/Play\n"
                             "10.5 click Canvas/Right\n"
                             "11.0 click Canvas/Buy\n"
                             "11.5 click Canvas/Select\n"
                             "12.5 click Canvas/Campaign\n"
                             "15.5 click Canvas/Level_1\n"
                             "27.0 click Canvas/Objective_Panel/Start\n"
                             "27.5 click Canvas/Controls_Panel/Close\n",
                             30);
    ASSERT_EQ(r.code, 0) << r.output;
    // A click that met no visible widget is reported in the output, so this catches a step that
    // came too early for its screen.
    EXPECT_EQ(r.output.find("click: there is no visible widget"), std::string::npos) << r.output;
    auto store = platform::KeyValueStore::open(dir / "progress.db");
    struct Key {
        const char* name;
        int value;
    };
    // 50 coins from the splash, all spent on the second tank.
    const Key keys[] = {{"ConsentAd", 1}, {"Coins", 0},  {"Tank_Olive", 1}, {"Tank_Desert", 1},
                        {"Bike", 1},      {"endless", 0}, {"level", 1},     {"open_level", 1}};
    // The default of -99 is not among the expected values, so a key that was never stored cannot
    // pass for a stored 0, as with Coins or endless.
    for (const Key& k : keys) EXPECT_EQ(store->getInt(k.name, -99), k.value) << k.name;
    EXPECT_FALSE(store->hasKey("Tank_Winter")) << "never bought";
    EXPECT_EQ(store->getFloat("Sounds"), 1.0f);
    const std::vector<std::string> expected = {"Play =MainMenu", "Tank_No=1", "Level=Mode", "Level_No=1"};
    // The whole list is compared, so a missing, repeated or misplaced event fails as well as a
    // wrong one.
    EXPECT_EQ(eventsOf(dir), expected);
    // In the battle, running: the opening panels are closed and the minimap is up.
    const auto dump = nlohmann::json::parse(slurp(dir / "dump.json"));
    EXPECT_EQ(dump["scene"], "Game Play");
    EXPECT_EQ(dump["timeScale"], 1.0);
    std::map<std::string, bool> active;
    // Lookups below use at(), which throws for an unknown path, so a panel that is absent from the
    // dump is not mistaken for a closed one.
    for (const auto& o : dump["objects"]) active[o["path"].get<std::string>()] = o["active"].get<bool>();
    EXPECT_TRUE(active.at("Canvas/MiniMap_Parent"));
    EXPECT_FALSE(active.at("Canvas/Objective_Panel"));
    EXPECT_FALSE(active.at("Canvas/Controls_Panel"));
    EXPECT_TRUE(active.at("Levels/Level_1"));
}

TEST_F(App, AWalkBackFromEveryScreen) {
    const RunResult r = walk(dir,
                             "0.5 click Canvas/Consent_Panel/Accept\n"
                             "7.5 click Canvas/Menu_Column/Coin_Wheel\n"
                             "8.5 click Canvas/Back\n"                  // coin wheel -> main menu
                             "9.5 click Canvas/Menu_Column/Play\n"
                             "11.5 click Canvas/Back\n"                 // vehicle selection -> main menu
                             "12.5 click Canvas/Menu_Column/Play\n"
                             "14.5 click Canvas/Select\n"
                             "15.5 click Canvas/Back\n"                 // mode selection -> vehicles, 2 s
                             "18.5 click Canvas/Select\n"
                             "19.5 click Canvas/Campaign\n"
                             "22.5 click Canvas/Back\n"                 // level picker -> vehicles, 10 s
                             "33.5 click Canvas/Select\n"
                             "34.5 click Canvas/Endless\n"
                             "37.5 click Canvas/Controls_Panel/Close\n" // endless: one panel starts it
                             "38.5 key_down escape\n38.6 key_up escape\n"  // Escape pauses
                             "39.5 click Canvas/Pause_Panel/Box/Main_Menu\n",
                             40.5);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("click: there is no visible widget"), std::string::npos) << r.output;
    // Back names the screen it leads to. The trips back from the coin wheel and from the level
    // picker leave no line, which is why there are only two Back entries for four Back clicks. The
    // endless battle reports its level as 0.
    const std::vector<std::string> expected = {
        "Play =MainMenu", "Back=MainMenu", "Play =MainMenu", "Tank_No=0", "Back=Truck_Selection", "Tank_No=0",
        "Level=Mode",     "Tank_No=0",     "Free=Mode",      "GamePlay_Pause_Level=0", "GamePlay_MainMenu_Level=0"};
    EXPECT_EQ(eventsOf(dir), expected);
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "dump.json"))["scene"], "MainMenu");
    // Going back to the main menu does not clear the stored mode.
    EXPECT_EQ(platform::KeyValueStore::open(dir / "progress.db")->getInt("endless"), 1);
}

// The same way in with the keyboard alone and with a game controller alone: the first press of a
// direction picks the screen's first control, the next ones move, Return or A presses, Escape or B
// pauses the battle.
TEST_F(App, TheKeyboardAloneAndAControllerAloneReachTheBattle) {
    struct Way {
        const char* name;
        const char *down, *press, *back, *verbDown, *verbUp;
    };
    const Way ways[] = {{"keyboard", "down", "return", "escape", "key_down", "key_up"},
                        {"controller", "dpdown", "a", "b", "pad_down", "pad_up"}};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // The second way must also start from an empty folder; otherwise it would meet the
        // progress and analytics of the first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ostringstream script;
        // One press held for 0.05 s: tap(0.5, "down") on the keyboard writes a key_down at 0.5 and
        // a key_up at 0.55.
        auto tap = [&](double t, const char* key) {
            script << t << ' ' << w.verbDown << ' ' << key << '\n' << t + 0.05 << ' ' << w.verbUp << ' ' << key << '\n';
        };
        // Consent, Play, the vehicle stand's first control then Select, Campaign, level 1, the two panels.
        tap(0.5, w.down), tap(0.7, w.press);
        tap(7.5, w.down), tap(7.7, w.press);
        // The first press picks the first control of the vehicle stand and the second moves on to
        // Select, so this screen needs one press more than the others.
        tap(9.5, w.down), tap(9.7, w.down), tap(9.9, w.press);
        tap(10.5, w.down), tap(10.7, w.press);
        tap(13.5, w.down), tap(13.7, w.press);
        tap(25.0, w.down), tap(25.2, w.press), tap(25.5, w.down), tap(25.7, w.press);
        // Comes after both opening panels were closed; while one is open, the same key would close
        // it instead of pausing.
        tap(27.0, w.back);
        const RunResult r = walk(dir, script.str(), 28);
        ASSERT_EQ(r.code, 0) << r.output;
        const std::vector<std::string> expected = {"Play =MainMenu", "Tank_No=0", "Level=Mode", "Level_No=1",
                                                   "GamePlay_Pause_Level=1"};
        EXPECT_EQ(eventsOf(dir), expected);
        const auto dump = nlohmann::json::parse(slurp(dir / "dump.json"));
        EXPECT_EQ(dump["scene"], "Game Play");
        // The time scale stays at 1 during a pause, so the proof of the pause is the last
        // analytics event and not this number.
        EXPECT_EQ(dump["timeScale"], 1.0);
    }
}

// In the battle Escape first closes the opening panels, the top one first, then pauses.
TEST_F(App, EscapeClosesTheOpeningPanelsThenPauses) {
    // Kept as text so that appending a 5 gives the release time: 0.5 becomes 0.55, and 1.5 becomes
    // 1.55. The first two presses close a panel each and the third pauses.
    const char* presses[] = {"0.5", "0.8", "1.5"};
    std::string script;
    for (const char* t : presses) script += std::string(t) + " key_down escape\n" + t + "5 key_up escape\n";
    const RunResult r = walk(dir, script, 2.0, "--level 1 --scene \"Game Play\"");
    ASSERT_EQ(r.code, 0) << r.output;
    const auto dump = nlohmann::json::parse(slurp(dir / "dump.json"));
    std::map<std::string, bool> active;
    for (const auto& o : dump["objects"]) active[o["path"].get<std::string>()] = o["active"].get<bool>();
    EXPECT_FALSE(active.at("Canvas/Controls_Panel"));
    EXPECT_FALSE(active.at("Canvas/Objective_Panel"));
    EXPECT_TRUE(active.at("Canvas/Pause_Panel"));
    EXPECT_EQ(dump["timeScale"], 1.0);
}

// A damaged progress file is set aside and the game starts fresh through the start-up screen.
TEST_F(App, ADamagedStoreIsSetAsideAndTheGameStartsFresh) {
    // 5000 bytes of plain text stand where the program expects its database.
    std::ofstream(dir / "progress.db", std::ios::binary) << std::string(5000, 'x');
    const RunResult r = runDumping("--headless --frames 5", "dump.json");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("was damaged"), std::string::npos) << r.output;
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "dump.json"))["scene"], "Startup");
    // The replacement store already holds the 50 starting coins after five frames, so it is in use
    // and not merely created.
    EXPECT_EQ(platform::KeyValueStore::open(dir / "progress.db")->getInt("Coins"), 50);
}

// --level and --endless store what the menus would, before the first scene: a battle opens directly.
TEST_F(App, LevelAndEndlessOptionsStoreTheModeBeforeTheFirstScene) {
    std::ostringstream args;
    args << "--headless --frames 2 --scene \"Game Play\" --data-dir " << dir.string();
    ASSERT_EQ(tanks(args.str() + " --level 4").code, 0);
    auto store = platform::KeyValueStore::open(dir / "progress.db");
    EXPECT_EQ(store->getInt("level"), 4);
    EXPECT_EQ(store->getInt("endless"), 0);
    // Lets go of this process's handle before the next run opens the same file; the store is
    // opened again afterwards to read what that run wrote.
    store.reset();
    ASSERT_EQ(tanks(args.str() + " --endless").code, 0);
    store = platform::KeyValueStore::open(dir / "progress.db");
    EXPECT_EQ(store->getInt("endless"), 1);
    EXPECT_EQ(store->getInt("level"), 4) << "the endless mode leaves the level";
    store.reset();
    // Levels just below and above the range, a level that is no number, and both modes at once are
    // all refused.
    for (const char* bad : {" --level 0", " --level 11", " --level x", " --level 2 --endless"})
        EXPECT_NE(tanks(args.str() + bad).code, 0) << bad;
}

// --autoplay with a level opens the battle, hands the player's tank to the AI and reports the outcome
// in one line and in the dump; with the same seed it repeats exactly.
TEST_F(App, AutoplayPlaysALevelAndReportsItsOutcome) {
    // 8 s is too short to decide the battle, so the outcome is unfinished, which still counts as a
    // successful run with code 0.
    auto runTo = [&](const char* dump) { return runDumping("--headless --autoplay --level 1 --seconds 8 --seed 5", dump); };
    const RunResult first = runTo("a.json");
    ASSERT_EQ(first.code, 0) << first.output;
    EXPECT_NE(first.output.find("autoplay: unfinished after 8.0 s of game time"), std::string::npos) << first.output;
    const auto state = nlohmann::json::parse(slurp(dir / "a.json"));
    EXPECT_EQ(state["scene"], "Game Play");
    const auto& outcome = state["outcome"];
    EXPECT_EQ(outcome["result"], "unfinished");
    EXPECT_GT(outcome["game_time"].get<double>(), 7.5);
    EXPECT_TRUE(outcome.contains("hostiles_destroyed") && outcome.contains("player_health")) << outcome;
    bool driven = false;
    // An AI object below the player's main body is the sign that the tank was handed over.
    for (const auto& o : state["objects"]) driven = driven || o["path"] == "Player/MainBody/AI";
    EXPECT_TRUE(driven);
    ASSERT_EQ(runTo("b.json").code, 0);
    // The dumps are compared as whole texts, outcome included, so any difference between the two
    // battles shows.
    EXPECT_EQ(slurp(dir / "a.json"), slurp(dir / "b.json"));
}

// The body watch's counts join every dump. (--repeat, which needs --autoplay, plays battles back to
// back for the soak in bench/soak; a battle takes too long to be decided twice here.)
TEST_F(App, TheDumpCountsTheBodiesAndRepeatNeedsAutoplay) {
    const RunResult r = runDumping("--headless --scene \"Test Field\" --seconds 1", "bodies.json");
    ASSERT_EQ(r.code, 0) << r.output;
    const auto bodies = nlohmann::json::parse(slurp(dir / "bodies.json"))["bodies"];
    EXPECT_GT(bodies["bodies"].get<int>(), 10) << bodies;
    EXPECT_EQ(bodies["exploded"], 0) << bodies;
    EXPECT_EQ(bodies["not_a_number"], 0) << bodies;
    EXPECT_GT(bodies["max_speed"].get<double>(), 0.0) << bodies;
    // The mode and the frame count are valid here, which leaves the missing --autoplay as the
    // reason for the refusal.
    EXPECT_EQ(tanks("--headless --repeat --endless --frames 1 --data-dir " + dir.string()).code, 1);
}

// Level 1 played by autoplay to its end: its events win it, and the win pays and unlocks as the
// mission manager does.
TEST_F(App, AutoplayWinsTheFirstLevel) {
    // A player's store, as the menus leave it: the level picker has opened level 1.
    platform::KeyValueStore::open(dir / "progress.db")->setInt("open_level", 1);
    // No run time is given, so the run ends by itself once the battle is decided.
    const RunResult r = runDumping("--headless --autoplay --level 1 --seed 1", "won.json");
    ASSERT_EQ(r.code, 0) << r.output;
    const auto outcome = nlohmann::json::parse(slurp(dir / "won.json"))["outcome"];
    EXPECT_EQ(outcome["result"], "won") << r.output;
    EXPECT_EQ(outcome["hostiles_destroyed"], 1);
    EXPECT_LT(outcome["game_time"].get<double>(), 300.0);
    auto store = platform::KeyValueStore::open(dir / "progress.db");
    // Winning level 1 moves the stored value from 1 to 2, which opens the next level.
    EXPECT_EQ(store->getInt("open_level"), 2);
    EXPECT_EQ(store->getInt("Coins"), 200);
}

} // namespace

namespace {

TEST_F(App, AWindowSizeThatIsNotWidthByHeightIsRefused) {
    // Besides malformed texts the list has 100x100, which has the right form and is refused all
    // the same, so the form alone is not enough.
    for (const char* size : {"800", "800x", "x600", "800x600x2", "100x100", "800y600", "abcxdef"}) {
        SCOPED_TRACE(size);
        const RunResult r = tanks(std::string("--headless --frames 1 --window ") + size + " --data-dir " + dir.string());
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.output.find("WIDTHxHEIGHT"), std::string::npos) << r.output;
    }
    // The same command with a good size succeeds, so the refusals above come from the size and not
    // from the rest of the line.
    EXPECT_EQ(tanks("--headless --frames 1 --window 800x600 --data-dir " + dir.string()).code, 0);
}

} // namespace
