// Two teams of computer-driven light tanks fighting on the Test Field: the AI drivers' share of a game
// tick (sight rays, the controller's target checks, path queries, steering, the hand), measured as a
// simulated second of the whole game loop with the drivers at work against the next second of the same
// battle with the drivers taken out, in turns: every tank then drives on under the last orders it was
// given and its gun keeps firing at the target it held. Shells do no damage, so that the battle holds
// its size while it is measured.
//
// A second benchmark tallies the time the tanks spend stuck over two minutes of the same battle.

#include "BenchField.h"
#include "support/AIBattle.h"

#include "ai/AI_CS.h"
#include "ai/AI_Hand_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using Morvane::Drokka::AI_CS;
using Morvane::Drokka::AI_Hand_CS;

namespace {

constexpr double kDt = 0.02;
constexpr int kStepsPerSecond = 50;

std::unique_ptr<Engine> battle(benchmark::State& state, int count, double warmUpSeconds) {
    log::setConsoleMinimum(LogLevel::Error);
    EngineOptions options;
    options.headless = true;
    options.contentDir = TANKS_SOURCE_DIR "/content";
    auto engine = std::make_unique<Engine>(options);
    ContentError error;
    auto parsed = ContentLibrary::parseText(bench_field::fieldWithBattle(count), "bench_battle.json", false, error, &engine->content());
    if (!parsed) {
        state.SkipWithError(error.message().c_str());
        return nullptr;
    }
    engine->newEmptyScene("Bench");
    engine->content().buildScene(*engine->scene(), *parsed);
    const int frames = static_cast<int>(warmUpSeconds / kDt);
    for (int i = 0; i < frames; ++i) engine->frame(kDt);
    return engine;
}

/// Takes the drivers out, or puts them back. Out, each tank keeps the last orders and facts it was
/// given, so that it drives on, and its turret and gun, whose work is not the driver's, go on aiming
/// and firing at the target they held.
void setDrivers(const std::vector<Ref<AI_CS>>& drivers, bool working) {
    for (const Ref<AI_CS>& ref : drivers) {
        AI_CS* ai = ref.get();
        if (!ai) continue;
        ai->setEnabled(working);
        ai->No_Attack = !working; // the controller's target checks are the drivers' work too
        if (AI_Hand_CS* hand = ai->handScript.get()) hand->setEnabled(working);
    }
}

double simulate(Engine& engine, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (int i = 0; i < seconds * kStepsPerSecond; ++i) engine.frame(kDt);
    return std::chrono::duration<double>(Clock::now() - t0).count() / seconds;
}

void BM_AIShareOfTheTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto engine = battle(state, count, 12.0); // the lines have met and fight
    if (!engine) return;
    // Seconds with and without the drivers take turns, so that both see the battle as it grows.
    std::vector<AI_CS*> found;
    engine->scene()->findObjectsOfType(found); // a disabled driver is not found again
    const std::vector<Ref<AI_CS>> drivers(found.begin(), found.end());
    double withAI = 0, without = 0;
    int engaged = 0, seconds = 0;
    for (auto _ : state) {
        const double on = simulate(*engine, 1);
        engaged += static_cast<int>(std::count_if(drivers.begin(), drivers.end(),
                                                  [](const Ref<AI_CS>& a) { return a && a->Action_Type == 1; }));
        setDrivers(drivers, false);
        const double off = simulate(*engine, 1);
        setDrivers(drivers, true);
        withAI += on;
        without += off;
        ++seconds;
        state.SetIterationTime(on);
    }
    state.counters["tick_ms_with_ai"] = withAI / seconds / kStepsPerSecond * 1e3;
    state.counters["tick_ms_without_ai"] = without / seconds / kStepsPerSecond * 1e3;
    state.counters["ai_share_percent"] = withAI > 0 ? (withAI - without) / withAI * 100.0 : 0;
    state.counters["tanks_engaged"] = static_cast<double>(engaged) / seconds;
}
BENCHMARK(BM_AIShareOfTheTick)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AIStuckTime(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ai_battle::Result r;
    for (auto _ : state) {
        auto engine = battle(state, count, 0.0);
        if (!engine) return;
        ai_battle::Tally tally(*engine->scene());
        r = tally.run(*engine, 120.0, kDt, false);
    }
    state.counters["stuck_s_per_tank_minute"] = r.tankMinutes > 0 ? r.stuckSeconds / r.tankMinutes : 0;
    state.counters["held_s_per_tank_minute"] = r.tankMinutes > 0 ? r.heldSeconds / r.tankMinutes : 0;
    state.counters["held_by_ally_s"] = r.heldByAlly;
    state.counters["held_by_enemy_s"] = r.heldByEnemy;
    state.counters["held_by_shell_s"] = r.heldByShell;
    state.counters["held_s"] = r.heldSeconds;
    state.counters["stuck_s"] = r.stuckSeconds;
    state.counters["tank_minutes"] = r.tankMinutes;
    state.counters["shots"] = r.shots;
}
BENCHMARK(BM_AIStuckTime)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
