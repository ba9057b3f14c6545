// The state hash a recording takes once a second and a replay checks: one hash of the whole Test
// Field (every object, component field and body velocity), against the frame it rides on.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/replay/StateHash.h"

#include <benchmark/benchmark.h>

namespace {

platform::EngineOptions headless() {
    platform::log::setConsoleMinimum(platform::LogLevel::Warning);
    platform::EngineOptions options;
    options.headless = true;
    options.contentDir = TANKS_SOURCE_DIR "/content";
    return options;
}

void BM_StateHashOfTheTestField(benchmark::State& state) {
    platform::Engine engine(headless());
    if (!engine.loadSceneNow("Test Field")) {
        state.SkipWithError("the Test Field cannot be loaded");
        return;
    }
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60.0);
    size_t objects = 0;
    engine.scene()->forEachObject([&](platform::GameObject&) { ++objects; });
    for (auto _ : state) benchmark::DoNotOptimize(platform::hashState(*engine.scene()).total);
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_StateHashOfTheTestField)->Unit(benchmark::kMicrosecond);

void BM_FrameOfTheTestField(benchmark::State& state) {
    platform::Engine engine(headless());
    if (!engine.loadSceneNow("Test Field")) {
        state.SkipWithError("the Test Field cannot be loaded");
        return;
    }
    for (auto _ : state) engine.frame(1.0 / 60.0);
}
BENCHMARK(BM_FrameOfTheTestField)->Unit(benchmark::kMicrosecond);

} // namespace
