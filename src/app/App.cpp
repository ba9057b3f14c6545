/*
 * Turns the command line into options and plays one run of the game with them, from opening the
 * log to the exit code. parseCommandLine either fills the options and lets the caller go on, or
 * returns the exit code to end with. run then builds the engine, gives it a store, adds its
 * services and loads a scene, in that order, before replay() or the frame loop drives it. In the
 * loop one clock, the sum of the frame times handed to the engine, serves the time limit, the
 * screenshot and the wait on the result. A run or replay that gets through ends in dumpState,
 * which can still make the exit code 2.
 */
#include "app/App.h"

#include "app/BodyWatch.h"
#include "app/Replay.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/WindowService.h"
#include "platform/store/DataDir.h"
#include "platform/store/KeyValueStore.h"
#include "shell/Autoplay.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

namespace app {

namespace {

// The option checks run on the text before CLI11 converts it, so that every refusal reads the same
// and words are called what they are: the library's own checks would call "abc" out of range.

std::string shown(const std::string& text) {
    // Keeps a refusal to a readable length: a text of 50 characters is quoted as its first 40 and
    // three dots, one of 40 is quoted whole.
    constexpr size_t kShown = 40;
    return "'" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "'";
}

// A stream drops trailing zeros, so a bound of 0.5 reads "0.5" in a refusal where std::to_string
// would give "0.500000".
std::string numberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

/// Whether the whole text reads as a number (a leading '+' allowed), and its value.
bool readNumber(std::string_view text, double& value) {
    // std::from_chars takes a minus sign but no plus, so the plus has to go first.
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The conversion must use up the whole text: "12abc" yields 12 but stops at the "a" and is
    // refused. A value too large for a double, such as "1e999", fails through ec. "inf" and "nan"
    // do pass here, so callers that need a finite value must check for it.
    return !text.empty() && ptr == text.data() + text.size() && ec == std::errc();
}

/// A whole number from 0 to `max`.
CLI::Validator wholeNumber(uint64_t max, const std::string& what) {
    // CLI11 takes an empty string from a validator as acceptance and any other string as the
    // message of the refusal.
    return CLI::Validator(
        [max, what](std::string& text) -> std::string {
            // Reading the text as a real number first only picks the wording: "abc" is not a
            // number at all, while "2.5" and "-1" are numbers that fail the stricter test below.
            double real = 0.0;
            if (!readNumber(text, real)) return shown(text) + " is not a number";
            std::string_view digits = text;
            if (digits.starts_with('+')) digits.remove_prefix(1);
            // The value is read again as an integer because a double cannot hold each whole number
            // above 2^53, which large seeds need. "2.5" stops at the point and "-1" fails at the
            // sign, since an unsigned conversion takes no minus.
            uint64_t value = 0;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc() || ptr != digits.data() + digits.size() || value > max)
                return shown(text) + " is not " + what + ": a whole number from 0 to " + std::to_string(max);
            return {};
        },
        "INT");
}

/// A finite number from `lo` to `hi`.
CLI::Validator realNumber(double lo, double hi, const std::string& what) {
    return CLI::Validator(
        [lo, hi, what](std::string& text) -> std::string {
            double value = 0.0;
            if (!readNumber(text, value)) return shown(text) + " is not a number";
            // NaN compares false with both bounds, so without the isfinite test it would slip
            // through the range check.
            if (!std::isfinite(value) || value < lo || value > hi)
                return shown(text) + " is not " + what + ": a number from " + numberText(lo) + " to " + numberText(hi);
            return {};
        },
        "NUMBER");
}

// Must be called after the options named in the loop have been added, because get_option throws
// for a name it does not know. Those options cannot be combined with a replay, which takes its
// seed and scene from the recording.
void addRecordingOptions(CLI::App& cli, AppOptions& o) {
    auto* record = cli.add_option("--record", o.record, "Write a recording of the run to this file.");
    auto* replay = cli.add_option("--replay", o.replay,
                                  "Replay this recording, checking it as it goes (exit 3 where it differs).")
                       ->excludes(record);
    for (const char* name :
         {"--scene", "--seed", "--dt", "--frames", "--seconds", "--level", "--endless"})
        replay->excludes(cli.get_option(name));
    cli.add_option("--seek", o.seek, "With --replay: fast-forward to this run time, then show it in the window.")
        ->check(realNumber(0.0, kMaxSeconds, "a run time"))
        ->needs(replay);
}

} // namespace

// Returns nothing when the run should go on, 0 after the help and 1 for a refused command line.
// The options are bound to the fields of `o`, so a field whose option is not given keeps the value
// it came with.
std::optional<int> parseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"tanks: a physically simulated tank combat game."};
    cli.add_flag("--headless", o.headless, "Run without window, drawing or sound (tests, benchmarks).");
    cli.add_option("--scene", o.scene, "Open this scene: a build-order name or a scene file.");
    auto* frames = cli.add_option("--frames", o.frames, "End after this many frames.")
                       ->check(wholeNumber(static_cast<uint64_t>(kMaxFrames), "a frame count"));
    cli.add_option("--seconds", o.seconds, "End after this many seconds of the run, counted unscaled.")
        ->check(realNumber(0.0, kMaxSeconds, "a run time"))
        ->excludes(frames);
    cli.add_option("--dt", o.dt, "Fixed frame time in seconds (default 1/60 when headless).")
        ->check(realNumber(kMinDt, kMaxDt, "a frame time"));
    cli.add_option("--seed", o.seed, "Seed of the game's randomness.")
        ->check(wholeNumber(std::numeric_limits<uint64_t>::max(), "a seed"));
    cli.add_option("--threads", o.threads,
                   "Threads that share the physics step (default 0: as many as suit this machine, at most 4); "
                   "the simulation is the same on any number.")
        ->check(CLI::Range(0, 64));
    cli.add_option("--data-dir", o.dataDir, "Keep stored progress in this folder instead of the user's data folder.");
    cli.add_option("--dump-state", o.dumpState, "Write the scene's state as JSON to this file when the run ends.");
    cli.add_option("--log-file", o.logFile, "Also write the log to this file.");
    cli.add_option("--content", o.contentDir, "Read content from this folder instead of the built-in one.");
    cli.add_option("--input-script", o.inputScript, "Feed the input from this file of timed events.");
    cli.add_option("--screenshot", o.screenshot, "Write a PNG of the window to this file (windowed runs).");
    cli.add_option("--screenshot-at", o.screenshotAt, "When to take the screenshot, in seconds of the run, unscaled.")
        ->check(realNumber(0.0, kMaxSeconds, "a run time"));
    cli.add_option("--window", o.windowSize, "Size of the window in pixels, WIDTHxHEIGHT (default 1280x720).")
        ->check(
            [](const std::string& text) -> std::string {
                int w = 0, h = 0;
                char x = 0, rest = 0;
                // Exactly three conversions must succeed. "1280x720" gives width, separator and
                // height; "1280" gives only one, and "1280x720p" gives a fourth, which is how
                // trailing text is caught.
                if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
                    w < 320 || h < 240 || w > 16384 || h > 16384)
                    return shown(text) + " is not WIDTHxHEIGHT from 320x240 to 16384x16384";
                return {};
            },
            "WIDTHxHEIGHT");
    auto* level = cli.add_option("--level", o.level, "Store this campaign level (1 to 10) and the campaign mode, as the menus do.")
                      ->check(CLI::Range(1, 10));
    cli.add_flag("--endless", o.endless, "Store the endless mode, as the mode selection does.")->excludes(level);
    auto* autoplay = cli.add_flag("--autoplay", o.autoplay,
                 "The AI drives the player's tank; with --level or --endless it plays the battle to its end.");
    cli.add_flag("--repeat", o.repeat,
                 "With --autoplay and --level or --endless: open the battle again each time it is decided, until "
                 "--seconds or --frames ends the run.")
        ->needs(autoplay);
    addRecordingOptions(cli, o);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The help is a normal end; every other refusal is a bad command line (exit 1, as the README says),
        // whatever code the library gives it.
        const int code = cli.exit(e);
        // cli.exit prints the help or the error message as well as giving the code.
        return code == 0 ? 0 : 1;
    }
    return std::nullopt;
}

namespace {

// The body watch's counts join the dump as its "bodies" object, autoplay's outcome as "outcome".
int dumpState(const AppOptions& o, platform::Engine& engine, const Autoplay* autoplay, const BodyWatch& watch) {
    // Without a path this does nothing and succeeds. With a path but no scene in the engine the
    // file is still created, and stays empty.
    if (!o.dumpState.empty()) {
        std::ofstream out(o.dumpState, std::ios::binary | std::ios::trunc);
        if (engine.scene()) {
            auto state = nlohmann::ordered_json::parse(platform::ContentLibrary::dumpState(*engine.scene()));
            state["bodies"] = nlohmann::ordered_json::parse(watch.counts().json());
            if (autoplay) state["outcome"] = nlohmann::ordered_json::parse(autoplay->outcome().json());
            out << state.dump(2) << "\n";
        }
        // A file that could not be opened leaves the stream failed and the writes above without
        // effect, so this one test also covers the opening.
        if (!out) {
            platform::log::error("The state dump cannot be written to '" + o.dumpState + "'.");
            return 2;
        }
    }
    return 0;
}

} // namespace

// Returns 0 for a run that went through, 1 when the log file cannot be opened or --autoplay
// clashes with the recording, and 2 when a recording, input script, scene or output file fails. A
// replay can also return a code of its own.
int run(const AppOptions& o) {
    // The log file is opened first so that the errors reported below can reach it.
    if (!o.logFile.empty() && !platform::log::openFile(o.logFile)) return 1;

    std::optional<platform::Recording> recording;
    if (!o.replay.empty() && !(recording = readRecording(o.replay))) return 2;
    // Since version 2 the recording says whether autoplay drove; version 1 files need --autoplay given again.
    if (recording && o.autoplay && recording->version >= 2) {
        platform::log::error("'" + o.replay + "' says itself whether autoplay drove; --replay takes no --autoplay for it.");
        return 1;
    }
    const bool autoplayOn = o.autoplay || (recording && recording->autoplay);

    platform::EngineOptions eo;
    eo.contentDir = o.contentDir;
    eo.headless = o.headless;
    // A replay has to draw the same random numbers as the recorded run, so the recording's seed
    // replaces the option.
    eo.seed = recording ? recording->seed : o.seed;
    eo.threads = o.threads;
    auto owned = std::make_unique<platform::Engine>(eo);
    platform::WindowService* window = nullptr;
    if (!o.headless) {
        std::string why;
        platform::WindowOptions wo;
        // The size was checked while parsing, so the separator is skipped here without being
        // looked at again. With neither an option nor a recording, the defaults of WindowOptions
        // stay.
        if (!o.windowSize.empty()) std::sscanf(o.windowSize.c_str(), "%d%*c%d", &wo.width, &wo.height);
        else if (recording) replayWindowSize(*recording, wo.width, wo.height);
        if (auto service = platform::WindowService::create(*owned, wo, &why)) {
            // The engine takes ownership in the next step; this plain pointer is kept for
            // screenshots and the replay, and stays null in a run without a window.
            window = service.get();
            owned->addService(std::move(service), 0); // polls the window before input reads it
        } else {
            // The game still runs, in real time, so that a machine without a display can play it through.
            platform::log::error("No window can be opened (" + why + "); running without one.");
            // The engine is built anew because headless is one of its construction options.
            // o.headless stays false, and that is what keeps the loop below in real time.
            eo.headless = true;
            owned = std::make_unique<platform::Engine>(eo);
        }
    }
    if (!o.screenshot.empty() && !window)
        platform::log::warning("--screenshot needs a window; a run without one takes no screenshot.");
    // Bound only now, since the fallback above may have replaced the engine.
    platform::Engine& engine = *owned;

    const auto dir = platform::dataDir(o.dataDir.empty() ? std::nullopt
                                                         : std::optional<std::filesystem::path>(o.dataDir));
    if (dir.ok()) {
        engine.setStore(platform::KeyValueStore::open(dir.dir / platform::KeyValueStore::fileName));
    } else {
        platform::log::error(dir.error + " Progress is kept in memory for this run only.");
    }

    // Written exactly as the mode and level buttons write them, so a test or a tool can start a battle.
    if (o.level) {
        // The endless key is cleared as well, or a value left from an earlier run would still
        // stand beside the chosen level.
        engine.store().setInt("endless", 0);
        engine.store().setInt("level", *o.level);
    }
    if (o.endless) engine.store().setInt("endless", 1);
    // A replay starts from the keys its run started from, in memory: it never touches the player's progress.
    if (recording) engine.setStore(replayStore(*recording));
    // A battle to play: autoplay with a level or endless opens it directly.
    const bool toBattle = o.scene.empty() && o.autoplay && (o.level || o.endless);
    // Created once the store is in place and the mode keys are written, and before the first scene
    // loads. The scene named to it follows the same choice as the load below, so a direct battle
    // is "Game Play" in both.
    std::unique_ptr<Recorder> recorder;
    if (!o.record.empty())
        recorder = std::make_unique<Recorder>(engine, o.record, runScene(engine, toBattle ? "Game Play" : o.scene), o.seed,
                                              o.autoplay);

    if (!o.inputScript.empty()) {
        auto* input = engine.service<platform::Input>();
        if (!input || !input->loadScript(o.inputScript)) return 2;
    }

    auto watchService = std::make_unique<BodyWatch>();
    // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
    // object where it is, so `watch` stays good for the dump as long as the engine holds the
    // service.
    const BodyWatch& watch = *watchService;
    engine.addService(std::move(watchService));
    Autoplay* autoplay = nullptr;
    if (autoplayOn) {
        auto service = std::make_unique<Autoplay>();
        autoplay = service.get();
        engine.addService(std::move(service));
    }
    // The first case that applies wins: the recording's scene, then a battle to play, then scene 0
    // when none was named, then the named scene.
    const bool loaded = recording       ? engine.loadSceneNow(recording->scene)
                        : toBattle      ? engine.loadSceneNow("Game Play")
                        : o.scene.empty() ? engine.loadSceneNow(0)
                                          : engine.loadSceneNow(o.scene);
    if (!loaded) return 2;
    if (recording) {
        // The replay drives the engine itself, so the loop below is not reached. A code other than
        // 0 ends the run before the outcome line and the state dump.
        const int code = replay(o, *recording, engine, window);
        if (code != 0) return code;
        if (autoplay) std::cout << autoplay->outcome().line() << std::endl;
        return dumpState(o, engine, autoplay, watch);
    }

    // Headless runs use a fixed frame time so that they repeat exactly; real-time runs pace themselves.
    const bool fixed = o.headless || o.dt.has_value();
    // Also the pace of a real-time run without --dt: there 1/60 s is the shortest frame, not the
    // time handed to the engine.
    const double dt = o.dt.value_or(1.0 / 60.0);
    const bool realTime = !o.headless;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double elapsed = 0.0;
    int64_t frame = 0;
    // Starting as taken when there is no window also guards the use of `window` in the loop, which
    // is not tested there.
    bool screenshotTaken = o.screenshot.empty() || !window;
    constexpr double kResultShown = 4.0; // [Units: s of the run]
    double decidedAt = -1.0;
    while (!engine.quitRequested()) {
        if (o.frames && frame >= *o.frames) break;
        // Summed frame times can land a hair under the limit. The slack makes --seconds 1 at 1/60
        // s end after 60 frames, where an exact comparison could let a 61st run.
        if (o.seconds && elapsed >= *o.seconds - 1e-9) break;
        if (autoplay && autoplay->finished() && (o.level || o.endless)) {
            if (o.repeat) {
                // A long run in one process (a soak): the next battle opens as the restart button opens it.
                std::cout << autoplay->outcome().line() << std::endl;
                // Neither `frame` nor `elapsed` is reset, so --frames and --seconds limit the
                // whole run and not one battle.
                if (!engine.loadSceneNow("Game Play")) return 2;
            } else {
                // A watcher gets a few seconds of the result panel; a run without a window ends at once.
                if (!window) break;
                // Set once, with -1 meaning not yet decided. A battle decided at 90 s of the run
                // keeps its result up until 94 s.
                if (decidedAt < 0.0) decidedAt = elapsed;
                if (elapsed - decidedAt >= kResultShown) break;
            }
        }
        double frameTime = dt;
        if (realTime) {
            const auto now = clock::now();
            const double real = std::chrono::duration<double>(now - last).count();
            // Sleeps away what is left of a short frame: after 10 ms of work at 1/60 s, about 6.7
            // ms. A frame that took 30 ms is not delayed.
            if (real < dt) std::this_thread::sleep_for(std::chrono::duration<double>(dt - real));
            const auto after = clock::now();
            // Measured after the sleep, so the waiting counts as part of the frame. With --dt the
            // run is still paced, but the engine gets the fixed time.
            if (!fixed) frameTime = std::chrono::duration<double>(after - last).count();
            // The adjusted time goes both to the engine and to the recorder below, so the run is
            // played with the very times that are recorded.
            if (!fixed && recorder) frameTime = Recorder::frameTime(frameTime);
            last = after;
        }
        if (!screenshotTaken && elapsed >= o.screenshotAt - 1e-9) {
            window->requestScreenshot(o.screenshot);
            screenshotTaken = true;
        }
        engine.frame(frameTime);
        if (recorder) recorder->afterFrame(frameTime);
        elapsed += frameTime;
        ++frame;
    }
    // Saved before the dump; if saving fails, the run ends without an outcome line or a dump.
    if (recorder && !recorder->save()) return 2;

    if (autoplay) std::cout << autoplay->outcome().line() << std::endl;
    return dumpState(o, engine, autoplay, watch);
}

} // namespace app
