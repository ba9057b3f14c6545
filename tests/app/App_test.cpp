// The tanks executable as a player or a test script runs it.

#include "app/App.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int code;
    std::string output;
};

RunResult tanks(const std::string& args) {
    const fs::path out = fs::temp_directory_path() / ("tanks-app-" + std::to_string(::getpid()) + ".log");
    std::ostringstream cmd;
    cmd << TANKS_EXE << ' ' << args << " > " << out.string() << " 2>&1";
    const int status = std::system(cmd.str().c_str());
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class App : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tanks-app-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(App, HeadlessRunsWithTheSameSceneDtAndSeedRepeatExactly) {
    auto runTo = [&](const char* dump) {
        std::ostringstream args;
        args << "--headless --scene Sample --seconds 5 --dt 0.0125 --seed 7 --data-dir " << dir.string()
             << " --dump-state " << (dir / dump).string();
        return tanks(args.str()).code;
    };
    ASSERT_EQ(runTo("a.json"), 0);
    ASSERT_EQ(runTo("b.json"), 0);
    const std::string a = slurp(dir / "a.json");
    EXPECT_NE(a.find("\"Radar_Post/Dish\""), std::string::npos);
    EXPECT_NE(a.find("\"Speed\": 36.0"), std::string::npos);
    EXPECT_NE(a.find("\"frame\": 400"), std::string::npos);
    EXPECT_EQ(a, slurp(dir / "b.json"));
}

TEST_F(App, ABrokenSceneIsRefusedNamingTheFileAndTheField) {
    const fs::path bad = dir / "broken.json";
    std::ofstream(bad) << R"({"objects": [{"name": "A", "components": [{"type": "Spinner", "Sped": 3}]}]})";
    std::ostringstream args;
    args << "--headless --frames 1 --data-dir " << dir.string() << " --scene " << bad.string() << " --log-file "
         << (dir / "run.log").string();
    const RunResult r = tanks(args.str());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("broken.json"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("field 'Sped'"), std::string::npos) << r.output;
    const std::string logFile = slurp(dir / "run.log");
    EXPECT_NE(logFile.find("[error]"), std::string::npos) << logFile;
    EXPECT_NE(logFile.find("field 'Sped'"), std::string::npos) << logFile;
}

TEST_F(App, BadCommandLineValuesExitWith1AndSayWhy) {
    struct Case {
        const char* args;
        const char* says;
    };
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
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST_F(App, GoodCommandLineValuesAreTaken) {
    auto parse = [](std::vector<std::string> args, app::AppOptions& o) {
        args.insert(args.begin(), "tanks");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
    };
    app::AppOptions o;
    EXPECT_EQ(parse({"--frames", "9223372036854775807", "--dt", "1e-6", "--seed", "18446744073709551615"}, o),
              std::nullopt);
    EXPECT_EQ(o.frames, INT64_MAX);
    EXPECT_EQ(o.dt, 1e-6);
    EXPECT_EQ(o.seed, UINT64_MAX);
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
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.output.find("Nowhere"), std::string::npos);
}

} // namespace

namespace {

TEST_F(App, AWindowSizeThatIsNotWidthByHeightIsRefused) {
    for (const char* size : {"800", "800x", "x600", "800x600x2", "100x100", "800y600", "abcxdef"}) {
        SCOPED_TRACE(size);
        const RunResult r = tanks(std::string("--headless --frames 1 --window ") + size + " --data-dir " + dir.string());
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.output.find("WIDTHxHEIGHT"), std::string::npos) << r.output;
    }
    EXPECT_EQ(tanks("--headless --frames 1 --window 800x600 --data-dir " + dir.string()).code, 0);
}

} // namespace
