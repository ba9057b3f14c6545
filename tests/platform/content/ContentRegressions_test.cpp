// The hostile scene files kept in fuzz/regressions (a content folder of its own), replayed the way
// the fuzzer builds what it is given: each is refused with its reason, or loads tamed with a warning.

#include "support/HeadlessFixture.h"

#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace platform;

namespace {

namespace fs = std::filesystem;

class Regressions : public testing_support::HeadlessFixture {
protected:
    Regressions() : HeadlessFixture(kFolder) {}
    static constexpr const char* kFolder = TANKS_SOURCE_DIR "/fuzz/regressions";
};

TEST_F(Regressions, EveryHostileSceneIsRefusedOrTamed) {
    struct Case {
        const char* file;
        std::vector<std::string> refusal; // in the error, in this order; empty when the file loads
        const char* warning;              // in a warning of the load
    };
    const std::string chain = "(through the templates templates/bomb/b09 > templates/bomb/b08 > templates/bomb/b07 > "
                              "templates/bomb/b06 > templates/bomb/b05 > templates/bomb/b04 > templates/bomb/b03 > "
                              "templates/bomb/b02 > templates/bomb/b01)";
    const Case cases[] = {
        // 100,000 levels deep: a stack overflow in the copies before the limit.
        {"deep_settings.json", {"(line 1, column 317): the JSON is nested more than 256 levels deep"}, nullptr},
        {"deep_extra_components.json", {"the JSON is nested more than 256 levels deep"}, nullptr},
        // Thirteen templates, each holding four copies of the one before: b10 is the first past the limit,
        // and the message names the chain from the scene down.
        {"template_bomb.json",
         {"template_bomb.json (/objects/0/template)", "b13.json", "b12.json", "b11.json", "b10.json",
          "the file builds more than 100000 objects " + chain},
         nullptr},
        {"huge_gravity.json", {}, "\"gravity\" must be three numbers from -1000 to 1000 m/s^2; it stays [0, -9.81, 0]"},
    };
    std::set<std::string> listed;
    for (const Case& c : cases) listed.insert(c.file);
    for (const auto& entry : fs::directory_iterator(fs::path(kFolder) / "scenes"))
        EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " has no case here";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        logs.clear();
        ContentError error;
        const auto parsed = engine.content().parseScene(fs::path(kFolder) / "scenes" / c.file, error);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(parsed);
            size_t at = 0;
            for (const std::string& part : c.refusal) {
                at = error.message().find(part, at);
                ASSERT_NE(at, std::string::npos) << part << "\n" << error.message();
            }
            EXPECT_LT(error.message().size(), 2000u) << "the message quotes too much of the file";
            continue;
        }
        ASSERT_TRUE(parsed) << error.message();
        engine.newEmptyScene("Regression");
        engine.content().buildScene(scene(), *parsed);
        frames(2);
        EXPECT_TRUE(logs.contains(LogLevel::Warning, c.warning));
        EXPECT_FALSE(ContentLibrary::dumpState(scene()).empty());
    }
    // The gravity stayed the default, so that the box below still falls.
    EXPECT_EQ(scene().system<PhysicsWorld>()->gravity(), Vec3(0, -9.81f, 0));
}

TEST_F(Regressions, TemplatesThatMultiplyLoadBelowTheLimit) {
    // b06 builds 1,365 objects: a chain of instances well inside the limit still works.
    GameObject* bomb = engine.content().instantiate(scene(), "templates/bomb/b06", {0, 0, 0}, identityQuat());
    ASSERT_TRUE(bomb);
    EXPECT_EQ(scene().objectCount(), 1365u);
    ContentError error;
    EXPECT_FALSE(engine.content().loadTemplate("templates/bomb/b10", error));
    EXPECT_NE(error.message().find("more than 100000 objects"), std::string::npos) << error.message();
}

} // namespace
