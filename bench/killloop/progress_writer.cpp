// The writing half of the kill loop (bench/killloop/kill_loop.sh): the Test Field's battle runs
// headless while the progress keys are written after every frame, as a long session's coin and level
// writes would be, until the process is killed. Each pair of writes that the store reported saved is
// announced on stdout ("ok N") only after both returned, so that a line is a promise the store made.
//
//   progress_writer write DIR    continue the count from DIR's store, write until killed
//   progress_writer check DIR    open DIR's store as the game would and print what it holds
//
// The count N goes to "Coins" and then 1 + N % 10 to "open_level".

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

int levelOf(int count) { return 1 + count % 10; }

int write(const fs::path& dir) {
    platform::EngineOptions o;
    o.headless = true;
    o.contentDir = TANKS_CONTENT_DIR;
    platform::Engine engine(o);
    engine.setStore(platform::KeyValueStore::open(dir / platform::KeyValueStore::fileName));
    platform::KeyValueStore& store = engine.store();
    if (store.inMemory()) return 2;
    if (!engine.loadSceneNow("Test Field")) return 2;
    int count = store.getInt("Coins");
    std::printf("ready %d\n", count);
    std::fflush(stdout);
    for (;;) {
        engine.frame(1.0 / 60.0);
        ++count;
        if (!store.setInt("Coins", count) || !store.setInt("open_level", levelOf(count))) {
            std::printf("failed %d\n", count);
            std::fflush(stdout);
            return 1;
        }
        std::printf("ok %d\n", count);
        std::fflush(stdout);
    }
}

int check(const fs::path& dir) {
    const fs::path file = dir / platform::KeyValueStore::fileName;
    const bool existed = fs::exists(file);
    auto store = platform::KeyValueStore::open(file);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(std::string(platform::KeyValueStore::fileName) + ".damaged"))
            ++aside;
    const bool readable = existed && !store->inMemory() && aside == 0 && store->hasKey("Coins") &&
                          store->hasKey("open_level") && store->getInt("Coins", -1) >= 0 &&
                          store->getInt("open_level", -1) > 0;
    // "coins C open_level L readable 0|1 level_ok 0|1"
    const int coins = store->getInt("Coins", -1);
    std::printf("coins %d open_level %d readable %d level_ok %d\n", coins, store->getInt("open_level", -1),
                readable ? 1 : 0, store->getInt("open_level", -1) == levelOf(coins) ? 1 : 0);
    return readable ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string_view(argv[1]) != "write" && std::string_view(argv[1]) != "check")) {
        std::fprintf(stderr, "usage: progress_writer write|check DIR\n");
        return 1;
    }
    platform::log::setConsole(false);
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    return std::string_view(argv[1]) == "write" ? write(dir) : check(dir);
}
