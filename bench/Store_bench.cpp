// The main menu writes its sound slider to the store every frame: a write of the value already stored
// against a write of a new value, which commits and flushes.

#include "platform/store/KeyValueStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TempStore {
    fs::path dir = fs::temp_directory_path() / ("tanks-store-bench-" + std::to_string(::getpid()));
    std::unique_ptr<platform::KeyValueStore> store;
    TempStore() {
        fs::create_directories(dir);
        store = platform::KeyValueStore::open(dir / "progress.db");
    }
    ~TempStore() {
        store.reset();
        fs::remove_all(dir);
    }
};

void BM_StoreSameValueEveryFrame(benchmark::State& state) {
    TempStore t;
    t.store->setFloat("Sounds", 0.5f);
    for (auto _ : state) benchmark::DoNotOptimize(t.store->setFloat("Sounds", 0.5f));
}
BENCHMARK(BM_StoreSameValueEveryFrame);

void BM_StoreNewValueEveryFrame(benchmark::State& state) {
    TempStore t;
    float v = 0.0f;
    for (auto _ : state) {
        v = v < 0.5f ? 0.75f : 0.25f;
        benchmark::DoNotOptimize(t.store->setFloat("Sounds", v));
    }
}
BENCHMARK(BM_StoreNewValueEveryFrame);

} // namespace
