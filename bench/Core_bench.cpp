// The core's hot paths: a message broadcast through a tank-sized tree, routines resuming, and one
// frame of a busy scene. A counting allocator shows that a frame in steady state allocates nothing.

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <benchmark/benchmark.h>

// Counted by the program's own operator new (CountingAllocator.cpp).
long long countedAllocations();

using namespace platform;

namespace {

class Receiver : public Component {
public:
    int value = 0;
    static void describe(TypeInfo<Receiver>& t) { t.handler("Set_Input_Type", &Receiver::Set_Input_Type); }
    void Set_Input_Type(int v) { value = v; }
};

class Busy : public Component {
public:
    float acc = 0;
    void update() override { acc += time().deltaTime; }
    void fixedUpdate() override { acc -= time().deltaTime * 0.5f; }
    void lateUpdate() override { acc *= 0.999f; }
};

class Looper : public Component {
public:
    long ticks = 0;
    Routine loop() {
        for (;;) {
            co_await nextFrame();
            ++ticks;
        }
    }
};

struct Quiet {
    Quiet() { log::setConsoleMinimum(LogLevel::Error); }
} quiet;

// A tank-sized tree: a root, a body, and 58 parts in a few levels, two components a part.
GameObject& buildTank(Scene& scene) {
    GameObject& root = scene.createObject("Tank");
    GameObject& body = scene.createObject("MainBody", &root);
    int made = 2;
    GameObject* parent = &body;
    while (made < 60) {
        GameObject& o = scene.createObject("Piece", parent);
        o.addComponent<Receiver>();
        o.addComponent<Busy>();
        if (++made % 8 == 0) parent = &o;
    }
    root.addComponent<Receiver>();
    return root;
}

void BM_BroadcastTankTree(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.newEmptyScene();
    GameObject& tank = buildTank(scene);
    const MessageId id = messageId("Set_Input_Type");
    scene.broadcastMessage(tank, id, 1);
    const long long before = countedAllocations();
    int v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(scene.broadcastMessage(tank, id, ++v));
    state.counters["allocs_per_send"] =
        benchmark::Counter(static_cast<double>(countedAllocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BroadcastTankTree);

void BM_ThousandRoutinesResume(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.newEmptyScene();
    for (int i = 0; i < 1000; ++i) {
        auto* l = scene.createObject("L").addComponent<Looper>();
        l->startRoutine(l->loop());
    }
    engine.frame(1.0 / 60.0);
    const long long before = countedAllocations();
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(countedAllocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThousandRoutinesResume);

void BM_FrameOf2000Components(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.newEmptyScene();
    for (int t = 0; t < 20; ++t) {
        GameObject& root = scene.createObject("Tree");
        for (int i = 0; i < 50; ++i) {
            GameObject& o = scene.createObject("Piece", &root);
            o.addComponent<Busy>();
            o.addComponent<Receiver>();
        }
    }
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60.0); // starts and warm-up
    const long long before = countedAllocations();
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.counters["components"] = static_cast<double>(scene.allComponents().size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(countedAllocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameOf2000Components);

// Closing a scene of many top-level objects (a reload takes the same path): the time should grow in
// step with the count.
void BM_CloseSceneOfRoots(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) {
        state.PauseTiming();
        Scene& scene = engine.newEmptyScene("Roots");
        for (int64_t i = 0; i < state.range(0); ++i) scene.createObject("Root");
        state.ResumeTiming();
        engine.newEmptyScene("Empty");
    }
    state.counters["roots"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CloseSceneOfRoots)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
