#include "app/App.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/WindowService.h"
#include "platform/store/DataDir.h"
#include "platform/store/KeyValueStore.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

namespace app {

std::optional<int> parseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"tanks: a physically simulated tank combat game."};
    cli.add_flag("--headless", o.headless, "Run without window, drawing or sound (tests, benchmarks).");
    cli.add_option("--scene", o.scene, "Open this scene: a build-order name or a scene file.");
    auto* frames = cli.add_option("--frames", o.frames, "End after this many frames.")->check(CLI::NonNegativeNumber);
    cli.add_option("--seconds", o.seconds, "End after this many seconds of the run, counted unscaled.")
        ->check(CLI::NonNegativeNumber)
        ->excludes(frames);
    cli.add_option("--dt", o.dt, "Fixed frame time in seconds (default 1/60 when headless).")
        ->check(CLI::Range(1e-6, 1.0));
    cli.add_option("--seed", o.seed, "Seed of the game's randomness.");
    cli.add_option("--data-dir", o.dataDir, "Keep stored progress in this folder instead of the user's data folder.");
    cli.add_option("--dump-state", o.dumpState, "Write the scene's state as JSON to this file when the run ends.");
    cli.add_option("--log-file", o.logFile, "Also write the log to this file.");
    cli.add_option("--content", o.contentDir, "Read content from this folder instead of the built-in one.");
    cli.add_option("--input-script", o.inputScript, "Feed the input from this file of timed events.");
    cli.add_option("--screenshot", o.screenshot, "Write a PNG of the window to this file (windowed runs).");
    cli.add_option("--screenshot-at", o.screenshotAt, "When to take the screenshot, in seconds of the run, unscaled.")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--window", o.windowSize, "Size of the window in pixels, WIDTHxHEIGHT (default 1280x720).")
        ->check(
            [](const std::string& text) -> std::string {
                int w = 0, h = 0;
                char x = 0, rest = 0;
                if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
                    w < 320 || h < 240 || w > 16384 || h > 16384)
                    return "'" + text + "' is not WIDTHxHEIGHT from 320x240 to 16384x16384";
                return {};
            },
            "WIDTHxHEIGHT");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    return std::nullopt;
}

int run(const AppOptions& o) {
    if (!o.logFile.empty() && !platform::log::openFile(o.logFile)) return 1;

    platform::EngineOptions eo;
    eo.contentDir = o.contentDir;
    eo.headless = o.headless;
    eo.seed = o.seed;
    auto owned = std::make_unique<platform::Engine>(eo);
    platform::WindowService* window = nullptr;
    if (!o.headless) {
        std::string why;
        platform::WindowOptions wo;
        if (!o.windowSize.empty()) std::sscanf(o.windowSize.c_str(), "%d%*c%d", &wo.width, &wo.height);
        if (auto service = platform::WindowService::create(*owned, wo, &why)) {
            window = service.get();
            owned->addService(std::move(service), 0); // polls the window before input reads it
        } else {
            // The game still runs, in real time, so that a machine without a display can play it through.
            platform::log::error("No window can be opened (" + why + "); running without one.");
            eo.headless = true;
            owned = std::make_unique<platform::Engine>(eo);
        }
    }
    if (!o.screenshot.empty() && !window)
        platform::log::warning("--screenshot needs a window; a run without one takes no screenshot.");
    platform::Engine& engine = *owned;

    const auto dir = platform::dataDir(o.dataDir.empty() ? std::nullopt
                                                         : std::optional<std::filesystem::path>(o.dataDir));
    if (dir.ok()) {
        engine.setStore(platform::KeyValueStore::open(dir.dir / platform::KeyValueStore::fileName));
    } else {
        platform::log::error(dir.error + " Progress is kept in memory for this run only.");
    }

    if (!o.inputScript.empty()) {
        auto* input = engine.service<platform::Input>();
        if (!input || !input->loadScript(o.inputScript)) return 2;
    }

    const bool loaded = o.scene.empty() ? engine.loadSceneNow(0) : engine.loadSceneNow(o.scene);
    if (!loaded) return 2;

    // Headless runs use a fixed frame time so that they repeat exactly; real-time runs pace themselves.
    const bool fixed = o.headless || o.dt.has_value();
    const double dt = o.dt.value_or(1.0 / 60.0);
    const bool realTime = !o.headless;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double elapsed = 0.0;
    int64_t frame = 0;
    bool screenshotTaken = o.screenshot.empty() || !window;
    while (!engine.quitRequested()) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && elapsed >= *o.seconds - 1e-9) break;
        double frameTime = dt;
        if (realTime) {
            const auto now = clock::now();
            const double real = std::chrono::duration<double>(now - last).count();
            if (real < dt) std::this_thread::sleep_for(std::chrono::duration<double>(dt - real));
            const auto after = clock::now();
            if (!fixed) frameTime = std::chrono::duration<double>(after - last).count();
            last = after;
        }
        if (!screenshotTaken && elapsed >= o.screenshotAt - 1e-9) {
            window->requestScreenshot(o.screenshot);
            screenshotTaken = true;
        }
        engine.frame(frameTime);
        elapsed += frameTime;
        ++frame;
    }

    if (!o.dumpState.empty()) {
        std::ofstream out(o.dumpState, std::ios::binary | std::ios::trunc);
        if (engine.scene()) out << platform::ContentLibrary::dumpState(*engine.scene()) << "\n";
        if (!out) {
            platform::log::error("The state dump cannot be written to '" + o.dumpState + "'.");
            return 2;
        }
    }
    return 0;
}

} // namespace app
