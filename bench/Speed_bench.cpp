// The game's speed goals, measured through the whole game loop in one run: the Test Field as shipped,
// AI tanks fighting, and grids of light tanks standing or driving, with the cost per simulated second, where it goes,
// how many bodies are awake and how many heap allocations a steady frame makes.
//
//   tanks_bench --benchmark_filter=Speed          # every figure
//   python3 bench/plot_scaling.py                  # runs the tank counts and writes bench/tank_scaling.svg
//
// The battle is the AI benchmark's: two lines of AI light tanks that meet and fight.
//
// The allocations are counted by replacing the global operator new of this program. The objects,
// components and routine frames that a battle makes and removes, and the physics backend's blocks,
// come from the block pool, which takes its memory through it and also counts its own requests to the
// heap (pool_allocs_per_frame); backend_allocs_per_frame are the backend's blocks of a stricter
// alignment, which go to the heap directly.

#include "BenchField.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/BlockPool.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Scene.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

long long countedAllocations();

using namespace platform;
using Morvane::Drokka::Drive_Control_CS;

namespace {

constexpr double kTankDt = 0.02;       // the tank benchmarks: one physics step a frame
constexpr double kFieldDt = 1.0 / 60;  // the Test Field as the game runs it headless

/// CPU time of this thread: on a busy machine it swings less than the time on the clock, because
/// waiting for a core does not count.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Measured {
    double seconds = 0;
    double cpuSeconds = 0;
    long long allocations = 0;
    long long backendAllocations = 0;
    long long poolAllocations = 0;
    long long frames = 0;
    profile::Totals phases;
};

/// Runs `frames` frames of `dt` and adds their time, allocations and phases to `m`.
void measure(Engine& engine, int frames, double dt, Measured& m) {
    profile::totals() = {};
    profile::enabled() = true;
    const long long a0 = countedAllocations();
    const long long b0 = physicsBackendHeapRequests();
    const long long p0 = block_pool::heapRequests();
    const double c0 = threadSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine.frame(dt);
    const auto t1 = std::chrono::steady_clock::now();
    m.cpuSeconds += threadSeconds() - c0;
    m.allocations += countedAllocations() - a0;
    m.backendAllocations += physicsBackendHeapRequests() - b0;
    m.poolAllocations += block_pool::heapRequests() - p0;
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
    state.counters["cpu_ms_per_s"] = m.cpuSeconds / simulatedSeconds * 1e3;
    state.counters["allocs_per_frame"] = m.frames ? static_cast<double>(m.allocations) / static_cast<double>(m.frames) : 0;
    state.counters["backend_allocs_per_frame"] =
        m.frames ? static_cast<double>(m.backendAllocations) / static_cast<double>(m.frames) : 0;
    state.counters["pool_allocs_per_frame"] =
        m.frames ? static_cast<double>(m.poolAllocations) / static_cast<double>(m.frames) : 0;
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

// The Test Field as the game opens it headless: five vehicles, three targets, the scenery.
void BM_SpeedTestField(benchmark::State& state) {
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
    const bool driving = state.range(0) != 0;
    const int count = static_cast<int>(state.range(1));
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    if (!bench_field::openField(engine, bench_field::fieldWith(count), state)) return;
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
    ->ArgsProduct({{0, 1}, {5, 10, 20, 40}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// AI light tanks in two lines that meet and fight (the AI benchmark's battle: shells do no damage,
// so that the battle holds its size), measured from 12 s on, once the lines have met.
void BM_SpeedAIBattle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    log::setConsoleMinimum(LogLevel::Error);
    if (!bench_field::openField(engine, bench_field::fieldWithBattle(count), state)) return;
    for (int i = 0; i < 600; ++i) engine.frame(kTankDt);
    Measured m;
    for (auto _ : state) {
        measure(engine, 50, kTankDt, m);
        state.SetIterationTime(m.seconds / static_cast<double>(m.frames) * 50);
    }
    report(state, m, static_cast<double>(m.frames) * kTankDt, *engine.scene());
    state.counters["tanks"] = count;
}
BENCHMARK(BM_SpeedAIBattle)
    ->ArgNames({"tanks"})
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// How steady one light tank stays under a choice of internal steps and solver iterations: the worst
// gap that opens in any of its hinges while it drives ahead for 3 s, pivots for 2 s and stands for
// 2 s, its speed at the end of the run ahead, its turn rate in the pivot, and the cost of 10 tanks
// driving under the same choice.
void BM_SpeedStepSettings(benchmark::State& state) {
    const int substeps = static_cast<int>(state.range(0));
    const int iterations = static_cast<int>(state.range(1));
    double drift = 0, speed = 0, turnRate = 0;
    for (auto _ : state) {
        std::unique_ptr<Engine> holder;
        Engine& engine = quietEngine(holder);
        if (!bench_field::openField(engine, bench_field::fieldWith(1, substeps, iterations), state)) return;
        for (int i = 0; i < 100; ++i) engine.frame(kTankDt); // land and settle
        std::vector<HingeJoint*> joints;
        engine.scene()->findObjectsOfType(joints);
        // Each hinge's anchor in its connected body's frame, as it stands now.
        std::vector<Vec3> anchors;
        for (HingeJoint* j : joints) {
            const Vec3 at = j->transform().transformPoint(j->Anchor);
            Rigidbody* other = j->Connected_Body.get();
            anchors.push_back(other ? other->transform().inverseTransformPoint(at) : at);
        }
        auto gap = [&] {
            float worst = 0;
            for (size_t i = 0; i < joints.size(); ++i) {
                const Vec3 at = joints[i]->transform().transformPoint(joints[i]->Anchor);
                Rigidbody* other = joints[i]->Connected_Body.get();
                const Vec3 there = other ? other->transform().transformPoint(anchors[i]) : anchors[i];
                worst = std::max(worst, glm::length(at - there));
            }
            return worst;
        };
        std::vector<Drive_Control_CS*> drives;
        engine.scene()->findObjectsOfType(drives);
        Drive_Control_CS& d = *drives.front();
        Rigidbody& hull = *d.gameObject().getComponent<Rigidbody>();
        float worst = 0;
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                engine.frame(kTankDt);
                worst = std::max(worst, gap());
            }
        };
        d.L_Input_Rate = -1, d.R_Input_Rate = 1, d.Stop_Flag = false;
        run(150);
        const Vec3 v = hull.velocity();
        speed = std::sqrt(v.x * v.x + v.z * v.z);
        d.L_Input_Rate = 1, d.R_Input_Rate = 1;
        run(50);
        const float yaw0 = d.transform().eulerAngles().y;
        run(50);
        turnRate = std::abs(deltaAngle(yaw0, d.transform().eulerAngles().y)) / 1.0;
        bench_field::stand(d);
        run(100);
        drift = worst;
    }
    state.counters["joint_gap_cm"] = drift * 100;
    state.counters["speed_m_s"] = speed;
    state.counters["pivot_deg_s"] = turnRate;

    // The cost of 10 tanks driving under the same settings.
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    if (!bench_field::openField(engine, bench_field::fieldWith(10, substeps, iterations), state)) return;
    std::vector<Drive_Control_CS*> drives;
    for (int i = 0; i < 50; ++i) engine.frame(kTankDt);
    engine.scene()->findObjectsOfType(drives);
    Measured m;
    for (int second = 0; second < 6; ++second) {
        for (size_t i = 0; i < drives.size(); ++i) bench_field::order(*drives[i], second + static_cast<int>(i));
        measure(engine, 50, kTankDt, m);
    }
    state.counters["ms_per_s_10_driving"] = m.seconds / (static_cast<double>(m.frames) * kTankDt) * 1e3;
}
BENCHMARK(BM_SpeedStepSettings)
    ->ArgNames({"substeps", "solver"})
    ->Args({4, 14})
    ->Args({4, 10})
    ->Args({4, 8})
    ->Args({4, 6})
    ->Args({3, 14})
    ->Args({3, 10})
    ->Args({2, 14})
    ->Args({2, 10})
    ->Args({2, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
