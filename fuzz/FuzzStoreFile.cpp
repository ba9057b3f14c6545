// Gives the store a damaged database: arbitrary bytes as progress.db, opened, read, listed and written
// to. Whatever the bytes, the store opens (on the file, on a fresh file after moving it aside, or in
// memory) and answers. The folder is in /dev/shm when there is one, so that its syncs cost little.

#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        platform::log::setConsole(false);
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("tanks-fuzz-store-" + std::to_string(::getpid()));
        fs::create_directories(d);
        // The folder goes when the fuzzer ends normally; a crash leaves it for a look.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::path("/dev/shm") / ("tanks-fuzz-store-" + std::to_string(::getpid())), ignored);
            fs::remove_all(fs::temp_directory_path() / ("tanks-fuzz-store-" + std::to_string(::getpid())), ignored);
        });
        return d;
    }();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove(e.path(), ec);
    const fs::path file = dir / platform::KeyValueStore::fileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto store = platform::KeyValueStore::open(file);
    if (!store) std::abort();
    for (const auto& e : store->entries()) (void)store->getString(e.key);
    (void)store->getInt("coins");
    (void)store->getFloat("volume");
    if (!store->setInt("coins", 5) || store->getInt("coins") != 5) std::abort(); // a store always takes a write
    return 0;
}
