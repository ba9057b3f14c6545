// The tanks executable as a player or a test script runs it.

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

TEST_F(App, CommandLineErrorsAndHelp) {
    EXPECT_EQ(tanks("--help").code, 0);
    EXPECT_NE(tanks("--frames -3").code, 0);
    EXPECT_NE(tanks("--no-such-option").code, 0);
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
