// The level tool (tools/make_levels.py), run as a designer runs it: bad descriptions are refused with
// the file and the field, and the ground it writes is sound where roads and streams meet.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// A file of this process's own in the temporary folder: the tests may run side by side.
fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("tanks_make_levels_" + std::to_string(getpid()) + "_" + name);
}

/// Runs a Python snippet with the tool importable; returns its output (stdout and stderr) and exit code.
int python(const std::string& code, std::string& output) {
    const fs::path script = scratch("run.py");
    {
        std::ofstream out(script);
        out << "import sys\nsys.path.insert(0, " << '"' << TANKS_SOURCE_DIR << "/tools" << '"' << ")\n" << code;
    }
    const std::string command = "python3 " + script.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> buffer{};
    output.clear();
    while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    const int status = pclose(pipe);
    fs::remove(script);
    return WEXITSTATUS(status);
}

bool havePython() {
    std::string out;
    return python("print('ok')\n", out) == 0 && out.find("ok") != std::string::npos;
}

/// A small sound level with `extra` JSON members added.
std::string level(const std::string& extra) {
    return R"({"level": 8, "setting": "desert", "objective": {"kill": 1}, "start": [0, -150],
      "hostiles": [{"name": "E", "tank": "Light_Tank", "at": [0, 100]}],
      "events": [{"name": "Win", "tag": "success", "trigger": {"destroyed": ["E"]}, "action": {"message": "won"}}])" +
           extra + "}";
}

/// Checks `description` (a level file's text) and returns what the tool said.
std::string refusal(const std::string& description) {
    const fs::path file = scratch("level_bad.json");
    std::ofstream(file) << description;
    std::string out;
    python("import make_levels\ntry:\n    make_levels.load(" + std::string("'") + file.string() +
               "', 'Kill 1 tank.')\n    print('accepted')\nexcept make_levels.LevelError as e:\n    print(e)\n",
           out);
    fs::remove(file);
    return out;
}

TEST(MakeLevels, RefusesBadGroundWithTheFieldAndTheReason) {
    if (!havePython()) GTEST_SKIP() << "no python3 here";
    struct Case {
        const char* extra;
        const char* field;
        const char* reason;
    };
    const Case cases[] = {
        {R"(, "props": [{"kind": "castle", "at": [0, 0]}])", "props/0/kind", "unknown prop 'castle'"},
        {R"(, "props": [{"kind": "village", "at": [0, 0], "houses": 0, "ruins": 0}])", "props/0", "needs a house or a ruin"},
        {R"(, "props": [{"kind": "wall", "from": [5, 5], "to": [5, 5]}])", "props/0/to", "two different ends"},
        {R"(, "props": [{"kind": "outcrop", "at": [0, 0], "radius": 500}])", "props/0/radius", "from 1 to 200"},
        {R"(, "props": [{"kind": "trees"}])", "props/0/at", "needs 'at'"},
        {R"(, "terrain": {"features": [{"kind": "stream", "points": [[0, 0]]}]})", "terrain/features/0/points",
         "two points or more"},
        {R"(, "terrain": {"features": [{"kind": "stream", "points": [[0, 0], [9, 9]], "fords": [[0, 999]]}]})",
         "terrain/features/0/fords/0", "off the 480 m battlefield"},
        {R"(, "roads": [{"points": [[0, 0], [10, 10]], "width": 50}])", "roads/0/width", "from 2 to 30"},
        {R"(, "roads": [{"points": [[0, 0], [0, 0]]}])", "roads/0/points/1", "repeats the point before it"},
        {R"(, "roads": [{"width": 7}])", "roads/0/points", "a road is"},
    };
    for (const Case& c : cases) {
        const std::string said = refusal(level(c.extra));
        EXPECT_NE(said.find("level_bad.json: " + std::string(c.field) + ":"), std::string::npos) << c.extra << "\n" << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.extra << "\n" << said;
    }
    EXPECT_NE(refusal(level(R"(, "setting": "moon")")).find("unknown setting 'moon'"), std::string::npos);
    EXPECT_NE(refusal(level("")).find("accepted"), std::string::npos) << "the sound level itself passes";
}

// A road crossing a stream gets a bridge at the crossing, the ground is level across the road, the
// stream runs below the level ground, and its deep water (but not the ford, nor the bridge's deck over
// it) is cut out of the navigation mesh.
TEST(MakeLevels, RoadsAreLevelAndCrossStreamsOnABridge) {
    if (!havePython()) GTEST_SKIP() << "no python3 here";
    std::string out;
    const int code = python(R"(
import make_levels as m
desc = {"level": 8, "start": [0, -150], "terrain": {"samples": 97, "features": [
            {"kind": "ridge", "from": [-100, 60], "to": [100, 60], "width": 60, "height": 8},
            {"kind": "stream", "points": [[-240, 0], [240, 0]], "width": 14, "depth": 2.6, "fords": [[-120, 0]]}]},
        "roads": [{"points": [[0, -200], [0, 200]], "width": 8}]}
t = m.Terrain(desc["terrain"], desc["roads"])
print("across", max(abs(t.height(dx, 60) - t.height(0, 60)) for dx in (-3, 3)))
print("ridge", t.height(0, 60), t.height(30, 60))
print("bed", t.height(60, 0), "ford", t.height(-120, 0))
kids = m.setup_children(desc, "Levels/Level_8")
props = [c for c in kids if c["name"] == "Props"][0]["children"]
bridges = [p for p in props if p["name"].startswith("Bridge")]
print("bridges", len(bridges), bridges[0]["position"] if bridges else None)
ground = [c for c in kids if c["name"] == "Ground"][0]["children"]
deep = [g["position"] for g in ground if g["name"].startswith("Deep")]
print("deep", len(deep))
print("cut", sum(1 for x, _, z in deep if abs(x + 120) < 14))
deck = bridges[0]["position"][1] - 0.6 if bridges else 0
tops = [g["position"][1] + g["components"][0]["Size"][1] / 2 for g in ground if g["name"].startswith("Deep")]
print("under", sum(1 for t in tops if t < deck and t < 0))
)", out);
    ASSERT_EQ(code, 0) << out;
    auto number = [&](const std::string& key, int index = 0) {
        size_t at = out.find(key + " ");
        EXPECT_NE(at, std::string::npos) << key << "\n" << out;
        at += key.size() + 1;
        for (int i = 0; i < index; ++i) at = out.find(' ', at) + 1;
        return std::strtod(out.c_str() + at, nullptr);
    };
    EXPECT_LT(number("across"), 0.05) << "level across the road";
    EXPECT_GT(number("ridge"), 2.0) << "the road climbs the ridge with it";
    EXPECT_LT(number("bed"), -1.5) << "the stream runs below the level ground";
    EXPECT_NEAR(number("bed", 2), -0.95, 0.3) << "shallow at the ford";
    EXPECT_EQ(number("bridges"), 1);
    EXPECT_GT(number("deep"), 10) << "deep water is cut out";
    EXPECT_EQ(number("cut"), 0) << "but not at the ford";
    EXPECT_EQ(number("under"), number("deep")) << "and below the level ground and the bridge's deck";
}

} // namespace
