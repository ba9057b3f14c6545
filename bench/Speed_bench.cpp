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

/// CPU time of the process, its physics workers included: on a busy machine it swings less than the
/// time on the clock, because waiting for a core does not count.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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
    const double c0 = processSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine.frame(dt);
    const auto t1 = std::chrono::steady_clock::now();
    m.cpuSeconds += processSeconds() - c0;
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

/// One thread unless TANKS_BENCH_THREADS asks for more (0: as many as the game would use), so that
/// the figures compare with one core's.
int benchThreads() {
    const char* v = std::getenv("TANKS_BENCH_THREADS");
    return v && *v ? std::atoi(v) : 1;
}

Engine& quietEngine(std::unique_ptr<Engine>& holder) {
    log::setConsoleMinimum(LogLevel::Warning);
    EngineOptions options;
    options.headless = true;
    options.contentDir = TANKS_SOURCE_DIR "/content";
    options.threads = benchThreads();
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

// The free hinges' settings of a step-settings row beyond its internal steps and iterations: their
// error reduction (thousandths; 0 leaves the scene's) and correction bound (cm/s; 0: none). The row's
// fifth number is the wheels' friction (thousandths; 0 leaves the template's).
nlohmann::json stepExtras(const benchmark::State& state) {
    nlohmann::json physics = nlohmann::json::object();
    if (state.range(2) > 0) physics["free_hinge_erp"] = static_cast<double>(state.range(2)) / 1000;
    if (state.range(3) > 0) physics["free_hinge_correction"] = static_cast<double>(state.range(3)) / 100;
    return physics;
}

// The light tank on a slope of `degrees` under a row's settings: the scene of the parking test, or
// (`climb`) the tank set on the slope 20 m down from its middle, facing up.
GameObject* onSlope(Engine& engine, benchmark::State& state, int substeps, int iterations,
                    const nlohmann::json& extras, int degrees, bool climb) {
    nlohmann::json physics = extras;
    physics["substeps"] = substeps;
    physics["solver_iterations"] = iterations;
    nlohmann::json scene = nlohmann::json::parse(R"({"scene": "Slope", "objects": [
          {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
          {"name": "Ground", "components": [{"type": "BoxCollider", "Size": [60, 1, 60], "Center": [0, -0.5, 0]}]},
          {"name": "V", "template": "templates/tanks/Light_Tank"}]})");
    scene["settings"]["physics"] = physics;
    scene["objects"][1]["rotation"] = {-degrees, 0, 0};
    nlohmann::json& tank = scene["objects"][2];
    tank["overrides"]["MainBody"]["MainBody_Setting_CS"]["SIC"] = iterations;
    if (state.range(4) > 0) bench_field::setWheelFriction(tank, static_cast<double>(state.range(4)) / 1000);
    if (climb) {
        // Down the slope, set on it, and driven by the benchmark rather than the keyboard.
        const float along = -20.0f;
        tank["position"] = {0, along * std::sin(static_cast<float>(degrees) * kDegToRad),
                            along * std::cos(static_cast<float>(degrees) * kDegToRad)};
        tank["rotation"] = {-degrees, 0, 0};
        tank["overrides"][""]["Tank_ID_Control_CS"]["Tank_ID"] = 0;
    }
    if (!bench_field::openField(engine, scene.dump(), state)) return nullptr;
    return engine.scene()->find("V/MainBody");
}

// Dropped onto a 15-degree slope: the fastest its hull moves while it lands and parks (3 s), how far
// it slides meanwhile, whether the parking brake holds, and how far it creeps in the 6 s after. Then
// how far it climbs in 3 s from a standstill up slopes of 25, 30 and 35 degrees.
void slopeFigures(benchmark::State& state, int substeps, int iterations, const nlohmann::json& extras) {
    {
        std::unique_ptr<Engine> holder;
        Engine& engine = quietEngine(holder);
        GameObject* hullObject = onSlope(engine, state, substeps, iterations, extras, 15, false);
        if (!hullObject) return;
        Rigidbody& hull = *hullObject->getComponent<Rigidbody>();
        const Vec3 start = hull.position();
        float peak = 0;
        for (int i = 0; i < 150; ++i) {
            engine.frame(kTankDt);
            peak = std::max(peak, glm::length(hull.velocity()));
        }
        const Vec3 parked = hull.position();
        for (int i = 0; i < 300; ++i) engine.frame(kTankDt);
        state.counters["slope_peak_m_s"] = peak;
        state.counters["slope_slide_m"] = glm::length(parked - start);
        state.counters["slope_parked"] = hullObject->getComponent<Drive_Control_CS>()->Parking_Brake ? 1 : 0;
        state.counters["slope_creep_cm"] = glm::length(hull.position() - parked) * 100;
    }
    for (int degrees : {25, 30, 35}) {
        std::unique_ptr<Engine> holder;
        Engine& engine = quietEngine(holder);
        GameObject* hullObject = onSlope(engine, state, substeps, iterations, extras, degrees, true);
        if (!hullObject) return;
        for (int i = 0; i < 100; ++i) engine.frame(kTankDt);
        const Vec3 start = hullObject->transform().position();
        Drive_Control_CS& d = *hullObject->getComponent<Drive_Control_CS>();
        for (int i = 0; i < 150; ++i) {
            d.L_Input_Rate = -1, d.R_Input_Rate = 1, d.Stop_Flag = false;
            engine.frame(kTankDt);
        }
        state.counters["climb_" + std::to_string(degrees) + "_m"] = hullObject->transform().position().y - start.y;
    }
}

// How steady one light tank stays under a choice of internal steps and solver iterations (and the
// extras above): the worst gap that opens in any of its hinges (and in its free and its sprung
// hinges apart) while it drives ahead for 3 s, pivots for 2 s and stands for 2 s, its speed after 1 s
// and at the end of the run ahead, its turn rate in the pivot, how it lands on a slope and climbs
// steeper ones, and the cost of 10 tanks driving under the same choice.
void BM_SpeedStepSettings(benchmark::State& state) {
    const int substeps = static_cast<int>(state.range(0));
    const int iterations = static_cast<int>(state.range(1));
    const nlohmann::json extras = stepExtras(state);
    const double friction = static_cast<double>(state.range(4)) / 1000;
    double drift = 0, speed = 0, startSpeed = 0, turnRate = 0;
    float worstFree = 0, worstSprung = 0;
    for (auto _ : state) {
        std::unique_ptr<Engine> holder;
        Engine& engine = quietEngine(holder);
        if (!bench_field::openField(engine, bench_field::fieldWith(1, substeps, iterations, extras, friction), state)) return;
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
        float worst = 0;
        auto gap = [&] {
            for (size_t i = 0; i < joints.size(); ++i) {
                const Vec3 at = joints[i]->transform().transformPoint(joints[i]->Anchor);
                Rigidbody* other = joints[i]->Connected_Body.get();
                const Vec3 there = other ? other->transform().transformPoint(anchors[i]) : anchors[i];
                const float g = glm::length(at - there);
                float& kind = joints[i]->Use_Spring || joints[i]->Use_Limits ? worstSprung : worstFree;
                kind = std::max(kind, g);
                worst = std::max(worst, g);
            }
        };
        std::vector<Drive_Control_CS*> drives;
        engine.scene()->findObjectsOfType(drives);
        Drive_Control_CS& d = *drives.front();
        Rigidbody& hull = *d.gameObject().getComponent<Rigidbody>();
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                engine.frame(kTankDt);
                gap();
            }
        };
        d.L_Input_Rate = -1, d.R_Input_Rate = 1, d.Stop_Flag = false;
        run(50);
        const Vec3 early = hull.velocity();
        startSpeed = std::sqrt(early.x * early.x + early.z * early.z);
        run(100);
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
    state.counters["free_gap_cm"] = worstFree * 100;
    state.counters["sprung_gap_cm"] = worstSprung * 100;
    state.counters["speed_m_s"] = speed;
    state.counters["speed_1s_m_s"] = startSpeed;
    state.counters["pivot_deg_s"] = turnRate;
    slopeFigures(state, substeps, iterations, extras);

    // The cost of 10 tanks driving under the same settings.
    std::unique_ptr<Engine> holder;
    Engine& engine = quietEngine(holder);
    if (!bench_field::openField(engine, bench_field::fieldWith(10, substeps, iterations, extras, friction), state)) return;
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
    ->ArgNames({"substeps", "solver", "free_erp", "bound", "friction"})
    ->Args({4, 14, 0, 0, 0})
    ->Args({4, 10, 0, 0, 0})
    ->Args({4, 8, 0, 0, 0})
    ->Args({4, 6, 0, 0, 0})
    ->Args({3, 14, 0, 0, 0})
    ->Args({3, 12, 0, 0, 0})
    ->Args({3, 10, 0, 0, 0})
    ->Args({2, 20, 0, 0, 0})
    ->Args({2, 14, 0, 0, 0})
    ->Args({2, 10, 0, 0, 0})
    ->Args({4, 8, 0, 100, 0})
    ->Args({3, 12, 600, 0, 0})
    ->Args({3, 10, 600, 100, 0})
    ->Args({3, 12, 600, 100, 0})
    ->Args({3, 20, 600, 100, 0})
    ->Args({3, 12, 600, 100, 1050})
    ->Args({3, 12, 600, 100, 1200})
    ->Args({2, 16, 1000, 100, 0})
    ->Args({2, 20, 1000, 100, 0})
    ->Args({2, 20, 1000, 100, 1090})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
