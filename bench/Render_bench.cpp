// Frame time of a battlefield-sized scene drawn in a window under the software GL renderer (SDL's
// offscreen driver, or the display that is there), against the same scene without a window, in one
// run. Counters: milliseconds a frame each way, their ratio, and draw calls a frame.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/WindowService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using platform::Vec3;

// Hangs one textured mesh under a parent; pos is in the parent's frame, so it moves and turns with
// it. The renderer is returned so that the caller can reach the new object through gameObject(),
// to turn it or to hang further parts on it.
platform::MeshRenderer& part(platform::Scene& s, platform::GameObject& parent, const char* name, const char* mesh,
                             const Vec3& pos, const Vec3& size, const char* texture = "") {
    auto& o = s.createObject(name, &parent);
    o.transform().setLocalPosition(pos);
    auto* r = o.addComponent<platform::MeshRenderer>();
    r->Mesh = mesh;
    r->Size = size;
    r->Texture = texture;
    return *r;
}

// About 60 meshes: hull, turret, gun, two tracks of links, road wheels and return rollers.
void buildTank(platform::Scene& s, const Vec3& at, float yaw) {
    // The root carries no mesh itself; it only places and turns the 59 parts below it: hull,
    // turret, gun, 14 wheels, 6 rollers and 36 links.
    auto& root = s.createObject("Tank");
    root.transform().setPosition(at);
    root.transform().setEulerAngles({0, yaw, 0});
    part(s, root, "Hull", "box", {0, 1.1f, 0}, {3.2f, 1.1f, 6.2f}, "textures/camo_green.png");
    auto& turret = part(s, root, "Turret", "cylinder", {0, 2.0f, -0.3f}, {2.4f, 0.8f, 2.6f}, "textures/camo_green.png");
    // The gun's parent is the turret, not the root, so its offset adds to the turret's: height 2.0
    // + 0.1 = 2.1, forward -0.3 + 2.4 = 2.1.
    auto& gun = part(s, turret.gameObject(), "Gun", "cylinder", {0, 0.1f, 2.4f}, {0.22f, 3.4f, 0.22f});
    // The cylinder's length runs along its y axis, so a quarter turn about x lays the barrel along
    // the tank.
    gun.gameObject().transform().setLocalEulerAngles({90, 0, 0});
    for (float side : {-1.75f, 1.75f}) {
        for (int i = 0; i < 7; ++i) {
            auto& w = part(s, root, "Wheel", "cylinder", {side, 0.45f, -2.4f + 0.8f * static_cast<float>(i)}, {0.9f, 0.3f, 0.9f});
            // A quarter turn about z points the cylinder's axis across the tank, as an axle.
            w.gameObject().transform().setLocalEulerAngles({0, 0, 90});
        }
        for (int i = 0; i < 3; ++i)
            part(s, root, "Roller", "cylinder", {side, 1.05f, -1.6f + 1.6f * static_cast<float>(i)}, {0.3f, 0.2f, 0.3f});
        // Links are 0.3 long at a pitch of 0.36, which leaves gaps of 0.06; the run goes from z
        // -3.1 to 3.02.
        for (int i = 0; i < 18; ++i)
            part(s, root, "Link", "box", {side, 0.05f, -3.1f + 0.36f * static_cast<float>(i)}, {0.6f, 0.08f, 0.3f},
                 "textures/track.png");
    }
}

// Nothing here is random, so both engines get the same scene and their times can be compared.
void buildScene(platform::Engine& e) {
    platform::Scene& s = e.newEmptyScene("Battlefield");
    auto& cam = s.createObject("Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 30, -60});
    cam.transform().setEulerAngles({28, 0, 0});
    cam.addComponent<platform::Camera>()->Far_Clip = 500;
    auto& sun = s.createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<platform::Light>();
    auto& ground = s.createObject("Ground");
    auto* g = ground.addComponent<platform::MeshRenderer>();
    g->Mesh = "plane";
    g->Size = {200, 0, 200};
    g->Texture = "textures/ground_grass.png";
    // Ten columns by four rows, the integer division picking the row. Tank 23 stands at x -15, z
    // 14 with yaw 23 * 37 % 360 = 131, so neighbours face different ways.
    for (int i = 0; i < 40; ++i)
        buildTank(s, {-45.0f + 10.0f * static_cast<float>(i % 10), 0, -10.0f + 12.0f * static_cast<float>(i / 10)},
                  static_cast<float>(i * 37 % 360));
}

void BM_TankScene_WindowedVsHeadless(benchmark::State& state) {
    platform::log::setConsoleMinimum(platform::LogLevel::Warning);
    // The final 0 keeps a driver already set in the environment; this must run before the window
    // is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::EngineOptions ho;
    platform::Engine headless(ho);
    buildScene(headless);

    platform::EngineOptions wo;
    wo.headless = false;
    platform::Engine windowed(wo);
    platform::WindowOptions w;
    w.hidden = true;
    // With vsync on, a frame could wait for the display's refresh, and the wait would count as
    // drawing time.
    w.vsync = false;
    std::string why;
    auto service = platform::WindowService::create(windowed, w, &why);
    if (!service) {
        state.SkipWithError(("no GL context can be had: " + why).c_str());
        return;
    }
    // Taken before the move, which empties service; the counters below still need the window's
    // statistics.
    platform::WindowService* window = service.get();
    windowed.addService(std::move(service));
    buildScene(windowed);
    for (int i = 0; i < 3; ++i) windowed.frame(1.0 / 60.0); // meshes and textures reach the GPU

    using clock = std::chrono::steady_clock;
    double headlessSeconds = 0, windowedSeconds = 0;
    int64_t frames = 0;
    // Both engines step once per iteration, so a change in the machine's load falls on both sums
    // alike. t1 ends one span and starts the next.
    for (auto _ : state) {
        const auto t0 = clock::now();
        headless.frame(1.0 / 60.0);
        const auto t1 = clock::now();
        windowed.frame(1.0 / 60.0);
        const auto t2 = clock::now();
        headlessSeconds += std::chrono::duration<double>(t1 - t0).count();
        windowedSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    // At least 1, so that a run without frames divides by one instead of zero.
    const double n = static_cast<double>(std::max<int64_t>(frames, 1));
    state.counters["headless_ms"] = headlessSeconds / n * 1e3;
    state.counters["windowed_ms"] = windowedSeconds / n * 1e3;
    state.counters["ratio"] = headlessSeconds > 0 ? windowedSeconds / headlessSeconds : 0.0;
    state.counters["draw_calls"] = window->stats().drawCalls;
    state.counters["meshes"] = static_cast<double>(headless.scene()->objectCount());
}
// The benchmark's own time column covers both frames of an iteration together; the separate costs
// are in the counters.
BENCHMARK(BM_TankScene_WindowedVsHeadless)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
