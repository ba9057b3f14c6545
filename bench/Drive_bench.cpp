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
#include <nlohmann/json.hpp>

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

/// The Test Field without its three vehicles, with `count` light tanks in a grid south of the start.
std::string fieldWith(int count) {
    nlohmann::json scene = bench_field::testFieldWithoutVehicles();
    auto& objects = scene["objects"];
    for (int i = 0; i < count; ++i) {
        // ID 0: no tank is current, so the orders written below are the only ones the drives follow.
        objects.push_back({{"name", "Tank_" + std::to_string(i)},
                           {"template", "templates/tanks/Light_Tank"},
                           {"position", {static_cast<double>(i % 8) * 6.0 - 21.0, 0.0, static_cast<double>(i / 8) * 12.0 - 140.0}},
                           {"overrides", {{"", {{"Tank_ID_Control_CS", {{"Tank_ID", 0}}}}}}}});
    }
    return scene.dump();
}

/// Orders by the second of the run: ahead, ahead, pivot left, ahead, pivot right, stop; each tank is
/// a second out of step with the previous one so that the field is never all doing the same.
void order(Drive_Control_CS& d, int second) {
    switch (second % 6) {
    case 0: case 1: case 3: d.L_Input_Rate = -1; d.R_Input_Rate = 1; d.Stop_Flag = false; break;
    case 2: d.L_Input_Rate = 1; d.R_Input_Rate = 1; d.Stop_Flag = false; break;
    case 4: d.L_Input_Rate = -1; d.R_Input_Rate = -1; d.Stop_Flag = false; break;
    default: d.L_Input_Rate = 0; d.R_Input_Rate = 0; d.Stop_Flag = true; break;
    }
    d.L_Brake_Drag = d.R_Brake_Drag = 0;
}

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
    ContentError error;
    auto parsed = ContentLibrary::parseText(fieldWith(count), "bench_field.json", false, error, &engine.content());
    if (!parsed) {
        state.SkipWithError(error.message().c_str());
        return;
    }
    engine.newEmptyScene("Bench");
    engine.content().buildScene(*engine.scene(), *parsed);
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
        for (size_t i = 0; i < drives.size(); ++i) order(*drives[i], second + static_cast<int>(i));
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
