// Two hundred shells in flight at once over the Test Field: the cost of one physics step (one frame of
// 0.02 s) with every shell turning along its velocity and casting its look-ahead ray, against the same
// field without shells.

#include "gunnery/Bullet_Generator_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace platform;
using Morvane::Drokka::Bullet_Generator_CS;

namespace {

constexpr double kDt = 0.02;
// Shells launched level 300 m up fall for about 7.8 s (390 steps) before they reach the ground.
constexpr int kStepsPerVolley = 300;

EngineOptions headless() {
    log::setConsoleMinimum(LogLevel::Error);
    EngineOptions o;
    o.headless = true;
    o.contentDir = TANKS_SOURCE_DIR "/content";
    return o;
}

/// The Test Field, freshly loaded, and `shells` generators in a ring 300 m above it, each pointing
/// outwards, so that the shells diverge and never meet. Fires one volley.
void volley(Engine& engine, int shells) {
    engine.loadSceneNow("Test Field");
    Scene& scene = *engine.scene();
    for (int i = 0; i < shells; ++i) {
        GameObject& muzzle = scene.createObject("Muzzle");
        const float yaw = 360.0f * static_cast<float>(i) / static_cast<float>(shells);
        muzzle.transform().setPose(Vec3(0, 300, 0) + fromEuler(0, yaw, 0) * Vec3(0, 0, 5), fromEuler(0, yaw, 0));
        auto* g = muzzle.addComponent<Bullet_Generator_CS>();
        g->Bullet_Mesh = "cylinder";
        g->Delete_Time = 60.0f;
        g->Trail_Flag = true;
        g->Fire_Linkage(0);
    }
    engine.frame(kDt);
}

void BM_ShellsInFlight(benchmark::State& state) {
    const int shells = static_cast<int>(state.range(0));
    Engine engine(headless());
    int steps = 0;
    volley(engine, shells);
    for (auto _ : state) {
        if (++steps % kStepsPerVolley == 0) {
            state.PauseTiming();
            volley(engine, shells);
            state.ResumeTiming();
        }
        engine.frame(kDt);
    }
    // The time per iteration is the cost of one physics step.
    state.counters["shells"] = shells;
}
BENCHMARK(BM_ShellsInFlight)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
