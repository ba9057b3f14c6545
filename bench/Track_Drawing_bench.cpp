// Drawing tracked tanks: 10 and 40 light tanks with their static tracks, pivoting in place on the Test
// Field's ground, all in view of one camera at 1280x720 with the sun's shadows, under the software GL
// renderer (SDL's offscreen driver). Counters a frame: the windowed frame, the same scene headless (the
// simulation's share), the game thread's CPU time inside the drawing call, draw calls; and the cost of
// the static tracks and static wheels per visible tank, from the same headless scene with its camera
// turned away (where they do nothing). The heap allocations of a steady frame are counted (the
// program's counting operator new) windowed and headless: their difference is what drawing makes; the
// widget scenes' figures are the widgets' own.

#include "mobility/Drive_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/WindowService.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

long long countedAllocations();

using namespace platform;
using Morvane::Drokka::Drive_Control_CS;

namespace {

constexpr double kDt = 0.02;

/// Ground, blocks and lights, and the game controller: the level's events and zones name the tanks and
/// the HUD, which go.
bool scenery(const nlohmann::json& object) {
    if (object["name"] == "Game_Controller") return true;
    static const char* const kinds[] = {"Light", "MeshRenderer", "BoxCollider", "CapsuleCollider", "TerrainCollider",
                                        "Rigidbody"};
    for (const auto& c : object.value("components", nlohmann::json::array()))
        if (std::find(std::begin(kinds), std::end(kinds), c.value("type", std::string())) == std::end(kinds)) return false;
    return true;
}

/// The Test Field's ground and sun with `count` light tanks in rows before one camera; `away` turns
/// the camera from them.
std::string fieldWith(int count, bool away) {
    std::ifstream in(TANKS_SOURCE_DIR "/content/scenes/test_field.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    auto& objects = scene["objects"];
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const nlohmann::json& o) {
                                     return o.contains("template") || o["name"] == "Scene_Camera" || o["name"] == "HUD" ||
                                            !scenery(o);
                                 }),
                  objects.end());
    objects.push_back({{"name", "View"}, {"tag", "MainCamera"}, {"position", {0, 26, -30}},
                       {"rotation", {35, away ? 180 : 0, 0}},
                       {"components", {{{"type", "Camera"}, {"Field_Of_View", 50}, {"Far_Clip", 400}, {"Depth", 10}}}}});
    const int perRow = 8;
    for (int i = 0; i < count; ++i)
        objects.push_back({{"name", "Tank_" + std::to_string(i)},
                           {"template", "templates/tanks/Light_Tank"},
                           {"position", {static_cast<double>(i % perRow) * 7.0 - 24.5, 0.0, static_cast<double>(i / perRow) * 8.0}},
                           {"overrides", {{"", {{"Tank_ID_Control_CS", {{"Tank_ID", 0}}}}}}}});
    return scene.dump();
}

bool load(Engine& e, const std::string& text) {
    ContentError error;
    auto parsed = ContentLibrary::parseText(text, "track_drawing.json", false, error, &e.content());
    if (!parsed) {
        log::error(error.message());
        return false;
    }
    e.newEmptyScene("Track Drawing");
    e.content().buildScene(*e.scene(), *parsed);
    return true;
}

/// Every tank pivots on the spot, so that both tracks run and nobody leaves the view.
void pivot(Engine& e) {
    std::vector<Drive_Control_CS*> drives;
    e.scene()->findObjectsOfType(drives);
    for (Drive_Control_CS* d : drives) {
        d->L_Input_Rate = -1;
        d->R_Input_Rate = -1;
        d->Stop_Flag = false;
        d->L_Brake_Drag = d->R_Brake_Drag = 0;
    }
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// The options of the benchmark's engines; windowed ones draw off screen.
EngineOptions engineOptions(bool headless) {
    log::setConsoleMinimum(LogLevel::Error);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EngineOptions o;
    o.contentDir = TANKS_SOURCE_DIR "/content";
    o.headless = headless;
    return o;
}

/// Gives `engine` a hidden window without vsync; null (and the benchmark skipped) without a GL context.
WindowService* openWindow(Engine& engine, benchmark::State& state) {
    WindowOptions w;
    w.hidden = true;
    w.vsync = false;
    std::string why;
    auto service = WindowService::create(engine, w, &why);
    if (!service) {
        state.SkipWithError(("no GL context can be had: " + why).c_str());
        return nullptr;
    }
    WindowService* window = service.get();
    engine.addService(std::move(service));
    return window;
}

void BM_TrackedTanks_Drawing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Engine headless(engineOptions(true)), hidden(engineOptions(true)), windowed(engineOptions(false));
    WindowService* window = openWindow(windowed, state);
    if (!window) return;
    if (!load(headless, fieldWith(count, false)) || !load(hidden, fieldWith(count, true)) ||
        !load(windowed, fieldWith(count, false))) {
        state.SkipWithError("the scene cannot be built");
        return;
    }
    for (int i = 0; i < 50; ++i) { // settle, and meshes and textures reach the GPU
        for (Engine* e : {&headless, &hidden, &windowed}) {
            pivot(*e);
            e->frame(kDt);
        }
    }
    using clock = std::chrono::steady_clock;
    double headlessSeconds = 0, hiddenSeconds = 0, windowedSeconds = 0, drawCpu = 0;
    long long headlessAllocs = 0, windowedAllocs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        pivot(headless);
        pivot(hidden);
        pivot(windowed);
        const long long a0 = countedAllocations();
        const auto t0 = clock::now();
        headless.frame(kDt);
        const auto t1 = clock::now();
        const long long a1 = countedAllocations();
        hidden.frame(kDt);
        const long long a2 = countedAllocations();
        const auto t2 = clock::now();
        windowed.frame(kDt);
        const auto t3 = clock::now();
        headlessAllocs += a1 - a0;
        windowedAllocs += countedAllocations() - a2;
        headlessSeconds += seconds(t1 - t0);
        hiddenSeconds += seconds(t2 - t1);
        windowedSeconds += seconds(t3 - t2);
        drawCpu += window->stats().drawCpuSeconds;
        ++frames;
    }
    const double n = static_cast<double>(std::max<int64_t>(frames, 1));
    state.counters["windowed_ms"] = windowedSeconds / n * 1e3;
    state.counters["simulation_ms"] = headlessSeconds / n * 1e3;
    state.counters["draw_cpu_ms"] = drawCpu / n * 1e3;
    state.counters["draw_calls"] = window->stats().drawCalls;
    state.counters["triangles"] = window->stats().triangles;
    state.counters["hidden_ms"] = hiddenSeconds / n * 1e3;
    state.counters["allocs_windowed"] = static_cast<double>(windowedAllocs) / n;
    state.counters["allocs_headless"] = static_cast<double>(headlessAllocs) / n;
    // What seeing the tanks costs the game a frame: static tracks, wheels and their visibility calls.
    state.counters["visible_us_per_tank"] = (headlessSeconds - hiddenSeconds) / n / count * 1e6;
}
BENCHMARK(BM_TrackedTanks_Drawing)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(60);

/// A scene of widgets in a window against the same scene headless: the allocations of drawing them.
void BM_Widgets_Drawing(benchmark::State& state, const char* sceneName) {
    Engine headless(engineOptions(true)), windowed(engineOptions(false));
    if (!openWindow(windowed, state)) return;
    if (!headless.loadSceneNow(sceneName) || !windowed.loadSceneNow(sceneName)) {
        state.SkipWithError("the scene cannot be opened");
        return;
    }
    for (int i = 0; i < 50; ++i)
        for (Engine* e : {&headless, &windowed}) e->frame(kDt);
    long long headlessAllocs = 0, windowedAllocs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const long long a0 = countedAllocations();
        headless.frame(kDt);
        const long long a1 = countedAllocations();
        windowed.frame(kDt);
        headlessAllocs += a1 - a0;
        windowedAllocs += countedAllocations() - a1;
        ++frames;
    }
    const double n = static_cast<double>(std::max<int64_t>(frames, 1));
    state.counters["allocs_windowed"] = static_cast<double>(windowedAllocs) / n;
    state.counters["allocs_headless"] = static_cast<double>(headlessAllocs) / n;
}
BENCHMARK_CAPTURE(BM_Widgets_Drawing, main_menu, "MainMenu")->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_Widgets_Drawing, battle, "Game Play")->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
