// Analytics lines in the data folder and the store pages' addresses.

#include "shell/Shell_Services.h"

#include "platform/store/KeyValueStore.h"
#include "support/HeadlessFixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Exercises event logging and address checks with a scratch folder that is made before each test
// and removed after it. The folder is the data folder in one test, through a store opened inside
// it, and the content folder of a second engine in another. Events are read back from disk through
// lines(), so the assertions see what was really written.
class ShellServicesTest : public testing_support::HeadlessFixture {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("tanks-services-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<nlohmann::json> lines() {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / services::analyticsFileName);
        // Each physical line must parse by itself: an event broken over two lines makes parse
        // throw. A file that does not exist gives an empty list.
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    fs::path dir;
};

TEST_F(ShellServicesTest, EventsAreJsonLinesInTheDataFolderOnlyWithConsent) {
    engine.setStore(platform::KeyValueStore::open(dir / platform::KeyValueStore::fileName));
    services::logEvent(engine, "Play ", "MainMenu");
    EXPECT_TRUE(lines().empty()) << "no answer yet: nothing is noted";
    engine.store().setInt("ConsentAd", 2);
    services::logEvent(engine, "Play ", "MainMenu");
    EXPECT_TRUE(lines().empty());
    engine.store().setInt("ConsentAd", 1);
    services::logEvent(engine, "Play ", "MainMenu");
    // The quotes, line break and control character would each spoil a JSON line if written raw.
    services::logEvent(engine, "Level_No", "say \"10\"\n\x01");
    const auto l = lines();
    // Four calls were made, but only the two with ConsentAd at 1 leave a line.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]["name"], "Play ");
    EXPECT_EQ(l[0]["value"], "MainMenu");
    EXPECT_EQ(l[0]["time"].get<std::string>().size(), 20u); // 2026-12-24T20:55:36Z
    EXPECT_EQ(l[1]["value"], "say \"10\"\n\x01") << "texts are escaped, one event stays one line";
}

TEST_F(ShellServicesTest, OnlyPlainWebAddressesAreHandedToTheOpener) {
    const std::pair<const char*, bool> cases[] = {
        {"https://tanks.invalid/rate", true}, {"http://tanks.invalid/games?id=3", true},
        {"--help", false}, {"file:///etc/passwd", false}, {"https://a b", false}, {"https://a\nb", false},
        {"javascript:alert(1)", false}, {"", false}, {"ftp://x", false}};
    for (const auto& [address, ok] : cases) EXPECT_EQ(services::isSafeAddress(address), ok) << address;
    // Made of plain letters but 3008 characters long, so this case is about length.
    EXPECT_FALSE(services::isSafeAddress("https://" + std::string(3000, 'a')));
}

TEST_F(ShellServicesTest, AddressesComeFromTheContentAndBadOnesAreRefused) {
    EXPECT_EQ(services::storeAddress(engine, services::StorePage::Rating), "https://tanks.invalid/rate");
    EXPECT_EQ(services::storeAddress(engine, services::StorePage::OtherGames), "https://tanks.invalid/games");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine below reads it.
    std::ofstream(dir / "services.json") << R"({"rate_page": "-x https://evil", "other_games_page": 3})";
    platform::Engine other(options(dir.c_str()));
    EXPECT_EQ(services::storeAddress(other, services::StorePage::Rating), "");
    EXPECT_TRUE(logs.contains(platform::LogLevel::Warning, "field 'rate_page': only an http or https address"));
    EXPECT_EQ(services::storeAddress(other, services::StorePage::OtherGames), "");
    EXPECT_TRUE(logs.contains(platform::LogLevel::Warning, "field 'other_games_page': expected the page's address"));
}

} // namespace
