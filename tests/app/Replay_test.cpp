// Recording a run and replaying it with the tanks executable, and the golden replays: committed
// recordings of the Test Field that must replay to the same state hashes, so that a change to the
// simulation shows at once (scripts/record_replays.sh records them again when it is meant to).

#include "platform/replay/Recording.h"
#include "support/RecordingText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int code;
    std::string output;
};

RunResult tanks(const std::string& args, const fs::path& log, const std::string& env = "") {
    const std::string cmd = env + std::string(TANKS_EXE) + " " + args + " > " + log.string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tanks-replay-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult run(const std::string& args, const std::string& env = "") {
        return tanks(args + " --data-dir " + dir.string(), dir / "run.log", env);
    }
    // A windowed run, offscreen where the caller chose no display. The GL driver keeps some memory for good
    // and is unloaded before the leak checker of sanitizer builds looks, which then cannot name (or be
    // told to pass over) its frames: windowed runs are not checked for leaks.
    RunResult windowed(const std::string& args) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const char* asan = std::getenv("ASAN_OPTIONS");
        return run(args, "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' ");
    }
    fs::path dir;
};

const fs::path kGolden = TANKS_SOURCE_DIR "/tests/data/replays";

std::vector<std::string> goldenRecordings() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGolden))
        if (entry.path().extension() == ".rec") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The sanitizer build runs some 8 times slower: there each recording replays its first seconds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kReplayedSpan = 6.0;
#else
constexpr double kReplayedSpan = 0.0; // all of it
#endif

/// The first `span` seconds of a recording, with the hashes they hold.
platform::Recording firstSeconds(platform::Recording r, double span) {
    int64_t frames = 0;
    double elapsed = 0.0;
    size_t kept = 0;
    for (; kept < r.runs.size() && elapsed < span; ++kept) {
        auto& run = r.runs[kept];
        const auto fit = std::max<int64_t>(1, std::min<int64_t>(run.count, static_cast<int64_t>(std::ceil((span - elapsed) / run.dt))));
        run.count = fit;
        elapsed += run.dt * static_cast<double>(fit);
        frames += fit;
    }
    r.runs.resize(kept);
    std::erase_if(r.checks, [&](const auto& c) { return c.frame > frames; });
    return r;
}

class GoldenReplay : public Replay, public ::testing::WithParamInterface<std::string> {};

// One test a recording, so that they replay side by side and a drifting one is named.
TEST_P(GoldenReplay, ReplaysWithEveryStateHashMatching) {
    fs::path rec = kGolden / (GetParam() + ".rec");
    if (kReplayedSpan > 0.0) {
        std::string error;
        const auto whole = platform::loadRecording(rec, error);
        ASSERT_TRUE(whole) << error;
        const fs::path part = dir / rec.filename();
        ASSERT_TRUE(platform::saveRecording(firstSeconds(*whole, kReplayedSpan), part, error)) << error;
        rec = part;
    }
    const RunResult r = run("--headless --replay " + rec.string());
    EXPECT_EQ(r.code, 0) << rec << "\n" << r.output
                         << "\nIf the change is meant to alter the simulation: bash scripts/record_replays.sh";
    EXPECT_NE(r.output.find("state hashes match"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Recordings, GoldenReplay, ::testing::ValuesIn(goldenRecordings()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(GoldenReplays, EveryCampaignLevelEndlessModeAndInputScriptHasItsRecording) {
    // scripts/record_replays.sh makes them from the level descriptions and the input scripts; a level
    // merged without its recording is named here.
    std::vector<std::string> wanted = {"endless_autoplay"};
    for (const auto& entry : fs::directory_iterator(TANKS_SOURCE_DIR "/tools/levels")) {
        const std::string stem = entry.path().stem().string();
        if (stem.starts_with("level_") && entry.path().extension() == ".json")
            wanted.push_back("level_" + std::to_string(std::stoi(stem.substr(6))) + "_autoplay");
    }
    for (const auto& entry : fs::directory_iterator(kGolden))
        if (entry.path().extension() == ".input") wanted.push_back(entry.path().stem().string());
    const auto have = goldenRecordings();
    for (const auto& name : wanted)
        EXPECT_TRUE(std::binary_search(have.begin(), have.end(), name))
            << "tests/data/replays/" << name << ".rec is missing: bash scripts/record_replays.sh";
    EXPECT_TRUE(std::binary_search(have.begin(), have.end(), "level_1_drive")) << "a level played by scripted input";
}

TEST_F(Replay, ARecordedRunReplaysAndADifferentOneIsCaughtWithItsFrameAndObjects) {
    const fs::path script = dir / "drive.txt", rec = dir / "run.rec";
    std::ofstream(script) << "0.2 key_down w\n1.5 key_up w\n1.6 key_down x\n1.7 key_up x\n";
    ASSERT_EQ(run("--headless --scene Sample --seconds 3 --input-script " + script.string() + " --record " + rec.string())
                  .code,
              0);
    std::string error;
    const auto recording = platform::loadRecording(rec, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->scene, "Sample");
    EXPECT_EQ(recording->frameCount(), 180);
    EXPECT_EQ(recording->checks.size(), 3u);

    const RunResult same = run("--headless --replay " + rec.string() + " --dump-state " + (dir / "a.json").string());
    EXPECT_EQ(same.code, 0) << same.output;
    EXPECT_TRUE(fs::exists(dir / "a.json"));

    // The same file with one object's hash changed: the replay stops at that second and names it.
    auto changed = *recording;
    auto& roots = changed.checks[1].state.roots;
    ASSERT_FALSE(roots.empty());
    roots.back().hash ^= 1;
    changed.checks[1].state.total ^= 1;
    ASSERT_TRUE(platform::saveRecording(changed, dir / "changed.rec", error)) << error;
    const RunResult other = run("--headless --replay " + (dir / "changed.rec").string());
    EXPECT_EQ(other.code, 3) << other.output;
    EXPECT_NE(other.output.find("at frame 120 (2.000 s)"), std::string::npos) << other.output;
    EXPECT_NE(other.output.find("first objects that differ: '" + roots.back().name + "'"), std::string::npos)
        << other.output;
}

// The last line that starts with `prefix`, or "".
std::string lastLine(const std::string& text, const std::string& prefix) {
    const size_t at = text.rfind("\n" + prefix);
    const size_t start = at == std::string::npos ? (text.starts_with(prefix) ? 0 : std::string::npos) : at + 1;
    return start == std::string::npos ? "" : text.substr(start, text.find('\n', start) - start);
}

TEST_F(Replay, AnAutoplayBattleReplaysFromItsRecordingAlone) {
    // The recording carries autoplay, the level and the mode: --replay needs nothing else.
    const fs::path rec = dir / "autoplay.rec";
    const RunResult played = run("--headless --level 2 --autoplay --seconds 6 --record " + rec.string());
    ASSERT_EQ(played.code, 0) << played.output;
    const std::string outcome = lastLine(played.output, "autoplay: ");
    ASSERT_FALSE(outcome.empty()) << played.output;
    std::string error;
    const auto recording = platform::loadRecording(rec, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_TRUE(recording->autoplay);
    EXPECT_EQ(recording->scene, "Game Play");
    auto stored = [&](const char* key) -> int64_t {
        for (const auto& e : recording->store)
            if (e.key == key) return e.value;
        return -1;
    };
    EXPECT_EQ(stored("level"), 2);
    EXPECT_EQ(stored("endless"), 0);

    const RunResult again = run("--headless --replay " + rec.string());
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(lastLine(again.output, "autoplay: "), outcome) << again.output;

    // A recording that says so itself takes no --autoplay; a version 1 file, which cannot, still does.
    const RunResult twice = run("--headless --autoplay --replay " + rec.string());
    EXPECT_EQ(twice.code, 1) << twice.output;
    EXPECT_NE(twice.output.find("takes no --autoplay"), std::string::npos) << twice.output;
    std::stringstream text;
    text << std::ifstream(rec).rdbuf();
    std::ofstream(dir / "old.rec") << testing_support::asVersion1(text.str());
    const RunResult old = run("--headless --autoplay --replay " + (dir / "old.rec").string());
    EXPECT_EQ(old.code, 0) << old.output;
    EXPECT_EQ(lastLine(old.output, "autoplay: "), outcome) << old.output;
    EXPECT_EQ(run("--headless --replay " + (dir / "old.rec").string()).code, 3) << "without autoplay it goes another way";
}

// The frame number of the replay's log line "Replay at ... (frame N): `change`", or -1.
int64_t frameOf(const std::string& log, const std::string& change) {
    const size_t at = log.find("): " + change + "\n");
    if (at == std::string::npos) return -1;
    const size_t start = log.rfind("(frame ", at);
    return start == std::string::npos ? -1 : std::stoll(log.substr(start + 7, at - start - 7));
}

TEST_F(Replay, AWindowedRunReplaysHeadlessAndInAWindowThatPausesStepsAndChangesSpeed) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Recorded in a window: real, uneven frame times.
    const fs::path drive = dir / "drive.txt", rec = dir / "window.rec", view = dir / "view.txt";
    std::ofstream(drive) << "0.2 key_down w\n1.0 key_down d\n1.5 key_up d\n";
    const RunResult played =
        windowed("--scene Sample --seconds 2.5 --window 640x360 --input-script " + drive.string() + " --record " + rec.string());
    if (played.output.find("No window can be opened") != std::string::npos)
        GTEST_SKIP() << "no window can be opened here:\n" << played.output;
    ASSERT_EQ(played.code, 0) << played.output;
    std::string error;
    const auto recording = platform::loadRecording(rec, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_GT(recording->runs.size(), 3u) << "a window's frames differ in length";

    const RunResult headless = run("--headless --replay " + rec.string());
    EXPECT_EQ(headless.code, 0) << headless.output;
    EXPECT_NE(headless.output.find("state hashes match"), std::string::npos) << headless.output;

    // The viewer's keys, scripted: pause, two steps, 2x while paused, play, then 4x. Keys due together
    // act one a frame, in order; the replay still matches to its end.
    std::ofstream(view) << "0.5 key_down space\n0.5 key_down .\n0.5 key_down right\n0.5 key_down 2\n"
                           "0.5 key_down space\n1.2 key_down 4\n";
    const RunResult shown = windowed("--replay " + rec.string() + " --input-script " + view.string());
    EXPECT_EQ(shown.code, 0) << shown.output;
    EXPECT_NE(shown.output.find("state hashes match"), std::string::npos) << shown.output;
    const int64_t paused = frameOf(shown.output, "paused");
    ASSERT_GT(paused, 0) << shown.output;
    EXPECT_EQ(frameOf(shown.output, "one frame on"), paused) << shown.output;
    EXPECT_NE(shown.output.find("(frame " + std::to_string(paused + 1) + "): one frame on"), std::string::npos)
        << shown.output;
    EXPECT_EQ(frameOf(shown.output, "2x, paused"), paused + 2) << shown.output;
    EXPECT_EQ(frameOf(shown.output, "playing at 2x"), paused + 2) << shown.output;
    EXPECT_GT(frameOf(shown.output, "4x"), paused + 2) << shown.output;

    // A seek lands on the first frame at or after its time, and Escape ends the replay there.
    std::ofstream(view) << "1.2 key_down escape\n";
    const RunResult sought = windowed("--replay " + rec.string() + " --seek 1.2 --input-script " + view.string());
    EXPECT_EQ(sought.code, 0) << sought.output;
    double landed = 0.0;
    const size_t at = sought.output.find("Replay: at ");
    ASSERT_NE(at, std::string::npos) << sought.output;
    landed = std::stod(sought.output.substr(at + 11));
    EXPECT_GE(landed, 1.2 - 1e-3);
    EXPECT_LT(landed, 1.2 + 0.34) << "at most one frame (of at most 1/3 s) after it";
    EXPECT_NE(sought.output.find("ended by the viewer"), std::string::npos) << sought.output;
    EXPECT_EQ(sought.output.find("state hashes match"), std::string::npos) << "ended before the recording";
}

TEST_F(Replay, AWalkThroughTheMenusReplaysFromTheStoredKeysItStartedFromAndLeavesTheStoreAlone) {
    // Clicks on widgets, scene changes into a battle, and a second run that starts from what the first
    // one stored (the consent answer, the tank bought): the replay in a fresh folder must take those keys
    // from the recording, and must not write them to the player's store.
    const fs::path script = dir / "walk.txt", rec = dir / "walk.rec";
    std::ofstream(script) << "0.5 click Canvas/Consent_Panel/Accept\n8.0 click Canvas/Menu_Column/Play\n"
                             "10.5 click Canvas/Right\n11.0 click Canvas/Buy\n11.5 click Canvas/Select\n"
                             "12.5 click Canvas/Campaign\n15.5 click Canvas/Level_1\n"
                             "27.0 click Canvas/Objective_Panel/Start\n27.5 click Canvas/Controls_Panel/Close\n"
                             "28.0 key_down w\n";
    ASSERT_EQ(run("--headless --seconds 30 --input-script " + script.string()).code, 0);
    ASSERT_EQ(run("--headless --seconds 30 --input-script " + script.string() + " --record " + rec.string()).code, 0);
    std::string error;
    const auto recording = platform::loadRecording(rec, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_TRUE(std::any_of(recording->store.begin(), recording->store.end(),
                            [](const auto& e) { return e.key == "ConsentAd" && e.value == 1; }));
    const fs::path fresh = dir / "fresh";
    fs::create_directories(fresh);
    const RunResult r = tanks("--headless --replay " + rec.string() + " --data-dir " + fresh.string(), dir / "replay.log");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("all 30 state hashes match"), std::string::npos) << r.output;
    EXPECT_FALSE(platform::KeyValueStore::open(fresh / "progress.db")->hasKey("ConsentAd"));
}

TEST_F(Replay, RefusedRecordingsAndOptionsEndTheRunWithAReason) {
    std::ofstream(dir / "bad.rec") << "tanks-recording 99\n";
    RunResult r = run("--headless --replay " + (dir / "bad.rec").string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("bad.rec, line 1: the recording is of version 99"), std::string::npos) << r.output;
    r = run("--headless --replay " + (dir / "absent.rec").string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("absent.rec"), std::string::npos) << r.output;
    for (const char* args : {"--seek 3", "--replay x.rec --scene Sample", "--replay x.rec --record y.rec",
                             "--replay x.rec --seek -1"}) {
        r = run(std::string("--headless ") + args);
        EXPECT_EQ(r.code, 1) << args << "\n" << r.output;
    }
}

} // namespace
