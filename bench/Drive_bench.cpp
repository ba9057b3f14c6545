// Light tanks driving at once on the Test Field under scripted orders: the cost of one simulated
// second through the whole game loop, against stepping only the physics of the same bodies from the
// same states, measured in the same run. Counters: game and physics milliseconds per simulated
// second, their ratio, and the peak resident memory of the process.

#include "BenchField.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using Morvane::Drokka::Drive_Control_CS;

namespace {

constexpr double kDt = 0.02;
constexpr int kStepsPerSecond = 50;

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_TanksDrivingGameVsPhysics(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    log::setConsoleMinimum(LogLevel::Warning);
    EngineOptions options;
    options.headless = true;
    options.contentDir = TANKS_SOURCE_DIR "/content";
    Engine engine(options);
    if (!bench_field::openField(engine, bench_field::fieldWith(count), state)) return;
    for (int i = 0; i < kStepsPerSecond; ++i) engine.frame(kDt); // land on the springs

    std::vector<Drive_Control_CS*> drives;
    engine.scene()->findObjectsOfType(drives);
    if (static_cast<int>(drives.size()) != count) {
        state.SkipWithError("not every tank has its drive");
        return;
    }
    PhysicsWorld* physics = engine.scene()->system<PhysicsWorld>();
    using Clock = std::chrono::steady_clock;
    double gameSeconds = 0, physicsSeconds = 0;
    int second = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < drives.size(); ++i) bench_field::order(*drives[i], second + static_cast<int>(i));
        ++second;
        // One simulated second of the whole frame: input, components, routines, physics, calls.
        auto t0 = Clock::now();
        for (int i = 0; i < kStepsPerSecond; ++i) engine.frame(kDt);
        auto t1 = Clock::now();
        // The same bodies, carried on from where the game left them, stepped by the physics alone.
        for (int i = 0; i < kStepsPerSecond; ++i) physics->fixedStep(static_cast<float>(kDt));
        auto t2 = Clock::now();
        const double game = std::chrono::duration<double>(t1 - t0).count();
        gameSeconds += game;
        physicsSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(game);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["game_ms_per_s"] = gameSeconds / n * 1e3;
    state.counters["physics_ms_per_s"] = physicsSeconds / n * 1e3;
    state.counters["game_over_physics"] = physicsSeconds > 0 ? gameSeconds / physicsSeconds : 0;
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
    state.counters["bodies"] = physics->bodyCount();
}
BENCHMARK(BM_TanksDrivingGameVsPhysics)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
