// The game's speed goals, measured through the whole game loop in one run: the Test Field as shipped,
// and grids of light tanks standing or driving, with the cost per simulated second, where it goes,
// how many bodies are awake and how many heap allocations a steady frame makes.
//
//   tanks_bench --benchmark_filter=Speed          # every figure
//   python3 bench/plot_scaling.py                  # runs the tank counts and writes bench/tank_scaling.svg
//
// The allocations are counted by replacing the global operator new of this program and by handing the
// physics backend a counting allocator, so that the backend's own arrays count too.

#include "BenchField.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

long long countedAllocations();
void* countedAlloc(std::size_t n);
void* countedAlignedAlloc(size_t n, int alignment);

using namespace platform;
using Morvane::Drokka::Drive_Control_CS;

namespace {

constexpr double kTankDt = 0.02;       // the tank benchmarks: one physics step a frame
constexpr double kFieldDt = 1.0 / 60;  // the Test Field as the game runs it headless

struct Measured {
    double seconds = 0;
    long long allocations = 0;
    long long frames = 0;
    profile::Totals phases;
};

/// Runs `frames` frames of `dt` and adds their time, allocations and phases to `m`.
void measure(Engine& engine, int frames, double dt, Measured& m) {
    profile::totals() = {};
    profile::enabled() = true;
    const long long a0 = countedAllocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine.frame(dt);
    const auto t1 = std::chrono::steady_clock::now();
    m.allocations += countedAllocations() - a0;
    profile::enabled() = false;
    m.seconds += std::chrono::duration<double>(t1 - t0).count();
    m.frames += frames;
    for (int p = 0; p < profile::kPhaseCount; ++p) m.phases.seconds[p] += profile::totals().seconds[p];
}

int awakeBodies(Scene& scene) {
    std::vector<Rigidbody*> bodies;
    scene.findObjectsOfType(bodies);
    int awake = 0;
    for (Rigidbody* b : bodies)
        if (!b->Is_Kinematic && !b->isSleeping()) ++awake;
    return awake;
}

void report(benchmark::State& state, const Measured& m, double simulatedSeconds, Scene& scene) {
    const double perSecond = m.seconds / simulatedSeconds;
    state.counters["ms_per_s"] = perSecond * 1e3;
    state.counters["x_real_time"] = perSecond > 0 ? 1.0 / perSecond : 0;
    state.counters["allocs_per_frame"] = m.frames ? static_cast<double>(m.allocations) / static_cast<double>(m.frames) : 0;
    const double* p = m.phases.seconds;
    const double total = m.seconds > 0 ? m.seconds : 1;
    const double physics = p[profile::PhysicsSync] + p[profile::PhysicsSolve] + p[profile::PhysicsWriteBack] + p[profile::PhysicsCalls];
    state.counters["pct_physics"] = 100 * physics / total;
    state.counters["pct_solve"] = 100 * p[profile::PhysicsSolve] / total;
    state.counters["pct_layer_sync"] = 100 * p[profile::PhysicsSync] / total;
    state.counters["pct_write_back"] = 100 * p[profile::PhysicsWriteBack] / total;
    state.counters["pct_components"] =
        100 * (p[profile::FixedComponents] + p[profile::Update] + p[profile::LateUpdate] + p[profile::Routines]) / total;
    state.counters["pct_queries"] = 100 * p[profile::Queries] / total;
    state.counters["pct_visibility"] = 100 * p[profile::Render] / total;
    state.counters["awake_bodies"] = awakeBodies(scene);
    state.counters["bodies"] = scene.system<PhysicsWorld>()->bodyCount();
}

Engine& quietEngine(std::unique_ptr<Engine>& holder) {
    log::setConsoleMinimum(LogLevel::Warning);
    EngineOptions options;
    options.headless = true;
    options.contentDir = TANKS_SOURCE_DIR "/content";
    holder = std::make_unique<Engine>(options);
    return *holder;
}

void countBackendAllocations() {
    static const bool once = [] {
        btAlignedAllocSetCustom(countedAlloc, std::free);
        btAlignedAllocSetCustomAligned(countedAlignedAlloc, std::free);
        return true;
    }();
    (void)once;
}

// The Test Field as the game opens it headless: five vehicles, three targets, the scenery.
void BM_SpeedTestField(benchmark::State& state) {
    countBackendAllocations();
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    if (!engine.loadSceneNow("Test Field")) {
        state.SkipWithError("the Test Field does not open");
        return;
    }
    for (int i = 0; i < 180; ++i) engine.frame(kFieldDt); // land and settle
    Measured m;
    for (auto _ : state) {
        measure(engine, 60, kFieldDt, m);
        state.SetIterationTime(m.seconds / static_cast<double>(m.frames) * 60);
    }
    report(state, m, static_cast<double>(m.frames) * kFieldDt, *engine.scene());
}
BENCHMARK(BM_SpeedTestField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// `count` light tanks on the Test Field, standing (0) or driving under the scripted orders (1).
void BM_SpeedTanks(benchmark::State& state) {
    countBackendAllocations();
    const bool driving = state.range(0) != 0;
    const int count = static_cast<int>(state.range(1));
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    ContentError error;
    auto parsed = ContentLibrary::parseText(bench_field::fieldWith(count), "bench_field.json", false, error, &engine.content());
    if (!parsed) {
        state.SkipWithError(error.message().c_str());
        return;
    }
    engine.newEmptyScene("Bench");
    engine.content().buildScene(*engine.scene(), *parsed);
    std::vector<Drive_Control_CS*> drives;
    for (int i = 0; i < 50; ++i) engine.frame(kTankDt); // land on the springs
    engine.scene()->findObjectsOfType(drives);
    if (static_cast<int>(drives.size()) != count) {
        state.SkipWithError("not every tank has its drive");
        return;
    }
    int second = 0;
    auto orders = [&] {
        for (size_t i = 0; i < drives.size(); ++i) {
            if (driving) bench_field::order(*drives[i], second + static_cast<int>(i));
            else bench_field::stand(*drives[i]);
        }
        ++second;
    };
    // Standing tanks park and fall asleep; driving ones get into their stride.
    for (int s = 0; s < 4; ++s) {
        orders();
        for (int i = 0; i < 50; ++i) engine.frame(kTankDt);
    }
    Measured m;
    for (auto _ : state) {
        orders();
        measure(engine, 50, kTankDt, m);
        state.SetIterationTime(m.seconds / static_cast<double>(m.frames) * 50);
    }
    report(state, m, static_cast<double>(m.frames) * kTankDt, *engine.scene());
    state.counters["tanks"] = count;
}
BENCHMARK(BM_SpeedTanks)
    ->ArgNames({"driving", "tanks"})
    ->ArgsProduct({{0, 1}, {10, 40}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace
