// Two hundred shells in flight at once: the cost of one physics step (one frame of 0.02 s) with every
// shell turning along its velocity and casting its look-ahead ray, against the same scene without
// shells.

#include "gunnery/Bullet_Generator_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace platform;
using Morvane::Drokka::Bullet_Generator_CS;

namespace {

constexpr double kDt = 0.02;
// Shells launched level 1000 m up fall for about 14 s (700 steps) before they reach the ground.
constexpr int kStepsPerVolley = 500;

EngineOptions headless() {
    log::setConsoleMinimum(LogLevel::Error);
    EngineOptions o;
    o.headless = true;
    o.contentDir = TANKS_SOURCE_DIR "/content";
    return o;
}

/// A ground slab and `shells` generators in a ring 1000 m up, each pointing outwards, so that the
/// shells diverge and never meet. Fires one volley.
void volley(Engine& engine, int shells) {
    engine.newEmptyScene("Shells");
    Scene& scene = *engine.scene();
    GameObject& ground = scene.createObject("Ground");
    ground.transform().setPosition(Vec3(0, -0.5f, 0));
    ground.addComponent<BoxCollider>()->Size = Vec3(4000, 1, 4000);
    for (int i = 0; i < shells; ++i) {
        GameObject& muzzle = scene.createObject("Muzzle");
        const float yaw = 360.0f * static_cast<float>(i) / static_cast<float>(shells);
        muzzle.transform().setPose(Vec3(0, 1000, 0) + fromEuler(0, yaw, 0) * Vec3(0, 0, 5), fromEuler(0, yaw, 0));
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
